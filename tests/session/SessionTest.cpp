// The debugging session as every front end drives it, against real
// databases: the states and what each command does in each of them,
// breakpoints with stable ids, pass counts and conditions, watches,
// evaluation and modification, results per routine, the end of the debug
// transaction, the worker thread and a lost connection.

#include "../db/firebird/FbTestSupport.h"
#include "../db/firebird/TcpRelay.h"
#include "../support/TestApplication.h"

#include "schema/interbase/IBVersion.h"
#include "session/DebugSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using FbTest::TAccess;

const QStringList Schema = {
    QStringLiteral("create exception E_FAIL 'failed on purpose'"),
    QStringLiteral("create table T (ID integer, TXT varchar(20))"),
    QStringLiteral("create procedure LOOP_SUM (N integer) returns (I integer, TOTAL integer) as\n"
                   "begin\n"
                   "  I = 0;\n"
                   "  TOTAL = 0;\n"
                   "  while (I < N) do\n"
                   "  begin\n"
                   "    I = I + 1;\n"
                   "    TOTAL = TOTAL + I;\n"
                   "    suspend;\n"
                   "  end\n"
                   "end"),
    QStringLiteral("create procedure READ_SUM (N integer) returns (S integer) as\n"
                   "declare I integer;\n"
                   "declare T integer;\n"
                   "begin\n"
                   "  S = 0;\n"
                   "  for select I, TOTAL from LOOP_SUM(:N) into :I, :T do\n"
                   "    S = S + T;\n"
                   "  suspend;\n"
                   "end"),
    QStringLiteral("create procedure ADD_ROW (ID integer) returns (I integer) as\n"
                   "begin\n"
                   "  I = ID;\n"
                   "  insert into T values (:ID, 'added');\n"
                   "end"),
    QStringLiteral("create procedure ADD_ROW_THEN_MORE (ID integer) returns (I integer) as\n"
                   "begin\n"
                   "  insert into T values (:ID, 'added');\n"
                   "  I = ID;\n"
                   "  I = I + 1;\n"
                   "end"),
    QStringLiteral("create procedure ADD_THEN_FAIL (ID integer) returns (I integer) as\n"
                   "begin\n"
                   "  I = ID;\n"
                   "  insert into T values (:ID, 'doomed');\n"
                   "  exception E_FAIL;\n"
                   "end"),
    QStringLiteral("create procedure SPACED (N integer) returns (R integer) as\n"
                   "begin\n"
                   "  R = 1;\n"
                   "\n"
                   "  /* a comment */\n"
                   "  R = R + 1;\n"
                   "  R = R + N;\n"
                   "end"),
    QStringLiteral("create procedure INNER_DOUBLE (V integer) returns (R integer) as\n"
                   "begin\n"
                   "  R = V * 2;\n"
                   "end"),
    QStringLiteral("create procedure OUTER_CALL (V integer) returns (R integer) as\n"
                   "begin\n"
                   "  execute procedure INNER_DOUBLE :V returning_values :R;\n"
                   "  R = R + 1;\n"
                   "  suspend;\n"
                   "end"),
    QStringLiteral("create procedure SPIN (N integer) returns (I integer) as\n"
                   "begin\n"
                   "  I = 0;\n"
                   "  while (I < N) do\n"
                   "    I = I + 1;\n"
                   "end"),
    QStringLiteral("create procedure SPIN_THEN_FAIL (N integer) returns (I integer) as\n"
                   "begin\n"
                   "  I = 0;\n"
                   "  while (I < N) do\n"
                   "    I = I + 1;\n"
                   "  exception E_FAIL;\n"
                   "end"),
    QStringLiteral("create procedure CATCHES (ID integer) returns (R integer) as\n"
                   "begin\n"
                   "  R = 0;\n"
                   "  begin\n"
                   "    insert into T values (:ID, 'caught');\n"
                   "    exception E_FAIL;\n"
                   "  when exception E_FAIL do\n"
                   "    R = 1;\n"
                   "  end\n"
                   "  R = R + 10;\n"
                   "  begin\n"
                   "    R = R / 0;\n"
                   "  when any do\n"
                   "    R = R + 100;\n"
                   "  end\n"
                   "end"),
    QStringLiteral("create procedure DIVIDE (N integer) returns (R integer) as\n"
                   "begin\n"
                   "  R = 10;\n"
                   "  R = R / N;\n"
                   "  R = R + 1;\n"
                   "end"),
    QStringLiteral("create procedure CALL_FAILING (ID integer) returns (R integer) as\n"
                   "begin\n"
                   "  R = ID + 1;\n"
                   "  execute procedure ADD_THEN_FAIL :ID returning_values :R;\n"
                   "  R = 0;\n"
                   "end"),
    QStringLiteral("create trigger T_BI for T before insert as\n"
                   "begin\n"
                   "  NEW.TXT = upper(NEW.TXT);\n"
                   "end"),
    QStringLiteral("create trigger T_BUD for T before update or delete as\n"
                   "declare variable X integer;\n"
                   "begin\n"
                   "  if (deleting) then X = 1; else X = 2;\n"
                   "end"),
};

// The suite setup points the application data folder at a temporary folder and creates one
// embedded scratch database with the schema. Every test in the suite shares that database.
class SessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The application object exists before the folder, the database and any session are made.
        EnsureApplication();
        Folder = std::make_unique<QTemporaryDir>();
        // The data folder is set inside the temporary directory, so settings.ini, which
        // EvaluationModeFromTheSettings writes, lands there.
        SetApplicationDataFolder(Folder->path() + QStringLiteral("/Tamrin for InterBase/"));
        Embedded = std::make_unique<FbTest::TScratchDatabase>(TAccess::Embedded);
        // The schema runs once, on its own connection, before the first test.
        FbTest::Execute(*Embedded->Connect(), Schema);
    }
    static void TearDownTestSuite()
    {
        // The database is released before the temporary folder that the data folder points into.
        Embedded.reset();
        Folder.reset();
    }

    // Only the database, user and password are filled in; every other setting keeps its default.
    static TConnectionSettings Settings(const QString& database)
    {
        TConnectionSettings settings;
        settings.Database = database;
        settings.User = FbTest::User();
        settings.Password = FbTest::Password();
        return settings;
    }

    static void Connect(TDebugSession& session)
    {
        session.Connect(Settings(Embedded->DatabaseString()));
    }

    // Each query goes through its own connection to the embedded database, so it sees only
    // committed work. The tests use it to tell what the debug transaction kept from what it rolled
    // back: row 601 is counted by the editor's SQL but not here.
    static Variant Query(const QString& sql)
    {
        return FbTest::QueryValue(*Embedded->Connect(), sql);
    }

    // Static, so the suite hooks and every test share the folder and the database; inline lets
    // them be defined inside the class.
    static inline std::unique_ptr<QTemporaryDir> Folder;
    static inline std::unique_ptr<FbTest::TScratchDatabase> Embedded;
};

// The 0-based line of routine's source that holds text.
int LineOf(TDebugSession& session, const QString& routine, const QString& text)
{
    // Lines are searched from the top and the first line that contains the text wins, so the
    // search texts are picked to be unique in their routine. Callers pass an empty routine name to
    // mean the prepared routine.
    const TRoutineSource source = session.Source(routine);
    for (int line = 0; line < static_cast<int>(source.Lines.size()); ++line)
        if (source.Lines[line].Text.contains(text))
            return line;
    // When nothing matches, the test is marked failed and -1 is returned to the caller.
    ADD_FAILURE() << "no line holds " << text.toStdString();
    return -1;
}

// The text of a 0-based line of routine without its blanks and final
// semicolon; "<end>" for -1.
QString LineText(TDebugSession& session, const QString& routine, int line)
{
    // A stop at the routine's end has line -1, and the expected texts write that as "<end>".
    if (line < 0)
        return QStringLiteral("<end>");
    // Trimming the line and cutting the semicolon lets expected texts be written as "R = R + 1".
    QString text = session.Source(routine).Lines.at(line).Text.trimmed();
    if (text.endsWith(u';'))
        text.chop(1);
    return text;
}

QString ValueOf(const TVariableSnapshots& variables, const QString& name)
{
    // Returns "NULL" for an empty value and "<missing>" when no variable has the name, so both
    // compare as plain text.
    for (const TVariableSnapshot& variable : variables)
        if (variable.Value.Name == name)
            return variable.Value.Value.IsEmpty() ? QStringLiteral("NULL")
                                                  : variable.Value.Value.AsString();
    return QStringLiteral("<missing>");
}

void Prepare(TDebugSession& session, const QString& procedure, const TInputTexts& inputs)
{
    // The false argument means the inputs left out are not filled from the last values used;
    // TriggerWithItsRowAndTheValueHistory passes true to get that.
    session.Prepare({TRoutineKind::Procedure, procedure});
    session.SetInputs(inputs, false);
}

// Runs one move synchronously; a failed one fails the test.
TStopSnapshot Do(TDebugSession& session, const std::function<void()>& move)
{
    // The move starts the work, then WaitForStop blocks until the session reports where it
    // stopped, so the test reads a settled state. A failed stop is reported as a test failure but
    // is still returned.
    move();
    const TStopSnapshot stop = session.WaitForStop();
    EXPECT_FALSE(stop.Failed) << stop.Error.toStdString();
    return stop;
}

// What a command did: empty when it was done, else the session's message.
QString Outcome(const std::function<void()>& command)
{
    // Only ESessionError becomes a message. Any other exception escapes and fails the test, and
    // EveryCommandInEveryState depends on that.
    try {
        command();
        return QString();
    } catch (const ESessionError& error) {
        return error.Message();
    }
}

// --- states ------------------------------------------------------------------------

enum class TStart
{
    // The order of these values is the order of each command's Expected array, which is indexed by
    // the value's integer.
    NotDebugging,
    Idle,
    Paused,
    Finished,
    FinishedWithException,
};

// Names a start state for SCOPED_TRACE. The empty string after the switch is reached only for a
// value outside the enum.
const char* StartName(TStart start)
{
    switch (start) {
    case TStart::NotDebugging:
        return "not debugging";
    case TStart::Idle:
        return "idle";
    case TStart::Paused:
        return "paused";
    case TStart::Finished:
        return "finished";
    case TStart::FinishedWithException:
        return "finished with an exception";
    }
    return "";
}

// Brings a fresh connected session to the wanted state. Not debugging needs nothing, idle needs a
// prepare, paused adds Start, and the finished states add Run. LOOP_SUM with N = 2 has no
// breakpoint, so Run reaches its end, while ADD_THEN_FAIL with ID = 2 ends in E_FAIL.
void Enter(TDebugSession& session, TStart start)
{
    if (start == TStart::NotDebugging)
        return;
    const bool failing = start == TStart::FinishedWithException;
    Prepare(session, QString::fromLatin1(failing ? "ADD_THEN_FAIL" : "LOOP_SUM"),
            {{QString::fromLatin1(failing ? "ID" : "N"), QStringLiteral("2")}});
    if (start == TStart::Idle)
        return;
    Do(session, [&] { session.Start(); });
    if (start == TStart::Paused)
        return;
    // With no breakpoints set, Run goes on to the routine's end.
    Do(session, [&] { session.Run(); });
}

