// tamrin-cli debug, driven as a process over its JSON mode against real
// databases, the way an editor or a script drives it: commands on the
// standard input (or in a script file), one JSON object a line back.

#include "CliTestSupport.h"

#include "../db/firebird/TcpRelay.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

using namespace CliTest;
using FbTest::TAccess;
using FbTest::TScratchDatabase;

using TObjects = std::vector<QJsonObject>;

// Joins the objects as compact JSON, one per line, so a failing expectation shows the answer as
// the program printed it. An empty list gives an empty string.
std::string Dump(const TObjects& objects)
{
    std::string text;
    for (const QJsonObject& object : objects)
        text += QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return text;
}

// The first object of kind, or an empty one.
QJsonObject Find(const TObjects& objects, const char* kind)
{
    // Returns at the first match, so later objects of the same kind are never seen here. Tests
    // that need all of them use CountOf or read the arrays inside one object.
    for (const QJsonObject& object : objects)
        if (object[u"kind"].toString() == QLatin1String(kind))
            return object;
    // The empty object lets chains such as Find(...)[u"x"] yield an undefined value instead of
    // failing, so a missing object shows up as a failed comparison; tests that need to know
    // whether the object exists check isEmpty().
    return {};
}

// Counts every object whose "kind" equals kind, for example the "row" objects a run prints before
// its "done".
int CountOf(const TObjects& objects, const char* kind)
{
    return static_cast<int>(std::count_if(objects.begin(), objects.end(), [kind](const auto& o) {
        return o[u"kind"].toString() == QLatin1String(kind);
    }));
}

// One tamrin-cli debug process in JSON mode.
class TCliSession
{
public:
    // Starts the program as "debug", then the connection arguments, then "--json", and reads its
    // greeting before returning. If the process cannot start within 60 s, FStarted stays false and
    // ReadUntil returns at once, because the process is not running; Connected() is then false.
    TCliSession(const QString& home, const QStringList& connection)
    {
        FProcess.setProcessEnvironment(CliEnvironment(home, true));
        FProcess.start(QStringLiteral(TAMRIN_CLI), QStringList{QStringLiteral("debug")} +
                                                       connection +
                                                       QStringList{QStringLiteral("--json")});
        FStarted = FProcess.waitForStarted(60000);
        // The greeting comes before any command.
        FGreeting = ReadUntil([](const QJsonObject& object) {
            // The greeting stops at "connected" or at "error", so a failed connection still ends
            // the wait, with the error as the last object, which Connected() rejects.
            return object[u"kind"].toString() == QLatin1String("connected") ||
                   object[u"kind"].toString() == QLatin1String("error");
        });
    }
    // A test that stops early through ASSERT leaves the process running; killing it here keeps it
    // from outliving the test, and waiting reaps it.
    ~TCliSession()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    bool Connected() const
    {
        // ReadUntil puts the stop object last, but it can also return early when the process ends
        // or stays silent; only a greeting whose last object is "connected" counts.
        return FStarted && !FGreeting.empty() &&
               FGreeting.back()[u"kind"].toString() == QLatin1String("connected");
    }
    const TObjects& Greeting() const { return FGreeting; }

    // Sends one command; what it answered, up to and with its "done".
    TObjects Send(const QString& command)
    {
        // The program reads one command per line, so the newline ends the command. The answer is
        // every object up to and including "done", such as "position", "watches" or "row". If the
        // program ends first, the answer is whatever came.
        FProcess.write(command.toUtf8() + '\n');
        return ReadUntil(
            [](const QJsonObject& object) { return object[u"kind"].toString() == "done"; });
    }
    // Sends a command without waiting for its answer.
    void Post(const QString& command) { FProcess.write(command.toUtf8() + '\n'); }
    // Reads up to the first object of kind and no further. Bytes read past it stay in FBuffer for
    // the next read, so a Post followed by several ReadUntilKind calls loses nothing.
    TObjects ReadUntilKind(const char* kind)
    {
        return ReadUntil([kind](const QJsonObject& object) {
            return object[u"kind"].toString() == QLatin1String(kind);
        });
    }

    // Closes the input and waits for the end; the exit code, the rest of
    // the output in rest.
    int Finish(TObjects* rest = nullptr)
    {
        // Closing the input is the end of the commands; the tests expect the program then to end
        // by itself, with an "exit" object as its last output.
        FProcess.closeWriteChannel();
        // -1 tells a hang of more than 300 s from any real exit code.
        if (!FProcess.waitForFinished(300000))
            return -1;
        // The stop never matches, so this drains every complete line left in FBuffer and on the
        // pipe after the process ended; a last line without a newline is not returned.
        TObjects remaining = ReadUntil([](const QJsonObject&) { return false; });
        if (rest)
            *rest = remaining;
        // -2 marks a crash or a kill, where exitCode() carries no meaning.
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -2;
    }
    // Reads all standard error gathered so far; a later call returns only what came after.
    QString Errors() { return QString::fromUtf8(FProcess.readAllStandardError()); }
    // Used to send SIGINT to the running program.
    qint64 Pid() const { return FProcess.processId(); }

private:
    // FBuffer keeps the output read but not yet split into lines, and it is shared between calls.
    // Each complete line is parsed into one object; a line that is not a JSON object is reported
    // as a test failure and skipped, so the session goes on. Returns with the stop object last, or
    // when the process ends or says nothing for 300 s.
    template <class TStop> TObjects ReadUntil(TStop stop)
    {
        TObjects objects;
        for (;;) {
            const qsizetype end = FBuffer.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = FBuffer.left(end);
                // The line and its newline go before parsing, so a bad line is reported once and
                // never parsed again.
                FBuffer.remove(0, end + 1);
                QJsonParseError error{};
                const QJsonDocument document = QJsonDocument::fromJson(line, &error);
                if (error.error != QJsonParseError::NoError || !document.isObject()) {
                    ADD_FAILURE() << "not a JSON object: " << line.toStdString();
                    continue;
                }
                objects.push_back(document.object());
                if (stop(objects.back()))
                    return objects;
                continue;
            }
            // Once the process has ended, whatever is left on the pipe is read once; if it holds a
            // whole line the loop parses it, otherwise nothing more can come and the objects so
            // far are returned.
            if (FProcess.state() == QProcess::NotRunning) {
                FBuffer += FProcess.readAllStandardOutput();
                if (FBuffer.indexOf('\n') >= 0)
                    continue;
                return objects;
            }
            // A timeout counts as a failure only when nothing is waiting and the process is still
            // running; if it ended during the wait, the next pass of the loop takes the branch
            // above.
            if (!FProcess.waitForReadyRead(300000) && FProcess.bytesAvailable() == 0 &&
                FProcess.state() != QProcess::NotRunning) {
                ADD_FAILURE() << "tamrin-cli answered nothing for 300 s";
                return objects;
            }
            // Appended to the end, since FBuffer can still hold the start of an unfinished line.
            FBuffer += FProcess.readAllStandardOutput();
        }
    }

    // One process for the whole object; the destructor ends it if Finish did not.
    QProcess FProcess;
    // Holds output from one ReadUntil call to the next; Send and ReadUntilKind both depend on it
    // holding what came after their stop object.
    QByteArray FBuffer;
    bool FStarted = false;
    // Every object up to the first "connected" or "error", kept for Connected() and for failure
    // dumps.
    TObjects FGreeting;
};

