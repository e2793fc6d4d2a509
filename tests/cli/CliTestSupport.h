/*
 * Gives the tamrin-cli tests a Firebird schema of exceptions, tables, procedures, a function, a
 * package and triggers, the exit codes they check for, and a way to run the tamrin-cli binary and
 * capture what it did. RunCli builds the child's environment with CliEnvironment, waits for the
 * process, and reads the last non-empty line of its standard output as a JSON object into a
 * TCliResult. TCliDatabaseTest sets up, once per suite, the application, a temporary home folder
 * and a scratch database reached over TCP and loaded with Schema. These live from SetUpTestSuite
 * until TearDownTestSuite, which drops the database before the home folder.
 */
#pragma once

// What the tests of tamrin-cli share: the routines of their database, the
// exit codes, and the environment a tamrin-cli process runs in.

#include "../db/firebird/FbTestSupport.h"
#include "../support/TestApplication.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <ostream>

namespace CliTest {

// Exit codes as README.md documents them.
inline constexpr int Success = 0;
// No code is listed for 1 or 3.
inline constexpr int Usage = 2;
inline constexpr int ConnectionFailure = 4;
inline constexpr int ParserErrors = 5;
inline constexpr int RoutineException = 6;
inline constexpr int UnknownRoutine = 7;

// Run in order by FbTest::Execute, so each object comes after what it uses: the exceptions before
// the procedures that raise them, the tables before the procedures and triggers that touch them,
// INNER_DOUBLE before OUTER_CALL, BROKEN before CALLS_BROKEN, and the SHOP header before its body.
inline const QStringList Schema = {
    QStringLiteral("create exception E_NEGATIVE 'Amount must not be negative'"),
    QStringLiteral("create exception E_BROKEN 'Broken @1'"),
    QStringLiteral("create table ITEMS (ID integer not null primary key, NAME varchar(20), "
                   "PRICE numeric(9,2))"),
    QStringLiteral("create table ITEM_LOG (ID integer, TXT varchar(40))"),
    QStringLiteral("create procedure ALL_TYPES (A integer, N numeric(9,2), S varchar(20), D date, "
                   "B boolean, BI bigint, Q varchar(20)) "
                   "returns (O_INT integer, O_NUM numeric(18,4), O_STR varchar(20), O_CHR char(6), "
                   "O_DATE date, O_TIME time, O_TS timestamp, O_BOOL boolean, O_BIG bigint, "
                   "O_DBL double precision, O_NULL integer, O_Q varchar(20)) as "
                   "begin "
                   "  O_INT = A + 1; O_NUM = N * 1.5; O_STR = S || '  '; O_CHR = 'ab'; "
                   "  O_DATE = D + 1; O_TIME = '13:45:10.1234'; O_TS = '2024-02-29 23:59:58.5000'; "
                   "  O_BOOL = B; O_BIG = BI; O_DBL = 0.25; O_NULL = NULL; O_Q = Q; "
                   "end"),
    QStringLiteral("create procedure COUNT_TO (N integer) returns (I integer, SQUARE bigint) as "
                   "begin I = 1; while (I <= N) do begin SQUARE = I * I; suspend; I = I + 1; end "
                   "end"),
    // One statement a line, for breakpoints.
    QStringLiteral("create procedure COUNT_LINES (N integer) returns (I integer) as\n"
                   "begin\n"
                   "  I = 0;\n"
                   "  while (I < N) do\n"
                   "  begin\n"
                   "    I = I + 1;\n"
                   "    suspend;\n"
                   "  end\n"
                   "end"),
    // A blank and a comment line between two statements, for breakpoints
    // asked for where no statement begins.
    QStringLiteral("create procedure SPACED_LINES returns (R integer) as\n"
                   "begin\n"
                   "  R = 1;\n"
                   "\n"
                   "  -- a comment\n"
                   "  R = R + 1;\n"
                   "end"),
    QStringLiteral("create procedure MANY_ROWS returns (I integer) as "
                   "begin I = 0; while (I < 20000) do begin I = I + 1; suspend; end end"),
    QStringLiteral("create procedure ADD_ITEM (ID integer, NAME varchar(20)) as "
                   "begin insert into ITEMS (ID, NAME, PRICE) values (:ID, :NAME, 1); end"),
    QStringLiteral("create procedure CHECK_AMOUNT (AMOUNT numeric(9,2)) returns (R integer) as "
                   "begin if (AMOUNT < 0) then exception E_NEGATIVE; R = 1; end"),
    // One statement a line: an exception no handler catches.
    QStringLiteral("create procedure WITHDRAW (ID integer, AMOUNT numeric(9,2)) "
                   "returns (BALANCE numeric(9,2)) as\n"
                   "begin\n"
                   "  BALANCE = 10 - AMOUNT;\n"
                   "  insert into ITEM_LOG values (:ID, 'withdrawn');\n"
                   "  if (BALANCE < 0) then\n"
                   "    exception E_NEGATIVE;\n"
                   "  BALANCE = BALANCE * 2;\n"
                   "end"),
    QStringLiteral("create procedure ADD_THEN_FAIL (ID integer) as "
                   "begin insert into ITEMS (ID, NAME) values (:ID, 'doomed'); "
                   "exception E_NEGATIVE; end"),
    // The debugger does not take EXCEPTION ... USING: a parser error. The
    // server never raises it and returns X = 2.
    QStringLiteral("create procedure BROKEN returns (X integer) as "
                   "begin X = 1; if (X = 2) then exception E_BROKEN using (X); X = 2; end"),
    QStringLiteral("create procedure CALLS_BROKEN returns (X integer) as "
                   "begin execute procedure BROKEN returning_values :X; end"),
    QStringLiteral("create procedure INNER_DOUBLE (V integer) returns (R integer) as "
                   "begin R = V * 2; end"),
    QStringLiteral("create procedure OUTER_CALL (V integer) returns (R integer) as "
                   "begin execute procedure INNER_DOUBLE :V returning_values :R; R = R + 1; end"),
    QStringLiteral("create function HALVES (N integer) returns numeric(9,1) as\n"
                   "declare variable I integer = 0;\n"
                   "begin\n"
                   "  while (I < N) do\n"
                   "  begin\n"
                   "    I = I + 1;\n"
                   "    if (I * I > N) then\n"
                   "      return I / 2.0;\n"
                   "  end\n"
                   "  return -1;\n"
                   "end"),
    QStringLiteral("create package SHOP as begin "
                   "procedure ADD_ONE (N integer) returns (R integer); "
                   "function TWICE (N integer) returns integer; end"),
    QStringLiteral("create package body SHOP as begin\n"
                   "procedure ADD_ONE (N integer) returns (R integer) as\n"
                   "begin\n"
                   "  R = TWICE(N) + 1;\n"
                   "end\n"
                   "function TWICE (N integer) returns integer as\n"
                   "begin\n"
                   "  return N * 2;\n"
                   "end\n"
                   "end"),
    QStringLiteral("create trigger ITEMS_BI for ITEMS before insert as "
                   "begin NEW.NAME = upper(NEW.NAME); "
                   "if (NEW.PRICE is null) then NEW.PRICE = 9.99; end"),
    QStringLiteral("create trigger ITEMS_BD for ITEMS before delete as "
                   "begin insert into ITEM_LOG values (OLD.ID, 'deleted ' || OLD.NAME); end"),
};

// The outcome of one tamrin-cli run, filled by RunCli.
struct TCliResult
{
    // Stays -1 when the process did not end in time or never started. RunCli sets -2 when it ended
    // abnormally.
    int ExitCode = -1;
    QString Out;
    QString Err;
    // The last non-empty line of Out, or empty when there was no output.
    QString LastLine;
    // An empty object when LastLine is not a JSON object, since QJsonDocument::fromJson gives a
    // null document and object() then returns an empty one.
    QJsonObject Last;
};

// Lets GoogleTest print a whole result in a failure message, with the exit code and both streams.
inline std::ostream& operator<<(std::ostream& out, const TCliResult& result)
{
    return out << "exit " << result.ExitCode << "\nstdout:\n"
               << result.Out.toStdString() << "\nstderr:\n"
               << result.Err.toStdString();
}

// The environment of a tamrin-cli process: the user's folders in home, and
// the credentials as TAMRIN_USER and TAMRIN_PASSWORD when withCredentials.
inline QProcessEnvironment CliEnvironment(const QString& home, bool withCredentials)
{
    // Starting from the test's own environment keeps PATH and library paths for the child. Only
    // the user's folders and the credentials are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    // Dropped first, so a run without withCredentials never picks up credentials set in the shell
    // that runs the tests.
    environment.remove(QStringLiteral("TAMRIN_USER"));
    environment.remove(QStringLiteral("TAMRIN_PASSWORD"));
    if (withCredentials) {
        environment.insert(QStringLiteral("TAMRIN_USER"), FbTest::User());
        environment.insert(QStringLiteral("TAMRIN_PASSWORD"), FbTest::Password());
    }
    return environment;
}

// Runs tamrin-cli with arguments, the user's folders in home and, with
// withCredentials, the credentials in the environment; the last line of
// the standard output is read as JSON.
inline TCliResult RunCli(const QString& home, const QStringList& arguments, bool withCredentials)
{
    QProcess process;
    process.setProcessEnvironment(CliEnvironment(home, withCredentials));
    // TAMRIN_CLI must expand to a string literal for QStringLiteral, the path of the binary.
    process.start(QStringLiteral(TAMRIN_CLI), arguments);
    TCliResult result;
    // Waits at most 300000 ms, five minutes. waitForFinished also returns false when the process
    // never started. After a kill it is waited for again so the QProcess is not destroyed while
    // the child still runs. The result then keeps ExitCode -1 and empty streams.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tamrin-cli did not end";
        return result;
    }
    // A crash maps to -2 so it can never pass for a documented exit code, even when exitCode()
    // happens to return 0.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    // Skipping empty parts keeps a trailing newline from making the last entry empty. For example,
    // "note\n{\"ok\":true}\n" gives LastLine {"ok":true}.
    const QStringList lines = result.Out.split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        result.LastLine = lines.last();
        result.Last = QJsonDocument::fromJson(result.LastLine.toUtf8()).object();
    }
    return result;
}

