/*
 * Checks the base TTokenizer, TToken and TTokenString. Tokenizer cases render a TTokenString with
 * Describe, compare the result, and also require CheckTokenInvariants to report nothing. Other
 * tests pin down line, column and offset counting, behaviour at end of text, non-Latin-1
 * characters, the dot and word-character settings, and longest-match symbols, plus random text.
 * Token tests cover case rules and kind matching. A fixture of ten tokens drives the TTokenString
 * lookups, moves and searches, each of which returns or leaves a specific index.
 */
#include "TokenizerTestUtil.h"
#include "tokenizer/Tokenizer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string TokenizeBase(const QString& text)
{
    TTokenizer tokenizer(text);
    // Option 0 keeps white space and comments, so every token appears in the description.
    TTokenString tokens(&tokenizer, 0);
    return Describe(tokens);
}

struct TokenCase
{
    const char* Text;
    const char* Expected;
};

class BaseTokenizerCases : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P(BaseTokenizerCases, Tokenizes)
{
    const TokenCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    EXPECT_EQ(TokenizeBase(text), c.Expected) << "input: " << c.Text;
    // The invariant check runs on a separate tokenizer over the same text.
    TTokenizer tokenizer(text);
    TTokenString tokens(&tokenizer, 0);
    EXPECT_EQ(CheckTokenInvariants(text, tokens), "");
}

// "0X" and "0x" alone are still HEX, and a non-hex letter starts a new WORD. "12." is a FLOAT
// while "1.2.3" and "a." are IDENT. Both quote kinds give QUOTED. "//" comments stop before the
// LF, unlike the SQL "--" form. "$", "%" and "_" continue a word.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BaseTokenizerCases,
    ::testing::Values(
        TokenCase{"", ""},
        TokenCase{"a<>b", "WORD:a SYMBOL:<> WORD:b"},
        TokenCase{"a< >b", "WORD:a SYMBOL:< WHITE SYMBOL:> WORD:b"},
        TokenCase{"x<=y>=z!=w||v", "WORD:x SYMBOL:<= WORD:y SYMBOL:>= WORD:z SYMBOL:!= WORD:w "
                                   "SYMBOL:|| WORD:v"},
        TokenCase{"0x1F 0X 0xg", "HEX:0x1F WHITE HEX:0X WHITE HEX:0x WORD:g"},
        TokenCase{"12.5 12. 7", "FLOAT:12.5 WHITE FLOAT:12. WHITE INT:7"},
        TokenCase{"1.2.3", "IDENT:1.2.3"},
        TokenCase{"-7", "INT:-7"},
        TokenCase{"- 7", "SYMBOL:- WHITE INT:7"},
        TokenCase{"-", "SYMBOL:-"},
        TokenCase{"'it''s' x", "QUOTED:'it''s' WHITE WORD:x"},
        TokenCase{"'open", "QUOTED:'open"},
        TokenCase{"\"dq\"", "QUOTED:\"dq\""},
        TokenCase{"{c}x", "COMMENT:{c} WORD:x"},
        TokenCase{"{open", "COMMENT:{open"},
        TokenCase{"(*c*)x", "COMMENT:(*c*) WORD:x"},
        TokenCase{"(x)", "SYMBOL:( WORD:x SYMBOL:)"},
        TokenCase{"//c\nx", "COMMENT://c WHITE WORD:x"},
        TokenCase{"a/b", "WORD:a SYMBOL:/ WORD:b"},
        TokenCase{"a.b.c d..e", "IDENT:a.b.c WHITE IDENT:d..e"},
        TokenCase{"a.", "IDENT:a."},
        TokenCase{"a$b%c_d", "WORD:a$b%c_d"},
        TokenCase{"\xc3\xa9t\xc3\xa9", "WORD:\xc3\xa9t\xc3\xa9"}));

TEST(Tokenizer, EmptyTextGivesEndOfTextEveryTime)
{
    TTokenizer tokenizer(QString{});
    // Reading past the end never throws: each call returns a new EOF token with line, column and
    // offset all -1.
    for (int i = 0; i < 3; ++i) {
        TTokenPtr token = tokenizer.GetNextToken();
        ASSERT_TRUE(IsEndOfText(token.get()));
        EXPECT_EQ(token->Kind, "EOF");
        EXPECT_EQ(token->Line, -1);
        EXPECT_EQ(token->Column, -1);
        EXPECT_EQ(token->Offset, -1);
    }
    TTokenString tokens(&tokenizer, 0);
    // A TTokenString built from an already exhausted tokenizer holds no tokens.
    EXPECT_EQ(tokens.Count(), 0);
}