class CliDebugTest : public TCliDatabaseTest
{
protected:
    // tamrin-cli with arguments, to its end.
    static int RunCli(const QStringList& arguments, QString* out = nullptr)
    {
        // Runs the program to its end in one go, with the same environment as a session. Only
        // standard output is kept. -1 means it did not finish within 300 s; otherwise the exit
        // code is returned as it stands.
        QProcess process;
        process.setProcessEnvironment(CliEnvironment(Home->path(), true));
        process.start(QStringLiteral(TAMRIN_CLI), arguments);
        if (!process.waitForFinished(300000))
            return -1;
        if (out)
            *out = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    }
    // tamrin-cli debug with commands from a script file, to its end.
    static int RunScript(const QByteArray& commands, const QStringList& options,
                         QString* out = nullptr)
    {
        // The folder, and the script in it, is removed when this function returns, which is after
        // RunCli has waited for the program, so the script exists for the whole run.
        QTemporaryDir folder;
        const QString script = folder.filePath(QStringLiteral("script.txt"));
        QFile file(script);
        // A short write counts as a failure as well, so the program never reads a truncated
        // script.
        if (!file.open(QIODevice::WriteOnly) || file.write(commands) != commands.size()) {
            ADD_FAILURE() << "cannot write " << script.toStdString();
            return -1;
        }
        // Closed before the program starts, so everything written is on disk when it reads the
        // file.
        file.close();
        // The extra options go after "--script", for example "--json" for JSON output from a
        // script.
        return RunCli(QStringList{QStringLiteral("debug")} + Database() +
                          QStringList{QStringLiteral("--script"), script} + options,
                      out);
    }
};

// The line of the source (1-based) whose text contains what.
int LineOf(const QJsonObject& source, const QString& what)
{
    // The match is a substring of the line's text, and the first match wins, so the search text
    // must occur first on the wanted line. -1, when nothing matches, is caught by the callers'
    // ASSERT_GT(..., 0).
    for (const QJsonValue& line : source[u"lines"].toArray())
        if (line[u"text"].toString().contains(what))
            return line[u"line"].toInt();
    return -1;
}

QJsonObject VariableOf(const TObjects& answer, const QString& name)
{
    // Looks only in the first "variables" object of the answer; a name that is absent gives an
    // empty object, whose fields compare as undefined.
    for (const QJsonValue& variable : Find(answer, "variables")[u"variables"].toArray())
        if (variable[u"name"].toString() == name)
            return variable.toObject();
    return {};
}

