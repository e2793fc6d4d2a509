#include "engine/DebugLoopStatements.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

// ---------------------------------------------------------------------------
// TDebugLoopingStatement

void TDebugLoopingStatement::Reset()
{
    // The body keeps its state until the loop starts it again.
    TInterpretedDebugStatement::Reset();
    State = 0;
    CurrentChild = nullptr;
    CurrentIndex = 0;
}

TInterpretedDebugStatement*
TDebugLoopingStatement::AddStatement(std::unique_ptr<TInterpretedDebugStatement> child)
{
    if (StatementCount() > 0)
        throw EDebuggerInternalError(
            QStringLiteral("This loop can only have a single (DO) statement."));
    return TDebugCompoundStatement::AddStatement(std::move(child));
}

TInterpretedDebugStatement* TDebugLoopingStatement::Step()
{
    TDebugProcedure* routine = Routine();
    try {
        Assert(StatementCount() == 1, DebugLoopStatementsUnit);
        // Called on entry and by the body when an iteration has run: the
        // body starts afresh and the condition is tested again.
        CurrentChild = Statements(0);
        CurrentChild->Reset();
        ++State;
        if (!IsLoopFinished())
            return CurrentChild;
        routine->ReportMessage(this, QStringLiteral("Loop"),
                               QStringLiteral("Loop executed %1 times.").arg(State - 1));
    } catch (const std::exception& error) {
        routine->ReportMessage(this, QStringLiteral("Error"), ErrorMessageText(error));
        routine->HandleException(error, CurrentChild);
        return FindHandlerForError();
    }
    return Parent() ? Parent()->Step() : nullptr;
}

// ---------------------------------------------------------------------------
// TDebugWhileDoStatement

bool TDebugWhileDoStatement::IsLoopFinished()
{
    Variant value;
    return !EvaluateCondition(Routine(), Text(), value);
}