TEST(Tokenizer, SetTextRestartsAtLineOne)
{
    TTokenizer tokenizer(QStringLiteral("a\nb"));
    TTokenString first(&tokenizer, toIgnoreWhiteSpace);
    ASSERT_EQ(first.Count(), 2);
    EXPECT_EQ(first[1]->Line, 2);
    tokenizer.SetText(QStringLiteral("c"));
    TTokenString second(&tokenizer, 0);
    ASSERT_EQ(second.Count(), 1);
    EXPECT_EQ(second[0]->Line, 1);
    EXPECT_EQ(second[0]->Column, 1);
    EXPECT_EQ(second[0]->Offset, 0);
}

struct PositionCase
{
    const char* Name;
    QString Text;
    // line, column, offset of each non-white token
    std::vector<std::array<int, 3>> Positions;
};

TEST(Tokenizer, PositionsAcrossLineEnds)
{
    const std::vector<PositionCase> cases = {
        {"LF", QStringLiteral("a\nbb c"), {{1, 1, 0}, {2, 1, 2}, {2, 4, 5}}},
        {"CR LF", QStringLiteral("a\r\nbb c"), {{1, 1, 0}, {2, 1, 3}, {2, 4, 6}}},
        {"CR", QStringLiteral("a\rbb c"), {{1, 1, 0}, {2, 1, 2}, {2, 4, 5}}},
        {"blank lines", QStringLiteral("a\r\n\r\n\n\rb"), {{1, 1, 0}, {5, 1, 7}}},
        {"literal over lines", QStringLiteral("'x\r\ny' z"), {{1, 1, 0}, {2, 4, 7}}},
        {"comment over lines", QStringLiteral("{a\nb}c"), {{1, 1, 0}, {2, 3, 5}}},
        {"tab counts one", QStringLiteral("\ta"), {{1, 2, 1}}},
    };
    for (const PositionCase& c : cases) {
        TTokenizer tokenizer(c.Text);
        TTokenString tokens(&tokenizer, toIgnoreWhiteSpace);
        ASSERT_EQ(static_cast<size_t>(tokens.Count()), c.Positions.size()) << c.Name;
        for (int i = 0; i < tokens.Count(); ++i) {
            EXPECT_EQ(tokens[i]->Line, c.Positions[i][0]) << c.Name << " token " << i;
            EXPECT_EQ(tokens[i]->Column, c.Positions[i][1]) << c.Name << " token " << i;
            EXPECT_EQ(tokens[i]->Offset, c.Positions[i][2]) << c.Name << " token " << i;
        }
    }
}

TEST(Tokenizer, CharactersBeyondLatin1)
{
    // A non-Latin-1 character that is no letter continues white space but
    // never starts it; a letter beyond Latin-1 continues a word; elsewhere
    // each UTF-16 code unit of such a character is a symbol of its own.
    const QString text = QString::fromUtf8("a \xe2\x80\x94 b\xd0\x96 \xf0\x9f\x98\x80");
    // Each UTF-16 code unit counts one column: a, space, dash, space, b, letter and space take
    // columns 1 to 7, so the two halves of the last character sit at 8 and 9.
    TTokenizer tokenizer(text);
    TTokenString tokens(&tokenizer, 0);
    ASSERT_EQ(tokens.Count(), 6);
    const QString kinds[] = {TokenKind::Word, TokenKind::White,  TokenKind::Word,
                             TokenKind::White, TokenKind::Symbol, TokenKind::Symbol};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tokens[i]->Kind, kinds[i]) << i;
    EXPECT_EQ(tokens[1]->Value, QString::fromUtf8(" \xe2\x80\x94 "));
    EXPECT_EQ(tokens[2]->Value, QString::fromUtf8("b\xd0\x96"));
    EXPECT_EQ(tokens[5]->Column, 9);
    EXPECT_EQ(CheckTokenInvariants(text, tokens), "");
}

TEST(Tokenizer, DotIsSeparator)
{
    TTokenizer tokenizer(QStringLiteral("a.b"));
    // With the dot not a separator it becomes a word character, so "a.b" is a single WORD rather
    // than an IDENT.
    tokenizer.SetDotIsSeparator(false);
    EXPECT_FALSE(tokenizer.DotIsSeparator());
    EXPECT_TRUE(tokenizer.GetWordFactory()->WordChars['.']);
    TTokenString joined(&tokenizer, 0);
    EXPECT_EQ(Describe(joined), "WORD:a.b");

    TTokenizer separated(QStringLiteral("a.b"));
    // Splitting needs both the separator setting and StopAtDot on the word factory.
    separated.SetDotIsSeparator(true);
    separated.GetWordFactory()->SetStopAtDot(true);
    TTokenString split(&separated, 0);
    EXPECT_EQ(Describe(split), "WORD:a SYMBOL:. WORD:b");
}