// A whole debugging of the demo database: breakpoint, Run, Trace Into, the
// call stack, Step Over, evaluation, modification, a watch, Step Out, the
// last statement with its plan, the rows, the results per routine and the
// rollback.
TEST_F(CliDebugTest, FullSessionOnTheDemoDatabase)
{
    // The "demo" command must succeed first; the session then connects by the alias Demo instead
    // of by database arguments.
    ASSERT_EQ(RunCli({QStringLiteral("demo")}), 0);
    TCliSession cli(Home->path(), {QStringLiteral("--alias"), QStringLiteral("Demo")});
    // On failure the greeting and standard error are printed, which usually hold the connection
    // error.
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting()) << cli.Errors().toStdString();

    // The answer to debug holds the "started" object with the routine's name and inputs, and a
    // "position" whose reason is "start": the routine waits before its first statement.
    TObjects answer = cli.Send(QStringLiteral("debug procedure ORDER_LINES ORDER_ID=1"));
    const QJsonObject started = Find(answer, "started");
    ASSERT_EQ(started[u"routine"].toString(), QStringLiteral("ORDER_LINES")) << Dump(answer);
    EXPECT_EQ(started[u"inputs"][u"ORDER_ID"], QJsonValue(1));
    EXPECT_EQ(Find(answer, "position")[u"reason"].toString(), QStringLiteral("start"));

    answer = cli.Send(QStringLiteral("source"));
    // The line is looked up by its text, so the test does not depend on where the call stands in
    // the demo source.
    const int callLine = LineOf(Find(answer, "source"), QStringLiteral("EXECUTE PROCEDURE"));
    ASSERT_GT(callLine, 0) << Dump(answer);

    answer = cli.Send(QStringLiteral("break %1").arg(callLine));
    EXPECT_EQ(Find(answer, "breakpoint")[u"number"], QJsonValue(1)) << Dump(answer);
    // At the start RUNNING_TOTAL is null, so the watch shows "<null>". At the breakpoint it is
    // 0.00 (see below), so the same watch then reads 1.00, which the run's answer carries without
    // a separate command.
    answer = cli.Send(QStringLiteral("watch RUNNING_TOTAL + 1"));
    EXPECT_EQ(Find(answer, "watches")[u"watches"][0][u"value"].toString(), QStringLiteral("<null>"))
        << Dump(answer);

    // With breakpoint 1 on the call line, run stops there with reason "breakpoint", the line, the
    // breakpoint's number and the watches.
    answer = cli.Send(QStringLiteral("run"));
    QJsonObject position = Find(answer, "position");
    EXPECT_EQ(position[u"reason"].toString(), QStringLiteral("breakpoint")) << Dump(answer);
    EXPECT_EQ(position[u"line"], QJsonValue(callLine));
    EXPECT_EQ(position[u"breakpoint"], QJsonValue(1));
    EXPECT_EQ(Find(answer, "watches")[u"watches"][0][u"value"].toString(), QStringLiteral("1.00"));

    answer = cli.Send(QStringLiteral("vars"));
    EXPECT_EQ(VariableOf(answer, QStringLiteral("PRODUCT"))[u"value"].toString(),
              QStringLiteral("Wood screw 4x40"))
        << Dump(answer);
    EXPECT_EQ(VariableOf(answer, QStringLiteral("RUNNING_TOTAL"))[u"value"].toString(),
              QStringLiteral("0.00"));
    // ORDER_ID is the routine's parameter, so its kind is "input", not a local variable.
    EXPECT_EQ(VariableOf(answer, QStringLiteral("ORDER_ID"))[u"kind"].toString(),
              QStringLiteral("input"));

    // Trace Into at the call enters the called routine LINE_PRICE, one level deeper: depth 2.
    answer = cli.Send(QStringLiteral("into"));
    position = Find(answer, "position");
    EXPECT_EQ(position[u"routine"].toString(), QStringLiteral("LINE_PRICE")) << Dump(answer);
    EXPECT_EQ(position[u"depth"], QJsonValue(2));
    const int firstLine = position[u"line"].toInt();

    answer = cli.Send(QStringLiteral("stack"));
    // The frames come innermost first: frames[0] is LINE_PRICE with its arguments in the caption,
    // and frames[1] is the caller, stopped on the call line.
    const QJsonArray frames = Find(answer, "stack")[u"frames"].toArray();
    ASSERT_EQ(frames.size(), 2) << Dump(answer);
    EXPECT_EQ(frames[0][u"caption"].toString(), QStringLiteral("LINE_PRICE(1, 250)"));
    EXPECT_EQ(frames[1][u"caption"].toString(), QStringLiteral("ORDER_LINES(1)"));
    EXPECT_EQ(frames[1][u"line"], QJsonValue(callLine));

    // Modified before AMOUNT = PRICE * QTY: with 5 the discount is not given.
    cli.Send(QStringLiteral("step"));
    // The answer reports the value now held, 5, as a number.
    answer = cli.Send(QStringLiteral("set QTY = 5"));
    EXPECT_EQ(Find(answer, "modified")[u"value"], QJsonValue(5)) << Dump(answer);
    // The step after the change ends two lines below firstLine, the line the test expects with QTY
    // at 5.
    answer = cli.Send(QStringLiteral("step"));
    EXPECT_EQ(Find(answer, "position")[u"line"], QJsonValue(firstLine + 2)) << Dump(answer);

    // An expression goes to the server with the variables' values; a
    // NUMERIC keeps its scale.
    answer = cli.Send(QStringLiteral("eval PRICE * 2"));
    // PRICE * 2 is 0.24, so PRICE is 0.12. After Step Out AMOUNT reads 0.60, which is 0.12 * 5,
    // showing that the changed QTY was used.
    EXPECT_EQ(Find(answer, "value")[u"value"].toString(), QStringLiteral("0.24")) << Dump(answer);
    // An expression the server cannot evaluate is not an "error" object: the error text comes
    // inside the "value" object, and the session keeps its position.
    answer = cli.Send(QStringLiteral("eval NO_SUCH_NAME + 1"));
    EXPECT_EQ(Find(answer, "value")[u"error"].toString(),
              QStringLiteral("Invalid Expression: NO_SUCH_NAME + 1"))
        << Dump(answer);
    // Setting an unknown name, on the other hand, is answered with an "error" object.
    answer = cli.Send(QStringLiteral("set NOT_DECLARED = 1"));
    EXPECT_EQ(Find(answer, "error")[u"message"].toString(),
              QStringLiteral("Undeclared identifier: NOT_DECLARED"))
        << Dump(answer);

    // Step Out ends in the caller, after the call.
    answer = cli.Send(QStringLiteral("out"));
    position = Find(answer, "position");
    EXPECT_EQ(position[u"reason"].toString(), QStringLiteral("step out")) << Dump(answer);
    EXPECT_EQ(position[u"routine"].toString(), QStringLiteral("ORDER_LINES")) << Dump(answer);
    // The caller resumes on the line after the call, one level up again.
    EXPECT_EQ(position[u"line"], QJsonValue(callLine + 1));
    EXPECT_EQ(position[u"depth"], QJsonValue(1));
    answer = cli.Send(QStringLiteral("eval AMOUNT"));
    EXPECT_EQ(Find(answer, "value")[u"value"].toString(), QStringLiteral("0.60")) << Dump(answer);

    // "last" reports the last SQL statement the routine ran and its plan; the plan text starts
    // with PLAN.
    answer = cli.Send(QStringLiteral("last"));
    const QJsonObject last = Find(answer, "lastStatement");
    EXPECT_TRUE(last[u"sql"].toString().contains(QStringLiteral("FROM PRODUCT"))) << Dump(answer);
    EXPECT_TRUE(last[u"plan"].toString().startsWith(QStringLiteral("PLAN"))) << Dump(answer);

    // A disabled breakpoint stays in the list with enabled false, so the next run goes to the end
    // without stopping.
    answer = cli.Send(QStringLiteral("disable 1"));
    EXPECT_EQ(Find(answer, "breakpoints")[u"breakpoints"][0][u"enabled"], QJsonValue(false))
        << Dump(answer);
    answer = cli.Send(QStringLiteral("run"));
    // The routine's three rows come as "row" objects in the same answer, before the "end", whose
    // exception is null.
    EXPECT_EQ(CountOf(answer, "row"), 3) << Dump(answer);
    const QJsonObject end = Find(answer, "end");
    EXPECT_TRUE(end[u"exception"].isNull()) << Dump(answer);
    EXPECT_EQ(Find(answer, "position")[u"reason"].toString(), QStringLiteral("end"));

    answer = cli.Send(QStringLiteral("results"));
    // One entry per routine: results[0] is LINE_PRICE with its final values, results[1] is
    // ORDER_LINES with the rows it returned; the first row's AMOUNT is again 0.60, from the
    // changed QTY.
    const QJsonArray results = Find(answer, "results")[u"results"].toArray();
    ASSERT_EQ(results.size(), 2) << Dump(answer);
    EXPECT_EQ(results[0][u"routine"].toString(), QStringLiteral("LINE_PRICE"));
    EXPECT_EQ(results[0][u"final"][u"AMOUNT"].toString(), QStringLiteral("0.60"));
    const QJsonArray rows = results[1][u"rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][u"AMOUNT"].toString(), QStringLiteral("0.60"));
    EXPECT_EQ(rows[2][u"PRODUCT"].toString(), QStringLiteral("Hammer"));

    answer = cli.Send(QStringLiteral("messages"));
    // The messages must hold at least one of category "Loop"; the others are not checked.
    bool loop = false;
    for (const QJsonValue& message : Find(answer, "messages")[u"messages"].toArray())
        loop = loop || message[u"category"].toString() == QLatin1String("Loop");
    EXPECT_TRUE(loop) << Dump(answer);

    // After the rollback a commit is refused with an error carrying the exit code Usage, and the
    // session still goes on.
    answer = cli.Send(QStringLiteral("rollback"));
    EXPECT_EQ(Find(answer, "transaction")[u"action"].toString(), QStringLiteral("rollback"));
    answer = cli.Send(QStringLiteral("commit"));
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(Usage)) << Dump(answer);

    TObjects rest;
    // Closing the input ends the program with Success, and its last object is "exit".
    EXPECT_EQ(cli.Finish(&rest), Success) << Dump(rest);
    EXPECT_EQ(rest.back()[u"kind"].toString(), QStringLiteral("exit"));
}

