// How a tamrin-cli run ends, in its JSON result and its report: the routine
// ran to its end, or an exception ended it. A user exception is named as the
// server stores it, whatever the source's spelling; any other error has no
// name, and the debugger's own classes never show; the codes are numbers,
// or null when the error carries none.

#include "CliTestSupport.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace CliTest;

// The statements run in this order, and the order matters. The two ITEMS rows make MODE=4's
// singleton select find more than one row; with one row it would succeed. RAISES spells the
// exception in mixed case, so MODE=5 checks that the stored name is reported. STALE is created
// against the one-input CHANGING before the alter gives CHANGING a second input.
const QStringList EndingsSchema = {
    QStringLiteral("create exception unknown_item 'No such item'"),
    QStringLiteral("create exception \"Mixed_Case\" 'Mixed case'"),
    QStringLiteral("create table ITEMS (ID integer not null primary key)"),
    QStringLiteral("insert into ITEMS values (1)"),
    QStringLiteral("insert into ITEMS values (2)"),
    QStringLiteral("create procedure RAISES as begin exception Unknown_Item; end"),
    QStringLiteral("create procedure ENDINGS (MODE integer) returns (R integer) as "
                   "declare X integer; "
                   "begin "
                   "  R = 1; "
                   "  if (MODE = 1) then exception unknown_item; "
                   "  if (MODE = 2) then exception \"Mixed_Case\"; "
                   "  if (MODE = 3) then R = 1 / 0; "
                   "  if (MODE = 4) then select ID from ITEMS into :X; "
                   "  if (MODE = 5) then execute procedure RAISES; "
                   "end"),
    // A caller compiled before its callee took another input.
    QStringLiteral("create procedure CHANGING (A integer) as begin end"),
    QStringLiteral("create procedure STALE as begin execute procedure CHANGING (1); end"),
    QStringLiteral("alter procedure CHANGING (A integer, B integer) as begin end"),
};

// The whole suite shares one home folder and one scratch database. Both are made once in
// SetUpTestSuite and dropped in TearDownTestSuite, so every test sees the same schema.
class CliEndingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureApplication();
        // This temporary folder is passed to every run as the CLI's home.
        Home = std::make_unique<QTemporaryDir>();
        // The scratch database is reached over TCP. Its DatabaseString() is what each run is given
        // after --database.
        Db = std::make_unique<FbTest::TScratchDatabase>(FbTest::TAccess::Tcp);
        // One transaction a statement: a statement uses only what earlier
        // ones committed.
        std::unique_ptr<TFbAttachment> attachment = Db->Connect();
        // Each statement goes to FbTest::Execute as a list of its own.
        for (const QString& statement : EndingsSchema)
            FbTest::Execute(*attachment, {statement});
    }
    static void TearDownTestSuite()
    {
        // Teardown runs in the reverse order of creation: the database first, then the folder.
        Db.reset();
        Home.reset();
    }

    // Prepends "run --database <db>" to the given arguments. The final true has RunCli supply the
    // credentials.
    static TCliResult Run(const QStringList& arguments)
    {
        return RunCli(Home->path(),
                      QStringList{QStringLiteral("run"), QStringLiteral("--database"),
                                  Db->DatabaseString()} +
                          arguments,
                      true);
    }

    // A compiler's name of a class, such as "9EIBCError", anywhere in what
    // the program wrote.
    static bool ShowsClassNames(const TCliResult& run)
    {
        // Matches a run of digits, then E, then letters, as one word. "9EIBCError" matches; codes
        // such as -836 or 335544517 have no E and do not. The expression is static, so it is built
        // once for all calls.
        static const QRegularExpression mangled(QStringLiteral(R"(\b\d+E[A-Za-z]+\b)"));
        // Both streams are searched, since a class name could leak into either the result or an
        // error text.
        return mangled.match(run.Out).hasMatch() || mangled.match(run.Err).hasMatch();
    }

    static inline std::unique_ptr<QTemporaryDir> Home;
    static inline std::unique_ptr<FbTest::TScratchDatabase> Db;
};

