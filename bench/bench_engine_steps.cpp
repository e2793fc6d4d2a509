// The engine's own cost per step, without a server: a loop over a block of
// assignments taking 1,000,000 steps, run to the end by the debugger with
// every evaluation answered locally. Prints steps per second and peak memory.

#include "db/DB.h"
#include "engine/Debugger.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

// Statements in the loop body. Together with Iterations it sets the total step count, so change
// both together to keep the printed rate comparable between runs.
constexpr int AssignmentsPerBody = 9;
constexpr int Iterations = 100000; // (body BEGIN + 9 assignments) * iterations = 1e6

// A routine whose statement tree is built in code by GenerateExecutionTree, so the engine runs
// with no source text and no server. CreateInstance gives the debugger a new root of the same
// kind.
class TBenchRoutine : public TInterpretedDebugProcedure
{
public:
    TBenchRoutine() : TInterpretedDebugProcedure(QStringLiteral("BENCH"), QString(), nullptr) {}
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override;

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        return TDebugProcedure::CreateRoot<TBenchRoutine>();
    }
};

// X = <n>: evaluated by the routine's literal evaluation, no server.
class TBenchAssignment : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    // Passes its own text to the routine's evaluation and stores the result directly in X. The
    // type code 22 is the DataType X is declared with, and the returned status is ignored.
    void Execute() override
    {
        int status = 0;
        Routine()->EvaluateExpression(Text(), Target->Value, 22, status);
    }
    TDebugVariable* Target = nullptr;
};

class TBenchLoop : public TDebugCompoundStatement
{
public:
    using TDebugCompoundStatement::TDebugCompoundStatement;
    // Each call points at the body, resets it so its statements run again from the first, and
    // counts one pass in State. Once State goes past Iterations, control moves to the parent's
    // Step and the routine ends.
    TInterpretedDebugStatement* Step() override
    {
        CurrentChild = Statements(0);
        CurrentChild->Reset();
        if (++State > Iterations)
            return Parent()->Step();
        return CurrentChild;
    }
};

// Builds X, the loop, its body and AssignmentsPerBody assignments (X = 0, X = 1 and so on). Each
// statement gets the next line number: the loop 0, the body 1, the assignments 2 to 10.
void TBenchRoutine::GenerateExecutionTree()
{
    TDebugVariable* x = AddVariable();
    x->Name = QStringLiteral("X");
    x->DataType = 22;
    int line = 0;
    auto* loop = TInterpretedDebugStatement::Create<TBenchLoop>(
        this, QStringLiteral("loop"), QString(), AddPosition({line++, 0, 0, TMessageLevel::Hint}));
    auto* body = TInterpretedDebugStatement::Create<TDebugBeginEndBlock>(
        loop, QStringLiteral("body"), QString(), AddPosition({line++, 0, 0, TMessageLevel::Hint}));
    for (int i = 0; i < AssignmentsPerBody; ++i) {
        auto* assignment = TInterpretedDebugStatement::Create<TBenchAssignment>(
            body, QStringLiteral("X = %1").arg(i), QString::number(i),
            AddPosition({line++, 0, 0, TMessageLevel::Hint}));
        assignment->Target = x;
    }
    TreeGenerated = true;
}

// Describes the debugged object as a parameterless stored procedure BENCH with an empty debug
// source. Its statements come from TBenchRoutine.
class TBenchSource : public IDebugRoutineSource
{
public:
    int ObjectKind() const override { return DebugObjectKind::StoredProcedure; }
    QString Name() const override { return QStringLiteral("BENCH"); }
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override { return {}; }
    bool CallsItself() const override { return false; }
    QString DebugSource() const override { return QString(); }
};

// A transaction with no server behind it. Every start, commit and rollback hook does nothing, and
// it always reports itself inactive.
class TBenchTransaction : public TDBW_Transaction
{
public:
    bool GetActive() const override { return false; }
    bool GetReadOnly() const override { return false; }
    void SetReadOnly(bool) override {}
    bool GetAutoCommit() const override { return true; }
    void SetAutoCommit(bool) override {}
    void DoStart() override {}
    void DoRollback() override {}
    void DoCommit() override {}
    void DoCommitRetaining() override {}
};

class TBenchDebugger : public TInterpretedDebugger
{
public:
    long long Steps = 0;

protected:
    std::unique_ptr<TDebugProcedure> DoCreateDebugProcedure(bool) override
    {
        return TDebugProcedure::CreateRoot<TBenchRoutine>();
    }
    // Counts every Step Over the run takes, then lets the base class perform it.
    void DoStepOver() override
    {
        ++Steps;
        TInterpretedDebugger::DoStepOver();
    }
};

} // namespace

int main()
{
    TBenchSource source;
    TBenchTransaction transaction;
    TBenchDebugger debugger;
    debugger.SetDebuggedRoutine(&source);
    debugger.Transaction = &transaction;
    debugger.PrepareInternals();
    debugger.StartExecute();

    const auto start = std::chrono::steady_clock::now();
    // Only the run to the end is timed. The setup above and the report below fall outside it.
    debugger.Run(RunTarget::Run);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("steps: %lld, finished: %s\n", debugger.Steps,
                debugger.IsFinished() ? "yes" : "no");
    std::printf("time: %.3f s, %.0f steps per second\n", elapsed.count(),
                static_cast<double>(debugger.Steps) / elapsed.count());
    // ru_maxrss is the peak for the whole process (kilobytes on Linux), so it includes everything
    // allocated before the timed run.
    std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
    // Exits with 1 when Run returned before the routine finished.
    return debugger.IsFinished() ? 0 : 1;
}
