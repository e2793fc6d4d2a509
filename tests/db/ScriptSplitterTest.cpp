/*
 * Tests SplitScript, which cuts an SQL script text into TScriptStatement items holding the
 * statement text and the line and column where it starts and ends. Texts reduces the result to the
 * Text fields, so each case in the table is a single comparison. The tests cover splitting rules
 * for a table of short scripts, exact positions in a script with mixed line endings, and an
 * example database script with procedure bodies.
 */
#include "db/ScriptSplitter.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList Texts(const QString& script)
{
    QStringList texts;
    for (const TScriptStatement& s : SplitScript(script))
        texts << s.Text;
    return texts;
}

TEST(ScriptSplitter, StatementsAndTerminators)
{
    // Terminators inside quotes, double-quoted names and comments do not split. Empty statements
    // and comment-only ones disappear. SET TERM lines change the terminator and are themselves
    // dropped. An unclosed quote runs to the end of the text.
    const struct
    {
        const char* Script;
        QStringList Expected;
    } cases[] = {
        {"", {}},
        {"select 1 from rdb$database", {"select 1 from rdb$database"}},
        {"a; b ;;  c;", {"a", "b", "c"}},
        {"insert into t values ('x;y'); b;", {"insert into t values ('x;y')", "b"}},
        {"insert into t values ('it''s;'); b", {"insert into t values ('it''s;')", "b"}},
        {"select \"a;b\" from t; c", {"select \"a;b\" from t", "c"}},
        {"a -- c;omment\n; b /* x;y */ c;", {"a -- c;omment", "b /* x;y */ c"}},
        {"set term ^ ;\ncreate procedure p as begin x = 1; end ^\nset term ; ^\nd;",
         {"create procedure p as begin x = 1; end", "d"}},
        {"SET TERM !! ;\na; b !!\nSET TERM ; !!\nc;", {"a; b", "c"}},
        {"/* only a comment */ ;  -- and another\n", {}},
        {"a; 'unterminated; b", {"a", "'unterminated; b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts(QString::fromUtf8(c.Script)), c.Expected) << c.Script;
}

TEST(ScriptSplitter, PositionsOfFirstAndLastCharacter)
{
    const std::vector<TScriptStatement> statements =
        SplitScript(QStringLiteral("  first;\r\n\r\nsecond\r\n  line ;\rthird"));
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0].StartLine, 1);
    EXPECT_EQ(statements[0].StartColumn, 3);
    EXPECT_EQ(statements[0].EndLine, 1);
    EXPECT_EQ(statements[0].EndColumn, 7);
    EXPECT_EQ(statements[1].StartLine, 3);
    EXPECT_EQ(statements[1].StartColumn, 1);
    EXPECT_EQ(statements[1].EndLine, 4);
    EXPECT_EQ(statements[1].EndColumn, 6);
    EXPECT_EQ(statements[2].StartLine, 5);
    EXPECT_EQ(statements[2].Text, QStringLiteral("third"));
}

TEST(ScriptSplitter, ExampleDatabaseScript)
{
    QFile file(QStringLiteral(TAMRIN_EMPLOYEE_SQL));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<TScriptStatement> statements = SplitScript(QString::fromUtf8(file.readAll()));
    int procedures = 0;
    for (const TScriptStatement& s : statements) {
        // No SET TERM line may survive as a statement of its own.
        EXPECT_FALSE(s.Text.startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive));
        if (s.Text.contains(QLatin1String("CREATE PROCEDURE"), Qt::CaseInsensitive)) {
            ++procedures;
            EXPECT_TRUE(s.Text.endsWith(QLatin1String("END"), Qt::CaseInsensitive)) << s.Text.toStdString();
        }
    }
    // Each of the script's 10 procedures must end with END, which shows the changed terminator was
    // cut off and each body was kept whole despite its inner semicolons.
    EXPECT_EQ(procedures, 10);
}

} // namespace