TEST(Tokenizer, WordFactoryRanges)
{
    TTokenizer tokenizer(QString{});
    TWordFactory* words = tokenizer.GetWordFactory();
    // '_' does not start a word by default.
    EXPECT_FALSE(words->IsWordStart(u'_'));
    words->SetStartChars(u'_', u'_', true);
    EXPECT_TRUE(words->IsWordStart(u'_'));
    // A range whose last character is before its first changes nothing.
    words->SetWordChars(u'z', u'a', false);
    EXPECT_TRUE(words->WordChars['m']);
    words->SetWordChars(u'#', u'#', true);
    tokenizer.SetText(QStringLiteral("a#b"));
    TTokenString tokens(&tokenizer, 0);
    EXPECT_EQ(Describe(tokens), "WORD:a#b");
}

TEST(Tokenizer, SymbolFactoryPrefersLongestRegisteredSymbol)
{
    TTokenizer tokenizer(QStringLiteral("a<=>b<=c<"));
    // Registering a three-character symbol raises MaxLength to 3, so the factory tries the longest
    // match first and still falls back to "<=" and "<".
    tokenizer.GetSymbolFactory()->AddSymbol(QStringLiteral("<=>"));
    EXPECT_EQ(tokenizer.GetSymbolFactory()->MaxLength, 3);
    TTokenString tokens(&tokenizer, 0);
    EXPECT_EQ(Describe(tokens), "WORD:a SYMBOL:<=> WORD:b SYMBOL:<= WORD:c SYMBOL:<");
}

TEST(Tokenizer, RandomTextKeepsInvariants)
{
    // Characters chosen to hit every factory and every line end.
    const QString alphabet = QString::fromUtf8("aZ_$%09.-+'\"{}()*/<>=!|:; \t\r\n\xc3\xa9\xd0\x96\xe2\x80\x94") +
                             QChar(0) + QChar(0xD83D) + QChar(0xDE00) + QChar(0xDC00);
    // A fixed seed makes every failing text reproducible; the lengths range from 0 to 39.
    std::mt19937 random(20261212);
    for (int round = 0; round < 2000; ++round) {
        const int length = static_cast<int>(random() % 40);
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet[static_cast<qsizetype>(random() % alphabet.size())];
        TTokenizer tokenizer(text);
        TTokenString tokens(&tokenizer, 0);
        ASSERT_EQ(CheckTokenInvariants(text, tokens), "") << text.toStdString();
    }
}

// --- TToken ---------------------------------------------------------------

TEST(Token, SameValueIgnoresOnlyAsciiCase)
{
    // Only ASCII letters compare without case, so a non-ASCII letter in the other case does not
    // match. Passing true makes the comparison fully case-sensitive. UpperValue still uppercases
    // the non-ASCII letter.
    const TToken token(QString::fromUtf8("Begin\xc3\xa9"), 1, 1, 0, TokenKind::Word);
    EXPECT_TRUE(token.SameValue(QString::fromUtf8("BEGIN\xc3\xa9")));
    EXPECT_FALSE(token.SameValue(QString::fromUtf8("BEGIN\xc3\x89")));
    EXPECT_FALSE(token.SameValue(QString::fromUtf8("BEGIN\xc3\xa9"), true));
    EXPECT_TRUE(token.SameValueAsAny({QStringLiteral("end"), QString::fromUtf8("bEGIN\xc3\xa9")}));
    EXPECT_EQ(token.UpperValue(), QString::fromUtf8("BEGIN\xc3\x89"));
}

TEST(Token, IsKindWithNumberPseudoKind)
{
    const struct
    {
        QString Kind;
        bool IsNumber;
    } cases[] = {{TokenKind::Int, true},
                 {TokenKind::Float, true},
                 {TokenKind::Hex, false},
                 {TokenKind::Word, false}};
    for (const auto& c : cases) {
        const TToken token(QStringLiteral("1"), 1, 1, 0, c.Kind);
        // The Number pseudo-kind covers Int and Float but not Hex, and the list overload is true
        // when any listed kind matches.
        EXPECT_EQ(token.IsKind(TokenKind::Number), c.IsNumber) << c.Kind.toStdString();
        EXPECT_TRUE(token.IsKind(QStringList{TokenKind::Comment, c.Kind}));
    }
}

