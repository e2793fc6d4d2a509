// The debugger on hand-built trees: every way of moving, breakpoints, calls
// between routines and reset. No server is involved: the
// test routines answer evaluations from their tables.

#include "EngineTestUtil.h"

#include "db/DB.h"
#include "engine/DebugCallStatements.h"
#include "engine/DebugSuspendExitStatements.h"
#include "engine/Debugger.h"

using namespace enginetest;

namespace {

// Records how often a transaction was started and rolled back and keeps the autocommit flag, so
// tests can see the debugger start one transaction and switch autocommit off.
class TFakeTransaction : public TDBW_Transaction
{
public:
    bool GetActive() const override { return FActive; }
    bool GetReadOnly() const override { return false; }
    void SetReadOnly(bool) override {}
    bool GetAutoCommit() const override { return FAutoCommit; }
    void SetAutoCommit(bool value) override { FAutoCommit = value; }
    void DoStart() override
    {
        FActive = true;
        ++Starts;
    }
    void DoRollback() override
    {
        FActive = false;
        ++Rollbacks;
    }
    void DoCommit() override { FActive = false; }
    void DoCommitRetaining() override {}
    int Starts = 0;
    int Rollbacks = 0;

private:
    bool FActive = false;
    bool FAutoCommit = true;
};

// A stored procedure source with the given parameters and recursion flag; FindRoutine uppercases
// names, so routines are defined in upper case.
class TTestSource : public IDebugRoutineSource
{
public:
    TTestSource(QString name, std::vector<TDebugParameterInfo> parameters = {},
                bool callsItself = false)
        : FName(std::move(name)), FParameters(std::move(parameters)), FCallsItself(callsItself)
    {}
    int ObjectKind() const override { return DebugObjectKind::StoredProcedure; }
    QString Name() const override { return FName; }
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override { return FParameters; }
    bool CallsItself() const override { return FCallsItself; }
    QString DebugSource() const override { return QStringLiteral("BEGIN END"); }

private:
    QString FName;
    std::vector<TDebugParameterInfo> FParameters;
    bool FCallsItself;
};

// EXECUTE PROCEDURE run in one statement: the call's text is looked up in the
// caller's table.
class TTestCall : public TDebugExecuteProcedureStatement
{
public:
    using TDebugExecuteProcedureStatement::TDebugExecuteProcedureStatement;
    // The whole call is one evaluation of the callee's name, answered from the caller's Answers
    // table, where Call() registered 0, so stepping over it never enters the callee.
    void Execute() override { TestRoutineOf(this)->Evaluate(Text()); }
};

class TTestSuspend : public TDebugSuspendStatement
{
public:
    using TDebugSuspendStatement::TDebugSuspendStatement;
    // Runs after the debugger has raised OnSuspend, as SuspendRaisesOnSuspendBeforeItRuns shows
    // with its message order.
    void Execute() override { Routine()->ReportMessage(this, QStringLiteral("Suspend"), Text()); }
};

// Reports its text as a message.
class TTestMessage : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    void Execute() override { Routine()->ReportMessage(this, QStringLiteral("Message"), Text()); }
};

// A statement sent to the server that returned rows without INTO.
class TTestQuery : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    // Notifies the routine of a DML execution first, then outputs the statement text as a single
    // result value.
    void Execute() override
    {
        Routine()->NotifyExecuteDML(this);
        Routine()->OutputResults({Text()});
    }
};

// I = I + 1, done here.
class TTestCount : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    // An empty counter counts as 0, so the first execution stores 1 and the nth stores n.
    void Execute() override
    {
        TDebugVariable* counter = Routine()->FindVariable(QStringLiteral("I"));
        counter->Value = Variant(counter->Value.IsEmpty() ? 1 : counter->Value.AsInt64() + 1);
    }
};

SourcePosition* At(TDebugProcedure& routine, int line)
{
    return routine.AddPosition(SourcePosition{line, 4, line * 10, TMessageLevel::Hint});
}

// The text serves both as the statement's name and as its evaluated text.
template <class T> T* Add(TDebugMultiStatement* parent, int line, const QString& text)
{
    return TInterpretedDebugStatement::Create<T>(parent, text, text, At(*parent->Routine(), line));
}

// X is declared once per routine, so every assignment writes the same variable; emplace keeps the
// first answer when a text is reused, so texts should be unique within a routine.
TTestAssignment* AssignX(TTestRoutine& routine, TDebugMultiStatement* parent, int line,
                         const QString& text, Variant answer = Variant(1))
{
    if (!FindVariableIn(routine.Variables(), QStringLiteral("X")))
        routine.Declare(QStringLiteral("X"), DebugVariableKind::Local);
    routine.Answers.emplace(text, answer);
    return TInterpretedDebugStatement::Create<TTestAssignment>(
        parent, text, text, At(routine, line), QStringLiteral("X"));
}