// Every command in every state: done, or refused with a message that says
// why. Nothing else may happen (no crash, no other error).
TEST_F(SessionTest, EveryCommandInEveryState)
{
    // Fragments of the refusal messages; the message only has to contain the expected text.
    const QString notDebugging = QStringLiteral("No routine is being debugged");
    const QString beingDebugged = QStringLiteral("is being debugged; stop it first");
    const QString startValues = QStringLiteral("start values are set before");
    const QString finished = QStringLiteral("has finished; reset");
    const QString endTransaction = QStringLiteral("Commit and rollback are possible once");
    // One command with the outcome it must have in each of the five start states.
    struct TCommandCase
    {
        const char* Name;
        std::function<void(TDebugSession&)> Run;
        // The refusal per start state, in the order of TStart; empty: done.
        QString Expected[5];
    };
    // Set inputs succeeds only when idle. Commit and rollback succeed only after a normal finish.
    // Moves are refused once finished. Reset, evaluate, modify, watch, breakpoint and open need a
    // prepared routine. Prepare works only when not debugging, and stop is accepted in all five
    // states.
    const std::vector<TCommandCase> cases = {
        {"prepare",
         [](TDebugSession& s) { s.Prepare({TRoutineKind::Procedure, QStringLiteral("INNER_DOUBLE")}); },
         {QString(), beingDebugged, beingDebugged, beingDebugged, beingDebugged}},
        {"set inputs",
         [](TDebugSession& s) {
             s.SetInputs({{QStringLiteral("N"), QStringLiteral("5")}}, false);
         },
         {notDebugging, QString(), startValues, startValues, startValues}},
        {"step over",
         [](TDebugSession& s) { Do(s, [&] { s.StepOver(); }); },
         {notDebugging, QString(), QString(), finished, finished}},
        {"trace into",
         [](TDebugSession& s) { Do(s, [&] { s.TraceInto(); }); },
         {notDebugging, QString(), QString(), finished, finished}},
        {"step out",
         [](TDebugSession& s) { Do(s, [&] { s.StepOut(); }); },
         {notDebugging, QString(), QString(), finished, finished}},
        {"run",
         [](TDebugSession& s) { Do(s, [&] { s.Run(); }); },
         {notDebugging, QString(), QString(), finished, finished}},
        {"run to a line",
         [](TDebugSession& s) { Do(s, [&] { s.RunToLine(QString(), 4); }); },
         {notDebugging, QString(), QString(), finished, finished}},
        {"reset",
         [](TDebugSession& s) { s.Reset(); },
         {notDebugging, QString(), QString(), QString(), QString()}},
        {"commit",
         [](TDebugSession& s) { s.Commit(); },
         {notDebugging, endTransaction, endTransaction, QString(), endTransaction}},
        {"rollback",
         [](TDebugSession& s) { s.Rollback(); },
         {notDebugging, endTransaction, endTransaction, QString(), endTransaction}},
        {"evaluate",
         [](TDebugSession& s) { s.Evaluate(QStringLiteral("1 + 1")); },
         {notDebugging, QString(), QString(), QString(), QString()}},
        {"modify",
         [](TDebugSession& s) { s.Modify(QStringLiteral("I"), QStringLiteral("7")); },
         {notDebugging, QString(), QString(), QString(), QString()}},
        {"watch",
         [](TDebugSession& s) { s.AddWatch(QStringLiteral("I * 2")); },
         {notDebugging, QString(), QString(), QString(), QString()}},
        {"breakpoint",
         [](TDebugSession& s) {
             // The line is looked up inside the command, after Enter has prepared the routine.
             s.SetBreakpoint(QString(), LineOf(s, QString(), QStringLiteral("I = ")), 0, QString());
         },
         {notDebugging, QString(), QString(), QString(), QString()}},
        {"open",
         [](TDebugSession& s) { s.OpenRoutine(QStringLiteral("INNER_DOUBLE")); },
         {notDebugging, QString(), QString(), QString(), QString()}},
        {"stop",
         [](TDebugSession& s) { s.Stop(); },
         {QString(), QString(), QString(), QString(), QString()}},
    };
    // Every pair of state and command gets its own connected session, so no command sees what an
    // earlier one did.
    for (const TStart start : {TStart::NotDebugging, TStart::Idle, TStart::Paused, TStart::Finished,
                               TStart::FinishedWithException}) {
        for (const TCommandCase& item : cases) {
            SCOPED_TRACE(std::string(item.Name) + " when " + StartName(start));
            TDebugSession session;
            Connect(session);
            Enter(session, start);
            const QString outcome = Outcome([&] { item.Run(session); });
            // The integer value of the start state picks the expected refusal; an empty one means
            // the command must succeed.
            const QString& expected = item.Expected[static_cast<int>(start)];
            if (expected.isEmpty())
                EXPECT_TRUE(outcome.isEmpty()) << outcome.toStdString();
            else
                EXPECT_TRUE(outcome.contains(expected)) << "said: " << outcome.toStdString()
                                                        << "\nexpected: " << expected.toStdString();
            // After any command, in any state, nothing is left running, so Pause returns false.
            EXPECT_FALSE(session.Pause()) << "nothing runs";
        }
    }
}

// The states a debugging goes through, as stateChanged tells them.
TEST_F(SessionTest, StatesFromPrepareToStop)
{
    // Records every stateChanged signal so the whole sequence can be compared at the end.
    TDebugSession session;
    Connect(session);
    QList<TSessionState> states;
    QObject::connect(&session, &TDebugSession::stateChanged,
                     [&states](TSessionState state) { states << state; });
    EXPECT_EQ(session.State(), TSessionState::NotDebugging);
    Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("1")}});
    // Whatever the move, the first move after a prepare only starts the routine: the stop reason
    // is Start and the position is executing.
    TStopSnapshot stop = Do(session, [&] { session.StepOver(); }); // after prepare: only starts
    EXPECT_EQ(stop.Reason, TStopReason::Start);
    EXPECT_TRUE(stop.Position.Executing);
    stop = Do(session, [&] { session.Run(); });
    EXPECT_EQ(stop.Reason, TStopReason::End);
    EXPECT_TRUE(stop.Position.Finished);
    // Reset keeps the routine prepared but not executing, so the next Run again only starts it.
    session.Reset();
    EXPECT_FALSE(session.LastStop().Position.Executing);
    stop = Do(session, [&] { session.Run(); }); // after a reset: only starts again
    EXPECT_EQ(stop.Reason, TStopReason::Start);
    session.Stop();
    // Nine states in order. Prepare gives Idle, each move passes through Running, the end gives
    // Finished, Reset goes back to Idle, and Stop ends in NotDebugging.
    EXPECT_EQ(states, (QList<TSessionState>{TSessionState::Idle, TSessionState::Running,
                                            TSessionState::Paused, TSessionState::Running,
                                            TSessionState::Finished, TSessionState::Idle,
                                            TSessionState::Running, TSessionState::Paused,
                                            TSessionState::NotDebugging}));
}

// --- breakpoints -----------------------------------------------------------------------

TEST_F(SessionTest, BreakpointIdsStayWhenOthersAreDeleted)
{
    // Breakpoint ids are counted from 1 in each session, and an id is not given out twice.
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("3")}});
    const int first =
        session.SetBreakpoint(QString(), LineOf(session, QString(), "I = 0"), 0, {}).Id;
    const int second =
        session.SetBreakpoint(QString(), LineOf(session, QString(), "TOTAL = 0"), 0, {}).Id;
    const int third =
        session.SetBreakpoint(QString(), LineOf(session, QString(), "suspend"), 0, {}).Id;
    // Breakpoints on "I = 0", "TOTAL = 0" and "suspend" get ids 1, 2 and 3.
    EXPECT_EQ(QList<int>({first, second, third}), QList<int>({1, 2, 3}));
    // Removing id 2 leaves 1 and 3, in that order and with their ids unchanged.
    session.RemoveBreakpoint(second);
    TBreakpointSnapshots left = session.Breakpoints();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].Id, first);
    EXPECT_EQ(left[1].Id, third);
    // A new one never takes a number that was used.
    const int fourth =
        session.SetBreakpoint(QString(), LineOf(session, QString(), "TOTAL = 0"), 0, {}).Id;
    EXPECT_EQ(fourth, 4);
    // Disabling breakpoint 1 keeps it in the list. Removing 2 again is refused, and the message
    // gives the id.
    session.EnableBreakpoint(first, false);
    EXPECT_EQ(Outcome([&] { session.RemoveBreakpoint(second); }),
              QStringLiteral("There is no breakpoint 2."));
    // Given again on its line, a breakpoint changes and keeps its id.
    bool changed = false;
    // A second SetBreakpoint on the suspend line returns breakpoint 3 with its pass count and
    // condition replaced, and sets changed to true.
    const TBreakpointSnapshot again = session.SetBreakpoint(
        QString(), LineOf(session, QString(), "suspend"), 2, QStringLiteral("I > 0"), &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(again.Id, third);
    EXPECT_EQ(again.PassCount, 2);
    EXPECT_EQ(again.Condition, QStringLiteral("I > 0"));
    // The run stops at the breakpoint that says so, by its id.
    TStopSnapshot stop = Do(session, [&] { session.Start(); });
    stop = Do(session, [&] { session.Run(); });
    EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
    EXPECT_EQ(stop.BreakpointId, fourth);
    // No statement on the line or after it: refused, and no breakpoint is made.
    const int past = static_cast<int>(session.Source(QString()).Lines.size());
    EXPECT_EQ(Outcome([&] { session.SetBreakpoint(QString(), past, 0, QString()); }),
              QStringLiteral("No statement begins on or after line %1 of LOOP_SUM.").arg(past + 1));
    // The refused request added nothing: breakpoints 1, 3 and 4 remain.
    EXPECT_EQ(session.Breakpoints().size(), 3u);
}

// One rule for a breakpoint asked for where no statement begins: it goes to
// the next line where one does, and the answer says so.
TEST_F(SessionTest, BreakpointOnLineWithoutStatementMovesToNextStatement)
{
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("SPACED"), {{QStringLiteral("N"), QStringLiteral("3")}});
    // first is the "R = 1;" line. The blank line and the comment line follow it, then second, the
    // "R = R + 1;" line.
    const int first = LineOf(session, QString(), "R = 1;");
    const int second = LineOf(session, QString(), "R = R + 1;");
    const int lineCount = static_cast<int>(session.Source(QString()).Lines.size());
    // The messages use 1-based lines. Asking for first + 1 (0-based) is reported as "line first +
    // 2", and the breakpoint's line second is reported as "second + 1".
    const QString moved = QStringLiteral(
        "No statement begins on line %1; the breakpoint is on line %2, where the next one does.");
    const struct
    {
        const char* Name;
        int Asked;
        int SetOn;        // -1: refused
        QString Expected; // the note, or the refusal
    } cases[] = {
        {"blank line", first + 1, second, moved.arg(first + 2).arg(second + 1)},
        {"comment line", first + 2, second, moved.arg(first + 3).arg(second + 1)},
        {"statement line", second, second, QString()},
        {"after the last statement", lineCount, -1,
         QStringLiteral("No statement begins on or after line %1 of SPACED.").arg(lineCount + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with no breakpoints, so the count checks see only its own.
        session.RemoveAllBreakpoints();
        TBreakpointSnapshot set;
        const QString refusal =
            Outcome([&] { set = session.SetBreakpoint(QString(), c.Asked, 0, QString()); });
        if (c.SetOn < 0) {
            EXPECT_EQ(refusal, c.Expected);
            EXPECT_TRUE(session.Breakpoints().empty());
            continue;
        }
        EXPECT_EQ(refusal, QString());
        // Line is where the breakpoint went, RequestedLine is the line that was asked for, and
        // Note explains any move. On a statement line the note is empty.
        EXPECT_EQ(set.Line, c.SetOn);
        EXPECT_EQ(set.RequestedLine, c.Asked);
        EXPECT_EQ(set.Note, c.Expected);
        ASSERT_EQ(session.Breakpoints().size(), 1u);
        EXPECT_EQ(session.Breakpoints()[0].Line, c.SetOn);
    }

    // The gutter's toggle follows the same rule: on the blank line it sets the
    // breakpoint on the next statement, and a second toggle there removes it.
    session.RemoveAllBreakpoints();
    // Toggling on the blank line sets a breakpoint on second, with the same note that
    // SetBreakpoint gives.
    const TBreakpointSnapshot toggled = session.ToggleBreakpoint(QString(), first + 1);
    EXPECT_NE(toggled.Id, 0);
    EXPECT_EQ(toggled.Line, second);
    EXPECT_EQ(toggled.Note, moved.arg(first + 2).arg(second + 1));
    ASSERT_EQ(session.Breakpoints().size(), 1u);
    EXPECT_EQ(session.Breakpoints()[0].Line, second);
    // Toggling second, where the breakpoint now is, removes it and returns id 0.
    EXPECT_EQ(session.ToggleBreakpoint(QString(), second).Id, 0);
    EXPECT_TRUE(session.Breakpoints().empty());
    // Past the last statement the toggle is refused with the same message as SetBreakpoint.
    EXPECT_EQ(
        Outcome([&] { session.ToggleBreakpoint(QString(), lineCount); }),
        QStringLiteral("No statement begins on or after line %1 of SPACED.").arg(lineCount + 1));

    // The moved breakpoint stops the run on its line.
    session.SetBreakpoint(QString(), first + 1, 0, QString());
    Do(session, [&] { session.Start(); });
    const TStopSnapshot stop = Do(session, [&] { session.Run(); });
    // A breakpoint asked for on the blank line stops the run on second, the line it was moved to.
    EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
    EXPECT_EQ(session.Position().Line, second);
}

TEST_F(SessionTest, PassCountAndCondition)
{
    const struct
    {
        const char* Name;
        int PassCount;
        const char* Condition;
        QStringList StopsAtI; // I at each stop, until the end
    } cases[] = {
        {"every arrival", 0, "", {"1", "2", "3", "4", "5", "6"}},
        {"every third arrival", 3, "", {"3", "6"}},
        {"where the condition holds", 0, "mod(I, 2) = 0", {"2", "4", "6"}},
        {"every second arrival where it holds", 2, "I > 2", {"4", "6"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TDebugSession session;
        Connect(session);
        Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("6")}});
        const int line = LineOf(session, QString(), "suspend");
        const int id =
            session
                .SetBreakpoint(QString(), line, test.PassCount, QString::fromLatin1(test.Condition))
                .Id;
        Do(session, [&] { session.Start(); });
        QStringList stops;
        // Runs until a stop that is not this breakpoint, which is the end; the Finished state is
        // checked after the loop.
        for (;;) {
            const TStopSnapshot stop = Do(session, [&] { session.Run(); });
            if (stop.Reason != TStopReason::Breakpoint)
                break;
            EXPECT_EQ(stop.BreakpointId, id);
            EXPECT_EQ(stop.Position.Line, line);
            stops << ValueOf(stop.Variables, QStringLiteral("I"));
        }
        EXPECT_EQ(stops, test.StopsAtI);
        EXPECT_EQ(session.State(), TSessionState::Finished);
    }
}

