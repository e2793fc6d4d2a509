/*
 * Supplies a call site's default handling. It records the runtime callee when the call starts, and
 * treats a row returned with SUSPEND as the callee's end, with a message. It refuses to hand rows
 * to the caller, clears the callee and the wait point when let go, and finds where the caller goes
 * on after the call statement.
 */
#include "engine/DebugCallSite.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugSuspendExitStatements.h"

TProcedureRow OutputRow(const TDebugProcedure& routine)
{
    TProcedureRow row;
    // Only output and input-output variables are taken, in the order Variables() yields them.
    for (const auto& variable : routine.Variables())
        if (variable->Kind == DebugVariableKind::Output ||
            variable->Kind == DebugVariableKind::InputOutput)
            row.emplace_back(variable->Name, variable->Value);
    return row;
}

void TDebugCallSite::CallStarted(TDebugProcedure& callee)
{
    FRunning = &callee;
    FWaitingAt = nullptr;
}

TRowHandOver TDebugCallSite::RowReturned(const TProcedureRow&, TDebugSuspendStatement& suspend)
{
    suspend.Routine()->ReportMessage(&suspend, QStringLiteral("Suspend"),
                                     QStringLiteral("Called with EXECUTE PROCEDURE: the procedure "
                                                    "ends here, returning its output parameters."));
    return TRowHandOver::CalleeEnds;
}

TInterpretedDebugStatement* TDebugCallSite::TakeRow(const TProcedureRow&)
{
    throw EDebuggerInternalError(QStringLiteral("The call takes no rows."));
}

void TDebugCallSite::LetGo()
{
    FRunning = nullptr;
    FWaitingAt = nullptr;
}

TInterpretedDebugStatement* TDebugCallSite::AfterCall()
{
    TInterpretedDebugStatement& call = CallStatement();
    return call.Parent() ? call.Parent()->Step() : nullptr;
}

TDebugCallSite* CallSiteOf(const TDebugProcedure& routine)
{
    TDebugCallSite* site = routine.CallSite;
    // A routine whose CallSite has since started running another routine counts as running for
    // none.
    return site && site->Running() == &routine ? site : nullptr;
}