// Output names may carry a leading colon: ":Y" becomes Y, which is reused if declared, else
// declared as a local.
TTestCall* Call(TTestRoutine& routine, int line, const QString& callee, QStringList inputs = {},
                QStringList outputs = {})
{
    auto* call =
        TInterpretedDebugStatement::Create<TTestCall>(&routine, callee, callee, At(routine, line));
    call->InputParams = std::move(inputs);
    for (QString output : outputs) {
        if (output.startsWith(QLatin1Char(':')))
            output.remove(0, 1);
        TDebugVariable* target = routine.FindVariable(output);
        if (!target)
            target = routine.Declare(output, DebugVariableKind::Local);
        call->AddOutputVariable(target);
    }
    routine.Answers.emplace(callee, Variant(0));
    return call;
}

// Serves as its own routine catalog: Sources answers lookups by name, and Builders builds the tree
// of every routine instance, whether design object or runtime copy.
class TTestDebugger : public TInterpretedDebugger, public IDebugRoutineCatalog
{
public:
    TTestDebugger() { Catalog = this; }

    std::map<QString, std::function<void(TTestRoutine&)>> Builders;
    std::map<QString, std::unique_ptr<TTestSource>> Sources;
    TFakeTransaction FakeTransaction;

    // Redefining a name replaces its builder and source; the returned pointer is owned by Sources.
    TTestSource* Define(const QString& name, std::function<void(TTestRoutine&)> builder,
                        std::vector<TDebugParameterInfo> parameters = {}, bool callsItself = false)
    {
        Builders[name] = std::move(builder);
        Sources[name] = std::make_unique<TTestSource>(name, std::move(parameters), callsItself);
        return Sources[name].get();
    }

    // Prepares a debugging of name.
    void Prepare(const QString& name)
    {
        SetDebuggedRoutine(Sources.at(name).get());
        Transaction = &FakeTransaction;
        PrepareInternals();
    }

    // Only stored procedures are found, and the name is uppercased, so "sub" finds SUB.
    IDebugRoutineSource* FindRoutine(const QString& name, int kind) const override
    {
        if (kind != DebugObjectKind::StoredProcedure)
            return nullptr;
        auto found = Sources.find(name.toUpper());
        return found == Sources.end() ? nullptr : found->second.get();
    }

    TTestRoutine* Runtime() const { return dynamic_cast<TTestRoutine*>(CurrentRuntime); }
    // -1 means no current statement: a routine standing on its end, or a finished run.
    int CurrentLine() const { return CurrentStatement ? CurrentStatement->Line() : -1; }
    // Looks only in the current runtime; a missing variable fails the test and yields an empty
    // Variant.
    Variant RuntimeValue(const QString& name) const
    {
        TDebugVariable* variable = FindVariableIn(CurrentRuntime->Variables(), name);
        EXPECT_NE(variable, nullptr) << name.toStdString();
        return variable ? variable->Value : Variant();
    }

protected:
    // Each instance, design object or runtime copy, builds its tree from the builder registered
    // under its RoutineName; at() throws for a name that was never defined.
    std::unique_ptr<TDebugProcedure> DoCreateDebugProcedure(bool) override
    {
        auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
        routine->Builder = [this](TTestRoutine& built) { Builders.at(built.RoutineName)(built); };
        return routine;
    }
};

// An INTEGER parameter with type code 22, the same code the trigger test gives its INTEGER column.
TDebugParameterInfo Parameter(const QString& name, TDebugParameterDirection direction)
{
    return TDebugParameterInfo{name, direction, 22, 0, 0, QStringLiteral("INTEGER")};
}

// Lines 1..count, one assignment each.
void Straight(TTestDebugger& debugger, int count)
{
    // Each assignment answers its own line number: A3 stores 3.
    debugger.Define(QStringLiteral("MAIN"), [count](TTestRoutine& routine) {
        for (int line = 1; line <= count; ++line)
            AssignX(routine, &routine, line, QStringLiteral("A%1").arg(line), Variant(line));
    });
    debugger.Prepare(QStringLiteral("MAIN"));
}

// A loop at line 1 running its body (an I count at line 2) `times` times, then
// an assignment at line 3.
void Looping(TTestDebugger& debugger, int times)
{
    debugger.Define(QStringLiteral("MAIN"), [times](TTestRoutine& routine) {
        routine.Declare(QStringLiteral("I"), DebugVariableKind::Local);
        auto* loop = TInterpretedDebugStatement::Create<TTestLoop>(
            &routine, QStringLiteral("loop"), QString(), At(routine, 1), times);
        Add<TTestCount>(loop, 2, QStringLiteral("count"));
        AssignX(routine, &routine, 3, QStringLiteral("after"));
    });
    debugger.Prepare(QStringLiteral("MAIN"));
}

