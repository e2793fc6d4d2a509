#include "engine/DebugSuspendExitStatements.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

// ---------------------------------------------------------------------------
// TDebugSuspendStatement

namespace {

// Leaves the routine from statement, as EXIT does. After an error only
// handlers run, so an exception still pending here is the one a handler's
// body is handling: leaving ends the routine normally, as on the server.
TInterpretedDebugStatement* LeaveRoutine(TInterpretedDebugStatement& statement)
{
    if (statement.Routine()->HasPendingException())
        statement.Routine()->ClearException();
    for (TDebugMultiStatement* node = statement.Parent(); node; node = node->Parent())
        node->LeftByJump();
    return nullptr;
}

} // namespace

void TDebugSuspendStatement::Execute()
{
    TDebugProcedure* routine = Routine();
    if (TDebugCallSite* site = CallSiteOf(*routine)) {
        FHandOver = site->RowReturned(OutputRow(*routine), *this);
        return;
    }
    if (routine->Caller) {
        // A function run unseen, which has no call site.
        FHandOver = TRowHandOver::CalleeEnds;
        return;
    }
    routine->ReportMessage(this, QStringLiteral("Suspend"),
                           QStringLiteral("Returning output parameters to the client."));
    routine->Suspended();
    routine->Resumed();
    FHandOver = TRowHandOver::CalleeGoesOn;
}

TInterpretedDebugStatement* TDebugSuspendStatement::Step()
{
    if (!ExecuteHandlingErrors())
        return FindHandlerForError();
    switch (FHandOver) {
    case TRowHandOver::CallerTakes:
        // The caller takes the row; the routine waits here until it reads
        // on, or lets go of it.
        return this;
    case TRowHandOver::CalleeGoesOn:
        return Resume();
    case TRowHandOver::CalleeEnds:
        // In a handler's body the exception handled is still pending.
        if (Routine()->HasPendingException())
            return Resume();
        return LeaveRoutine(*this);
    }
    return Resume();
}

TInterpretedDebugStatement* TDebugSuspendStatement::Resume()
{
    if (NextStatement)
        return NextStatement;
    return Parent() ? Parent()->Step() : nullptr;
}

// ---------------------------------------------------------------------------
// TDebugExitStatement

TInterpretedDebugStatement* TDebugExitStatement::Step()
{
    return LeaveRoutine(*this);
}