// A trigger debugged for an insert: the NEW values at the end, and its
// context variables among the variables.
TEST_F(CliDebugTest, TriggerSession)
{
    // Database() gives the arguments that connect to the test database.
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    // The NEW values are given on the command line, the name quoted because it holds spaces.
    TObjects answer =
        cli.Send(QStringLiteral("debug trigger ITEMS_BI insert NEW.ID=7 NEW.NAME='box of 10'"));
    EXPECT_EQ(Find(answer, "started")[u"operation"].toString(), QStringLiteral("insert"))
        << Dump(answer);
    answer = cli.Send(QStringLiteral("vars"));
    EXPECT_EQ(VariableOf(answer, QStringLiteral("NEW.NAME"))[u"kind"].toString(),
              QStringLiteral("context"))
        << Dump(answer);
    answer = cli.Send(QStringLiteral("run"));
    const QJsonObject end = Find(answer, "end");
    // The "end" object holds the NEW row as the trigger left it: NAME was given as "box of 10" and
    // comes back as "BOX OF 10", and PRICE, which was not given, is 9.99.
    EXPECT_EQ(end[u"new"][u"NAME"].toString(), QStringLiteral("BOX OF 10")) << Dump(answer);
    EXPECT_EQ(end[u"new"][u"PRICE"].toString(), QStringLiteral("9.99"));
    EXPECT_EQ(end[u"new"][u"ID"], QJsonValue(7));

    // A trigger that does not fire on delete is not debugged for it, and
    // the session goes on.
    cli.Send(QStringLiteral("stop"));
    // Asking for an operation the trigger does not fire on, or for a value that does not convert
    // ('abc' as PRICE), is answered with Usage; neither ends the session.
    answer = cli.Send(QStringLiteral("debug trigger ITEMS_BI delete OLD.ID=1"));
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(Usage)) << Dump(answer);
    answer = cli.Send(QStringLiteral("debug trigger ITEMS_BI insert NEW.PRICE='abc'"));
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(Usage)) << Dump(answer);
    // With no values at all the trigger still starts.
    answer = cli.Send(QStringLiteral("debug trigger ITEMS_BI insert"));
    EXPECT_FALSE(Find(answer, "started").isEmpty()) << Dump(answer);
    EXPECT_EQ(cli.Finish(), Success);
}

// A stored function debugged by name: its result is a variable of its own,
// RETURN ends it; a package's procedure is debugged as PACKAGE.NAME, and
// evaluated text inside it reaches the package's routines by bare names.
TEST_F(CliDebugTest, FunctionAndPackageRoutineSessions)
{
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    TObjects answer = cli.Send(QStringLiteral("debug function HALVES N=10"));
    EXPECT_FALSE(Find(answer, "started").isEmpty()) << Dump(answer);
    answer = cli.Send(QStringLiteral("vars"));
    // A function's result is a variable named RETURN, of kind "result", typed as the function
    // returns, and null until something is returned.
    const QJsonObject result = VariableOf(answer, QStringLiteral("RETURN"));
    EXPECT_EQ(result[u"kind"].toString(), QStringLiteral("result")) << Dump(answer);
    EXPECT_EQ(result[u"type"].toString(), QStringLiteral("NUMERIC(9, 1)")) << Dump(answer);
    EXPECT_TRUE(result[u"value"].isNull()) << Dump(answer);
    const QJsonObject source = Find(cli.Send(QStringLiteral("source")), "source");
    const int line = LineOf(source, QStringLiteral("return I / 2.0;"));
    ASSERT_GT(line, 0);
    cli.Send(QStringLiteral("break %1").arg(line));
    answer = cli.Send(QStringLiteral("run"));
    EXPECT_EQ(Find(answer, "position")[u"reason"].toString(), QStringLiteral("breakpoint"))
        << Dump(answer);
    EXPECT_EQ(Find(cli.Send(QStringLiteral("eval I")), "value")[u"value"], QJsonValue(4));
    answer = cli.Send(QStringLiteral("step"));
    const QJsonObject end = Find(answer, "end");
    // One step over the return ends the function; its outputs hold RETURN as 2.0, that is 4 / 2.0
    // at one decimal.
    EXPECT_EQ(end[u"outputs"][u"RETURN"], QJsonValue(QStringLiteral("2.0"))) << Dump(answer);
    cli.Send(QStringLiteral("stop"));

    // A package's routine is named PACKAGE.NAME on the debug command.
    answer = cli.Send(QStringLiteral("debug procedure SHOP.ADD_ONE N=4"));
    EXPECT_FALSE(Find(answer, "started").isEmpty()) << Dump(answer);
    // What the user types inside the package calls its routines by their
    // bare names too.
    cli.Send(QStringLiteral("step"));
    // With N=4 the expression gives 9, so TWICE(4) is 8 and the bare name reached the package's
    // function.
    answer = cli.Send(QStringLiteral("eval TWICE(N) + 1"));
    EXPECT_EQ(Find(answer, "value")[u"value"], QJsonValue(9)) << Dump(answer);
    answer = cli.Send(QStringLiteral("run"));
    // The run ends with the output R at 9.
    EXPECT_EQ(Find(answer, "end")[u"outputs"][u"R"], QJsonValue(9)) << Dump(answer);
    cli.Send(QStringLiteral("stop"));
    // A name the package does not have gives an "error" object and no start.
    answer = cli.Send(QStringLiteral("debug function SHOP.NO_SUCH N=1"));
    EXPECT_FALSE(Find(answer, "error").isEmpty()) << Dump(answer);
    EXPECT_EQ(cli.Finish(), Success);
}