// --- TTokenString ---------------------------------------------------------

class TokenStringTest : public ::testing::Test
{
protected:
    // 0:select 1:a 2:, 3:b 4:from 5:t 6:where 7:a 8:= 9:1
    TTokenizer Tokenizer{QStringLiteral("select a, b\n  from t\n where a = 1")};
    // Ignoring white space leaves exactly the ten tokens numbered above.
    TTokenString Tokens{&Tokenizer, toIgnoreWhiteSpace};
};

TEST_F(TokenStringTest, ItemsOutOfBoundsNamesIndexAndCount)
{
    ASSERT_EQ(Tokens.Count(), 10);
    // Both -1 and Count, which is 10, are out of bounds; the message gives the index and the
    // number of items.
    for (int index : {-1, 10}) {
        try {
            Tokens.Items(index);
            FAIL() << "no exception for " << index;
        } catch (const ETokenIndexOutOfBounds& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Given index %1 out of bounds, 10 items available.")
                                       .arg(index));
        }
    }
}

TEST_F(TokenStringTest, TokenIsTreatsInvalidIndexAsNot)
{
    // TokenIs ignores case unless its third argument is true. An index outside the list counts as
    // no match instead of throwing.
    EXPECT_TRUE(Tokens.TokenIs(0, QStringLiteral("SELECT")));
    EXPECT_FALSE(Tokens.TokenIs(0, QStringLiteral("SELECT"), true));
    EXPECT_FALSE(Tokens.TokenIs(42, QStringLiteral("x")));
    EXPECT_TRUE(Tokens.TokenIsNot(42, QStringLiteral("x")));
    EXPECT_TRUE(Tokens.TokenIsAny(4, {QStringLiteral("into"), QStringLiteral("FROM")}));
    EXPECT_FALSE(Tokens.TokenIsAny(-1, {QStringLiteral("select")}));
}

