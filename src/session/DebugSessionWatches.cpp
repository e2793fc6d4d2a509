// The watches of a debugging: evaluated where their routine is the current
// call, changed while a move runs and evaluated when it stops.

#include "session/DebugSession.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "session/SessionFailure.h"
#include "session/SessionValues.h"

#include <algorithm>

int TDebugSession::AddWatch(const QString& expression, const QString& routine)
{
    RequireEditable();
    const int id =
        FWatches.Add(expression, routine.isEmpty() ? QString() : RoutineToEdit(routine)->RoutineName);
    WatchesEdited();
    return id;
}

void TDebugSession::ChangeWatch(int id, const QString& expression)
{
    RequireEditable();
    FWatches.Change(id, expression);
    WatchesEdited();
}

void TDebugSession::RemoveWatch(int id)
{
    RequireEditable();
    FWatches.Remove(id);
    emit watchesChanged(FWatches.Items());
}

void TDebugSession::RemoveAllWatches()
{
    RequireEditable();
    FWatches.Clear();
    emit watchesChanged(FWatches.Items());
}

void TDebugSession::EnableWatch(int id, bool enabled)
{
    RequireEditable();
    FWatches.Enable(id, enabled);
    WatchesEdited();
}

void TDebugSession::EnableAllWatches(bool enabled)
{
    RequireEditable();
    FWatches.EnableAll(enabled);
    WatchesEdited();
}

void TDebugSession::WatchesEdited()
{
    // While a move runs the stop evaluates them.
    if (State() == TSessionState::Running)
        emit watchesChanged(FWatches.Items());
    else
        RefreshWatches();
}

void TDebugSession::RefreshWatches()
{
    RequireDebugging();
    try {
        EvaluateWatchesOnWorker();
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    }
    FLastStop.Watches = FWatches.Items();
    emit watchesChanged(FWatches.Items());
}

void TDebugSession::EvaluateWatchesOnWorker()
{
    // A copy: the owner may read the list while the worker evaluates, and
    // nobody changes it meanwhile.
    TWatchSnapshots watches = FWatches.Items();
    AskServer([this, &watches] { EvaluateWatches(watches); });
    FWatches.Items() = std::move(watches);
}

void TDebugSession::EvaluateWatches(TWatchSnapshots& watches)
{
    if (watches.empty() || !FDebugger)
        return;
    TDebugProcedure* routine = EvaluationRoutine();
    const QString current = BuildPosition().Routine;
    // A disabled watch keeps the value it showed last.
    for (TWatchSnapshot& watch : watches) {
        if (!watch.Enabled)
            continue;
        // Another routine's variable of the same name is not this one.
        watch.InScope = watch.Routine.isEmpty() || watch.Routine == current;
        if (!watch.InScope) {
            watch.Value = QStringLiteral("<not in scope>");
            watch.Failed = false;
            watch.Error.clear();
            continue;
        }
        try {
            Variant value;
            int status = 0;
            routine->EvaluateUserExpression(watch.Expression, value, 0, status);
            if (status > 0)
                continue;
            watch.Value = value.IsEmpty() ? QStringLiteral("<null>") : value.AsString();
            watch.Failed = false;
            watch.Error.clear();
        } catch (const EDebuggerConnectionLost&) {
            throw;
        } catch (const std::exception& error) {
            watch.Value = QStringLiteral("Invalid Expression: %1").arg(watch.Expression);
            watch.Failed = true;
            watch.Error = ErrorMessageText(error);
        }
        watch.Evaluated = true;
    }
}