// Breakpoints with a pass count and a condition, changed on the same line.
TEST_F(CliDebugTest, BreakpointPassCountAndCondition)
{
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    // COUNT_LINES runs its loop N=6 times; the breakpoint goes on the line that contains
    // "suspend".
    cli.Send(QStringLiteral("debug procedure COUNT_LINES N=6"));
    const QJsonObject source = Find(cli.Send(QStringLiteral("source")), "source");
    const int line = LineOf(source, QStringLiteral("suspend"));
    ASSERT_GT(line, 0);
    const auto runAndReadI = [&cli]() {
        const TObjects answer = cli.Send(QStringLiteral("run"));
        EXPECT_EQ(Find(answer, "position")[u"reason"].toString(), QStringLiteral("breakpoint"))
            << Dump(answer);
        return Find(cli.Send(QStringLiteral("eval I")), "value")[u"value"].toInt();
    };
    TObjects answer = cli.Send(QStringLiteral("break %1 pass 2").arg(line));
    EXPECT_EQ(Find(answer, "breakpoint")[u"passCount"], QJsonValue(2)) << Dump(answer);
    EXPECT_EQ(runAndReadI(), 2);
    EXPECT_EQ(runAndReadI(), 4);
    // A second break on the same line changes the breakpoint (changed is true) rather than adding
    // one; the next stop is the first pass with I = 5 or I = 6, which is 5.
    answer = cli.Send(QStringLiteral("break %1 if I = 5 or I = 6").arg(line));
    EXPECT_TRUE(Find(answer, "breakpoint")[u"changed"].toBool()) << Dump(answer);
    EXPECT_EQ(Find(answer, "breakpoint")[u"condition"].toString(),
              QStringLiteral("I = 5 or I = 6"));
    EXPECT_EQ(runAndReadI(), 5);
    // A line after the last statement takes no breakpoint.
    answer = cli.Send(QStringLiteral("break %1").arg(source[u"lines"].toArray().size() + 5));
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(Usage)) << Dump(answer);
    answer = cli.Send(QStringLiteral("breakpoints"));
    const QJsonArray list = Find(answer, "breakpoints")[u"breakpoints"].toArray();
    // The list still holds one breakpoint, carrying the new condition.
    ASSERT_EQ(list.size(), 1) << Dump(answer);
    EXPECT_EQ(list[0][u"condition"].toString(), QStringLiteral("I = 5 or I = 6"));
    EXPECT_EQ(cli.Finish(), Success);
}

// break on a line where no statement begins sets the breakpoint on the next
// line where one does and says so; after the last statement it is refused.
TEST_F(CliDebugTest, BreakOnLineWithoutStatementMovesToNextStatement)
{
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    cli.Send(QStringLiteral("debug procedure SPACED_LINES"));
    const QJsonObject source = Find(cli.Send(QStringLiteral("source")), "source");
    const int first = LineOf(source, QStringLiteral("R = 1;"));
    const int second = LineOf(source, QStringLiteral("R = R + 1;"));
    // The two lines between the statements hold no statement; the test needs exactly two such
    // lines to try.
    ASSERT_EQ(second, first + 3) << Dump({source});
    const QString note = QStringLiteral(
        "No statement begins on line %1; the breakpoint is on line %2, where the next one does.");
    for (const int blank : {first + 1, first + 2}) {
        // Clearing first means each try sets a fresh breakpoint, not a change to the last one.
        cli.Send(QStringLiteral("delete all"));
        const TObjects answer = cli.Send(QStringLiteral("break %1").arg(blank));
        const QJsonObject set = Find(answer, "breakpoint");
        // The breakpoint lands on the next line where a statement begins, and the answer keeps the
        // requested line and gives the note. For example, with first at 10, breaks on 11 and 12
        // both land on 13.
        EXPECT_EQ(set[u"line"], QJsonValue(second)) << Dump(answer);
        EXPECT_EQ(set[u"requestedLine"], QJsonValue(blank)) << Dump(answer);
        EXPECT_EQ(set[u"note"].toString(), note.arg(blank).arg(second)) << Dump(answer);
    }
    const TObjects onStatement = cli.Send(QStringLiteral("break %1").arg(first));
    // On a line where a statement begins, no note is given.
    EXPECT_TRUE(Find(onStatement, "breakpoint")[u"note"].isNull()) << Dump(onStatement);
    // One past the source's last line: no statement begins there or after it, so the break is
    // refused with the message below.
    const int past = static_cast<int>(source[u"lines"].toArray().size()) + 1;
    const TObjects refused = cli.Send(QStringLiteral("break %1").arg(past));
    EXPECT_EQ(Find(refused, "error")[u"message"].toString(),
              QStringLiteral("No statement begins on or after line %1 of SPACED_LINES.").arg(past))
        << Dump(refused);
    EXPECT_EQ(cli.Finish(), Success);

    // The text shows the moved line and the note under it.
    QString out;
    // The same break in text mode, from a script: without "--json" the program prints the
    // "Breakpoint 1 set ..." line and the note on the next line.
    EXPECT_EQ(RunScript(QStringLiteral("debug procedure SPACED_LINES\nbreak %1\nquit\n")
                            .arg(first + 1)
                            .toUtf8(),
                        {}, &out),
              Success)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Breakpoint 1 set on line %1 of SPACED_LINES\n%2\n")
                                 .arg(second)
                                 .arg(note.arg(first + 1).arg(second))))
        << out.toStdString();
}