TEST_F(CliEndingsTest, JsonResultOfEveryKindOfEnding)
{
    // A default QJsonValue is JSON null. It is the expected name or code where the error carries
    // none.
    const QJsonValue null;
    const struct
    {
        const char* Title;
        QStringList Arguments;
        int ExitCode;
        QJsonValue Name;
        QJsonValue SQLCODE;
        QJsonValue GDSCODE;
        const char* Message;
    } cases[] = {
        {"to its end", {"--procedure", "ENDINGS", "--arg", "MODE=0"}, Success, {}, {}, {}, ""},
        {"user exception spelt in lower case",
         {"--procedure", "ENDINGS", "--arg", "MODE=1"},
         RoutineException,
         QStringLiteral("UNKNOWN_ITEM"),
         -836,
         335544517,
         "No such item"},
        {"user exception with a quoted name",
         {"--procedure", "ENDINGS", "--arg", "MODE=2"},
         RoutineException,
         QStringLiteral("Mixed_Case"),
         -836,
         335544517,
         "Mixed case"},
        {"server error",
         {"--procedure", "ENDINGS", "--arg", "MODE=3"},
         RoutineException,
         null,
         -802,
         335544321,
         "Integer divide by zero"},
        {"server error the debugger finds itself",
         {"--procedure", "ENDINGS", "--arg", "MODE=4"},
         RoutineException,
         null,
         -811,
         335544652,
         "Multiple rows in singleton select."},
        {"user exception of a call run on the server",
         {"--procedure", "ENDINGS", "--arg", "MODE=5"},
         RoutineException,
         QStringLiteral("UNKNOWN_ITEM"),
         -836,
         335544517,
         "No such item"},
        {"user exception of a call traced into",
         {"--procedure", "ENDINGS", "--arg", "MODE=5", "--trace-into"},
         RoutineException,
         QStringLiteral("UNKNOWN_ITEM"),
         -836,
         335544517,
         "No such item"},
        {"error without codes",
         {"--procedure", "STALE"},
         RoutineException,
         null,
         null,
         null,
         "Count of parameter list and input expression list do not match."},
    };
    // Each case starts its own CLI process with --json added. ASSERT_EQ on the exit code returns
    // from the whole test, so later cases are skipped once one fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        const TCliResult run = Run(c.Arguments + QStringList{QStringLiteral("--json")});
        ASSERT_EQ(run.ExitCode, c.ExitCode) << run;
        EXPECT_EQ(run.Last[u"kind"].toString(), QStringLiteral("result")) << run;
        EXPECT_FALSE(ShowsClassNames(run)) << run;
        // A run that reaches its end must report exception as JSON null. Name, codes and message
        // are not checked for it.
        if (c.ExitCode == Success) {
            EXPECT_TRUE(run.Last[u"exception"].isNull()) << run;
            continue;
        }
        // exception is const, so a missing key reads as Undefined, not null. An expected null name
        // therefore fails when "name" is absent, and passes only when it is written as null.
        const QJsonObject exception = run.Last[u"exception"].toObject();
        EXPECT_EQ(exception[u"name"], c.Name) << run;
        EXPECT_EQ(exception[u"sqlcode"], c.SQLCODE) << run;
        EXPECT_EQ(exception[u"gdscode"], c.GDSCODE) << run;
        // The message only has to contain the expected text, so the server may add more lines
        // around it.
        EXPECT_TRUE(exception[u"message"].toString().contains(QString::fromLatin1(c.Message)))
            << run;
    }
}

// The readable report names a user exception as stored, and no other error.
TEST_F(CliEndingsTest, ReportNamesOnlyUserExceptions)
{
    // No --json here, so the readable report is checked instead of the JSON result.
    const TCliResult user =
        Run({QStringLiteral("--procedure"), QStringLiteral("ENDINGS"), QStringLiteral("--arg"),
             QStringLiteral("MODE=1")});
    ASSERT_EQ(user.ExitCode, RoutineException) << user;
    // A user exception gets the exact bracket: name as stored, then SQLCODE, then GDSCODE.
    EXPECT_TRUE(user.Out.contains(
        QStringLiteral("(exception UNKNOWN_ITEM, SQLCODE -836, GDSCODE 335544517)")))
        << user;

    const TCliResult server =
        Run({QStringLiteral("--procedure"), QStringLiteral("ENDINGS"), QStringLiteral("--arg"),
             QStringLiteral("MODE=3")});
    ASSERT_EQ(server.ExitCode, RoutineException) << server;
    // The division error keeps both codes in its bracket, but the name part must be absent.
    EXPECT_TRUE(server.Out.contains(QStringLiteral("(SQLCODE -802, GDSCODE 335544321)"))) << server;
    EXPECT_FALSE(server.Out.contains(QStringLiteral("(exception "))) << server;
    EXPECT_FALSE(ShowsClassNames(server)) << server;
}

} // namespace