// A database with Schema on the server, and a home folder for the user's
// files of the tamrin-cli processes, for the tests of one suite.
class TCliDatabaseTest : public ::testing::Test
{
protected:
    // GoogleTest runs this once for each suite derived from this class. The statics are replaced
    // each time, so suites do not share a database or a home folder.
    static void SetUpTestSuite()
    {
        EnsureApplication();
        Home = std::make_unique<QTemporaryDir>();
        // A fresh database reached over TCP. Schema is then run on one connection.
        Db = std::make_unique<FbTest::TScratchDatabase>(FbTest::TAccess::Tcp);
        FbTest::Execute(*Db->Connect(), Schema);
    }
    // The database is released before the home folder, the reverse of the order they were made in.
    static void TearDownTestSuite()
    {
        Db.reset();
        Home.reset();
    }
    // The arguments that point tamrin-cli at the suite's database: {"--database",
    // Db->DatabaseString()}.
    static QStringList Database() { return {QStringLiteral("--database"), Db->DatabaseString()}; }

    // Static members, valid only between SetUpTestSuite and TearDownTestSuite. Using them outside
    // that span dereferences a null pointer.
    static inline std::unique_ptr<QTemporaryDir> Home;
    static inline std::unique_ptr<FbTest::TScratchDatabase> Db;
};

} // namespace CliTest