// --- watches, evaluation, modification ------------------------------------------------

TEST_F(SessionTest, WatchesFollowEveryMove)
{
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("3")}});
    Do(session, [&] { session.Start(); });
    // Watches added after the start get their values at the next stop.
    const int twice = session.AddWatch(QStringLiteral("coalesce(I, 0) * 2"));
    const int broken = session.AddWatch(QStringLiteral("NO_SUCH_NAME + 1"));
    const int total = session.AddWatch(QStringLiteral("TOTAL"));
    session.SetBreakpoint(QString(), LineOf(session, QString(), "suspend"), 0, QString());

    TStopSnapshot stop = Do(session, [&] { session.Run(); });
    ASSERT_EQ(stop.Watches.size(), 3u);
    EXPECT_EQ(stop.Watches[0].Id, twice);
    EXPECT_EQ(stop.Watches[0].Value, QStringLiteral("2"));
    EXPECT_TRUE(stop.Watches[1].Failed);
    EXPECT_EQ(stop.Watches[1].Value, QStringLiteral("Invalid Expression: NO_SUCH_NAME + 1"));
    EXPECT_FALSE(stop.Watches[1].Error.isEmpty());
    EXPECT_EQ(stop.Watches[2].Value, QStringLiteral("1"));

    // A disabled watch keeps its last value; removing one keeps the others'
    // ids.
    session.EnableWatch(twice, false);
    session.RemoveWatch(broken);
    // The second stop has I = 2 and TOTAL = 3. The disabled watch is still listed with its last
    // value, 2, and the removed watch is gone.
    stop = Do(session, [&] { session.Run(); });
    ASSERT_EQ(stop.Watches.size(), 2u);
    EXPECT_FALSE(stop.Watches[0].Enabled);
    EXPECT_EQ(stop.Watches[0].Value, QStringLiteral("2"));
    EXPECT_EQ(stop.Watches[1].Id, total);
    EXPECT_EQ(stop.Watches[1].Value, QStringLiteral("3"));
    // Watches() returns the same values as the stop snapshot.
    EXPECT_EQ(session.Watches()[1].Value, QStringLiteral("3"));
}

TEST_F(SessionTest, EvaluateAndModifyBeforeTheStartAndWhilePaused)
{
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("2")}});

    // Before the start a modification is the value the routine starts with,
    // converted as an assignment converts it.
    const TSessionValue n = session.Modify(QStringLiteral("N"), QStringLiteral("'4'"));
    // The text '4' becomes the integer 4, as an assignment to N would convert it.
    EXPECT_EQ(n.Value, Variant(4));
    // Evaluating a plain name marks the result as a variable.
    TEvaluation evaluation = session.Evaluate(QStringLiteral("N"));
    EXPECT_TRUE(evaluation.IsVariable);
    EXPECT_EQ(evaluation.Text, QStringLiteral("4"));
    // Modifying a name the routine does not declare is refused.
    EXPECT_EQ(Outcome([&] { session.Modify(QStringLiteral("NOPE"), QStringLiteral("1")); }),
              QStringLiteral("Undeclared identifier: NOPE"));

    session.SetBreakpoint(QString(), LineOf(session, QString(), "suspend"), 0, QString());
    // With N now 4, the first stop at suspend has I = 1 and TOTAL = 1, so TOTAL + 100 gives 101.
    Do(session, [&] { session.Start(); });
    TStopSnapshot stop = Do(session, [&] { session.Run(); });
    ASSERT_EQ(stop.Reason, TStopReason::Breakpoint);
    evaluation = session.Evaluate(QStringLiteral("TOTAL + 100"));
    EXPECT_FALSE(evaluation.IsVariable);
    EXPECT_EQ(evaluation.Value.Value.AsInt64(), 101);
    // A broken expression does not make Evaluate throw. It returns Failed, with an error text and
    // a separate reason.
    evaluation = session.Evaluate(QStringLiteral("TOTAL +"));
    EXPECT_TRUE(evaluation.Failed);
    EXPECT_EQ(evaluation.Error, QStringLiteral("Invalid Expression: TOTAL +"));
    EXPECT_FALSE(evaluation.Reason.isEmpty());
    // Modified while paused, the routine goes on with the new value.
    session.Modify(QStringLiteral("TOTAL"), QStringLiteral("TOTAL + 1000"));
    // Variables(0) reads the current frame: TOTAL becomes 1 + 1000 = 1001.
    EXPECT_EQ(ValueOf(session.Variables(0), QStringLiteral("TOTAL")), QStringLiteral("1001"));
    // Unlike Evaluate, Modify throws when the expression is broken.
    EXPECT_TRUE(Outcome([&] {
                    session.Modify(QStringLiteral("I"), QStringLiteral("1 +"));
                }).startsWith(QStringLiteral("Invalid Expression: 1 +")));
    session.RemoveAllBreakpoints();
    Do(session, [&] { session.Run(); });
    ASSERT_TRUE(session.HasEnded());
    EXPECT_EQ(session.Rows().size(), 4u);
    ASSERT_EQ(session.End().Outputs.size(), 2u);
    EXPECT_EQ(session.End().Outputs[1].Value, Variant(1010));
}

// --- results, the end and the debug transaction -------------------------------------------

TEST_F(SessionTest, ResultsPerRoutine)
{
    TDebugSession session;
    Connect(session);
    QStringList rows;
    // rowReturned gives the routine, the row, and whether the row came from the debugged routine
    // or from one it called.
    QObject::connect(&session, &TDebugSession::rowReturned,
                     [&rows](const QString& routine, const TSessionValues& row, bool debugged) {
                         rows << QStringLiteral("%1 %2 %3")
                                     .arg(routine, row.at(0).Value.AsString(),
                                          debugged ? QStringLiteral("debugged")
                                                   : QStringLiteral("called"));
                     });
    Prepare(session, QStringLiteral("OUTER_CALL"), {{QStringLiteral("V"), QStringLiteral("5")}});
    // RunToEnd(true) also runs the call to INNER_DOUBLE in the debugger, which doubles 5 to 10;
    // OUTER_CALL adds 1 and suspends 11.
    Do(session, [&] { session.RunToEnd(true); });
    // Only OUTER_CALL suspends, so only one row is signalled.
    EXPECT_EQ(rows, QStringList{QStringLiteral("OUTER_CALL 11 debugged")});
    // INNER_DOUBLE comes first in the results. It has no rows, only a final output of 10.
    const std::vector<TRoutineResults>& results = session.Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Routine, QStringLiteral("INNER_DOUBLE"));
    EXPECT_TRUE(results[0].Rows.empty());
    ASSERT_TRUE(results[0].HasFinal);
    EXPECT_EQ(results[0].Final.at(0).Value, Variant(10));
    EXPECT_EQ(results[1].Routine, QStringLiteral("OUTER_CALL"));
    ASSERT_EQ(results[1].Rows.size(), 1u);
    EXPECT_EQ(results[1].Rows[0].at(0).Value, Variant(11));
}

// Three sessions: one commits, one rolls back and one ends with an exception. Each time a fresh
// connection checks what reached the database.
TEST_F(SessionTest, CommitAndRollbackRules)
{
    {
        TDebugSession session;
        Connect(session);
        Prepare(session, QStringLiteral("ADD_ROW"),
                {{QStringLiteral("ID"), QStringLiteral("501")}});
        // Reading what the start values need leaves nothing to commit.
        session.DeclaredDefault(QStringLiteral("ID"));
        EXPECT_EQ(session.Evaluate(QStringLiteral("(select 1 from RDB$DATABASE)")).Text,
                  QStringLiteral("1"));
        EXPECT_FALSE(session.CanEndTransaction());
        Do(session, [&] { session.RunToEnd(false); });
        // The routine's insert gives the debug transaction something to end. After Commit nothing
        // is left, and a second end is refused.
        EXPECT_TRUE(session.CanEndTransaction());
        session.Commit();
        EXPECT_FALSE(session.CanEndTransaction());
        EXPECT_FALSE(Outcome([&] { session.Rollback(); }).isEmpty()) << "only once";
    }
    // The commit made row 501 visible to other connections.
    EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = 501")).AsInt64(), 1);
    {
        TDebugSession session;
        Connect(session);
        Prepare(session, QStringLiteral("ADD_ROW"),
                {{QStringLiteral("ID"), QStringLiteral("502")}});
        // The rollback leaves no row 502 for other connections to see.
        Do(session, [&] { session.RunToEnd(false); });
        session.Rollback();
    }
    EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = 502")).AsInt64(), 0);

    // An exception rolls back at once and says so; nothing can be committed.
    TDebugSession session;
    Connect(session);
    QList<TEndSnapshot> ends;
    QObject::connect(&session, &TDebugSession::ended,
                     [&ends](const TEndSnapshot& end) { ends << end; });
    Prepare(session, QStringLiteral("ADD_THEN_FAIL"),
            {{QStringLiteral("ID"), QStringLiteral("503")}});
    // ended is emitted once. It reports the end by E_FAIL and the rollback, with the exception's
    // name and message.
    Do(session, [&] { session.RunToEnd(false); });
    ASSERT_EQ(ends.size(), 1);
    EXPECT_TRUE(ends[0].Exception);
    EXPECT_TRUE(ends[0].RolledBack);
    EXPECT_EQ(ends[0].ExceptionInfo.Name, QStringLiteral("E_FAIL"));
    EXPECT_TRUE(ends[0].ExceptionInfo.Message.contains(QStringLiteral("failed on purpose")));
    // After the rollback nothing is left to commit and Commit is refused; row 503 never reached
    // the database.
    EXPECT_FALSE(session.CanEndTransaction());
    EXPECT_FALSE(Outcome([&] { session.Commit(); }).isEmpty());
    EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = 503")).AsInt64(), 0);
    // Stopping now has nothing left to roll back.
    EXPECT_FALSE(session.Stop());
}