// Steps until finished and returns the lines paused at.
QList<int> StepLines(TTestDebugger& debugger, int limit = 100)
{
    // The limit ends the loop if the routine never finishes; the last entry is -1 when a run ends.
    QList<int> lines;
    while (!debugger.IsFinished() && limit-- > 0) {
        debugger.StepOver();
        lines << debugger.CurrentLine();
    }
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------
// Starting and stepping

TEST(DebuggerTest, OneAssignmentStartPausesThenExecutes)
{
    TTestDebugger debugger;
    Straight(debugger, 1);
    int finished = 0;
    debugger.OnRoutineFinished = [&](TDebugProcedure* procedure, TDebugProcedure* runtime) {
        EXPECT_EQ(procedure, debugger.OuterProcedure);
        EXPECT_EQ(runtime, debugger.OutermostRuntime);
        ++finished;
    };
    // Starting pauses on the runtime itself rather than on a statement, after starting the
    // transaction once with autocommit off.
    debugger.StartExecute();
    EXPECT_TRUE(debugger.Running);
    EXPECT_EQ(debugger.CurrentStatement, debugger.OutermostRuntime);
    EXPECT_EQ(debugger.FakeTransaction.Starts, 1);
    EXPECT_FALSE(debugger.FakeTransaction.GetAutoCommit());

    debugger.StepOver();
    EXPECT_EQ(debugger.CurrentLine(), 1);
    EXPECT_TRUE(debugger.RuntimeValue(QStringLiteral("X")).IsNull());
    EXPECT_TRUE(debugger.Runtime()->Evaluated.isEmpty());

    debugger.StepOver();
    EXPECT_TRUE(debugger.IsFinished());
    EXPECT_EQ(debugger.RuntimeValue(QStringLiteral("X")), Variant(1));
    EXPECT_EQ(finished, 1);
    debugger.StepOver(); // nothing happens once finished
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(debugger.Runtime()->Evaluated, QStringList{QStringLiteral("A1")});
    // The design object's tree never runs.
    EXPECT_TRUE(
        FindVariableIn(debugger.OuterProcedure->Variables(), QStringLiteral("X"))->Value.IsNull());
}

// Each BEGIN costs a step of its own and each END none: 1, 2, 3, 4, 5, then -1 when finished.
TEST(DebuggerTest, NestedBlocksCostOneStepAtBeginAndNoneAtEnd)
{
    TTestDebugger debugger;
    debugger.Define(QStringLiteral("MAIN"), [](TTestRoutine& routine) {
        auto* outer = Add<TDebugBeginEndBlock>(&routine, 1, QStringLiteral("outer"));
        auto* inner = Add<TDebugBeginEndBlock>(outer, 2, QStringLiteral("inner"));
        AssignX(routine, inner, 3, QStringLiteral("a"));
        AssignX(routine, outer, 4, QStringLiteral("b"));
        AssignX(routine, &routine, 5, QStringLiteral("c"));
    });
    debugger.Prepare(QStringLiteral("MAIN"));
    debugger.StartExecute();
    EXPECT_EQ(StepLines(debugger), (QList<int>{1, 2, 3, 4, 5, -1}));
}

TEST(DebuggerTest, SuspendRaisesOnSuspendBeforeItRuns)
{
    TTestDebugger debugger;
    debugger.Define(QStringLiteral("MAIN"), [](TTestRoutine& routine) {
        AssignX(routine, &routine, 1, QStringLiteral("a"));
        Add<TTestSuspend>(&routine, 2, QStringLiteral("row"));
    });
    debugger.Prepare(QStringLiteral("MAIN"));
    QStringList log;
    debugger.OnSuspend = [&](TDebugProcedure* procedure, TDebugProcedure* runtime) {
        EXPECT_EQ(procedure, debugger.OuterProcedure);
        EXPECT_EQ(runtime, debugger.OutermostRuntime);
        log << QStringLiteral("suspend");
    };
    debugger.OnMessage = [&](TDebugProcedure*, TDebugStatement*, const QString& category,
                             const QString& text) { log << category + QLatin1Char(' ') + text; };
    debugger.OnRoutineFinished = [&](TDebugProcedure*, TDebugProcedure*) { log << "finished"; };
    debugger.StartExecute();
    StepLines(debugger);
    // OnSuspend comes before the statement's own message, and the routine-finished event comes
    // last.
    EXPECT_EQ(log, (QStringList{"suspend", "Suspend row", "finished"}));
}

// ---------------------------------------------------------------------------
// Breakpoints

struct TPassCountCase
{
    int PassCount;
    bool Disabled;
    QList<std::int64_t> StopsAtI; // the counter's value at each stop
};

class DebuggerPassCountTest : public ::testing::TestWithParam<TPassCountCase>
{};

TEST_P(DebuggerPassCountTest, StopsOnDueArrivals)
{
    const TPassCountCase& c = GetParam();
    TTestDebugger debugger;
    Looping(debugger, 9);
    TBreakPointInfo* breakpoint = debugger.ToggleBreakpoint(debugger.OuterProcedure, 2);
    ASSERT_NE(breakpoint, nullptr);
    breakpoint->PassCount = c.PassCount;
    debugger.SetBreakpointEnabled(breakpoint, !c.Disabled);
    const auto runToEnd = [&debugger] {
        debugger.StartExecute();
        QList<std::int64_t> stops;
        for (int runs = 0; runs < 20 && !debugger.IsFinished(); ++runs) {
            debugger.Run(RunTarget::Run);
            if (!debugger.IsFinished()) {
                EXPECT_EQ(debugger.CurrentLine(), 2);
                const Variant i = debugger.RuntimeValue(QStringLiteral("I"));
                stops << (i.IsEmpty() ? 0 : i.AsInt64());
            }
        }
        EXPECT_TRUE(debugger.IsFinished());
        return stops;
    };
    EXPECT_EQ(runToEnd(), c.StopsAtI);
    if (c.Disabled) {
        // A disabled breakpoint stops nowhere but still counts all 9 arrivals.
        EXPECT_EQ(breakpoint->Hits, 9); // counted, never reset
    }
    // After a reset the passes count from 0 again: the same stops.
    debugger.ResetExecute();
    EXPECT_EQ(breakpoint->Hits, 0);
    EXPECT_EQ(runToEnd(), c.StopsAtI);
}

// Pass count 0 stops on every arrival; pass count 4 stops on arrivals 4 and 8, so I = 3 and 7.
INSTANTIATE_TEST_SUITE_P(Cases, DebuggerPassCountTest,
                         ::testing::Values(TPassCountCase{0, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                           TPassCountCase{3, false, {2, 5, 8}},
                                           TPassCountCase{4, false, {3, 7}},
                                           TPassCountCase{3, true, {}}));

TEST(DebuggerTest, ConditionIsEvaluatedOnEveryArrival)
{
    TTestDebugger debugger;
    Looping(debugger, 6);
    TBreakPointInfo* breakpoint = debugger.ToggleBreakpoint(debugger.OuterProcedure, 2);
    // The condition is trimmed and prefixed with "?" before evaluation, which is the key
    // registered on the runtime below.
    breakpoint->Condition = QStringLiteral(" I = 1 OR I = 4 ");
    debugger.StartExecute();
    auto* runtime = debugger.Runtime();
    // Installed on the runtime, which exists only after StartExecute; the condition is answered
    // from the running copy's table.
    runtime->Computed[QStringLiteral("?I = 1 OR I = 4")] = [](TTestRoutine& routine) {
        const Variant i = routine.FindVariable(QStringLiteral("I"))->Value;
        const std::int64_t value = i.IsEmpty() ? 0 : i.AsInt64();
        return Variant(value == 1 || value == 4 ? 1 : 0);
    };
    QList<std::int64_t> stops;
    for (int runs = 0; runs < 10 && !debugger.IsFinished(); ++runs) {
        debugger.Run(RunTarget::Run);
        if (!debugger.IsFinished())
            stops << debugger.RuntimeValue(QStringLiteral("I")).AsInt64();
    }
    EXPECT_EQ(stops, (QList<std::int64_t>{1, 4}));
    // Six arrivals mean six evaluations: the condition runs even when it stops nothing, and I = 1
    // and 4 are seen on the second and fifth arrivals, before the count.
    EXPECT_EQ(runtime->Evaluated.count(QStringLiteral("?I = 1 OR I = 4")), 6);
}

TEST(DebuggerTest, BreakpointOnTheStartLineStopsAtTheNextArrival)
{
    TTestDebugger debugger;
    Looping(debugger, 5);
    debugger.ToggleBreakpoint(debugger.OuterProcedure, 2);
    debugger.StartExecute();
    debugger.StepOver();
    debugger.StepOver();
    ASSERT_EQ(debugger.CurrentLine(), 2);
    EXPECT_TRUE(debugger.RuntimeValue(QStringLiteral("I")).IsNull());
    debugger.Run(RunTarget::Run);
    EXPECT_EQ(debugger.CurrentLine(), 2);
    EXPECT_EQ(debugger.RuntimeValue(QStringLiteral("I")), Variant(1));
}

TEST(DebuggerTest, ToggleAndRemoveBreakpoints)
{
    TTestDebugger debugger;
    Straight(debugger, 3);
    QStringList events;
    debugger.OnBreakpointAdded = [&](TBreakPointInfo* bp) {
        events << QStringLiteral("added %1").arg(bp->Line);
    };
    debugger.OnBreakpointDeleted = [&](TBreakPointInfo* bp) {
        events << QStringLiteral("deleted %1").arg(bp->Line);
    };
    debugger.OnBreakpointChanged = [&](TBreakPointInfo* bp) {
        events << QStringLiteral("changed %1").arg(bp->Line);
    };
    EXPECT_EQ(debugger.ToggleBreakpoint(debugger.OuterProcedure, 7), nullptr);
    TBreakPointInfo* one = debugger.ToggleBreakpoint(debugger.OuterProcedure, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Statement, debugger.OuterProcedure->FindStatementAtLine(1));
    debugger.SetBreakpointEnabled(one, false);
    EXPECT_TRUE(one->Disabled);
    EXPECT_EQ(debugger.ToggleBreakpoint(debugger.OuterProcedure, 1), nullptr);
    debugger.ToggleBreakpoint(debugger.OuterProcedure, 2);
    debugger.ToggleBreakpoint(debugger.OuterProcedure, 3);
    EXPECT_EQ(debugger.GetAllBreakpoints().size(), 2u);
    debugger.RemoveAllBreakpoints();
    EXPECT_TRUE(debugger.OuterProcedure->Breakpoints().empty());
    // Disabling raises a change event, and RemoveAllBreakpoints deletes the latest breakpoint
    // first: 3, then 2.
    EXPECT_EQ(events, (QStringList{"added 1", "changed 1", "deleted 1", "added 2", "added 3",
                                   "deleted 3", "deleted 2"}));
}

// ---------------------------------------------------------------------------
// Run to cursor and step out

TEST(DebuggerTest, RunToCursorBeforeTheCurrentLineStopsAfterOneStep)
{
    TTestDebugger debugger;
    Straight(debugger, 5);
    debugger.StartExecute();
    for (int i = 0; i < 3; ++i)
        debugger.StepOver();
    ASSERT_EQ(debugger.CurrentLine(), 3);
    debugger.Run(TRunTarget{TRunMode::ToLine, 1});
    EXPECT_EQ(debugger.CurrentLine(), 4);
    debugger.Run(TRunTarget{TRunMode::ToLine, 5});
    EXPECT_EQ(debugger.CurrentLine(), 5);
}

// MAIN: 1 call SUB, 2 assignment. SUB: 10, 11 assignments.
void CallerAndCallee(TTestDebugger& debugger)
{
    debugger.Define(QStringLiteral("SUB"), [](TTestRoutine& routine) {
        AssignX(routine, &routine, 10, QStringLiteral("s1"));
        AssignX(routine, &routine, 11, QStringLiteral("s2"));
    });
    debugger.Define(QStringLiteral("MAIN"), [](TTestRoutine& routine) {
        Call(routine, 1, QStringLiteral("SUB"));
        AssignX(routine, &routine, 2, QStringLiteral("m2"));
    });
    debugger.Prepare(QStringLiteral("MAIN"));
}

// A run to a line of a routine stops only on that line of that routine: in
// a loop at the next iteration, in a called routine when the call is made,
// and never on a line where no statement begins.
TEST(DebuggerTest, RunToLineOfARoutine)
{
    TTestDebugger looping;
    Looping(looping, 4);
    looping.StartExecute();
    looping.StepOver();
    looping.StepOver();
    looping.StepOver();
    ASSERT_EQ(looping.CurrentLine(), 2);
    ASSERT_EQ(looping.RuntimeValue(QStringLiteral("I")), Variant(1));
    looping.RunToLine(looping.OuterProcedure, 2);
    EXPECT_EQ(looping.CurrentLine(), 2);
    EXPECT_EQ(looping.RuntimeValue(QStringLiteral("I")), Variant(2));
    looping.RunToLine(looping.OuterProcedure, 7);
    EXPECT_TRUE(looping.IsFinished());

    TTestDebugger debugger;
    CallerAndCallee(debugger);
    TDebugProcedure* sub = debugger.FindOrOpenRoutine(QStringLiteral("SUB"), QString(), 0);
    ASSERT_NE(sub, nullptr);
    debugger.StartExecute();
    debugger.RunToLine(sub, 11);
    EXPECT_EQ(debugger.CurrentProcedure, sub);
    EXPECT_EQ(debugger.CurrentLine(), 11);
    // Line 2 of the caller, not a line 2 of whatever routine comes first.
    debugger.RunToLine(debugger.OuterProcedure, 2);
    EXPECT_EQ(debugger.CurrentProcedure, debugger.OuterProcedure);
    EXPECT_EQ(debugger.CurrentLine(), 2);
}

// Step Out ends in the caller after the call, from inside the called
// routine and from its end alike; in the outer routine it runs to the end.
TEST(DebuggerTest, StepOutEndsInTheCaller)
{
    for (const int stepsInside : {0, 1, 2}) {
        SCOPED_TRACE(stepsInside);
        TTestDebugger debugger;
        CallerAndCallee(debugger);
        debugger.StartExecute();
        debugger.StepOver();
        ASSERT_TRUE(debugger.CanTraceInto());
        debugger.TraceInto();
        ASSERT_EQ(debugger.CurrentLine(), 10);
        EXPECT_EQ(debugger.CurrentProcedure->RoutineName, QStringLiteral("SUB"));
        for (int i = 0; i < stepsInside; ++i)
            debugger.StepOver();
        // After two steps SUB stands on its end.
        EXPECT_EQ(debugger.CurrentStatement == nullptr, stepsInside == 2);
        EXPECT_EQ(debugger.CallStack().Count(), 2);

        // Step Out leaves SUB, pops its frame and stops on the caller's line after the call; a
        // second Step Out from the outer routine ends the run.
        debugger.StepOut();
        EXPECT_EQ(debugger.CurrentProcedure, debugger.OuterProcedure);
        EXPECT_EQ(debugger.CurrentLine(), 2);
        EXPECT_EQ(debugger.CallStack().Count(), 1);

        debugger.StepOut();
        EXPECT_TRUE(debugger.IsFinished());
    }
}

// Without breakpoints elsewhere, Run executes a call as one evaluation ("SUB" in the caller's
// list); a breakpoint in SUB makes Run enter the call and stop there.
TEST(DebuggerTest, RunStepsOverCallsUnlessAnotherRoutineHasBreakpoints)
{
    TTestDebugger debugger;
    CallerAndCallee(debugger);
    debugger.StartExecute();
    debugger.Run(RunTarget::Run);
    EXPECT_TRUE(debugger.IsFinished());
    EXPECT_EQ(debugger.Runtime()->Evaluated, (QStringList{"SUB", "m2"}));
    debugger.ResetExecute();

    TDebugProcedure* sub = debugger.FindOrOpenRoutine(QStringLiteral("SUB"), QString(), 0);
    ASSERT_NE(sub, nullptr);
    debugger.ToggleBreakpoint(sub, 11);
    debugger.StartExecute();
    debugger.Run(RunTarget::Run);
    EXPECT_EQ(debugger.CurrentProcedure, sub);
    EXPECT_EQ(debugger.CurrentLine(), 11);
}

// ---------------------------------------------------------------------------
// Calls

TEST(DebuggerTest, TraceIntoPassesArgumentsAndReturnsValues)
{
    TTestDebugger debugger;
    debugger.Define(QStringLiteral("ADD"),
                    [](TTestRoutine& routine) {
                        routine.Computed[QStringLiteral("A+B")] = [](TTestRoutine& r) {
                            return Variant(r.FindVariable(QStringLiteral("A"))->Value.AsFloat() +
                                           r.FindVariable(QStringLiteral("B"))->Value.AsFloat());
                        };
                        TInterpretedDebugStatement::Create<TTestAssignment>(
                            &routine, QStringLiteral("sum"), QStringLiteral("A+B"), At(routine, 10),
                            QStringLiteral("R"));
                    },
                    {Parameter("A", TDebugParameterDirection::Input),
                     Parameter("B", TDebugParameterDirection::Input),
                     Parameter("R", TDebugParameterDirection::Output)});
    debugger.Define(QStringLiteral("MAIN"),
                    [](TTestRoutine& routine) {
                        routine.Declare(QStringLiteral("Y"), DebugVariableKind::Local);
                        Call(routine, 1, QStringLiteral("ADD"),
                             {QStringLiteral(":X"), QStringLiteral("2")}, {QStringLiteral(":Y")});
                    },
                    {Parameter("X", TDebugParameterDirection::Input)});
    debugger.Prepare(QStringLiteral("MAIN"));
    // X = 40 goes into InitialValues and reaches the call's input ":X", which becomes A in ADD.
    debugger.InitialValues()->FindOwnVariable(QStringLiteral("X"))->Value = Variant(40);
    QStringList finished;
    debugger.OnRoutineFinished = [&](TDebugProcedure* procedure, TDebugProcedure* runtime) {
        finished << procedure->RoutineName + QLatin1Char('/') + runtime->RoutineName;
    };
    debugger.StartExecute();
    debugger.StepOver();
    debugger.TraceInto();
    ASSERT_EQ(debugger.CurrentProcedure->RoutineName, QStringLiteral("ADD"));
    EXPECT_EQ(debugger.RuntimeValue(QStringLiteral("A")), Variant(40));
    // The literal 2 converted to the parameter's INTEGER type.
    EXPECT_EQ(debugger.RuntimeValue(QStringLiteral("B")), Variant(2));
    EXPECT_EQ(debugger.CallStack().Items(0)->CallLine, 1);
    EXPECT_EQ(debugger.CallStack().Items(0)->GetCaption(), QStringLiteral("ADD(40, 2)"));

    debugger.StepOver(); // R = A+B
    debugger.StepOver(); // return
    EXPECT_EQ(debugger.CurrentProcedure, debugger.OuterProcedure);
    // ADD sums with AsFloat, so Y receives 42.0 through the output R; the callee finishes before
    // the caller.
    EXPECT_EQ(debugger.RuntimeValue(QStringLiteral("Y")), Variant(42.0));
    EXPECT_TRUE(debugger.IsFinished());
    EXPECT_EQ(finished, (QStringList{"ADD/ADD", "MAIN/MAIN"}));
}

TEST(DebuggerTest, FailedCalleeIsHandledByTheCaller)
{
    TTestDebugger debugger;
    debugger.Define(QStringLiteral("FAILS"), [](TTestRoutine& routine) {
        Add<TTestRaise>(&routine, 10, QStringLiteral("E_BAD"));
    });
    debugger.Define(QStringLiteral("MAIN"), [](TTestRoutine& routine) {
        Call(routine, 1, QStringLiteral("FAILS"));
        AssignX(routine, &routine, 2, QStringLiteral("skipped"));
        auto* handler = TInterpretedDebugStatement::Create<TDebugExceptionHandler>(
            &routine, QStringLiteral("when"), QString(), At(routine, 3));
        handler->ExceptionNames.Add(QStringLiteral("E_BAD"));
        AssignX(routine, handler, 4, QStringLiteral("handled"), Variant(7));
    });
    debugger.Prepare(QStringLiteral("MAIN"));
    debugger.StartExecute();
    debugger.StepOver();
    debugger.TraceInto();
    ASSERT_EQ(debugger.CurrentLine(), 10);
    debugger.StepOver(); // raises; no handler in FAILS
    // The callee stands on its end, marked as ended with an exception, before control returns to
    // the caller.
    EXPECT_EQ(debugger.CurrentStatement, nullptr);
    EXPECT_TRUE(debugger.EndedWithException());
    debugger.StepOver(); // returns into the caller's handler
    EXPECT_EQ(debugger.CurrentProcedure, debugger.OuterProcedure);
    EXPECT_EQ(debugger.GetExceptionInfo().ExceptionName, QStringLiteral("E_BAD"));
    EXPECT_EQ(debugger.CurrentLine(), 3); // the handler that covers it
    debugger.StepOver();
    EXPECT_EQ(debugger.CurrentLine(), 4);
    debugger.StepOver();
    EXPECT_TRUE(debugger.IsFinished());
    EXPECT_EQ(debugger.RuntimeValue(QStringLiteral("X")), Variant(7));
    EXPECT_FALSE(debugger.Runtime()->Evaluated.contains(QStringLiteral("skipped")));
}

// REC calls itself: the first TraceInto enters the first call and the second the nested call,
// giving three runtime copies of one design object, so CurrentProcedure stays the outer one.
TEST(DebuggerTest, RecursiveCallsReuseTheDesignObject)
{
    TTestDebugger debugger;
    debugger.Define(
        QStringLiteral("REC"),
        [](TTestRoutine& routine) {
            Call(routine, 1, QStringLiteral("REC"));
            AssignX(routine, &routine, 2, QStringLiteral("after"));
        },
        {}, true);
    debugger.Prepare(QStringLiteral("REC"));
    EXPECT_TRUE(debugger.OuterProcedure->IsRecursive);
    debugger.StartExecute();
    debugger.StepOver();
    debugger.TraceInto();
    debugger.TraceInto();
    EXPECT_EQ(debugger.OpenObjects().size(), 1u);
    EXPECT_EQ(debugger.RuntimeRoutines().size(), 3u);
    EXPECT_EQ(debugger.CallStack().Count(), 3);
    EXPECT_EQ(debugger.CurrentProcedure, debugger.OuterProcedure);
    debugger.Run(RunTarget::Run); // no breakpoints: the innermost call runs in one statement
    EXPECT_TRUE(debugger.IsFinished());
    EXPECT_EQ(debugger.CallStack().Count(), 1);
}

TEST(DebuggerTest, OpeningTwiceFailsAndFindOrOpenReturnsTheOpenObject)
{
    TTestDebugger debugger;
    CallerAndCallee(debugger);
    // The second OpenObject of the same source throws and carries the routine already open;
    // FindOrOpenRoutine returns it for any case of the name and nullptr for unknown names.
    TDebugProcedure* sub = debugger.OpenObject(debugger.Sources.at("SUB").get());
    try {
        debugger.OpenObject(debugger.Sources.at("SUB").get());
        ADD_FAILURE() << "opened twice";
    } catch (const EDebuggerObjectAlreadyOpenError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Object is already opened."));
        EXPECT_EQ(error.OpenRoutine(), sub);
    }
    EXPECT_EQ(debugger.FindOrOpenRoutine(QStringLiteral("sub"), QString(), 0), sub);
    EXPECT_EQ(debugger.FindOrOpenRoutine(QStringLiteral("NONE"), QString(), 0), nullptr);
}

// ---------------------------------------------------------------------------
// Reset, stop, variables, options

TEST(DebuggerTest, ResetKeepsInputValuesAndBreakpoints)
{
    TTestDebugger debugger;
    debugger.Define(
        QStringLiteral("MAIN"),
        [](TTestRoutine& routine) { AssignX(routine, &routine, 1, QStringLiteral("a")); },
        {Parameter("P", TDebugParameterDirection::Input)});
    debugger.Prepare(QStringLiteral("MAIN"));
    debugger.InitialValues()->FindOwnVariable(QStringLiteral("P"))->Value = Variant(5);
    TBreakPointInfo* breakpoint = debugger.ToggleBreakpoint(debugger.OuterProcedure, 1);
    debugger.StartExecute();
    debugger.Run(RunTarget::Run);
    EXPECT_EQ(debugger.CurrentLine(), 1);
    try {
        debugger.StopDebugger();
        ADD_FAILURE() << "stopped while running";
    } catch (const EAssertionFailed& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Cannot call \"StopDebugger\"")));
    }
    debugger.ResetExecute();
    EXPECT_FALSE(debugger.Running);
    EXPECT_EQ(debugger.FakeTransaction.Rollbacks, 1);
    EXPECT_TRUE(debugger.RuntimeRoutines().empty());
    EXPECT_EQ(debugger.CallStack().Count(), 0);
    EXPECT_EQ(debugger.OuterProcedure->Breakpoints().front().get(), breakpoint);

    debugger.StartExecute();
    EXPECT_EQ(debugger.RuntimeValue(QStringLiteral("P")), Variant(5));
    debugger.Run(RunTarget::Run);
    EXPECT_EQ(debugger.CurrentLine(), 1);
    debugger.ResetExecute();
    // Once reset, stopping is allowed: it closes every open object and clears OuterProcedure.
    debugger.StopDebugger();
    EXPECT_TRUE(debugger.OpenObjects().empty());
    EXPECT_EQ(debugger.OuterProcedure, nullptr);
}

