/*
 * Checks how the SQL tokenizers split text into tokens. Most cases go through TokenizeIB, which
 * wraps a TIBSQLTokenizer in a TTokenString and turns it into a space-separated KIND:value string
 * with Describe. Each such case must match the expected string, and CheckTokenInvariants must
 * report nothing. Other tests cover token positions, treating comment markers as plain symbols,
 * the comment factory's error for a character it cannot start, tokenized FindText, the quote
 * helpers, and whole script files.
 */
#include "TokenizerTestUtil.h"
#include "tokenizer/IBTokenizer.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// As the routine parser uses it: dotted names joined.
std::string TokenizeIB(const QString& text, bool stopAtDot = false)
{
    TIBSQLTokenizer tokenizer(text);
    // With false, dotted names are joined into one IDENT token, as in the NEW.PRICE case; with
    // true the same text gives WORD SYMBOL WORD.
    tokenizer.GetWordFactory()->SetStopAtDot(stopAtDot);
    // Option 0 keeps white space and comments, so Describe sees every token and the expected
    // strings must list WHITE and COMMENT entries.
    TTokenString tokens(&tokenizer, 0);
    return Describe(tokens);
}

struct SQLCase
{
    const char* Text;
    const char* Expected;
    // Defaults to false, so most cases need only text and expectation.
    bool StopAtDot = false;
};

class IBTokenizerCases : public ::testing::TestWithParam<SQLCase>
{
};

TEST_P(IBTokenizerCases, Tokenizes)
{
    const SQLCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    EXPECT_EQ(TokenizeIB(text, c.StopAtDot), c.Expected) << "input: " << c.Text;
    // The invariant check uses its own tokenizer, left at the word factory's default dot setting.
    TIBSQLTokenizer tokenizer(text);
    TTokenString tokens(&tokenizer, 0);
    EXPECT_EQ(CheckTokenInvariants(text, tokens), "");
}

// ":=" is one symbol but ": =" is two; unclosed comments and identifiers run to the end of text;
// "--" comments keep a trailing LF but stop before CR, leaving the LF as WHITE; a minus touching a
// digit joins the number ("A-1" gives INT:-1); "$" cannot start a word but continues one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IBTokenizerCases,
    ::testing::Values(
        SQLCase{"x:=1", "WORD:x SYMBOL::= INT:1"},
        SQLCase{":NAME", "SYMBOL:: WORD:NAME"},
        SQLCase{"a: =b", "WORD:a SYMBOL:: WHITE SYMBOL:= WORD:b"},
        SQLCase{"/* a */b", "COMMENT:/* a */ WORD:b"},
        SQLCase{"/* open\nrest", "COMMENT:/* open\nrest"},
        SQLCase{"/*/x", "COMMENT:/*/ WORD:x"},
        SQLCase{"/**/x", "COMMENT:/**/ WORD:x"},
        SQLCase{"a/b", "WORD:a SYMBOL:/ WORD:b"},
        SQLCase{"--c\nx", "COMMENT:--c\n WORD:x"},
        SQLCase{"--c\r\nx", "COMMENT:--c\r WHITE WORD:x"},
        SQLCase{"--end", "COMMENT:--end"},
        SQLCase{"'O''Brien'", "QUOTED:'O''Brien'"},
        SQLCase{"'a\"b'", "QUOTED:'a\"b'"},
        SQLCase{"\"my name\"", "IDENT:\"my name\""},
        SQLCase{"\"open", "IDENT:\"open"},
        SQLCase{"NEW.PRICE", "IDENT:NEW.PRICE"},
        SQLCase{"NEW.PRICE", "WORD:NEW SYMBOL:. WORD:PRICE", true},
        SQLCase{"\"A\".\"B b\"", "IDENT:\"A\".\"B b\""},
        SQLCase{"A-1", "WORD:A INT:-1"},
        SQLCase{"A - 1", "WORD:A WHITE SYMBOL:- WHITE INT:1"},
        SQLCase{"1.2.3", "IDENT:1.2.3", true},
        SQLCase{"-.5 .5", "FLOAT:-.5 WHITE SYMBOL:. INT:5"},
        SQLCase{"_x $y", "WORD:_x WHITE SYMBOL:$ WORD:y"},
        SQLCase{"RDB$DATABASE", "WORD:RDB$DATABASE"},
        SQLCase{"(a,b);", "SYMBOL:( WORD:a SYMBOL:, WORD:b SYMBOL:) SYMBOL:;"},
        SQLCase{"a||b<>c", "WORD:a SYMBOL:|| WORD:b SYMBOL:<> WORD:c"},
        SQLCase{"{x}", "SYMBOL:{ WORD:x SYMBOL:}"},
        SQLCase{"0x0A", "HEX:0x0A"}));