TEST_F(SessionTest, TriggerWithItsRowAndTheValueHistory)
{
    TDebugSession session;
    Connect(session);
    // A trigger is prepared together with the operation it runs for.
    session.Prepare({TRoutineKind::Trigger, QStringLiteral("T_BI"), TTriggerOperation::Insert});
    // Input names for NEW fields are accepted in any case ("new.txt"). The start values say that
    // this is a trigger start.
    const TStartValues start =
        session.SetInputs({{QStringLiteral("NEW.ID"), QStringLiteral("7")},
                           {QStringLiteral("new.txt"), QStringLiteral("'abc'")}},
                          false);
    EXPECT_TRUE(start.Trigger);
    // T_BI upper-cases NEW.TXT, so 'abc' comes back as ABC in the NEW values of the end.
    Do(session, [&] { session.RunToEnd(true); });
    ASSERT_TRUE(session.HasEnded());
    QString txt;
    for (const TSessionValue& value : session.End().New)
        if (value.Name == QLatin1String("TXT"))
            txt = value.Value.AsString();
    EXPECT_EQ(txt, QStringLiteral("ABC"));
    session.Stop();

    // A procedure's inputs left out come from the last values used for it.
    session.Prepare({TRoutineKind::Procedure, QStringLiteral("LOOP_SUM")});
    // Setting N = 3 with history on and then stopping is enough for the next prepare of LOOP_SUM
    // to get N back.
    session.SetInputs({{QStringLiteral("N"), QStringLiteral("3")}}, true);
    session.Stop();
    session.Prepare({TRoutineKind::Procedure, QStringLiteral("LOOP_SUM")});
    // No inputs are given, so N comes from history as 3, and FromHistory names it.
    const TStartValues again = session.SetInputs({}, true);
    EXPECT_EQ(again.FromHistory, QStringList{QStringLiteral("N")});
    ASSERT_EQ(again.Inputs.size(), 1u);
    EXPECT_EQ(again.Inputs[0].Value, Variant(3));
    // A text that does not convert to the input's type ('x' for an integer) is refused, and the
    // message names the input.
    EXPECT_TRUE(Outcome([&] {
                    session.SetInputs({{QStringLiteral("N"), QStringLiteral("'x'")}}, true);
                }).contains(QStringLiteral("N")));
}

// The operation a trigger starts for: one it fires on is taken and its row
// becomes NULL; one it does not fire on is bad input; a procedure has none;
// once started, the start values are fixed.
TEST_F(SessionTest, TriggerOperationIsOneTheTriggerFiresOn)
{
    TDebugSession session;
    Connect(session);
    session.Prepare({TRoutineKind::Trigger, QStringLiteral("T_BUD"), TTriggerOperation::Update});
    // OLD.ID is set while the operation is Update, so the test can see it cleared when the
    // operation changes.
    session.SetInputs({{QStringLiteral("OLD.ID"), QStringLiteral("4")}}, false);
    const auto valueOf = [&session](const QString& name) {
        for (const TSessionValue& value : session.StartValues().Inputs)
            if (value.Name == name)
                return value.Value.IsEmpty() ? QStringLiteral("NULL") : value.Value.AsString();
        return QStringLiteral("<missing>");
    };
    ASSERT_EQ(valueOf(QStringLiteral("OLD.ID")), QStringLiteral("4"));

    // Here Failure Debugger marks a change that is taken. T_BUD fires on update or delete, so
    // Delete and Update are taken, while Insert is refused as bad input and leaves the operation
    // as it was.
    const struct
    {
        TTriggerOperation Operation;
        TSessionFailure Failure; // Debugger: taken
    } cases[] = {
        {TTriggerOperation::Delete, TSessionFailure::Debugger},
        {TTriggerOperation::Insert, TSessionFailure::BadInput},
        {TTriggerOperation::Update, TSessionFailure::Debugger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Operation));
        const TTriggerOperation before = session.StartValues().Operation;
        try {
            session.SetTriggerOperation(c.Operation);
            EXPECT_EQ(c.Failure, TSessionFailure::Debugger) << "taken";
            EXPECT_EQ(session.StartValues().Operation, c.Operation);
            // A change that is taken resets the trigger's row values to NULL.
            EXPECT_EQ(valueOf(QStringLiteral("OLD.ID")), QStringLiteral("NULL"));
        } catch (const ESessionError& error) {
            EXPECT_EQ(error.Failure(), c.Failure) << error.Message().toStdString();
            EXPECT_EQ(session.StartValues().Operation, before);
        }
    }

    // It runs as the operation chosen last: UPDATING, so X = 2.
    Do(session, [&] { session.RunToEnd(true); });
    EXPECT_TRUE(session.HasEnded());
    // Once the routine has started, the operation is fixed and a change is refused.
    session.Reset();
    Do(session, [&] { session.Start(); });
    try {
        session.SetTriggerOperation(TTriggerOperation::Delete);
        ADD_FAILURE() << "changed after the start";
    } catch (const ESessionError& error) {
        EXPECT_EQ(error.Failure(), TSessionFailure::Refused);
    }
    session.Stop();

    // A procedure has no operation, so setting one is refused.
    Prepare(session, QStringLiteral("INNER_DOUBLE"), {{QStringLiteral("V"), QStringLiteral("1")}});
    try {
        session.SetTriggerOperation(TTriggerOperation::Insert);
        ADD_FAILURE() << "a procedure took an operation";
    } catch (const ESessionError& error) {
        EXPECT_EQ(error.Failure(), TSessionFailure::Refused);
    }
}

// Statements of the SQL editor run in the debug transaction on the worker:
// they see the routine's uncommitted work; while one runs the debugger is
// held; the transaction ends through the session only when the routine is
// not inside a call.
TEST_F(SessionTest, SqlRunsInTheDebugTransactionAndHoldsTheDebugger)
{
    TDebugSession session;
    Connect(session);
    TSqlRequest request;
    request.SQL = QStringLiteral("select count(*) from T where ID = 601");
    // Without a prepared routine there is no debug transaction to run the SQL in, and the request
    // is refused.
    EXPECT_TRUE(Outcome([&] { session.ExecuteSql(request); }).contains("No routine"));

    Prepare(session, QStringLiteral("ADD_ROW_THEN_MORE"),
            {{QStringLiteral("ID"), QStringLiteral("601")}});
    Do(session, [&] { session.Start(); });
    // Past the insert, still inside the routine.
    const int insert = LineOf(session, QString(), QStringLiteral("insert"));
    // Steps over until the position has passed the insert line while still paused, so the row
    // exists but the routine has not ended.
    while (session.State() == TSessionState::Paused && session.Position().Line <= insert)
        Do(session, [&] { session.StepOver(); });
    ASSERT_EQ(session.State(), TSessionState::Paused);
    QList<TSqlResult> results;
    QObject::connect(&session, &TDebugSession::sqlExecuted,
                     [&results](const TSqlResult& result) { results << result; });
    // ExecuteSql returns at once and the SQL runs on the worker. IsExecutingSql stays true until
    // WaitForSql has the result.
    session.ExecuteSql(request);
    EXPECT_TRUE(session.IsExecutingSql());
    // While the SQL runs, moves, reset, stop, evaluation and a second SQL request are all refused
    // with the same message.
    for (const auto& command : std::vector<std::function<void()>>{
             [&] { session.StepOver(); }, [&] { session.Reset(); }, [&] { session.Stop(); },
             [&] { session.Evaluate(QStringLiteral("I")); }, [&] { session.ExecuteSql(request); }})
        EXPECT_TRUE(Outcome(command).contains(QStringLiteral("SQL editor is running")));
    const TSqlResult seen = session.WaitForSql();
    EXPECT_FALSE(session.IsExecutingSql());
    ASSERT_EQ(results.size(), 1);
    ASSERT_FALSE(seen.Failed) << seen.Error.toStdString();
    ASSERT_EQ(seen.Rows.size(), 1u);
    // The editor's query counts row 601 inside the debug transaction. A fresh connection counts 0,
    // because nothing is committed yet.
    EXPECT_EQ(seen.Rows[0][0].Text, QStringLiteral("1")) << "the routine's row";
    EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = 601")).AsInt64(), 0);
    // Paused inside the routine: its savepoints are in the transaction.
    EXPECT_FALSE(session.CanEndTransaction());

    // After a reset, what the editor did can be committed.
    session.Reset();
    // The insert passes through T_BI, so the stored text becomes TYPED.
    request.SQL = QStringLiteral("insert into T values (602, 'typed')");
    session.ExecuteSql(request);
    const TSqlResult inserted = session.WaitForSql();
    ASSERT_FALSE(inserted.Failed) << inserted.Error.toStdString();
    EXPECT_EQ(inserted.RowsAffected, 1);
    // After the commit, row 601 is still absent because the reset undid the routine's work, while
    // row 602 from the editor is committed.
    EXPECT_TRUE(session.CanEndTransaction());
    session.Commit();
    EXPECT_FALSE(session.CanEndTransaction());
    EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = 601")).AsInt64(), 0);
    EXPECT_EQ(Query(QStringLiteral("select TXT from T where ID = 602")).AsString(),
              QStringLiteral("TYPED"));

    // A server error comes back as the result; the session goes on.
    request.SQL = QStringLiteral("select NOPE from T");
    // A bad column gives a Failed result that carries the server's message, and the routine can
    // still be run to its end.
    session.ExecuteSql(request);
    const TSqlResult failed = session.WaitForSql();
    EXPECT_TRUE(failed.Failed);
    EXPECT_TRUE(failed.Error.contains(QStringLiteral("NOPE"))) << failed.Error.toStdString();
    Do(session, [&] { session.RunToEnd(false); });
    EXPECT_TRUE(session.HasEnded());
}

TEST_F(SessionTest, RunToALineOfACalledRoutine)
{
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("OUTER_CALL"), {{QStringLiteral("V"), QStringLiteral("2")}});
    // INNER_DOUBLE is opened before the run, so its lines can be looked up by name.
    session.OpenRoutine(QStringLiteral("INNER_DOUBLE"));
    Do(session, [&] { session.Start(); });
    // RunToLine stops inside the called routine with two frames: INNER_DOUBLE first, captioned
    // with its input, then OUTER_CALL.
    const TStopSnapshot stop = Do(session, [&] {
        session.RunToLine(QStringLiteral("INNER_DOUBLE"),
                          LineOf(session, QStringLiteral("INNER_DOUBLE"), "R = V * 2"));
    });
    EXPECT_EQ(stop.Reason, TStopReason::Line);
    EXPECT_EQ(stop.Position.Routine, QStringLiteral("INNER_DOUBLE"));
    ASSERT_EQ(stop.Frames.size(), 2u);
    EXPECT_EQ(stop.Frames[0].Caption, QStringLiteral("INNER_DOUBLE(2)"));
    // Variables(1) reads the caller's frame, where V is 2. There is no frame 2, so asking for it
    // is refused.
    EXPECT_EQ(ValueOf(session.Variables(1), QStringLiteral("V")), QStringLiteral("2"));
    EXPECT_TRUE(Outcome([&] { session.Variables(2); }).contains(QStringLiteral("no call 2")));
}

