// tamrin-cli run, driven as a process against real databases: the command
// line, the JSON result, the exit codes and the debug transaction's end are
// what other programs rely on.

#include "CliTestSupport.h"

#include "../db/firebird/TcpRelay.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace CliTest;
using FbTest::TAccess;
using FbTest::TScratchDatabase;

// The tests use Home, Db and Database() from TCliDatabaseTest. Database() gives the options that
// point a run at Db.
class CliRunTest : public TCliDatabaseTest
{
protected:
    // Runs tamrin-cli run with the credentials in the environment, as
    // TAMRIN_USER and TAMRIN_PASSWORD, and the user's folders in a
    // temporary one.
    static TCliResult Run(const QStringList& arguments, bool withCredentials = true,
                          const QString& command = QStringLiteral("run"))
    {
        // The command word always comes first. It defaults to run; other tests pass databases,
        // demo or routines.
        return RunCli(Home->path(), QStringList{command} + arguments, withCredentials);
    }

    // Example: Procedure("COUNT_TO", {"N=3"}) gives Database() followed by --procedure COUNT_TO
    // --arg N=3 --json. Callers often append more options after --json, such as --commit or
    // --evaluation.
    static QStringList Procedure(const QString& name, const QStringList& arguments = {})
    {
        QStringList result = Database() + QStringList{QStringLiteral("--procedure"), name};
        for (const QString& argument : arguments)
            result << QStringLiteral("--arg") << argument;
        return result << QStringLiteral("--json");
    }

    // Each call opens a fresh attachment, which is dropped at the end of the statement. It sees
    // only committed work, which is how the commit tests tell a rolled-back run from a committed
    // one.
    static Variant Query(const QString& sql) { return FbTest::QueryValue(*Db->Connect(), sql); }
};

TEST_F(CliRunTest, OutputsOfEveryTypeAreTypedJson)
{
    // Arguments are SQL literals: 'O''Brien' is a quoted string with a doubled quote. BI is larger
    // than a double can hold exactly, so O_BIG is checked on the raw line below.
    const TCliResult run =
        Run(Procedure(QStringLiteral("ALL_TYPES"),
                      {QStringLiteral("A=12"), QStringLiteral("N=-7.50"),
                       QStringLiteral("S='O''Brien'"), QStringLiteral("D='2024-01-31'"),
                       QStringLiteral("B=TRUE"), QStringLiteral("BI=9007199254740993")}));
    ASSERT_EQ(run.ExitCode, Success) << run;
    EXPECT_EQ(run.Last[u"kind"].toString(), QStringLiteral("result")) << run;
    EXPECT_EQ(run.Last[u"routine"].toString(), QStringLiteral("ALL_TYPES"));
    EXPECT_TRUE(run.Last[u"exception"].isNull());
    EXPECT_TRUE(run.Last[u"rows"].toArray().isEmpty());
    EXPECT_TRUE(run.Last[u"new"].toObject().isEmpty());
    EXPECT_TRUE(run.Last[u"old"].toObject().isEmpty());
    const QJsonObject outputs = run.Last[u"outputs"].toObject();
    EXPECT_EQ(outputs[u"O_INT"], QJsonValue(13));
    // NUMERIC comes back as text so its scale survives, with all four decimals. Integers and
    // doubles come back as JSON numbers.
    EXPECT_EQ(outputs[u"O_NUM"], QJsonValue(QStringLiteral("-11.2500")));
    // CHAR-style padding is kept: trailing blanks are part of the value.
    EXPECT_EQ(outputs[u"O_STR"], QJsonValue(QStringLiteral("O'Brien  ")));
    EXPECT_EQ(outputs[u"O_CHR"], QJsonValue(QStringLiteral("ab    ")));
    EXPECT_EQ(outputs[u"O_DATE"], QJsonValue(QStringLiteral("2024-02-01")));
    EXPECT_EQ(outputs[u"O_TIME"], QJsonValue(QStringLiteral("13:45:10.1234")));
    EXPECT_EQ(outputs[u"O_TS"], QJsonValue(QStringLiteral("2024-02-29 23:59:58.5000")));
    EXPECT_EQ(outputs[u"O_BOOL"], QJsonValue(true));
    EXPECT_EQ(outputs[u"O_DBL"], QJsonValue(0.25));
    EXPECT_TRUE(outputs[u"O_NULL"].isNull());
    // An input not given is NULL.
    EXPECT_TRUE(outputs[u"O_Q"].isNull());
    EXPECT_TRUE(outputs.contains(u"O_Q"));
    // Exact texts: the scale of a NUMERIC, every digit of a BIGINT beyond
    // what a double holds.
    EXPECT_TRUE(run.LastLine.contains(QStringLiteral("\"O_NUM\":\"-11.2500\""))) << run;
    EXPECT_TRUE(run.LastLine.contains(QStringLiteral("\"O_BIG\":9007199254740993,"))) << run;
}