TEST(DebuggerTest, PrepareChecksItsPreconditions)
{
    TTestDebugger debugger;
    Straight(debugger, 1);
    // A second PrepareInternals after Prepare fails; a fresh debugger without a transaction fails
    // with its own message.
    EXPECT_THROW(debugger.PrepareInternals(), EAssertionFailed);
    TTestDebugger fresh;
    fresh.Define(QStringLiteral("MAIN"), [](TTestRoutine&) {});
    fresh.SetDebuggedRoutine(fresh.Sources.at("MAIN").get());
    try {
        fresh.PrepareInternals();
        ADD_FAILURE() << "prepared without a transaction";
    } catch (const EAssertionFailed& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Cannot prepare debugger internals, no Transaction assigned."));
    }
}

// AddVariable evaluates the name as an expression: the literal 'abc def' yields the string without
// quotes, and the variable is also added to the running copy.
TEST(DebuggerTest, AddVariableReachesTheRuntimeCopiesOfTheRoutine)
{
    TTestDebugger debugger;
    Straight(debugger, 2);
    debugger.StartExecute();
    TDebugVariable* added =
        debugger.AddVariable(debugger.OuterProcedure, QStringLiteral("'abc def'"));
    EXPECT_EQ(added->Value, Variant(QStringLiteral("abc def")));
    EXPECT_NE(FindVariableIn(debugger.OutermostRuntime->Variables(), QStringLiteral("'abc def'")),
              nullptr);
    // A name the server cannot evaluate is added NULL, to the running call
    // as well.
    auto* design = dynamic_cast<TTestRoutine*>(debugger.OuterProcedure);
    ASSERT_NE(design, nullptr);
    // A Failures entry makes evaluating TOTAL fail, so the variable is still added, with a NULL
    // value.
    design->Failures[QStringLiteral("TOTAL")] = {QStringLiteral("Column unknown TOTAL"),
                                                 QStringLiteral("-206"),
                                                 QStringLiteral("335544578")};
    TDebugVariable* unknown =
        debugger.AddVariable(debugger.OuterProcedure, QStringLiteral("TOTAL"));
    EXPECT_EQ(unknown->Value, Variant::Null());
    EXPECT_NE(FindVariableIn(debugger.OutermostRuntime->Variables(), QStringLiteral("TOTAL")),
              nullptr);
    try {
        // "x" clashes with the X that AssignX declared, so names are compared without regard to
        // case.
        debugger.AddVariable(debugger.OuterProcedure, QStringLiteral("x"));
        ADD_FAILURE() << "added twice";
    } catch (const EDebuggerError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Variable with name \"x\" already exists in this routine."));
    }
}

TEST(DebuggerTest, Options)
{
    TTestDebugger debugger;
    debugger.AddOption(QStringLiteral("AUTO_SHOWPLAN"));
    debugger.AddOption(QStringLiteral("LIMIT"), QStringLiteral("5"));
    // Adding an existing option keeps its first value: LIMIT stays 5, and an option without a
    // value still counts as present.
    debugger.AddOption(QStringLiteral("LIMIT"), QStringLiteral("6"));
    EXPECT_TRUE(debugger.HasOption(QStringLiteral("AUTO_SHOWPLAN")));
    EXPECT_TRUE(debugger.HasOption(QStringLiteral("LIMIT")));
    EXPECT_FALSE(debugger.HasOption(QStringLiteral("OTHER")));
    EXPECT_EQ(debugger.Options().Values(QStringLiteral("LIMIT")), QStringLiteral("5"));
}