// Runs stop where an exception is raised, before its handler runs; which
// ones is the filter's choice.
TEST_F(SessionTest, ExceptionStopsBeforeTheHandler)
{
    // CATCHES raises E_FAIL while R = 0 and catches it, then divides by zero while R = 11 and
    // catches that too. None stops at neither raise, user exceptions stop only at E_FAIL, and all
    // errors stop at both. Whatever the stops, the handlers give R = 0 + 1 + 10 + 100 = 111 at the
    // end.
    const struct
    {
        const char* Name;
        TExceptionStops Stops;
        QStringList Stops_; // "line R" at each exception stop
    } cases[] = {
        {"none", TExceptionStops::None, {}},
        {"user exceptions", TExceptionStops::UserExceptions, {"exception E_FAIL 0"}},
        {"all errors", TExceptionStops::AllErrors, {"exception E_FAIL 0", "R = R / 0 11"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TDebugSession session;
        Connect(session);
        session.SetExceptionStops(test.Stops);
        Prepare(session, QStringLiteral("CATCHES"), {{QStringLiteral("ID"), QStringLiteral("31")}});
        Do(session, [&] { session.Start(); });
        QStringList stops;
        // Runs until a stop that is not an exception stop, which is the end.
        for (;;) {
            const TStopSnapshot stop = Do(session, [&] { session.Run(); });
            if (stop.Reason != TStopReason::Exception)
                break;
            ASSERT_TRUE(stop.Raise.Raised);
            // Raise.User is true for E_FAIL and false for the division error.
            EXPECT_EQ(stop.Raise.User, stop.Raise.Exception.Name == QLatin1String("E_FAIL"));
            const QString line = session.Source(QString()).Lines.at(stop.Raise.Line).Text.trimmed();
            // chopped(1) drops the statement's semicolon. R is read at the stop, before the
            // handler changes it.
            stops << line.chopped(1) + u' ' + ValueOf(stop.Variables, QStringLiteral("R"));
        }
        EXPECT_EQ(stops, test.Stops_);
        ASSERT_TRUE(session.HasEnded());
        EXPECT_EQ(session.End().Outputs.at(0).Value, Variant(111));
    }
}

// An exception no handler catches stops where it is raised, before its
// routine ends: the routine's variables and work are still there, and the
// next moves end it with the exception, rolled back. Where a call the
// server runs fails, that call is where it was raised; a called routine
// the debugger runs stops at its own statement, and the exception stops
// nowhere else on its way out.
TEST_F(SessionTest, UnhandledExceptionStopsWhereItIsRaised)
{
    // How each case goes on after the start: by Run or by StepOver.
    enum class TGoOn
    {
        Run,
        Step,
    };
    // Each row gives the procedure, its inputs, the exception filter, whether calls are traced,
    // how to go on, the expected stop texts and the message the routine ends with.
    const struct
    {
        const char* Name;
        const char* Procedure;
        TInputTexts Inputs;
        TExceptionStops Stops;
        bool TraceCalls;
        TGoOn GoOn;
        // "ROUTINE: line text; name SQLCODE GDSCODE; depth; variable = value"
        // at each exception stop.
        QStringList Stops_;
        const char* Message; // of the exception the routine ends with
    } cases[] = {
        {"user exception, run on",
         "ADD_THEN_FAIL",
         {{"ID", "41"}},
         TExceptionStops::UserExceptions,
         false,
         TGoOn::Run,
         {"ADD_THEN_FAIL: exception E_FAIL; E_FAIL -836 335544517; 1; I = 41"},
         "failed on purpose"},
        {"user exception, stepped on",
         "ADD_THEN_FAIL",
         {{"ID", "42"}},
         TExceptionStops::AllErrors,
         false,
         TGoOn::Step,
         {"ADD_THEN_FAIL: exception E_FAIL; E_FAIL -836 335544517; 1; I = 42"},
         "failed on purpose"},
        {"an error of the server",
         "DIVIDE",
         {{"N", "0"}},
         TExceptionStops::AllErrors,
         false,
         TGoOn::Run,
         {"DIVIDE: R = R / N; - -802 335544321; 1; R = 10"},
         "divide by zero"},
        {"an error of the server is no user exception",
         "DIVIDE",
         {{"N", "0"}},
         TExceptionStops::UserExceptions,
         false,
         TGoOn::Run,
         {},
         "divide by zero"},
        {"a call the server runs fails",
         "CALL_FAILING",
         {{"ID", "43"}},
         TExceptionStops::UserExceptions,
         false,
         TGoOn::Run,
         {"CALL_FAILING: execute procedure ADD_THEN_FAIL :ID returning_values :R; E_FAIL -836 "
          "335544517; 1; R = 44"},
         "failed on purpose"},
        {"a called routine the debugger runs",
         "CALL_FAILING",
         {{"ID", "44"}},
         TExceptionStops::UserExceptions,
         true,
         TGoOn::Run,
         {"ADD_THEN_FAIL: exception E_FAIL; E_FAIL -836 335544517; 2; I = 44"},
         "failed on purpose"},
        {"a called routine the debugger runs, stepped on",
         "CALL_FAILING",
         {{"ID", "45"}},
         TExceptionStops::UserExceptions,
         true,
         TGoOn::Step,
         {"ADD_THEN_FAIL: exception E_FAIL; E_FAIL -836 335544517; 2; I = 45"},
         "failed on purpose"},
        {"no stops",
         "ADD_THEN_FAIL",
         {{"ID", "46"}},
         TExceptionStops::None,
         false,
         TGoOn::Run,
         {},
         "failed on purpose"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // The first input's value also keys the routine's row in T, so each case checks only its
        // own row.
        const QString id = test.Inputs.front().second;
        TDebugSession session;
        Connect(session);
        session.SetExceptionStops(test.Stops);
        session.SetTraceCalls(test.TraceCalls);
        Prepare(session, QString::fromLatin1(test.Procedure), test.Inputs);
        Do(session, [&] { session.Start(); });
        QStringList stops;
        // Limited to 20 moves, so a session that never ends cannot hang the test.
        for (int moves = 0; !session.HasEnded() && moves < 20; ++moves) {
            const TStopSnapshot stop =
                Do(session, [&] { test.GoOn == TGoOn::Run ? session.Run() : session.StepOver(); });
            if (stop.Reason != TStopReason::Exception)
                continue;
            ASSERT_TRUE(stop.Raise.Raised);
            // On the raising statement, not on the routine's end.
            EXPECT_EQ(stop.Raise.Routine, stop.Position.Routine);
            EXPECT_EQ(stop.Raise.Line, stop.Position.Line);
            EXPECT_FALSE(stop.Position.AtEnd);
            EXPECT_EQ(stop.State, TSessionState::Paused);
            EXPECT_TRUE(stop.Raise.Exception.Message.contains(QLatin1String(test.Message)))
                << stop.Raise.Exception.Message.toStdString();
            const TExceptionSnapshot& raised = stop.Raise.Exception;
            // The variable the expected stop names.
            const QString variable =
                test.Stops_.value(stops.size()).section(u';', -1).section(u'=', 0, 0).trimmed();
            // Builds the stop in the same form as the expected text; an exception without a name
            // is written "-", as in the DIVIDE rows.
            stops << QStringLiteral("%1: %2; %3 %4 %5; %6; %7 = %8")
                         .arg(stop.Position.Routine,
                              LineText(session, stop.Position.Routine, stop.Position.Line),
                              raised.Name.isEmpty() ? QStringLiteral("-") : raised.Name,
                              raised.SQLCODE, raised.GDSCODE)
                         .arg(stop.Position.Depth)
                         .arg(variable, ValueOf(stop.Variables, variable));
            // The routine's work is still in the debug transaction (T.ID: ID alone
            // would be the routine's parameter).
            if (stop.Position.Routine == QLatin1String("ADD_THEN_FAIL")) {
                // Evaluated in the debug transaction while paused, the count is 1: the insert is
                // still there.
                EXPECT_EQ(
                    session
                        .Evaluate(
                            QStringLiteral("(select count(*) from T where T.ID = %1)").arg(id))
                        .Value.Value.AsInt64(),
                    1);
            }
        }
        EXPECT_EQ(stops, test.Stops_);
        ASSERT_TRUE(session.HasEnded());
        // The end reports the exception and the rollback, and a fresh connection finds no row for
        // the case.
        EXPECT_TRUE(session.End().Exception);
        EXPECT_TRUE(session.End().RolledBack);
        EXPECT_TRUE(session.End().ExceptionInfo.Message.contains(QLatin1String(test.Message)))
            << session.End().ExceptionInfo.Message.toStdString();
        EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = %1").arg(id)).AsInt64(),
                  0);
    }
}

// Step Out ends in the caller where a Step Over of the call would have
// stopped, in a loop reading the procedure with its next row, and at the
// debugged routine's end when there is no caller; a breakpoint on the way
// stops it as before.
TEST_F(SessionTest, StepOutEndsInTheCaller)
{
    // Returns a move that steps over until the prepared routine is on the line holding the text,
    // giving up after ten steps.
    const auto stepsTo = [](const QString& text) {
        return [text](TDebugSession& session) {
            const int line = LineOf(session, QString(), text);
            for (int steps = 0; session.Position().Line != line && steps < 10; ++steps)
                Do(session, [&] { session.StepOver(); });
        };
    };
    // into traces into the call on the current line; over steps once.
    const auto into = [](TDebugSession& session) { Do(session, [&] { session.TraceInto(); }); };
    const auto over = [](TDebugSession& session) { Do(session, [&] { session.StepOver(); }); };
    // Returns a move that sets a breakpoint on the line holding the text in the named routine.
    const auto breakAt = [](const char* routine, const char* text) {
        return [routine, text](TDebugSession& session) {
            session.SetBreakpoint(QLatin1String(routine),
                                  LineOf(session, QLatin1String(routine), QLatin1String(text)), 0,
                                  QString());
        };
    };
    // With V = 5, INNER_DOUBLE makes R 10, and Step Out stops on R = R + 1 in OUTER_CALL before
    // that line runs; V = 6 gives 12. In READ_SUM, LOOP_SUM's first row has TOTAL 1, so T = 1. The
    // breakpoint in LOOP_SUM stops Step Out there, two frames deep. From the debugged routine
    // itself, Step Out reaches the end with 7 * 2 + 1 = 15.
    const struct
    {
        const char* Name;
        const char* Procedure;
        TInputTexts Inputs;
        std::vector<std::function<void(TDebugSession&)>> Reach; // after the start
        TStopReason Reason;
        const char* Where; // "ROUTINE: line text; depth; variable = value"
    } cases[] = {
        {"from inside a routine EXECUTE PROCEDURE calls",
         "OUTER_CALL",
         {{"V", "5"}},
         {stepsTo(QStringLiteral("execute procedure")), into},
         TStopReason::StepOut,
         "OUTER_CALL: R = R + 1; 1; R = 10"},
        {"from the called routine's end",
         "OUTER_CALL",
         {{"V", "6"}},
         {stepsTo(QStringLiteral("execute procedure")), into, over},
         TStopReason::StepOut,
         "OUTER_CALL: R = R + 1; 1; R = 12"},
        {"from a procedure a loop reads",
         "READ_SUM",
         {{"N", "3"}},
         {stepsTo(QStringLiteral("for select")), into},
         TStopReason::StepOut,
         "READ_SUM: S = S + T; 1; T = 1"},
        {"a breakpoint on the way",
         "READ_SUM",
         {{"N", "3"}},
         {breakAt("LOOP_SUM", "TOTAL = 0"), stepsTo(QStringLiteral("for select")), into},
         TStopReason::Breakpoint,
         "LOOP_SUM: TOTAL = 0; 2; I = 0"},
        {"from the debugged routine",
         "OUTER_CALL",
         {{"V", "7"}},
         {},
         TStopReason::End,
         "OUTER_CALL: <end>; 1; R = 15"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TDebugSession session;
        Connect(session);
        Prepare(session, QString::fromLatin1(test.Procedure), test.Inputs);
        Do(session, [&] { session.Start(); });
        // The Reach moves run after the start and before Step Out.
        for (const auto& move : test.Reach)
            move(session);
        const TStopSnapshot stop = Do(session, [&] { session.StepOut(); });
        EXPECT_EQ(stop.Reason, test.Reason) << StopReasonName(stop.Reason).toStdString();
        const QString text = LineText(session, stop.Position.Routine, stop.Position.Line);
        // The variable name is taken from the expected text, after the second ';' and before '='.
        const QString variable =
            QString::fromLatin1(test.Where).section(u';', 2).section(u'=', 0, 0).trimmed();
        // The depth is written as the number of frames in the stop.
        EXPECT_EQ(QStringLiteral("%1: %2; %3; %4 = %5")
                      .arg(stop.Position.Routine, text)
                      .arg(stop.Frames.size())
                      .arg(variable, ValueOf(stop.Variables, variable)),
                  QLatin1String(test.Where));
    }
}

// With calls traced, a run interprets the routines it calls.
// The rules every front end takes from the session, one case each: the
// frame an expression is evaluated in, the scope of a routine's watch, the
// name lookup of a hover, a start that runs on, commit at the end, the end
// summary naming the routine's kind and the severity of a message.
TEST_F(SessionTest, RulesEveryFrontEndShares)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TDebugSession&)> Check;
    };
    // In INNER_DOUBLE, called by OUTER_CALL with V = 5, its R made 10: the
    // outer R is still NULL.
    const auto insideInner = [](TDebugSession& session) {
        Prepare(session, QStringLiteral("OUTER_CALL"), {{QStringLiteral("V"), QStringLiteral("5")}});
        Do(session, [&] { session.Start(); });
        const int call = LineOf(session, QString(), QStringLiteral("execute procedure"));
        for (int steps = 0; session.Position().Line != call && steps < 5; ++steps)
            Do(session, [&] { session.StepOver(); });
        Do(session, [&] { session.TraceInto(); });
        EXPECT_EQ(session.Position().Routine, QStringLiteral("INNER_DOUBLE"));
        session.Modify(QStringLiteral("R"), QStringLiteral("V * 2"));
    };
    const std::vector<TCase> cases = {
        {"an expression is evaluated with the values of the frame asked for",
         [&](TDebugSession& session) {
             insideInner(session);
             // Frame 0 is INNER_DOUBLE: 10 + 5 = 15. Frame 1 is OUTER_CALL, where R is NULL: -1 +
             // 5 = 4.
             EXPECT_EQ(session.Evaluate(QStringLiteral("coalesce(R, -1) + V"), 0).Text,
                       QStringLiteral("15"));
             EXPECT_EQ(session.Evaluate(QStringLiteral("coalesce(R, -1) + V"), 1).Text,
                       QStringLiteral("4"));
             // Names are matched without case, so "r" finds R, which is NULL in the caller.
             const TEvaluation variable = session.Evaluate(QStringLiteral("r"), 1);
             EXPECT_TRUE(variable.IsVariable);
             EXPECT_TRUE(variable.Value.Value.IsEmpty());
             EXPECT_EQ(Outcome([&] { session.Evaluate(QStringLiteral("V"), 2); }),
                       QStringLiteral("There is no call 2 on the stack."));
         }},
        {"a routine's watch is evaluated only where that routine is the current call",
         [&](TDebugSession& session) {
             insideInner(session);
             // A watch tied to a routine is evaluated only where that routine is the current call.
             // A watch without a routine is evaluated in the current frame: R + 1 = 11.
             session.AddWatch(QStringLiteral("R"), QStringLiteral("OUTER_CALL"));
             session.AddWatch(QStringLiteral("R"), QStringLiteral("INNER_DOUBLE"));
             session.AddWatch(QStringLiteral("R + 1"));
             TWatchSnapshots watches = session.Watches();
             ASSERT_EQ(watches.size(), 3u);
             EXPECT_FALSE(watches[0].InScope);
             EXPECT_EQ(watches[0].Value, QStringLiteral("<not in scope>"));
             EXPECT_EQ(watches[1].Value, QStringLiteral("10"));
             EXPECT_EQ(watches[2].Value, QStringLiteral("11"));
             // Back in the caller, after the call: the caller's R is 10 now.
             watches = Do(session, [&] { session.StepOut(); }).Watches;
             EXPECT_EQ(session.Position().Routine, QStringLiteral("OUTER_CALL"));
             EXPECT_TRUE(watches[0].InScope);
             EXPECT_EQ(watches[0].Value, QStringLiteral("10"));
             EXPECT_EQ(watches[1].Value, QStringLiteral("<not in scope>"));
         }},
        {"a hover finds names as the routine does, in the routine's own call",
         [&](TDebugSession& session) {
             insideInner(session);
             // A hover reads the named routine's own call: r in INNER_DOUBLE and V in OUTER_CALL.
             // An unknown name gives an empty string, and a routine that is not on the stack gives
             // "No running instance."
             EXPECT_EQ(session.HoverText(QStringLiteral("INNER_DOUBLE"), QStringLiteral("r")),
                       QStringLiteral("r = 10"));
             EXPECT_EQ(session.HoverText(QStringLiteral("OUTER_CALL"), QStringLiteral("V")),
                       QStringLiteral("V = 5"));
             EXPECT_EQ(session.HoverText(QStringLiteral("OUTER_CALL"), QStringLiteral("NOPE")),
                       QString());
             EXPECT_EQ(session.HoverText(QStringLiteral("LOOP_SUM"), QStringLiteral("I")),
                       QStringLiteral("No running instance."));
         }},
        {"a start that runs on stops at a breakpoint, or ends",
         [&](TDebugSession& session) {
             // Start(true) starts the routine and runs on; the condition I = 2 stops it at the
             // second arrival at suspend.
             Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("3")}});
             const int line = LineOf(session, QStringLiteral("LOOP_SUM"), QStringLiteral("suspend"));
             session.SetBreakpoint(QString(), line, 0, QStringLiteral("I = 2"));
             TStopSnapshot stop = Do(session, [&] { session.Start(true); });
             EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
             EXPECT_EQ(stop.Position.Line, line);
             EXPECT_EQ(ValueOf(stop.Variables, QStringLiteral("I")), QStringLiteral("2"));
             session.Reset();
             session.RemoveAllBreakpoints();
             // With no breakpoints, Start(true) runs to the end, and N = 3 gives three rows.
             stop = Do(session, [&] { session.Start(true); });
             EXPECT_EQ(stop.Reason, TStopReason::End);
             EXPECT_EQ(session.State(), TSessionState::Finished);
             EXPECT_EQ(session.Rows().size(), 3u);
         }},
        {"commit at the end keeps the routine's work, not after an exception",
         [&](TDebugSession& session) {
             Prepare(session, QStringLiteral("ADD_ROW"), {{QStringLiteral("ID"), QStringLiteral("7101")}});
             // With commit on end, a normal end commits. Row 7101 is then visible from a fresh
             // connection and nothing is left to end.
             session.SetCommitOnEnd(true);
             Do(session, [&] { session.Start(true); });
             EXPECT_TRUE(session.End().Committed);
             EXPECT_FALSE(session.CanEndTransaction());
             EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = 7101")).AsInteger(), 1);
             session.Stop();
             Prepare(session, QStringLiteral("ADD_THEN_FAIL"),
                     {{QStringLiteral("ID"), QStringLiteral("7102")}});
             // An end by exception commits nothing, so row 7102 stays out of the database.
             session.Start(true);
             session.WaitForStop();
             EXPECT_TRUE(session.End().Exception);
             EXPECT_FALSE(session.End().Committed);
             EXPECT_EQ(Query(QStringLiteral("select count(*) from T where ID = 7102")).AsInteger(), 0);
             session.SetCommitOnEnd(false);
         }},
        {"the end summary names the routine's kind",
         [&](TDebugSession& session) {
             session.Prepare({TRoutineKind::Trigger, QStringLiteral("T_BI"), TTriggerOperation::Insert});
             Do(session, [&] { session.Start(true); });
             // A trigger that ends normally is summarised with its kind. A procedure ended by an
             // exception gets the rolled-back text, followed by the exception's message.
             EXPECT_EQ(EndSummary(session.End()), QStringLiteral("Trigger Finished"));
             session.Stop();
             Prepare(session, QStringLiteral("ADD_THEN_FAIL"),
                     {{QStringLiteral("ID"), QStringLiteral("7103")}});
             session.Start(true);
             session.WaitForStop();
             EXPECT_TRUE(EndSummary(session.End())
                             .startsWith(QStringLiteral(
                                 "Procedure was aborted because of an exception, changes have "
                                 "been rolled back.\n\nException message:\n")));
             EXPECT_TRUE(EndSummary(session.End()).contains(QStringLiteral("failed on purpose")));
             session.Stop();
             // Preparing LOOP_SUM as a function is refused because the database has it only as a
             // procedure.
             EXPECT_EQ(Outcome([&] {
                           session.Prepare({TRoutineKind::Function, QStringLiteral("LOOP_SUM")});
                       }),
                       QStringLiteral("The database has no function LOOP_SUM."));
         }},
        {"every message has its severity",
         [&](TDebugSession&) {
             // A message's severity follows its category. Parser errors, errors and exceptions are
             // errors, warnings are warnings, and hints are hints. The other categories shown,
             // Loop and Insert, are information.
             for (const auto& [category, severity] :
                  std::vector<std::pair<const char*, TMessageSeverity>>{
                      {"Parser error", TMessageSeverity::Error},
                      {"Parser warning", TMessageSeverity::Warning},
                      {"Parser hint", TMessageSeverity::Hint},
                      {"Error", TMessageSeverity::Error},
                      {"Exception", TMessageSeverity::Error},
                      {"Warning", TMessageSeverity::Warning},
                      {"Loop", TMessageSeverity::Information},
                      {"Insert", TMessageSeverity::Information}})
                 EXPECT_EQ(TSessionMessage{QString::fromLatin1(category)}.Severity(), severity)
                     << category;
         }},
    };
    // Each case gets a fresh connected session.
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        TDebugSession session;
        Connect(session);
        item.Check(session);
    }
}