// COUNT_TO with N=3 is expected to give rows (I, SQUARE) = (1, 1), (2, 4), (3, 9), in that order.
TEST_F(CliRunTest, RowsReturnedThroughSuspendInOrder)
{
    const TCliResult run = Run(Procedure(QStringLiteral("COUNT_TO"), {QStringLiteral("N=3")}));
    ASSERT_EQ(run.ExitCode, Success) << run;
    const QJsonArray rows = run.Last[u"rows"].toArray();
    ASSERT_EQ(rows.size(), 3) << run;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].toObject()[u"I"], QJsonValue(i + 1));
        EXPECT_EQ(rows[i].toObject()[u"SQUARE"], QJsonValue((i + 1) * (i + 1)));
    }
    // Every line before the result is an event object with a kind.
    const QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
    int rowEvents = 0;
    for (const QString& line : lines) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        ASSERT_FALSE(event[u"kind"].toString().isEmpty()) << line.toStdString();
        // The comparison gives a bool, which adds 1 for each row event. Three events must match
        // the three result rows.
        rowEvents += event[u"kind"].toString() == u"row";
    }
    EXPECT_EQ(rowEvents, 3);
}

// --evaluation is taken for one run, and every mode gives the same rows.
TEST_F(CliRunTest, EvaluationModeForOneRun)
{
    // Comparing the JSON arrays compares values and order, so each mode must give identical rows.
    QList<QJsonArray> results;
    for (const char* mode : {"literal", "prepared", "client"}) {
        SCOPED_TRACE(mode);
        const TCliResult run =
            Run(Procedure(QStringLiteral("COUNT_TO"), {QStringLiteral("N=3")}) +
                QStringList{QStringLiteral("--evaluation"), QString::fromLatin1(mode)});
        ASSERT_EQ(run.ExitCode, Success) << run;
        results << run.Last[u"rows"].toArray();
    }
    EXPECT_EQ(results[0].size(), 3);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST_F(CliRunTest, ReadableReportWithoutJson)
{
    // The procedure name is given in lower case, and the run must still find COUNT_TO.
    const TCliResult run =
        Run(Database() + QStringList{QStringLiteral("--procedure"), QStringLiteral("count_to"),
                                     QStringLiteral("--arg"), QStringLiteral("N=2")});
    ASSERT_EQ(run.ExitCode, Success) << run;
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Rows (2):"))) << run;
    // The row with I=2 and SQUARE=4, with any spacing around the column bar.
    EXPECT_TRUE(run.Out.contains(QRegularExpression(QStringLiteral(R"(2\s*\|\s*4)")))) << run;
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Procedure Finished"))) << run;
    // No --commit was given, so the report must say the transaction was rolled back.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("rolled back"))) << run;
}

TEST_F(CliRunTest, RolledBackUnlessCommit)
{
    // No --commit: ID 101 must be absent afterwards.
    const TCliResult rolledBack = Run(Procedure(
        QStringLiteral("ADD_ITEM"), {QStringLiteral("ID=101"), QStringLiteral("NAME='kept?'")}));
    ASSERT_EQ(rolledBack.ExitCode, Success) << rolledBack;
    EXPECT_EQ(Query(QStringLiteral("select count(*) from ITEMS where ID = 101")).AsInt64(), 0);

    // The same call with --commit appended after --json.
    const TCliResult committed =
        Run(Procedure(QStringLiteral("ADD_ITEM"),
                      {QStringLiteral("ID=102"), QStringLiteral("NAME='kept'")})
            << QStringLiteral("--commit"));
    ASSERT_EQ(committed.ExitCode, Success) << committed;
    EXPECT_EQ(Query(QStringLiteral("select NAME from ITEMS where ID = 102")).AsString(),
              QStringLiteral("KEPT")); // the server's own trigger ran on the insert
}

TEST_F(CliRunTest, UserExceptionEndsTheRoutine)
{
    // A negative amount makes CHECK_AMOUNT raise E_NEGATIVE. The second run gives 5 and must end
    // normally with R = 1.
    const TCliResult run =
        Run(Procedure(QStringLiteral("CHECK_AMOUNT"), {QStringLiteral("AMOUNT=-1")}));
    ASSERT_EQ(run.ExitCode, RoutineException) << run;
    const QJsonObject exception = run.Last[u"exception"].toObject();
    EXPECT_EQ(exception[u"name"].toString(), QStringLiteral("E_NEGATIVE")) << run;
    EXPECT_EQ(exception[u"sqlcode"], QJsonValue(-836)) << run;
    EXPECT_EQ(exception[u"gdscode"], QJsonValue(335544517)) << run;
    EXPECT_TRUE(
        exception[u"message"].toString().contains(QStringLiteral("Amount must not be negative")))
        << run;

    const TCliResult fine =
        Run(Procedure(QStringLiteral("CHECK_AMOUNT"), {QStringLiteral("AMOUNT=5")}));
    ASSERT_EQ(fine.ExitCode, Success) << fine;
    EXPECT_EQ(fine.Last[u"outputs"].toObject()[u"R"], QJsonValue(1));
}

TEST_F(CliRunTest, CommitAfterAnExceptionRollsBack)
{
    // --commit does not keep the row: once the routine ends with an exception, the work is rolled
    // back and ID 103 is absent.
    const TCliResult run =
        Run(Procedure(QStringLiteral("ADD_THEN_FAIL"), {QStringLiteral("ID=103")})
            << QStringLiteral("--commit"));
    ASSERT_EQ(run.ExitCode, RoutineException) << run;
    EXPECT_EQ(Query(QStringLiteral("select count(*) from ITEMS where ID = 103")).AsInt64(), 0);
}

TEST_F(CliRunTest, ParserErrorsStopTheDebugging)
{
    // BROKEN is debugged directly. CALLS_BROKEN only fails with --trace-into, because only then is
    // the called routine's source parsed.
    const struct
    {
        const char* Procedure;
        bool TraceInto;
        const char* MessagePrefix; // a called routine's messages name it
    } cases[] = {
        {"BROKEN", false, ""},
        {"CALLS_BROKEN", true, "BROKEN: "},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Procedure);
        QStringList arguments = Procedure(QString::fromLatin1(test.Procedure));
        if (test.TraceInto)
            arguments << QStringLiteral("--trace-into");
        const TCliResult run = Run(arguments);
        ASSERT_EQ(run.ExitCode, ParserErrors) << run;
        EXPECT_TRUE(run.Err.contains(
            QStringLiteral("Parser found errors, this routine cannot be debugged.")))
            << run;
        EXPECT_TRUE(
            run.Err.contains(QStringLiteral("line 1: ") + QString::fromLatin1(test.MessagePrefix)))
            << run;
        // With --json, the last line also reports the exit code and the parser messages.
        EXPECT_EQ(run.Last[u"exitCode"], QJsonValue(ParserErrors)) << run;
        bool error = false;
        for (const QJsonValue& message : run.Last[u"messages"].toArray())
            error =
                error ||
                (message[u"category"].toString() == u"Parser error" &&
                 message[u"line"].toInt() == 1 &&
                 message[u"text"].toString().startsWith(QString::fromLatin1(test.MessagePrefix)));
        EXPECT_TRUE(error) << run;
    }
    // Without Trace Into the server runs the called procedure itself.
    const TCliResult run = Run(Procedure(QStringLiteral("CALLS_BROKEN")));
    ASSERT_EQ(run.ExitCode, Success) << run;
    // The server's own run of CALLS_BROKEN must still give X = 2.
    EXPECT_EQ(run.Last[u"outputs"].toObject()[u"X"], QJsonValue(2));
}