// Reset rolls back what the routine did and starts it again; stop ends the
// debugging with a rollback, so the database never sees the work.
TEST_F(CliDebugTest, ResetAndStopRollBack)
{
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    // ADD_ITEM inserts an ITEMS row with the given ID and name.
    cli.Send(QStringLiteral("debug procedure ADD_ITEM ID=501 NAME='reset me'"));
    TObjects answer = cli.Send(QStringLiteral("run"));
    ASSERT_FALSE(Find(answer, "end").isEmpty()) << Dump(answer);
    // The count runs inside the debugging's own transaction, so it sees the row the routine
    // inserted though nothing was committed.
    EXPECT_TRUE(Find(cli.Send(QStringLiteral("eval (select count(*) from ITEMS where ID = 501)")),
                     "value")[u"value"] == QJsonValue(1));
    answer = cli.Send(QStringLiteral("reset"));
    EXPECT_FALSE(Find(answer, "reset").isEmpty()) << Dump(answer);
    // Before the start a modification is the value the routine starts
    // with, converted to the parameter's type.
    answer = cli.Send(QStringLiteral("set ID = '777'"));
    // The string '777' is converted to the parameter's type and reported as the number 777.
    EXPECT_EQ(Find(answer, "modified")[u"value"], QJsonValue(777)) << Dump(answer);
    // The first step after a reset only starts.
    answer = cli.Send(QStringLiteral("step"));
    EXPECT_EQ(Find(answer, "position")[u"reason"].toString(), QStringLiteral("start"))
        << Dump(answer);
    // After the reset the row with ID 501 is gone: the reset rolled it back.
    answer = cli.Send(QStringLiteral("eval (select count(*) from ITEMS where ID = 501)"));
    EXPECT_EQ(Find(answer, "value")[u"value"], QJsonValue(0)) << Dump(answer);
    // The new run uses the changed ID, so it is 777 that now exists.
    cli.Send(QStringLiteral("run"));
    answer = cli.Send(QStringLiteral("eval (select count(*) from ITEMS where ID = 777)"));
    EXPECT_EQ(Find(answer, "value")[u"value"], QJsonValue(1)) << Dump(answer);
    answer = cli.Send(QStringLiteral("stop"));
    // Stopping reports rolledBack true, and a fresh connection afterwards finds neither row.
    EXPECT_TRUE(Find(answer, "closed")[u"rolledBack"].toBool()) << Dump(answer);
    EXPECT_EQ(cli.Finish(), Success);
    EXPECT_EQ(
        FbTest::QueryValue(*Db->Connect(),
                           QStringLiteral("select count(*) from ITEMS where ID in (501, 777)"))
            .AsInteger(),
        0);
}

// Commit keeps the work; an exception rolls it back and allows no commit.
TEST_F(CliDebugTest, CommitAfterTheEndAndExceptionRollsBack)
{
    // The first routine's commit is kept; the second routine raises an exception, after which a
    // commit is refused.
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    cli.Send(QStringLiteral("debug procedure ADD_ITEM ID=502 NAME='kept'"));
    cli.Send(QStringLiteral("run"));
    // Commit after the end of the run reports action "commit".
    TObjects answer = cli.Send(QStringLiteral("commit"));
    EXPECT_EQ(Find(answer, "transaction")[u"action"].toString(), QStringLiteral("commit"))
        << Dump(answer);
    cli.Send(QStringLiteral("stop"));

    cli.Send(QStringLiteral("debug procedure ADD_THEN_FAIL ID=503"));
    answer = cli.Send(QStringLiteral("run"));
    // The "end" object carries the exception: its name and its sqlcode.
    const QJsonObject exception = Find(answer, "end")[u"exception"].toObject();
    EXPECT_EQ(exception[u"name"].toString(), QStringLiteral("E_NEGATIVE")) << Dump(answer);
    EXPECT_EQ(exception[u"sqlcode"], QJsonValue(-836));
    answer = cli.Send(QStringLiteral("commit"));
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(Usage)) << Dump(answer);
    EXPECT_EQ(cli.Finish(), Success);
    // Each count goes through a fresh connection made after the program ended, so it sees only
    // committed work: 502 is there, 503 is not.
    const auto count = [](int id) {
        return FbTest::QueryValue(
                   *Db->Connect(),
                   QStringLiteral("select count(*) from ITEMS where ID = %1").arg(id))
            .AsInteger();
    };
    EXPECT_EQ(count(502), 1);
    EXPECT_EQ(count(503), 0);
}