// Runs twice. With calls traced, INNER_DOUBLE runs in the debugger and routineFinished names it;
// without tracing, the server runs the call and routineFinished does not name it. Either way, V =
// 3 gives 3 * 2 + 1 = 7.
TEST_F(SessionTest, TraceCallsInterpretsCalledRoutines)
{
    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "traced" : "on the server");
        TDebugSession session;
        Connect(session);
        session.SetTraceCalls(trace);
        QStringList finished;
        QObject::connect(&session, &TDebugSession::routineFinished,
                         [&finished](const QString& routine) { finished << routine; });
        Prepare(session, QStringLiteral("OUTER_CALL"),
                {{QStringLiteral("V"), QStringLiteral("3")}});
        Do(session, [&] { session.RunToEnd(false); });
        EXPECT_EQ(finished.contains(QStringLiteral("INNER_DOUBLE")), trace);
        EXPECT_EQ(session.Rows().at(0).at(0).Value, Variant(7));
    }
}

// A loop reading a procedure's rows: Step Over fetches a row without
// entering the procedure, the loop's line is a stop between rows, Trace
// Into there enters the procedure where its last row left it, and Step Out
// goes back to the loop with the next row.
TEST_F(SessionTest, LoopReadingAProcedureIsEnteredAtAnyRow)
{
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("READ_SUM"), {{QStringLiteral("N"), QStringLiteral("3")}});
    const int loopLine = LineOf(session, QStringLiteral("READ_SUM"), "for select");
    const int bodyLine = LineOf(session, QStringLiteral("READ_SUM"), "S = S + T");
    // at and in build the same "routine line frames" text, one from a stop and one from expected
    // values, so a mismatch shows both sides.
    const auto at = [](const TStopSnapshot& stop) {
        return QStringLiteral("%1 %2 %3")
            .arg(stop.Position.Routine)
            .arg(stop.Position.Line)
            .arg(stop.Frames.size());
    };
    const auto in = [](const QString& routine, int line, int frames) {
        return QStringLiteral("%1 %2 %3").arg(routine).arg(line).arg(frames);
    };
    TStopSnapshot start = Do(session, [&] { session.Start(); });
    // Steps to the FOR SELECT line, giving up after five steps.
    for (int steps = 0; start.Position.Line != loopLine && steps < 5; ++steps)
        start = Do(session, [&] { session.StepOver(); });
    EXPECT_EQ(at(start), in("READ_SUM", loopLine, 1));
    // Step Over on the loop line fetches LOOP_SUM's first row, with TOTAL 1, and stops on the body
    // without entering LOOP_SUM.
    TStopSnapshot stop = Do(session, [&] { session.StepOver(); });
    EXPECT_EQ(at(stop), in("READ_SUM", bodyLine, 1));
    EXPECT_EQ(ValueOf(stop.Variables, QStringLiteral("T")), QStringLiteral("1"));
    // After the body, the loop line is a stop again, between rows.
    EXPECT_EQ(at(Do(session, [&] { session.StepOver(); })), in("READ_SUM", loopLine, 1));
    stop = Do(session, [&] { session.TraceInto(); });
    // After its SUSPEND: the WHILE starts its next iteration, at its body.
    EXPECT_EQ(at(stop),
              in("LOOP_SUM", LineOf(session, QStringLiteral("LOOP_SUM"), "while") + 1, 2));
    // Inside LOOP_SUM the values are those of its first row: TOTAL is 1.
    EXPECT_EQ(ValueOf(stop.Variables, QStringLiteral("TOTAL")), QStringLiteral("1"));
    // Step Out produces the next row and returns to the body with it. The rows have TOTAL 1, 3 and
    // 6, so T is now 3.
    stop = Do(session, [&] { session.StepOut(); });
    EXPECT_EQ(at(stop), in("READ_SUM", bodyLine, 1));
    EXPECT_EQ(ValueOf(stop.Variables, QStringLiteral("T")), QStringLiteral("3"));
    // The rest runs to the end: S = 1 + 3 + 6 = 10.
    Do(session, [&] { session.Run(); });
    ASSERT_TRUE(session.HasEnded());
    EXPECT_EQ(session.Rows().at(0).at(0).Value, Variant(10));
}