TEST_F(CliRunTest, TraceIntoInterpretsCalledProcedures)
{
    // Collects the routine of each "finished" event, in the order the run wrote them.
    const auto finishedRoutines = [](const TCliResult& run) {
        QStringList routines;
        for (const QString& line : run.Out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
            if (event[u"kind"].toString() == u"finished")
                routines << event[u"routine"].toString();
        }
        return routines;
    };
    const TCliResult traced = Run(Procedure(QStringLiteral("OUTER_CALL"), {QStringLiteral("V=5")})
                                  << QStringLiteral("--trace-into"));
    ASSERT_EQ(traced.ExitCode, Success) << traced;
    EXPECT_EQ(traced.Last[u"outputs"].toObject()[u"R"], QJsonValue(11));
    // With --trace-into the inner routine finishes first, then the caller. Both runs must give R =
    // 11.
    EXPECT_EQ(finishedRoutines(traced),
              (QStringList{QStringLiteral("INNER_DOUBLE"), QStringLiteral("OUTER_CALL")}))
        << traced;

    const TCliResult run = Run(Procedure(QStringLiteral("OUTER_CALL"), {QStringLiteral("V=5")}));
    ASSERT_EQ(run.ExitCode, Success) << run;
    EXPECT_EQ(run.Last[u"outputs"].toObject()[u"R"], QJsonValue(11));
    // Without tracing, only the routine that was asked for is interpreted, so only OUTER_CALL
    // finishes.
    EXPECT_EQ(finishedRoutines(run), QStringList{QStringLiteral("OUTER_CALL")}) << run;
}