// catch user stops where an exception no handler catches is raised, before
// the routine ends: its name, codes and message come with the position, the
// routine's variables and work are still there; the run then ends with the
// exception, rolled back. catch none runs through; a word that is none of
// the three is bad usage.
TEST_F(CliDebugTest, CatchStopsAtAnUnhandledException)
{
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    // "catch" with no word reports the current setting, which in a new session is "none".
    TObjects answer = cli.Send(QStringLiteral("catch"));
    EXPECT_EQ(Find(answer, "catch")[u"stops"].toString(), QStringLiteral("none")) << Dump(answer);
    // A word that is none of none, user and all is refused with Usage.
    answer = cli.Send(QStringLiteral("catch sometimes"));
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(Usage)) << Dump(answer);
    // The word is accepted in upper case and reported in lower case.
    answer = cli.Send(QStringLiteral("catch USER"));
    EXPECT_EQ(Find(answer, "catch")[u"stops"].toString(), QStringLiteral("user")) << Dump(answer);

    cli.Send(QStringLiteral("debug procedure WITHDRAW ID=910 AMOUNT=15"));
    // The raising line is the first whose text contains "exception".
    const int raise =
        LineOf(Find(cli.Send(QStringLiteral("source")), "source"), QStringLiteral("exception"));
    ASSERT_GT(raise, 0);
    // The run stops where the exception is raised, with reason "exception" and the exception's
    // name, codes, routine, line and message in the position, before any "end".
    answer = cli.Send(QStringLiteral("run"));
    const QJsonObject position = Find(answer, "position");
    EXPECT_EQ(position[u"reason"].toString(), QStringLiteral("exception")) << Dump(answer);
    EXPECT_EQ(position[u"routine"].toString(), QStringLiteral("WITHDRAW"));
    EXPECT_EQ(position[u"line"], QJsonValue(raise));
    const QJsonObject exception = position[u"exception"].toObject();
    EXPECT_EQ(exception[u"name"].toString(), QStringLiteral("E_NEGATIVE")) << Dump(answer);
    EXPECT_EQ(exception[u"sqlcode"], QJsonValue(-836));
    EXPECT_EQ(exception[u"gdscode"], QJsonValue(335544517));
    EXPECT_EQ(exception[u"routine"].toString(), QStringLiteral("WITHDRAW"));
    EXPECT_EQ(exception[u"line"], QJsonValue(raise));
    EXPECT_TRUE(
        exception[u"message"].toString().contains(QStringLiteral("Amount must not be negative")))
        << Dump(answer);
    EXPECT_TRUE(Find(answer, "end").isEmpty()) << "not ended yet\n" << Dump(answer);
    // The routine's variables and work are still there at the stop: BALANCE holds -5.00, and the
    // ITEM_LOG row for ID 910 exists inside the transaction.
    answer = cli.Send(QStringLiteral("eval BALANCE"));
    EXPECT_EQ(Find(answer, "value")[u"value"].toString(), QStringLiteral("-5.00")) << Dump(answer);
    answer = cli.Send(QStringLiteral("eval (select count(*) from ITEM_LOG L where L.ID = 910)"));
    EXPECT_EQ(Find(answer, "value")[u"value"], QJsonValue(1)) << Dump(answer);

    // Running on from the stop ends the routine with the same exception.
    answer = cli.Send(QStringLiteral("run"));
    EXPECT_EQ(Find(answer, "position")[u"reason"].toString(), QStringLiteral("end"))
        << Dump(answer);
    EXPECT_EQ(Find(answer, "end")[u"exception"][u"name"].toString(), QStringLiteral("E_NEGATIVE"))
        << Dump(answer);

    // With catch none the same run goes to the end at once.
    cli.Send(QStringLiteral("stop"));
    // The setting applies to the next debugging, so the second WITHDRAW runs straight to its end
    // with an exception and never stops.
    cli.Send(QStringLiteral("catch none"));
    cli.Send(QStringLiteral("debug procedure WITHDRAW ID=911 AMOUNT=15"));
    answer = cli.Send(QStringLiteral("run"));
    EXPECT_EQ(Find(answer, "position")[u"reason"].toString(), QStringLiteral("end"))
        << Dump(answer);
    EXPECT_FALSE(Find(answer, "end")[u"exception"].isNull()) << Dump(answer);
    EXPECT_EQ(cli.Finish(), Success);
    // Both runs ended with an exception and were rolled back, so no ITEM_LOG row with ID 910 or
    // above remains.
    EXPECT_EQ(FbTest::QueryValue(*Db->Connect(),
                                 QStringLiteral("select count(*) from ITEM_LOG where ID >= 910"))
                  .AsInteger(),
              0);

    // The text shows the stop with the exception under the position.
    QString out;
    // "catch all" in a script, with two runs: the first stops at the exception, the second goes to
    // the abort.
    EXPECT_EQ(RunScript("catch all\ndebug procedure WITHDRAW ID=912 AMOUNT=15\nrun\nrun\nquit\n",
                        {}, &out),
              Success)
        << out.toStdString();
    // In text the stop prints the position line, then the message and the codes indented under it.
    const QString stop =
        QStringLiteral("-- WITHDRAW, line %1 (exception raised)\n"
                       "   Amount must not be negative\n"
                       "   (exception E_NEGATIVE, SQLCODE -836, GDSCODE 335544517)\n")
            .arg(raise);
    EXPECT_TRUE(out.contains(stop)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(">  %1      exception E_NEGATIVE;").arg(raise, 4)))
        << out.toStdString();
    // The stop comes before the abort message in the output.
    EXPECT_LT(out.indexOf(stop), out.indexOf(QStringLiteral("Procedure was aborted")))
        << out.toStdString();
}

// Without --script a bad command is reported and the session goes on; with
// --script the first failing command ends the program with its exit code.
TEST_F(CliDebugTest, BadCommandsAndParserErrors)
{
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    // Each command with the exit code its "error" object must carry; none of them ends the
    // session, and each "done" has ok false.
    const struct
    {
        const char* Command;
        int ExitCode;
    } cases[] = {
        {"frobnicate", Usage},
        {"step", Usage}, // nothing is being debugged
        {"debug procedure NO_SUCH_PROC", UnknownRoutine},
        {"debug procedure COUNT_TO N='many'", Usage},
        {"debug procedure COUNT_TO NOPE=1", Usage},
        {"debug procedure BROKEN", ParserErrors},
        {"values load /no/such/file.pvh", 3},
    };
    for (const auto& item : cases) {
        const TObjects answer = cli.Send(QString::fromLatin1(item.Command));
        const QJsonObject error = Find(answer, "error");
        EXPECT_EQ(error[u"exitCode"], QJsonValue(item.ExitCode)) << item.Command << Dump(answer);
        EXPECT_FALSE(Find(answer, "done")[u"ok"].toBool()) << item.Command;
    }
    // The routine is asked for again to check the error's message and the parser messages it
    // carries: category "Parser error" and a line above 0.
    const TObjects broken = cli.Send(QStringLiteral("debug procedure BROKEN"));
    const QJsonObject error = Find(broken, "error");
    EXPECT_EQ(error[u"message"].toString(),
              QStringLiteral("Parser found errors, this routine cannot be debugged."));
    const QJsonArray messages = error[u"messages"].toArray();
    ASSERT_FALSE(messages.isEmpty()) << Dump(broken);
    EXPECT_EQ(messages[0][u"category"].toString(), QStringLiteral("Parser error"));
    EXPECT_GT(messages[0][u"line"].toInt(), 0);
    // The session still works.
    EXPECT_FALSE(
        Find(cli.Send(QStringLiteral("debug procedure COUNT_TO N=1")), "started").isEmpty());
    EXPECT_EQ(cli.Finish(), Success);

    QString out;
    // In a script the first failing command ends the program with its exit code, so "quit" is
    // never reached; the comment line is accepted. The last JSON line is the "exit" object with
    // exitCode 5, the same code the program returns.
    EXPECT_EQ(
        RunScript("# a comment\ndebug procedure BROKEN\nquit\n", {QStringLiteral("--json")}, &out),
        ParserErrors)
        << out.toStdString();
    EXPECT_TRUE(out.trimmed().endsWith(QStringLiteral("{\"kind\":\"exit\",\"exitCode\":5}")))
        << out.toStdString();
    QTemporaryDir folder;
    // A script file that does not exist ends the program with 3.
    EXPECT_EQ(RunCli(QStringList{QStringLiteral("debug")} + Database() +
                     QStringList{QStringLiteral("--script"), folder.filePath("missing.txt")}),
              3);
}