// Breakpoints, watches and exception stops change while a run goes on:
// the book shows the change at once, and the run takes it at its next
// statement.
TEST_F(SessionTest, ChangesWhileRunningReachTheRun)
{
    struct TCase
    {
        const char* Name;
        // Before the run: a breakpoint on the loop's body that never stops.
        bool Disabled;
        QString Condition;
        // While it runs.
        std::function<void(TDebugSession&, int id, int line)> Change;
    };
    // Before the run, each case has a breakpoint that does not stop: its condition is 1 = 0, or it
    // is disabled with I >= 3. The change made while running lets it stop once I >= 3, or at any
    // arrival after the toggle.
    const std::vector<TCase> cases = {
        {"a new breakpoint", false, QStringLiteral("1 = 0"),
         [](TDebugSession& session, int id, int line) {
             session.RemoveBreakpoint(id);
             const TBreakpointSnapshot set =
                 session.SetBreakpoint(QString(), line, 0, QStringLiteral("I >= 3"));
             EXPECT_NE(set.Id, id);
             EXPECT_EQ(set.Line, line);
             EXPECT_EQ(set.Condition, QStringLiteral("I >= 3"));
             EXPECT_EQ(set.Statement, QStringLiteral("I = I + 1;"));
         }},
        {"a condition changed", false, QStringLiteral("1 = 0"),
         [](TDebugSession& session, int id, int) {
             session.ChangeBreakpoint(id, 0, QStringLiteral("I >= 3"));
         }},
        {"a breakpoint enabled", true, QStringLiteral("I >= 3"),
         [](TDebugSession& session, int id, int) { session.EnableBreakpoint(id, true); }},
        {"a toggled line", false, QStringLiteral("1 = 0"),
         [](TDebugSession& session, int, int line) {
             EXPECT_EQ(session.ToggleBreakpoint(QString(), line).Id, 0);
             EXPECT_TRUE(session.Breakpoints().empty());
             EXPECT_NE(session.ToggleBreakpoint(QString(), line).Id, 0);
         }},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        TDebugSession session;
        Connect(session);
        // N is large, so the loop is still running when the change is made.
        Prepare(session, QStringLiteral("SPIN"), {{QStringLiteral("N"), QStringLiteral("100000000")}});
        const int body = LineOf(session, QStringLiteral("SPIN"), QStringLiteral("I = I + 1"));
        const TBreakpointSnapshot before = session.SetBreakpoint(QString(), body, 0, item.Condition);
        if (item.Disabled)
            session.EnableBreakpoint(before.Id, false);
        const int watch = session.AddWatch(QStringLiteral("I * 2"));
        Do(session, [&] { session.Start(); });
        std::vector<TBreakpointSnapshots> shown;
        QObject::connect(&session, &TDebugSession::breakpointsChanged,
                         [&shown](const TBreakpointSnapshots& now) { shown.push_back(now); });

        // Run returns while the routine goes on running on the worker, so the state is Running.
        session.Run();
        ASSERT_EQ(session.State(), TSessionState::Running);
        item.Change(session, before.Id, body);
        // The book has it before the run does.
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(shown.back().size(), 1u);
        EXPECT_TRUE(shown.back()[0].Enabled);
        EXPECT_EQ(session.Breakpoints().size(), 1u);
        // Watches added or changed while the routine runs are kept and evaluated at the next stop.
        const int added = session.AddWatch(QStringLiteral("I + 1"));
        session.ChangeWatch(watch, QStringLiteral("I * 3"));
        EXPECT_EQ(session.Watches().size(), 2u);

        const TStopSnapshot stop = session.WaitForStop();
        EXPECT_EQ(stop.Reason, TStopReason::Breakpoint);
        ASSERT_EQ(stop.Position.Line, body);
        const long long i = ValueOf(stop.Variables, QStringLiteral("I")).toLongLong();
        // A toggled breakpoint has no condition: any arrival stops.
        EXPECT_GE(i, std::string(item.Name) == "a toggled line" ? 0 : 3);
        // Watches added and changed while it ran show values of the stop.
        const TWatchSnapshots watches = session.Watches();
        ASSERT_EQ(watches.size(), 2u);
        EXPECT_EQ(watches[0].Expression, QStringLiteral("I * 3"));
        EXPECT_EQ(watches[0].Value, QString::number(i * 3));
        EXPECT_EQ(watches[1].Id, added);
        EXPECT_EQ(watches[1].Value, QString::number(i + 1));
        // Stop ends the debugging before the next case.
        session.Stop();
    }
}

// An exception stop chosen while the routine runs holds for the raise
// that follows.
TEST_F(SessionTest, ExceptionStopsChosenWhileRunning)
{
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("SPIN_THEN_FAIL"),
            {{QStringLiteral("N"), QStringLiteral("100000000")}});
    Do(session, [&] { session.Start(); });
    session.Run();
    ASSERT_EQ(session.State(), TSessionState::Running);
    // The filter can be changed while Running, and the new value reads back at once.
    session.SetExceptionStops(TExceptionStops::UserExceptions);
    EXPECT_EQ(session.ExceptionStops(), TExceptionStops::UserExceptions);
    // Pause asks the running loop to stop; WaitForStop then gives the pause stop.
    session.Pause();
    EXPECT_EQ(session.WaitForStop().Reason, TStopReason::Pause);
    // Wherever the pause caught it, the loop ends within a pass now; E_FAIL
    // follows.
    session.Modify(QStringLiteral("N"), QStringLiteral("1"));
    // With N = 1, the loop ends within a pass. The filter chosen while running stops at the E_FAIL
    // raise, before the routine ends.
    const TStopSnapshot stop = Do(session, [&] { session.Run(); });
    EXPECT_EQ(stop.Reason, TStopReason::Exception);
    EXPECT_EQ(stop.Raise.Exception.Name, QStringLiteral("E_FAIL"));
    EXPECT_EQ(LineText(session, QStringLiteral("SPIN_THEN_FAIL"), stop.Position.Line),
              QStringLiteral("exception E_FAIL"));
    EXPECT_FALSE(session.HasEnded());
}

// --- the worker thread ----------------------------------------------------------------

// A long run is paused from another thread and stops between two
// statements; while it runs every command but Pause is refused; every signal
// arrives in the thread that owns the session.
TEST_F(SessionTest, PausedFromAnotherThreadWhileCommandsAreRefused)
{
    TDebugSession session;
    Connect(session);
    Prepare(session, QStringLiteral("SPIN"), {{QStringLiteral("N"), QStringLiteral("100000000")}});
    Do(session, [&] { session.Start(); });
    // Any signal that arrives on a thread other than this one is counted in foreign, which must
    // stay 0.
    const QThread* owner = QThread::currentThread();
    std::atomic<int> foreign{0};
    int stops = 0;
    // foreign is atomic because check would run on another thread if a signal arrived there.
    const auto check = [&] { foreign += QThread::currentThread() != owner; };
    QObject::connect(&session, &TDebugSession::stateChanged, check);
    QObject::connect(&session, &TDebugSession::messageAdded, check);
    QObject::connect(&session, &TDebugSession::statementExecuted, check);
    QObject::connect(&session, &TDebugSession::stopped, [&] {
        check();
        ++stops;
    });

    // Run returns with SPIN running on the worker.
    session.Run();
    EXPECT_EQ(session.State(), TSessionState::Running);
    // While the routine runs, each of these commands is refused with the same message.
    for (const auto& command : std::vector<std::function<void()>>{
             [&] { session.StepOver(); }, [&] { session.Evaluate(QStringLiteral("I")); },
             [&] { session.Reset(); }, [&] { session.Stop(); },
             [&] { session.AddVariable(QString(), QStringLiteral("X")); },
             [&] {
                 TSqlRequest request;
                 request.SQL = QStringLiteral("select 1 from RDB$DATABASE");
                 session.ExecuteSql(request);
             }})
        EXPECT_TRUE(Outcome(command).contains(QStringLiteral("The debugger is running")));
    // The last snapshots stay readable.
    EXPECT_EQ(session.Position().Routine, QStringLiteral("SPIN"));

    // Pause is called from a separate thread after 300 ms while the owner blocks in WaitForStop.
    // It returns true because a run is going on.
    std::thread pauser([&session] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(session.Pause());
    });
    const TStopSnapshot stop = session.WaitForStop();
    pauser.join();
    EXPECT_FALSE(stop.Failed);
    EXPECT_EQ(stop.Reason, TStopReason::Pause);
    EXPECT_EQ(session.State(), TSessionState::Paused);
    EXPECT_FALSE(stop.Position.Finished);
    // At a statement boundary: on the loop or on its body's statement.
    const int loop = LineOf(session, QString(), "while");
    const int body = LineOf(session, QString(), "I = I + 1");
    // The pause lands between statements, on the loop line or on its body.
    EXPECT_TRUE(stop.Position.Line == loop || stop.Position.Line == body) << stop.Position.Line;
    // I > 0 shows that the loop was running before the pause.
    EXPECT_GT(ValueOf(stop.Variables, QStringLiteral("I")).toLongLong(), 0);
    // stopped was emitted once, and every signal arrived on the owner's thread.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(foreign.load(), 0);
    // Commands work again.
    EXPECT_FALSE(session.Evaluate(QStringLiteral("I")).Failed);
}

// A destroyed session stops its worker, also in the middle of a run.
TEST_F(SessionTest, DestroyedWhileRunning)
{
    auto session = std::make_unique<TDebugSession>();
    Connect(*session);
    Prepare(*session, QStringLiteral("SPIN"), {{QStringLiteral("N"), QStringLiteral("100000000")}});
    Do(*session, [&] { session->Start(); });
    session->Run();
    // Gives the run time to get going before the session is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The session is destroyed in the middle of SPIN; a second session then debugs LOOP_SUM to its
    // end in the same database.
    session.reset();
    // The database is free again: a new session debugs in it.
    TDebugSession next;
    Connect(next);
    Prepare(next, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("1")}});
    EXPECT_EQ(Do(next, [&] { next.RunToEnd(false); }).Reason, TStopReason::End);
}

// --- evaluation ---------------------------------------------------------------------

// What the server holds prepared for the other attachments (the session's),
// as its monitoring tables count it.
std::int64_t StatementsOfOthers(const std::function<Variant(const QString&)>& query)
{
    // The savepoints that emulate the server's undo are no evaluation: a
    // routine keeps one statement for them for as long as it lives.
    return query(QStringLiteral("select count(*) from MON$STATEMENTS "
                                "where MON$ATTACHMENT_ID <> current_connection and "
                                "MON$SQL_TEXT not like '%SAVEPOINT TAMRIN_UNDO%'"))
        .AsInt64();
}

// Prepared evaluation prepares each statement of the routine once, however
// often the loop runs it, and the server's prepared statements go at a
// reset, a stop, the end of the debug transaction and a disconnect.
TEST_F(SessionTest, PreparedStatementsLiveAsLongAsTheDebugging)
{
    // Counts the other attachments' prepared statements through a fresh connection.
    const auto others = [] { return StatementsOfOthers(&SessionTest::Query); };
    enum class TEnd
    {
        Reset,
        Stop,
        Commit,
        Rollback,
        Disconnect
    };
    // One pass for each way a debugging can end. Each pass compares the count from before the
    // start with the count after the end.
    for (const TEnd end :
         {TEnd::Reset, TEnd::Stop, TEnd::Commit, TEnd::Rollback, TEnd::Disconnect}) {
        SCOPED_TRACE(static_cast<int>(end));
        TDebugSession session;
        // The mode is set before connecting.
        session.SetEvaluationMode(TEvaluationMode::Prepared);
        Connect(session);
        Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("9")}});
        // The number of statements the server holds before the routine starts.
        const std::int64_t before = others();
        Do(session, [&] { session.Start(); });
        const auto steps = [&session](int count) {
            for (int i = 0; i < count; ++i)
                Do(session, [&] { session.StepOver(); });
        };
        // Into the second round of the loop, then two rounds further.
        steps(8);
        // After eight steps the loop's statements are prepared; eight more steps must not add any.
        const std::int64_t looping = others();
        EXPECT_GT(looping, before);
        steps(8);
        EXPECT_EQ(others(), looping) << "a statement prepared again";
        // Commit and rollback need a finished routine, and running to the end prepares nothing
        // new.
        if (end == TEnd::Commit || end == TEnd::Rollback) {
            Do(session, [&] { session.RunToEnd(false); });
            EXPECT_EQ(others(), looping);
        }
        switch (end) {
        case TEnd::Reset:
            session.Reset();
            break;
        case TEnd::Stop:
            session.Stop();
            break;
        case TEnd::Commit:
            session.Commit();
            break;
        case TEnd::Rollback:
            session.Rollback();
            break;
        case TEnd::Disconnect:
            // Disconnecting drops the attachment, so the count of other statements falls to 0;
            // continue skips the comparison with before.
            session.Disconnect();
            EXPECT_EQ(others(), 0);
            continue;
        }
        // Every other end brings the count back to what it was before the start.
        EXPECT_EQ(others(), before);
    }
}