TEST_F(CliRunTest, TriggerGetsItsContextValues)
{
    // A trigger run takes an --operation and the NEW values as column=literal pairs. Columns not
    // given start out NULL.
    const TCliResult run =
        Run(Database() + QStringList{QStringLiteral("--trigger"), QStringLiteral("ITEMS_BI"),
                                     QStringLiteral("--operation"), QStringLiteral("insert"),
                                     QStringLiteral("--new"), QStringLiteral("ID=7"),
                                     QStringLiteral("--new"), QStringLiteral("NAME='widget'"),
                                     QStringLiteral("--json")});
    ASSERT_EQ(run.ExitCode, Success) << run;
    EXPECT_EQ(run.Last[u"routine"].toString(), QStringLiteral("ITEMS_BI"));
    EXPECT_TRUE(run.Last[u"outputs"].toObject().isEmpty());
    // NEW as it stands after the trigger ran: NAME upper-cased and PRICE filled in, though neither
    // was given in that form.
    const QJsonObject newValues = run.Last[u"new"].toObject();
    EXPECT_EQ(newValues[u"ID"], QJsonValue(7)) << run;
    EXPECT_EQ(newValues[u"NAME"], QJsonValue(QStringLiteral("WIDGET"))) << run;
    EXPECT_EQ(newValues[u"PRICE"], QJsonValue(QStringLiteral("9.99"))) << run;
    // The raw line shows that PRICE is written as the text "9.99", not as a number.
    EXPECT_TRUE(run.LastLine.contains(QStringLiteral("\"PRICE\":\"9.99\""))) << run;
    // An insert has no OLD row, so OLD.ID is null.
    EXPECT_TRUE(run.Last[u"old"].toObject()[u"ID"].isNull()) << run;
}

TEST_F(CliRunTest, TriggerWorkCommittedOnlyWithCommit)
{
    // The trigger name is given in lower case. The OLD values describe the deleted row the trigger
    // logs.
    QStringList arguments =
        Database() + QStringList{QStringLiteral("--trigger"),   QStringLiteral("items_bd"),
                                 QStringLiteral("--operation"), QStringLiteral("delete"),
                                 QStringLiteral("--old"),       QStringLiteral("ID=55"),
                                 QStringLiteral("--old"),       QStringLiteral("NAME='gone'"),
                                 QStringLiteral("--json")};
    // The first run leaves no log row. The second appends --commit to the same list, and its log
    // row must be visible to a fresh attachment.
    ASSERT_EQ(Run(arguments).ExitCode, Success);
    EXPECT_EQ(Query(QStringLiteral("select count(*) from ITEM_LOG where ID = 55")).AsInt64(), 0);
    const TCliResult committed = Run(arguments << QStringLiteral("--commit"));
    ASSERT_EQ(committed.ExitCode, Success) << committed;
    EXPECT_EQ(Query(QStringLiteral("select TXT from ITEM_LOG where ID = 55")).AsString(),
              QStringLiteral("deleted gone"));
}

// --json is added to every case, so each one must also end with an "error" line that carries the
// Usage code.
TEST_F(CliRunTest, BadUsage)
{
    const QStringList db = Database();
    const struct
    {
        const char* Name;
        QStringList Arguments;
        const char* Says;
    } cases[] = {
        {"nothing", {}, "--database or --alias"},
        {"no routine", db, "--procedure, --function or --trigger"},
        {"both routines", db + QStringList{"--procedure", "COUNT_TO", "--trigger", "ITEMS_BI"},
         "--procedure, --function or --trigger"},
        {"procedure and function",
         db + QStringList{"--procedure", "COUNT_TO", "--function", "HALVES"},
         "--procedure, --function or --trigger"},
        {"values of a trigger for a function",
         db + QStringList{"--function", "HALVES", "--new", "ID=1"}, "--new belong to --trigger"},
        {"unknown option", db + QStringList{"--procedure", "COUNT_TO", "--fast"}, "--fast"},
        {"missing value", db + QStringList{"--procedure"}, "needs a value"},
        {"not a literal", db + QStringList{"--procedure", "COUNT_TO", "--arg", "N=abc"},
         "not an SQL literal"},
        {"open quote", db + QStringList{"--procedure", "COUNT_TO", "--arg", "N='3"},
         "not an SQL literal"},
        {"no equals", db + QStringList{"--procedure", "COUNT_TO", "--arg", "N"}, "NAME=VALUE"},
        {"unknown parameter", db + QStringList{"--procedure", "COUNT_TO", "--arg", "M=1"},
         "no input parameter M"},
        {"value does not fit",
         db + QStringList{"--procedure", "COUNT_TO", "--arg", "N=99999999999"}, "N"},
        {"trigger without operation", db + QStringList{"--trigger", "ITEMS_BI"}, "--operation"},
        {"old values of an insert",
         db + QStringList{"--trigger", "ITEMS_BI", "--operation", "insert", "--old", "ID=1"},
         "--old"},
        {"operation the trigger does not fire on",
         db + QStringList{"--trigger", "ITEMS_BI", "--operation", "delete"}, "does not fire"},
        {"unknown column",
         db + QStringList{"--trigger", "ITEMS_BI", "--operation", "insert", "--new", "COLOUR=1"},
         "COLOUR"},
        {"unknown alias", QStringList{"--alias", "shop", "--procedure", "COUNT_TO"},
         "No database is registered as \"shop\""},
        {"unknown evaluation mode",
         db + QStringList{"--procedure", "COUNT_TO", "--evaluation", "fast"},
         "--evaluation is literal, prepared or client, not fast"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        const TCliResult run = Run(test.Arguments + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(run.ExitCode, Usage) << run;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(test.Says))) << run;
        EXPECT_EQ(run.Last[u"kind"].toString(), QStringLiteral("error")) << run;
        EXPECT_EQ(run.Last[u"exitCode"], QJsonValue(Usage)) << run;
    }
}