TEST(SQLTokenizer, ParameterReferenceIsTwoTokensAtTheirPositions)
{
    TIBSQLTokenizer tokenizer(QStringLiteral("begin\n  x = :y;\nend"));
    tokenizer.GetWordFactory()->SetStopAtDot(false);
    TTokenString tokens(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
    ASSERT_EQ(tokens.Count(), 7);
    EXPECT_EQ(tokens[3]->Value, ":");
    EXPECT_EQ(tokens[3]->Line, 2);
    EXPECT_EQ(tokens[3]->Column, 7);
    EXPECT_EQ(tokens[4]->Value, "y");
    EXPECT_EQ(tokens[4]->Column, 8);
    EXPECT_EQ(tokens[6]->Line, 3);
}

TEST(SQLTokenizer, CommentsAsSymbols)
{
    TIBSQLTokenizer tokenizer(QString{});
    SetCommentsAsSymbols(tokenizer, true);
    tokenizer.SetText(QStringLiteral("a--b/*c*/-1"));
    TTokenString asSymbols(&tokenizer, 0);
    EXPECT_EQ(Describe(asSymbols),
              "WORD:a SYMBOL:- SYMBOL:- WORD:b SYMBOL:/ SYMBOL:* WORD:c SYMBOL:* SYMBOL:/ SYMBOL:- INT:1");

    SetCommentsAsSymbols(tokenizer, false);
    tokenizer.SetText(QStringLiteral("a--b\n/*c*/-1"));
    TTokenString asComments(&tokenizer, 0);
    EXPECT_EQ(Describe(asComments), "WORD:a COMMENT:--b\n COMMENT:/*c*/ INT:-1");
}

TEST(SQLTokenizer, CommentFactoryRejectsOtherCharacters)
{
    TSQLTokenizer tokenizer(QStringLiteral("x"));
    int column = 1;
    int line = 1;
    // The tokenizer is moved onto its first character before the comment factory is called
    // directly with 'x', which starts no comment.
    tokenizer.ReadChar();
    try {
        tokenizer.CommentFactory()->GetNextToken(u'x', column, line);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unhandled comment case in TSQLCommentFactory.GetNextToken");
    }
}

TEST(SQLTokenizer, FindTextTokenizesWithTheSameClass)
{
    // The search text is tokenized by an SQL tokenizer too, so its comment
    // is recognised and dropped like the list's.
    TIBSQLTokenizer tokenizer(QStringLiteral("update T set A = 1 -- note\n where B = 2"));
    // Indices after dropping white space and the comment: update 0, T 1, set 2, A 3, = 4, 1 5.
    TTokenString tokens(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
    int index = -1;
    // The search text becomes set, a, =, 1, and its comment is dropped. Case is ignored, so "a"
    // matches A and the match starts at index 2.
    EXPECT_TRUE(tokens.FindText(0, QStringLiteral("set a=1 /* x */"), false, true, index));
    EXPECT_EQ(index, 2);
}

TEST(SQLTokenizer, DequoteAndQuote)
{
    const struct
    {
        const char* Input;
        const char* Dequoted;
    } cases[] = {
        {"'O''Brien'", "O'Brien"},
        {"\"My Name\"", "My Name"},
        {"\"a\"\"b\"", "a\"b"},
        {"plain", "plain"},
        {"''", ""},
        {"\"\"", ""},
        {"'", ""},
        {"'open", "open"},
        {"'''", "'"},
        {"", ""},
        {"'a\"\"b'", "a\"\"b"},
    };
    // A doubled quote collapses only when it is the enclosing kind, so "'a""b'" keeps both double
    // quotes. An unclosed literal loses just its opening quote, and a lone quote gives an empty
    // string.
    for (const auto& c : cases)
        EXPECT_EQ(DequoteText(QString::fromUtf8(c.Input)), QString::fromUtf8(c.Dequoted)) << c.Input;

    // QuoteText must round-trip through DequoteText for quotes, empty text and non-ASCII
    // characters alike.
    for (const char* text : {"O'Brien", "", "''", "plain", "\xc3\xa9t\xc3\xa9 'x'"}) {
        const QString s = QString::fromUtf8(text);
        const QString literal = QuoteText(s);
        EXPECT_EQ(DequoteText(literal), s) << text;
        // The literal is exactly one QUOTED token.
        EXPECT_EQ(TokenizeIB(literal), "QUOTED:" + literal.toStdString()) << text;
    }
    EXPECT_EQ(QuoteText(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
}

TEST(SQLTokenizer, RealRoutineSourcesKeepInvariants)
{
    // Our sample routines and the example database's script, which nobody
    // on the team wrote.
    for (const char* path : {TAMRIN_SOURCE_DIR "/samples/order_routines.sql", TAMRIN_EMPLOYEE_SQL}) {
        QFile file(QString::fromUtf8(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        const QString text = QString::fromUtf8(file.readAll());
        // Requiring more than 1000 characters stops an empty or truncated file from passing the
        // invariant check trivially.
        ASSERT_GT(text.size(), 1000) << path;
        TIBSQLTokenizer tokenizer(text);
        tokenizer.GetWordFactory()->SetStopAtDot(false);
        TTokenString tokens(&tokenizer, 0);
        EXPECT_EQ(CheckTokenInvariants(text, tokens), "") << path;
        int index = -1;
        // The false argument makes the search case-insensitive; every file must contain SUSPEND
        // directly followed by a semicolon.
        EXPECT_TRUE(tokens.FindSequence(0, {QStringLiteral("SUSPEND"), QStringLiteral(";")}, false,
                                        index))
            << path;
    }
}

} // namespace