// The value history: the last values used for a procedure are used again
// for the inputs left out, and the history goes through a .pvh file from
// one session to the next; a damaged file is refused and changes nothing.
TEST_F(CliDebugTest, ValueHistoryThroughPvhFile)
{
    // The folder holds the .pvh files for both sessions and outlives them.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("count.pvh"));
    {
        TCliSession cli(Home->path(), Database());
        ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
        cli.Send(QStringLiteral("debug procedure COUNT_TO N=3"));
        cli.Send(QStringLiteral("stop"));
        TObjects answer = cli.Send(QStringLiteral("debug procedure COUNT_TO"));
        QJsonObject started = Find(answer, "started");
        // Without N the start takes 3 from the previous debugging, and fromHistory names N as the
        // input so filled.
        EXPECT_EQ(started[u"inputs"][u"N"], QJsonValue(3)) << Dump(answer);
        EXPECT_EQ(started[u"fromHistory"].toArray(), QJsonArray{QStringLiteral("N")});
        cli.Send(QStringLiteral("stop"));
        // NULL given explicitly is a value of its own and becomes the newest entry.
        cli.Send(QStringLiteral("debug procedure COUNT_TO N=NULL"));
        cli.Send(QStringLiteral("stop"));
        // save and load both take the path, quoted here and bare on load below; both report
        // entries as a count, 2.
        answer = cli.Send(QStringLiteral("values save '%1'").arg(file));
        EXPECT_EQ(Find(answer, "values")[u"entries"], QJsonValue(2)) << Dump(answer);
        EXPECT_EQ(cli.Finish(), Success);
    }
    // A new process starts with an empty history until the file is loaded.
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected());
    TObjects answer = cli.Send(QStringLiteral("values load %1").arg(file));
    EXPECT_EQ(Find(answer, "values")[u"entries"], QJsonValue(2)) << Dump(answer);
    // The newest entry gave N as NULL.
    answer = cli.Send(QStringLiteral("debug procedure COUNT_TO"));
    EXPECT_TRUE(Find(answer, "started")[u"inputs"][u"N"].isNull()) << Dump(answer);
    cli.Send(QStringLiteral("stop"));

    const QString damaged = folder.filePath(QStringLiteral("damaged.pvh"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The elements are not closed as they were opened, so the file is not well-formed.
    out.write("<CACHE><CACHE_ENTRY><N VALUE=\"3\"></CACHE>");
    out.close();
    answer = cli.Send(QStringLiteral("values load %1").arg(damaged));
    // The damaged file is refused with 3, and the history stays as loaded: "values" with no word
    // lists the entries as an array, and it still has 2.
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(3)) << Dump(answer);
    answer = cli.Send(QStringLiteral("values"));
    EXPECT_EQ(Find(answer, "values")[u"entries"].toArray().size(), 2) << Dump(answer);
    EXPECT_EQ(cli.Finish(), Success);
}

// Ctrl+C during a run pauses the routine at its next statement; the
// session goes on and ends normally.
TEST_F(CliDebugTest, InterruptPausesARun)
{
    TCliSession cli(Home->path(), Database());
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    cli.Send(QStringLiteral("debug procedure MANY_ROWS"));
    // Post, not Send, so the test can read and act while the run is still going.
    cli.Post(QStringLiteral("run"));
    TObjects answer = cli.ReadUntilKind("row");
    // The first read stops at the first row, so exactly one row is in it.
    ASSERT_EQ(CountOf(answer, "row"), 1) << Dump(answer);
    ::kill(static_cast<pid_t>(cli.Pid()), SIGINT);
    // The rest of the answer: rows printed before the pause, then the position, reason "pause",
    // with a line.
    answer = cli.ReadUntilKind("done");
    const QJsonObject position = Find(answer, "position");
    EXPECT_EQ(position[u"reason"].toString(), QStringLiteral("pause")) << Dump(answer);
    EXPECT_TRUE(position[u"line"].isDouble());
    // The bounds check that the run was cut short and did not go on to its end.
    EXPECT_LT(CountOf(answer, "row"), 19999);
    answer = cli.Send(QStringLiteral("eval I"));
    EXPECT_LT(Find(answer, "value")[u"value"].toInt(), 20000) << Dump(answer);
    EXPECT_EQ(cli.Finish(), Success);
}

// The network goes in the middle of a session: the command fails with the
// connection failure's code, the program ends with it, after saying so.
TEST_F(CliDebugTest, LostConnectionEndsTheSession)
{
    // The program connects to the relay's port, not the server's, so cutting the relay drops the
    // network while the server stays up.
    TTcpRelay relay(FbTest::Port());
    TCliSession cli(Home->path(), {QStringLiteral("--database"),
                                   FbTest::DatabaseString(TAccess::Tcp, Db->Path(), relay.Port())});
    ASSERT_TRUE(cli.Connected()) << Dump(cli.Greeting());
    cli.Send(QStringLiteral("debug procedure COUNT_TO N=100"));
    // A step first makes sure the debugging is live on the server when the network goes.
    TObjects answer = cli.Send(QStringLiteral("step"));
    ASSERT_FALSE(Find(answer, "position").isEmpty()) << Dump(answer);
    relay.Cut();
    // The run after the cut fails with ConnectionFailure; the program then ends by itself with the
    // same code, its last JSON object carries it, and standard error mentions the connection.
    answer = cli.Send(QStringLiteral("run"));
    EXPECT_EQ(Find(answer, "error")[u"exitCode"], QJsonValue(ConnectionFailure)) << Dump(answer);
    TObjects rest;
    EXPECT_EQ(cli.Finish(&rest), ConnectionFailure) << Dump(rest);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back()[u"exitCode"], QJsonValue(ConnectionFailure));
    EXPECT_TRUE(cli.Errors().contains(QStringLiteral("connection"), Qt::CaseInsensitive));
}

} // namespace