TEST_F(CliRunTest, UnknownRoutine)
{
    // The second list element is the routine's name in both cases, and the error must name it.
    for (const QStringList& routine :
         {QStringList{"--procedure", "NO_SUCH_PROC"},
          QStringList{"--trigger", "NO_SUCH_TRIGGER", "--operation", "insert"}}) {
        const TCliResult run = Run(Database() + routine);
        EXPECT_EQ(run.ExitCode, UnknownRoutine) << run;
        EXPECT_TRUE(run.Err.contains(routine[1])) << run;
    }
}

TEST_F(CliRunTest, WrongPasswordIsAConnectionFailure)
{
    // false: no credentials come from the environment, so the wrong password on the command line
    // is the only one given.
    const TCliResult run =
        Run(Database() +
                QStringList{QStringLiteral("--user"), FbTest::User(), QStringLiteral("--password"),
                            QStringLiteral("not-the-password"), QStringLiteral("--procedure"),
                            QStringLiteral("COUNT_TO"), QStringLiteral("--json")},
            false);
    EXPECT_EQ(run.ExitCode, ConnectionFailure) << run;
    EXPECT_EQ(run.Last[u"exitCode"], QJsonValue(ConnectionFailure)) << run;
    // Without the environment's password there is nothing to log in with.
    const TCliResult noPassword = Run(
        Database() + QStringList{QStringLiteral("--procedure"), QStringLiteral("COUNT_TO")}, false);
    EXPECT_EQ(noPassword.ExitCode, ConnectionFailure) << noPassword;
}

TEST_F(CliRunTest, LostConnectionIsAConnectionFailure)
{
    // The relay sits between the CLI and the server, so the test can cut the network partway
    // through the run.
    TTcpRelay relay(FbTest::Port());
    QProcess process;
    process.setProcessEnvironment(CliEnvironment(Home->path(), true));
    // Started directly, not through Run, so stdout can be read while the process is still running.
    process.start(QStringLiteral(TAMRIN_CLI),
                  {QStringLiteral("run"), QStringLiteral("--database"),
                   FbTest::DatabaseString(TAccess::Tcp, Db->Path(), relay.Port()),
                   QStringLiteral("--procedure"), QStringLiteral("MANY_ROWS"),
                   QStringLiteral("--json")});
    // The network goes once the routine is returning rows.
    QByteArray out;
    // Reads until a row event appears, the process ends, or a wait of 300000 ms passes without
    // output. The relay is cut after whichever comes first.
    while (!out.contains("\"kind\":\"row\"") && process.state() != QProcess::NotRunning &&
           process.waitForReadyRead(300000))
        out += process.readAllStandardOutput();
    relay.Cut();
    ASSERT_TRUE(process.waitForFinished(300000));
    out += process.readAllStandardOutput();
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), ConnectionFailure) << out.toStdString() << err.toStdString();
    // The last non-empty stdout line must still be an error object carrying the ConnectionFailure
    // code.
    const QJsonObject last =
        QJsonDocument::fromJson(
            QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts).last().toUtf8())
            .object();
    EXPECT_EQ(last[u"kind"].toString(), QStringLiteral("error")) << out.toStdString();
    EXPECT_EQ(last[u"exitCode"], QJsonValue(ConnectionFailure));
}