TEST_F(TokenStringTest, MatchesAndFindSequence)
{
    EXPECT_TRUE(Tokens.MatchesAt(6, {QStringLiteral("WHERE"), QStringLiteral("a")}));
    // The sequence would run past the last token, which is index 9, so it does not match.
    EXPECT_FALSE(Tokens.MatchesAt(8, {QStringLiteral("="), QStringLiteral("1"), QStringLiteral("x")}));
    int index = -1;
    // The search includes the start index and returns the first match, so starting at 2 skips the
    // "a" at 1 and finds the one at 7.
    EXPECT_TRUE(Tokens.FindSequence(0, {QStringLiteral("a"), QStringLiteral("=")}, false, index));
    EXPECT_EQ(index, 7);
    EXPECT_TRUE(Tokens.FindSequence(0, {QStringLiteral("a")}, false, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(Tokens.FindSequence(2, {QStringLiteral("a")}, false, index));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(Tokens.FindSequence(0, {QStringLiteral("A")}, true, index));
    EXPECT_FALSE(Tokens.FindSequence(0, {QStringLiteral("1"), QStringLiteral("x")}, false, index));
    // An empty sequence or a negative index fails an assertion instead of returning false.
    EXPECT_THROW(Tokens.MatchesAt(0, {}), EAssertionFailed);
    EXPECT_THROW(Tokens.MatchesAt(-1, {QStringLiteral("a")}), EAssertionFailed);
}

TEST_F(TokenStringTest, FindText)
{
    int index = -1;
    // Spelled by consecutive token values, white space already dropped.
    EXPECT_TRUE(Tokens.FindText(0, QStringLiteral("A=1"), false, false, index));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(Tokens.FindText(0, QStringLiteral("A=1"), true, false, index));
    // Tokenized: the text's own tokens are searched for.
    EXPECT_TRUE(Tokens.FindText(0, QStringLiteral("from  T"), false, true, index));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(Tokens.FindText(5, QStringLiteral("from t"), false, true, index));
    EXPECT_THROW(Tokens.FindText(0, QString(), false, false, index), EAssertionFailed);
    EXPECT_THROW(Tokens.FindText(-1, QStringLiteral("a"), false, false, index), EAssertionFailed);
}

TEST_F(TokenStringTest, Accept)
{
    struct
    {
        int Index;
        const char* Text;
        bool Backwards;
        TTokenMatch Result;
        int IndexAfter;
    } cases[] = {
        {0, "select", false, TTokenMatch::tmStart, 0},  // no comparison at the start
        {10, "x", false, TTokenMatch::tmEnd, 10},
        {4, "FROM", false, TTokenMatch::tmFound, 5},
        {4, "from", true, TTokenMatch::tmFound, 3},
        {4, "into", false, TTokenMatch::tmNone, 4},
    };
    for (const auto& c : cases) {
        int index = c.Index;
        EXPECT_EQ(Tokens.Accept(index, QString::fromLatin1(c.Text), false, c.Backwards), c.Result)
            << c.Index << " " << c.Text;
        EXPECT_EQ(index, c.IndexAfter) << c.Index << " " << c.Text;
    }
}

TEST_F(TokenStringTest, SkipTo)
{
    struct
    {
        int Index;
        QStringList Texts;
        bool StepPast;
        bool Backwards;
        TTokenMatch Result;
        int IndexAfter;
    } cases[] = {
        {0, {"FROM"}, false, false, TTokenMatch::tmFound, 4},
        {0, {"from"}, true, false, TTokenMatch::tmFound, 5},
        {0, {"where", "from"}, false, false, TTokenMatch::tmFound, 4},
        {0, {"1"}, true, false, TTokenMatch::tmFound, 9},  // stepping past would leave the list
        {0, {"into"}, false, false, TTokenMatch::tmEnd, 10},
        {9, {"select"}, false, true, TTokenMatch::tmFound, 0},
        {9, {"from"}, true, true, TTokenMatch::tmFound, 3},
        {9, {"into"}, false, true, TTokenMatch::tmStart, -1},
    };
    for (const auto& c : cases) {
        int index = c.Index;
        EXPECT_EQ(Tokens.SkipToAny(index, c.Texts, c.StepPast, c.Backwards), c.Result)
            << c.Texts.join(',').toStdString();
        EXPECT_EQ(index, c.IndexAfter) << c.Texts.join(',').toStdString();
    }
}

TEST_F(TokenStringTest, IndexAtAndTokenAt)
{
    // Lines: 1 "select a, b" (cols 1, 8, 9, 11); 2 "  from t" (3, 8);
    // 3 " where a = 1" (2, 8, 10, 12).
    struct
    {
        int Column;
        int Line;
        int Index;
    } cases[] = {
        {1, 1, 0},   {5, 1, 0},  {8, 1, 1},  {9, 1, 2}, {10, 1, 2}, {40, 1, 3},
        {1, 2, 3},   // before the first token of a line: the last token before it
        {3, 2, 4},   {7, 2, 4},  {8, 2, 5},  {12, 3, 9}, {99, 3, 9},
        {1, 4, 9},   {1, 9, 9},  // after the text: the last token
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tokens.IndexAt(c.Column, c.Line), c.Index) << c.Line << ":" << c.Column;
        TToken* token = Tokens.TokenAt(c.Column, c.Line);
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token, Tokens[c.Index]);
    }
    EXPECT_EQ(Tokens.IndexAt(1, 0), -1);
    TTokenString empty;
    EXPECT_EQ(empty.IndexAt(1, 1), -1);
    EXPECT_EQ(empty.TokenAt(1, 1), nullptr);
}

TEST_F(TokenStringTest, GetTextAndDeletes)
{
    // With white space dropped, GetText joins values with single spaces. DeleteFirst and
    // DeleteLast then remove select and 1.
    EXPECT_EQ(Tokens.GetText(), QStringLiteral("select a , b from t where a = 1"));
    Tokens.DeleteFirst();
    Tokens.DeleteLast();
    EXPECT_EQ(Tokens.GetText(), QStringLiteral("a , b from t where a ="));

    TTokenizer tokenizer(QStringLiteral("a  /* c */ b"));
    TTokenString all(&tokenizer, 0);
    // When all tokens are kept, the white-space and comment tokens rebuild the text exactly.
    EXPECT_EQ(all.GetText(), QStringLiteral("a  /* c */ b"));
}

TEST(TokenStringOptions, IgnoreWhiteSpaceAndComments)
{
    const QString text = QStringLiteral("a {c} b");
    struct
    {
        TTokenOptions Options;
        const char* Expected;
    } cases[] = {
        {0, "WORD:a WHITE COMMENT:{c} WHITE WORD:b"},
        {toIgnoreWhiteSpace, "WORD:a COMMENT:{c} WORD:b"},
        {toIgnoreComments, "WORD:a WHITE WHITE WORD:b"},
        {toIgnoreWhiteSpace | toIgnoreComments, "WORD:a WORD:b"},
    };
    for (const auto& c : cases) {
        TTokenizer tokenizer(text);
        TTokenString tokens(&tokenizer, c.Options);
        EXPECT_EQ(Describe(tokens), c.Expected) << c.Options;
    }
}

} // namespace
