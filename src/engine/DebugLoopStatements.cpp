#include "engine/DebugLoopStatements.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/Debugger.h"

#include <algorithm>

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
        if (State == 0)
            routine->ScopeEntered(this);
        ++State;
        if (!IsLoopFinished())
            return CurrentChild;
        routine->ReportMessage(this, QStringLiteral("Loop"),
                               QStringLiteral("Loop executed %1 times.").arg(State - 1));
    } catch (const std::exception& error) {
        routine->ReportMessage(this, QStringLiteral("Error"), ErrorMessageText(error));
        routine->HandleException(error, this);
        return FindHandlerForError();
    }
    routine->ScopeLeft(this);
    return Parent() ? Parent()->Step() : nullptr;
}

namespace {

// The blocks between from and loop are left from the innermost out, as if
// they had run to their ends; a handler left this way has dealt with its
// error.
void LeaveBlocksUpTo(TDebugLoopingStatement* loop, TInterpretedDebugStatement* from)
{
    TDebugProcedure* routine = loop->Routine();
    for (TDebugMultiStatement* node = from->Parent(); node && node != loop; node = node->Parent()) {
        node->LeftByJump();
        if (auto* handler = dynamic_cast<TDebugExceptionHandler*>(node)) {
            handler->Abandon();
            routine->ClearException();
        } else if (dynamic_cast<TDebugBeginEndBlock*>(node) ||
                   dynamic_cast<TDebugLoopingStatement*>(node)) {
            routine->ScopeLeft(node);
        }
    }
}

} // namespace

TInterpretedDebugStatement* TDebugLoopingStatement::Continue(TInterpretedDebugStatement* from)
{
    LeaveBlocksUpTo(this, from);
    // As when the body has run to its end: the body starts afresh and the
    // loop tests its condition (or fetches its next row).
    return Step();
}

TInterpretedDebugStatement* TDebugLoopingStatement::Leave(TInterpretedDebugStatement* from)
{
    TDebugProcedure* routine = Routine();
    LeaveBlocksUpTo(this, from);
    routine->ReportMessage(this, QStringLiteral("Loop"),
                           QStringLiteral("Loop left in iteration %1.").arg(std::max(State, 1)));
    routine->ScopeLeft(this);
    // Closes a FOR loop's cursor and makes the loop start afresh when it is
    // reached again.
    Reset();
    if (TInterpretedDebugStatement* body = StatementCount() > 0 ? Statements(0) : nullptr)
        body->Reset();
    return Parent() ? Parent()->Step() : nullptr;
}

// ---------------------------------------------------------------------------
// TDebugLeaveStatement

TDebugLoopingStatement* FindEnclosingLoop(TInterpretedDebugStatement* statement,
                                          const QString& label)
{
    for (TDebugMultiStatement* node = statement->Parent(); node; node = node->Parent())
        if (auto* loop = dynamic_cast<TDebugLoopingStatement*>(node))
            if (label.isEmpty() || loop->Label.compare(label, Qt::CaseInsensitive) == 0)
                return loop;
    return nullptr;
}

TInterpretedDebugStatement* TDebugLeaveStatement::Step()
{
    TDebugLoopingStatement* loop = FindEnclosingLoop(this, Label);
    if (!loop)
        throw EDebuggerInternalError(QStringLiteral("LEAVE outside a loop."));
    return Continue ? loop->Continue(this) : loop->Leave(this);
}

// ---------------------------------------------------------------------------
// TDebugWhileDoStatement

TInterpretedDebugStatement* TDebugWhileDoStatement::Step()
{
    TDebugger* debugger = Routine()->Debugger;
    if (State > 0 && !FTestDue && debugger && debugger->EntersFunctionIn(*this)) {
        FTestDue = true;
        return this;
    }
    FTestDue = false;
    return TDebugLoopingStatement::Step();
}

void TDebugWhileDoStatement::Reset()
{
    FTestDue = false;
    TDebugLoopingStatement::Reset();
}

bool TDebugWhileDoStatement::IsLoopFinished()
{
    Variant value;
    return !EvaluateCondition(Routine(), Text(), value);
}