// A plain test, not the fixture: it makes its own home folder and an embedded database given by
// file path.
TEST(CliRunEmbeddedTest, EmbeddedDatabaseByPath)
{
    EnsureApplication();
    QTemporaryDir home;
    TScratchDatabase db(TAccess::Embedded);
    // Only the COUNT_TO statement is taken from the shared Schema, and exactly one statement must
    // match.
    const QStringList countTo = Schema.filter(QStringLiteral("procedure COUNT_TO"));
    ASSERT_EQ(countTo.size(), 1);
    FbTest::Execute(*db.Connect(), countTo); // the attachment is gone again before the run
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_DATA_HOME point at the temporary folder, so the run's user folders stay inside
    // it. The credentials go on the command line.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAMRIN_CLI),
                  {QStringLiteral("run"), QStringLiteral("--database"), db.Path(),
                   QStringLiteral("--user"), FbTest::User(), QStringLiteral("--password"),
                   FbTest::Password(), QStringLiteral("--procedure"), QStringLiteral("COUNT_TO"),
                   QStringLiteral("--arg"), QStringLiteral("N=2"), QStringLiteral("--json")});
    ASSERT_TRUE(process.waitForFinished(300000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    ASSERT_EQ(process.exitCode(), Success)
        << out.toStdString() << process.readAllStandardError().toStdString();
    const QJsonObject result =
        QJsonDocument::fromJson(out.split(u'\n', Qt::SkipEmptyParts).last().toUtf8()).object();
    EXPECT_EQ(result[u"rows"].toArray().size(), 2);
}

TEST(CliReadmeTest, DocumentsTheRunCommand)
{
    // The README is read from the source tree, and its run section must mention each exit-code
    // row, the main options and the result format.
    QFile readme(QStringLiteral(TAMRIN_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("\n## tamrin-cli run"));
    ASSERT_GE(start, 0);
    // The section runs up to the next "## " heading, searched from start + 1 so the section's own
    // heading is skipped. If no heading follows, indexOf gives -1, the length goes negative, and
    // mid takes the rest of the file.
    const QString section =
        text.mid(start, text.indexOf(QStringLiteral("\n## "), start + 1) - start);
    for (const char* expected :
         {"| 0 |", "| 2 |", "| 4 |", "| 5 |", "| 6 |", "| 7 |", "| 8 |", "--trace-into", "--commit",
          "--json", "--evaluation", "TAMRIN_PASSWORD", "\"kind\":\"result\""})
        EXPECT_TRUE(section.contains(QString::fromUtf8(expected))) << expected;
}

// Databases registered on the command line land in databases.xml, without
// the password, and serve --alias; a removed one is gone.
TEST_F(CliRunTest, RegisteredDatabaseServesAlias)
{
    const QString databases = QStringLiteral("databases");
    // Registers "Shop" through the databases command. Adding "shop" again, differing only in case,
    // must fail with exit code 2.
    const TCliResult added =
        Run({"add", "Shop", "--database", Db->DatabaseString(), "--user", FbTest::User(),
             "--password", FbTest::Password(), "--description", "the test shop"},
            true, databases);
    ASSERT_EQ(added.ExitCode, 0) << added;
    EXPECT_EQ(Run({"add", "shop", "--database", Db->DatabaseString()}, true, databases).ExitCode,
              2);

    const TCliResult listed = Run({"list"}, true, databases);
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("Shop\t") + Db->DatabaseString())) << listed;
    QString file;
    // Searches the whole home folder for databases.xml. If several are found, the last one the
    // iterator visits is read.
    for (QDirIterator it(Home->path(), {QStringLiteral("databases.xml")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        file = it.next();
    ASSERT_FALSE(file.isEmpty());
    QFile xml(file);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray text = xml.readAll();
    EXPECT_TRUE(text.contains("Shop"));
    EXPECT_FALSE(text.contains(FbTest::Password().toUtf8()));

    // No keyring here: the password comes from the environment.
    const TCliResult ran =
        Run({"--alias", "Shop", "--procedure", "COUNT_TO", "--arg", "N=3", "--json"});
    EXPECT_EQ(ran.ExitCode, 0) << ran;
    EXPECT_EQ(ran.Last.value(QStringLiteral("rows")).toArray().size(), 3) << ran;

    // After removal, --alias Shop fails with exit code 2 and a message naming Shop.
    EXPECT_EQ(Run({"remove", "Shop"}, true, databases).ExitCode, 0);
    const TCliResult unknown = Run({"--alias", "Shop", "--procedure", "COUNT_TO"});
    EXPECT_EQ(unknown.ExitCode, 2) << unknown;
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("Shop"))) << unknown;
}

// The demo: made in the application data folder on first use, reused
// afterwards, registered as "Demo", debugged with a breakpoint, a step into
// the called procedure and the rows it returns.
TEST_F(CliRunTest, DemoIsMadeOnceAndDebugged)
{
    // Runs without environment credentials. The first run must create the demo database, then show
    // the breakpoint, the call stack inside LINE_PRICE, the outputs and the rows.
    const TCliResult first = Run({}, false, QStringLiteral("demo"));
    ASSERT_EQ(first.ExitCode, 0) << first;
    EXPECT_TRUE(first.Out.contains(QStringLiteral("Created the demo database"))) << first;
    for (const char* expected :
         // The breakpoint's line is marked with * beside the >.
         {"-- ORDER_LINES, line 11 (breakpoint 1)", ">*   11      EXECUTE PROCEDURE LINE_PRICE",
          "#0 LINE_PRICE(1, 250), line 3\n  #1 ORDER_LINES(1), line 11",
          "output        AMOUNT     = 30.00", "AMOUNT = 28.50",
          "'Hammer'          | 1   | 14.90  | 45.30", "Stopped debugging ORDER_LINES"})
        EXPECT_TRUE(first.Out.contains(QString::fromUtf8(expected))) << expected << "\n" << first;

    const TCliResult second = Run({}, false, QStringLiteral("demo"));
    ASSERT_EQ(second.ExitCode, 0) << second;
    EXPECT_TRUE(second.Out.contains(QStringLiteral("Using the demo database"))) << second;
    // The same debugging again: the first one changed nothing.
    EXPECT_EQ(second.Out.mid(second.Out.indexOf(QStringLiteral("Debugging"))),
              first.Out.mid(first.Out.indexOf(QStringLiteral("Debugging"))));
    const TCliResult listed = Run({"list"}, false, QStringLiteral("databases"));
    // The demo is registered and must be the first entry listed.
    EXPECT_TRUE(listed.Out.startsWith(QStringLiteral("Demo\t"))) << listed;
}

// The routines of a database as the tree shows them: procedures with their
// signatures, triggers as TABLE.NAME with their type.
TEST_F(CliRunTest, RoutinesAreListed)
{
    // With --json, the routines command writes one object per line. byName keys them by name, and
    // a repeated name keeps the later line.
    const TCliResult listed =
        Run(Database() + QStringList{"--json"}, true, QStringLiteral("routines"));
    ASSERT_EQ(listed.ExitCode, 0) << listed;
    QMap<QString, QJsonObject> byName;
    for (const QString& line : listed.Out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        byName[object.value(QStringLiteral("name")).toString()] = object;
    }
    EXPECT_EQ(
        byName.value(QStringLiteral("COUNT_TO")).value(QStringLiteral("signature")).toString(),
        QStringLiteral("(N INTEGER) returns (I INTEGER, SQUARE BIGINT)"));
    EXPECT_EQ(
        byName.value(QStringLiteral("MANY_ROWS")).value(QStringLiteral("signature")).toString(),
        QStringLiteral("returns (I INTEGER)"));
    EXPECT_EQ(
        byName.value(QStringLiteral("ITEMS.ITEMS_BI")).value(QStringLiteral("type")).toString(),
        QStringLiteral("Before Insert"));
    // Functions return one value; a package comes with its routines.
    const struct
    {
        const char* Name;
        const char* Kind;
        const char* Signature;
    } routines[] = {
        {"HALVES", "function", "(N INTEGER) returns NUMERIC(9, 1)"},
        {"SHOP.ADD_ONE", "procedure", "(N INTEGER) returns (R INTEGER)"},
        {"SHOP.TWICE", "function", "(N INTEGER) returns INTEGER"},
    };
    for (const auto& routine : routines) {
        SCOPED_TRACE(routine.Name);
        const QJsonObject object = byName.value(QString::fromLatin1(routine.Name));
        EXPECT_EQ(object.value(QStringLiteral("kind")).toString(),
                  QString::fromLatin1(routine.Kind));
        EXPECT_EQ(object.value(QStringLiteral("signature")).toString(),
                  QString::fromLatin1(routine.Signature));
    }
    const QJsonObject package = byName.value(QStringLiteral("SHOP"));
    EXPECT_EQ(package.value(QStringLiteral("kind")).toString(), QStringLiteral("package"));
    EXPECT_FALSE(package.contains(QStringLiteral("signature")));
    // The package's routines follow it, and the plain listing says the same.
    const QStringList lines = listed.Out.split(u'\n', Qt::SkipEmptyParts);
    // The package's own line is matched as exact text, with no signature. Its two routines must be
    // the next two lines.
    const qsizetype at = lines.indexOf(QStringLiteral("{\"kind\":\"package\",\"name\":\"SHOP\"}"));
    ASSERT_GE(at, 0) << listed;
    EXPECT_TRUE(lines.value(at + 1).contains(QStringLiteral("\"SHOP.ADD_ONE\""))) << listed;
    EXPECT_TRUE(lines.value(at + 2).contains(QStringLiteral("\"SHOP.TWICE\""))) << listed;
    const TCliResult plain = Run(Database(), true, QStringLiteral("routines"));
    ASSERT_EQ(plain.ExitCode, 0) << plain;
    // The plain listing puts kind, name and signature on one line, separated by tabs.
    EXPECT_TRUE(
        plain.Out.contains(QStringLiteral("function\tHALVES\t(N INTEGER) returns NUMERIC(9, 1)\n")))
        << plain;
    // routines given no database but --procedure exits with code 2.
    EXPECT_EQ(Run({"--procedure", "X"}, true, QStringLiteral("routines")).ExitCode, 2);
}

// A stored function and a package's routines debugged directly: what a
// function returns is its output RETURN; Run and Trace Into agree.
TEST_F(CliRunTest, FunctionsAndPackageRoutinesRun)
{
    const struct
    {
        const char* Option;
        const char* Name;
        const char* Argument;
        const char* Output;
        QJsonValue Value;
    } cases[] = {
        {"--function", "HALVES", "N=10", "RETURN", QJsonValue(QStringLiteral("2.0"))},
        {"--function", "HALVES", "N=0", "RETURN", QJsonValue(QStringLiteral("-1.0"))},
        {"--function", "HALVES", "N=NULL", "RETURN", QJsonValue(QStringLiteral("-1.0"))},
        {"--function", "SHOP.TWICE", "N=4", "RETURN", QJsonValue(8)},
        {"--procedure", "shop.add_one", "N=4", "R", QJsonValue(9)},
    };
    // Each case runs twice, interpreted and with --trace-into, and both must give the same single
    // output. A function's result is the output named RETURN.
    for (const auto& c : cases)
        for (const bool traceInto : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + ' ' + c.Argument + (traceInto ? " trace" : ""));
            QStringList arguments =
                Database() + QStringList{c.Option, c.Name, "--arg", c.Argument, "--json"};
            if (traceInto)
                arguments << QStringLiteral("--trace-into");
            const TCliResult run = Run(arguments);
            ASSERT_EQ(run.ExitCode, Success) << run;
            EXPECT_TRUE(run.Last[u"exception"].isNull()) << run;
            const QJsonObject outputs = run.Last[u"outputs"].toObject();
            EXPECT_EQ(outputs.value(QString::fromLatin1(c.Output)), c.Value) << run;
            EXPECT_EQ(outputs.size(), 1) << run;
        }
    const TCliResult report =
        Run(Database() + QStringList{"--function", "HALVES", "--arg", "N=10"});
    ASSERT_EQ(report.ExitCode, Success) << report;
    // The readable report opens with the routine's kind and name, and says "Function Finished" at
    // the end.
    EXPECT_TRUE(report.Out.startsWith(QStringLiteral("Function HALVES\n"))) << report;
    EXPECT_TRUE(report.Out.contains(QStringLiteral("Function Finished"))) << report;
    // --function naming a procedure is an unknown routine, and its message must appear on stdout.
    const TCliResult unknown = Run(Database() + QStringList{"--function", "COUNT_TO", "--json"});
    EXPECT_EQ(unknown.ExitCode, UnknownRoutine) << unknown;
    EXPECT_TRUE(unknown.Out.contains(QStringLiteral("no function COUNT_TO"))) << unknown;
}

} // namespace

