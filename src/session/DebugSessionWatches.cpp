// The watch list of a debugging: the session's own, evaluated where their
// routine is the current call, changed while a move runs and evaluated when
// it stops.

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
    if (expression.trimmed().isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A watch needs an expression."));
    TWatchSnapshot watch;
    watch.Id = FNextWatchId++;
    watch.Expression = expression.trimmed();
    if (!routine.isEmpty())
        watch.Routine = RoutineToEdit(routine)->RoutineName;
    FWatches.push_back(watch);
    WatchesEdited();
    return watch.Id;
}

TWatchSnapshot& TDebugSession::WatchById(int id)
{
    for (TWatchSnapshot& watch : FWatches)
        if (watch.Id == id)
            return watch;
    Fail(TSessionFailure::BadInput, QStringLiteral("There is no watch %1.").arg(id));
}

void TDebugSession::ChangeWatch(int id, const QString& expression)
{
    RequireEditable();
    if (expression.trimmed().isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A watch needs an expression."));
    TWatchSnapshot& watch = WatchById(id);
    watch.Expression = expression.trimmed();
    watch.Evaluated = false;
    watch.Failed = false;
    watch.Value.clear();
    watch.Error.clear();
    WatchesEdited();
}

void TDebugSession::RemoveWatch(int id)
{
    RequireEditable();
    WatchById(id);
    std::erase_if(FWatches, [id](const TWatchSnapshot& watch) { return watch.Id == id; });
    emit watchesChanged(FWatches);
}

void TDebugSession::RemoveAllWatches()
{
    RequireEditable();
    FWatches.clear();
    emit watchesChanged(FWatches);
}

void TDebugSession::EnableWatch(int id, bool enabled)
{
    RequireEditable();
    WatchById(id).Enabled = enabled;
    WatchesEdited();
}

void TDebugSession::EnableAllWatches(bool enabled)
{
    RequireEditable();
    for (TWatchSnapshot& watch : FWatches)
        watch.Enabled = enabled;
    WatchesEdited();
}

void TDebugSession::WatchesEdited()
{
    // While a move runs the stop evaluates them.
    if (State() == TSessionState::Running)
        emit watchesChanged(FWatches);
    else
        RefreshWatches();
}

void TDebugSession::RefreshWatches()
{
    RequireDebugging();
    try {
        EvaluateWatches(FWatches);
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    }
    FLastStop.Watches = FWatches;
    emit watchesChanged(FWatches);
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