// The evaluation mode comes from the settings file unless set; a value that
// is no mode leaves the default and is said when a routine is prepared.
TEST_F(SessionTest, EvaluationModeFromTheSettings)
{
    // The settings file sits in the application data folder, which the suite points at its
    // temporary folder.
    const QString file = ApplicationDataFolder() + QStringLiteral("settings.ini");
    const struct
    {
        const char* Written;
        TEvaluationMode Mode;
        bool Warned;
    } cases[] = {
        {nullptr, TEvaluationMode::ClientSide, false},
        {"literal", TEvaluationMode::Literal, false},
        {"Prepared", TEvaluationMode::Prepared, false},
        {"client", TEvaluationMode::ClientSide, false},
        {"fast", TEvaluationMode::ClientSide, true},
    };
    // With no file the mode is ClientSide. Mode names are matched without case ("literal",
    // "Prepared"), and "client" is taken as ClientSide. "fast" is no mode, so it leaves the
    // default and gives a warning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written ? c.Written : "no file");
        QFile::remove(file);
        // The folder is created first, because the file's folder may not exist yet.
        if (c.Written) {
            QDir().mkpath(ApplicationDataFolder());
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray("[Evaluation]\nMode=") + c.Written + "\n");
        }
        TDebugSession session;
        // The mode is read when the session is made, before it connects.
        EXPECT_EQ(session.EvaluationMode(), c.Mode);
        Connect(session);
        Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("3")}});
        // Whatever the mode, the routine gives the same.
        EXPECT_EQ(Do(session, [&] { session.RunToEnd(false); }).Reason, TStopReason::End);
        // With N = 3, TOTAL is 1 + 2 + 3 = 6 in every mode.
        EXPECT_EQ(ValueOf(session.Variables(), QStringLiteral("TOTAL")), QStringLiteral("6"));
        // The warning comes as a session message that names the Evaluation/Mode key.
        const bool warned = std::any_of(
            session.Messages().begin(), session.Messages().end(), [](const TSessionMessage& m) {
                return m.Text.contains(QStringLiteral("Evaluation/Mode"));
            });
        EXPECT_EQ(warned, c.Warned);
    }
    QFile::remove(file);
}

// --- a far server ---------------------------------------------------------------------

// A server database with the schema, reached through a relay the test can
// slow down or cut.
struct TRelayedDatabase
{
    // Members are built in declaration order: first the database on the test server, then a relay
    // to the server's port.
    FbTest::TScratchDatabase Database{TAccess::Tcp};
    TTcpRelay Relay{FbTest::Port()};

    // The schema goes in through the database's own connection, not through the relay.
    TRelayedDatabase() { FbTest::Execute(*Database.Connect(), Schema); }
    QString DatabaseString() const
    {
        // Sessions connect through the relay's port, so the relay's delay or cut reaches them.
        return FbTest::DatabaseString(TAccess::Tcp, Database.Path(), Relay.Port());
    }
};

// With every packet held on its way, what asks the server waits on the
// worker: the owner's events go on (a timer ticks), every other command is
// refused meanwhile, and the answer is the server's.
TEST_F(SessionTest, AskingAFarServerKeepsTheOwnerTurning)
{
    TRelayedDatabase far;
    TTcpRelay& relay = far.Relay;
    TDebugSession session;
    session.Connect(Settings(far.DatabaseString()));
    Prepare(session, QStringLiteral("LOOP_SUM"), {{QStringLiteral("N"), QStringLiteral("3")}});
    Do(session, [&] { session.Start(); });
    // One step sets I = 0; N is 3.
    Do(session, [&] { session.StepOver(); }); // I = 0
    // The watch reads N through a query, so refreshing it asks the server: 3 + 40 = 43.
    const int watch = session.AddWatch(QStringLiteral("(select N + 40 from RDB$DATABASE)"));

    // What each call waits for, and what the server answered.
    struct TCase
    {
        const char* Name;
        std::function<QString()> Ask;
        QString Expected;
    };
    // Each case asks the server through the relay. N * 7 gives 21, N + 1 gives 4, TOTAL is set to
    // N + 2 = 5, the watch gives 43, the new variable EXTRA is NULL, and N has no declared
    // default, so the text is empty.
    const std::vector<TCase> cases = {
        {"evaluate",
         [&] {
             return session.Evaluate(QStringLiteral("(select N * 7 from RDB$DATABASE)")).Text;
         },
         QStringLiteral("21")},
        {"evaluate in a frame",
         [&] {
             return session.Evaluate(QStringLiteral("(select N + 1 from RDB$DATABASE)"), 0).Text;
         },
         QStringLiteral("4")},
        {"modify", [&] { return session.Modify(QStringLiteral("TOTAL"), QStringLiteral("N + 2")).Text; },
         QStringLiteral("5")},
        {"watches",
         [&] {
             session.RefreshWatches();
             return session.Watches().at(0).Value;
         },
         QStringLiteral("43")},
        {"add variable",
         [&] { return session.AddVariable(QString(), QStringLiteral("EXTRA")).Value.Text; },
         QStringLiteral("<null>")},
        {"declared default", [&] { return session.DeclaredDefault(QStringLiteral("N")); },
         QString()},
    };
    // With the delay set, one call lasts long enough for the 5 ms timer to tick at least three
    // times.
    relay.SetDelay(60);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int ticks = 0;
        QStringList duringTheWait;
        QTimer timer;
        // Only the first tick records: whether the session says it is waiting, two refused
        // commands, and N from the last snapshot.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (++ticks != 1)
                return;
            duringTheWait << (session.IsWaitingForServer() ? QStringLiteral("waiting")
                                                           : QStringLiteral("not waiting"));
            duringTheWait << Outcome([&] { session.StepOver(); });
            duringTheWait << Outcome([&] { session.AddWatch(QStringLiteral("N")); });
            duringTheWait << ValueOf(session.Variables(), QStringLiteral("N"));
        });
        timer.start(5);
        // The owner thread keeps handling timer events while the call waits for the worker's
        // answer.
        const QString answer = c.Ask();
        timer.stop();
        EXPECT_EQ(answer, c.Expected);
        EXPECT_GE(ticks, 3);
        ASSERT_EQ(duringTheWait.size(), 4);
        EXPECT_EQ(duringTheWait[0], QStringLiteral("waiting"));
        for (int refused : {1, 2})
            EXPECT_TRUE(duringTheWait[refused].contains(QStringLiteral("waiting for the server")))
                << duringTheWait[refused].toStdString();
        // The readers give the last snapshot meanwhile.
        EXPECT_EQ(duringTheWait[3], QStringLiteral("3"));
        // The waiting flag is cleared once the answer has arrived.
        EXPECT_FALSE(session.IsWaitingForServer());
    }
    relay.SetDelay(0);
    // The refused AddWatch calls added nothing, and the one watch keeps its id.
    EXPECT_EQ(session.Watches().size(), 1u);
    EXPECT_EQ(session.Watches().at(0).Id, watch);
    // The modified value is the routine's.
    EXPECT_EQ(ValueOf(session.Variables(), QStringLiteral("TOTAL")), QStringLiteral("5"));
    // A failure on the worker arrives as the call's own.
    EXPECT_TRUE(Outcome([&] { session.Modify(QStringLiteral("TOTAL"), QStringLiteral("1 +")); })
                    .contains(QStringLiteral("Invalid Expression")));
    // Adding a variable with the name of a declared one, I, is refused.
    EXPECT_TRUE(Outcome([&] { session.AddVariable(QString(), QStringLiteral("I")); })
                    .contains(QStringLiteral("already exists")));
}

// --- a lost connection ----------------------------------------------------------------

TEST_F(SessionTest, LostConnectionEndsInAClearState)
{
    TRelayedDatabase far;
    TTcpRelay& relay = far.Relay;
    TDebugSession session;
    session.Connect(Settings(far.DatabaseString()));
    QStringList lost;
    QObject::connect(&session, &TDebugSession::connectionLost,
                     [&lost](const QString& message) { lost << message; });
    Prepare(session, QStringLiteral("ADD_ROW"), {{QStringLiteral("ID"), QStringLiteral("9")}});
    Do(session, [&] { session.Start(); });
    // The relay is cut after the start, so the next statement that reaches the server fails.
    relay.Cut();
    session.Run(); // the INSERT goes to the server
    const TStopSnapshot stop = session.WaitForStop();
    // The stop reports a connection failure, and connectionLost is emitted once.
    EXPECT_TRUE(stop.Failed);
    EXPECT_EQ(stop.Failure, TSessionFailure::Connection);
    ASSERT_EQ(lost.size(), 1);
    // The session drops back to not debugging and not connected, and a prepare then asks for a
    // connection.
    EXPECT_EQ(session.State(), TSessionState::NotDebugging);
    EXPECT_FALSE(session.IsConnected());
    EXPECT_TRUE(Outcome([&] {
                    session.Prepare({TRoutineKind::Procedure, QStringLiteral("ADD_ROW")});
                }).contains(QStringLiteral("No database is connected")));
}

} // namespace

// Each stop carries the lines of every routine that ran, with their counts:
// a loop's body once per pass; a called procedure's lines when Trace Into
// ran it, none when the server did; and nothing again after a reset.
TEST_F(SessionTest, EveryStopCarriesTheLinesThatRan)
{
    TDebugSession session;
    Connect(session);
    // Lists the hit count of each of a routine's lines, in order.
    const auto hits = [](const TRoutineProfileSnapshot& routine) {
        QList<int> counted;
        for (const TLineProfileSnapshot& line : routine.Lines)
            counted << line.Hits;
        return counted;
    };
    // SPIN with N = 4 runs I = 0 once, the WHILE once and its body four times.
    Prepare(session, QStringLiteral("SPIN"), {{QStringLiteral("N"), QStringLiteral("4")}});
    Do(session, [&] { session.RunToEnd(false); });
    TProfileSnapshots profile = session.LastStop().Profile;
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0].Routine, QStringLiteral("SPIN"));
    // I = 0 once, the WHILE once (its tests belong to the body's steps),
    // the body four times.
    EXPECT_EQ(hits(profile[0]), (QList<int>{1, 1, 4}));
    // Every profiled line has a measured time above zero.
    for (const TLineProfileSnapshot& line : profile[0].Lines)
        EXPECT_GT(line.Nanoseconds, 0);
    // Reset clears the profile.
    Do(session, [&] { session.Reset(); });
    EXPECT_TRUE(session.LastStop().Profile.empty());
    session.Stop();

    // Without Trace Into only OUTER_CALL is profiled. With it, INNER_DOUBLE comes first, with its
    // one line run once. OUTER_CALL's three lines run once each in both passes.
    for (const bool traceInto : {false, true}) {
        SCOPED_TRACE(traceInto ? "Trace Into" : "Run");
        Prepare(session, QStringLiteral("OUTER_CALL"),
                {{QStringLiteral("V"), QStringLiteral("5")}});
        Do(session, [&] { session.RunToEnd(traceInto); });
        profile = session.LastStop().Profile;
        ASSERT_EQ(profile.size(), traceInto ? 2u : 1u);
        EXPECT_EQ(profile[traceInto ? 1 : 0].Routine, QStringLiteral("OUTER_CALL"));
        EXPECT_EQ(hits(profile[traceInto ? 1 : 0]), (QList<int>{1, 1, 1}));
        if (traceInto) {
            EXPECT_EQ(profile[0].Routine, QStringLiteral("INNER_DOUBLE"));
            EXPECT_EQ(hits(profile[0]), QList<int>{1});
        }
        session.Stop();
    }
}