namespace {

// The role and the client library of the connection: given on the command
// line, or kept in a registration.
TEST_F(CliRunTest, RoleAndClientLibraryReachTheConnection)
{
    // The role, grant and procedure are added to the shared database. Tests that run later in this
    // suite see them too.
    FbTest::Execute(*Db->Connect(),
                    {QStringLiteral("create role AUDITOR"),
                     QStringLiteral("grant AUDITOR to %1").arg(FbTest::User()),
                     QStringLiteral("create procedure WHO_AM_I returns (R varchar(63)) as "
                                    "begin R = current_role; end")});
    // --role is appended after --json. WHO_AM_I returns current_role, which shows whether the role
    // reached the connection.
    const TCliResult withRole = Run(Procedure(QStringLiteral("WHO_AM_I"))
                                    << QStringLiteral("--role") << QStringLiteral("AUDITOR"));
    ASSERT_EQ(withRole.ExitCode, Success) << withRole;
    EXPECT_EQ(withRole.Last[u"outputs"][u"R"].toString(), QStringLiteral("AUDITOR"));

    // A client library path that does not exist must end as a connection failure, with the path
    // named on stderr.
    const TCliResult badLibrary =
        Run(Procedure(QStringLiteral("WHO_AM_I"))
            << QStringLiteral("--client-library") << QStringLiteral("/no/such/libfbclient.so"));
    EXPECT_EQ(badLibrary.ExitCode, ConnectionFailure) << badLibrary;
    EXPECT_TRUE(badLibrary.Err.contains(QStringLiteral("/no/such/libfbclient.so"))) << badLibrary;

    // Registering the same bad path must succeed. The library only fails once a run connects
    // through the alias.
    ASSERT_EQ(Run({QStringLiteral("add"), QStringLiteral("OddLibrary"),
                   QStringLiteral("--database"), Db->DatabaseString(),
                   QStringLiteral("--client-library"), QStringLiteral("/no/such/libfbclient.so")},
                  false, QStringLiteral("databases"))
                  .ExitCode,
              Success);
    const TCliResult registered = Run({QStringLiteral("--alias"), QStringLiteral("OddLibrary"),
                                       QStringLiteral("--procedure"), QStringLiteral("WHO_AM_I")});
    EXPECT_EQ(registered.ExitCode, ConnectionFailure) << registered;
    EXPECT_TRUE(registered.Err.contains(QStringLiteral("/no/such/libfbclient.so"))) << registered;
    // The registration is removed again so later tests do not see it. The exit code is not
    // checked.
    Run({QStringLiteral("remove"), QStringLiteral("OddLibrary")}, false,
        QStringLiteral("databases"));
}

} // namespace
