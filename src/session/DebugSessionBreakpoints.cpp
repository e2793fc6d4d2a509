// The breakpoint book of a debugging: breakpoints with ids that never
// change, set on lines where statements begin, and changed while a move
// runs through edits the worker makes between statements; the exception
// stops travel the same way.

#include "session/DebugSession.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "session/SessionFailure.h"
#include "session/SessionValues.h"

#include <algorithm>

// The setting is kept in FExceptionStops even when there is no debugger yet. With a debugger it
// goes through EditBreakpoints as an ExceptionStops edit. That edit is applied at once when
// stopped, or queued for the worker during a move, and it never enters the breakpoint book.
void TDebugSession::SetExceptionStops(TExceptionStops stops)
{
    if (FWorkerJob.load() != TWorkerJob::None)
        RequireNotRunning();
    FExceptionStops = stops;
    if (FDebugger) {
        TBreakpointEdit edit{TBreakpointEdit::TKind::ExceptionStops};
        edit.ExceptionStops = stops;
        EditBreakpoints(edit);
    }
}

int TDebugSession::StatementLineFrom(TDebugProcedure* routine, int line) const
{
    if (line < 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("A line number is 1 or more."));
    int lines = 0;
    if (State() == TSessionState::Running) {
        if (const TBreakpointBook::TOpenRoutine* open = FBook.OpenRoutine(routine))
            lines = static_cast<int>(open->Lines.size());
    } else {
        lines = static_cast<int>(routine->GetDebugSource().count(u'\n')) + 1;
    }
    for (int candidate = line; candidate < lines; ++candidate)
        if (routine->FindStatementAtLine(candidate))
            return candidate;
    Fail(TSessionFailure::BadInput, QStringLiteral("No statement begins on or after line %1 of %2.")
                                        .arg(line + 1)
                                        .arg(routine->RoutineName));
}

TBreakpointSnapshot TDebugSession::AnswerFor(int id, int requestedLine)
{
    TBreakpointSnapshot snapshot = FBook.Find(id);
    snapshot.RequestedLine = requestedLine;
    if (snapshot.Line != requestedLine)
        snapshot.Note = QStringLiteral("No statement begins on line %1; the breakpoint is on line "
                                       "%2, where the next one does.")
                            .arg(requestedLine + 1)
                            .arg(snapshot.Line + 1);
    return snapshot;
}

// When stopped, RoutineNamed may open the routine. During a move, an empty name means the routine
// of the last stop, and only routines noted in the book can be chosen.
TDebugProcedure* TDebugSession::RoutineToEdit(const QString& name)
{
    if (State() != TSessionState::Running)
        return RoutineNamed(name, true);
    // The worker may open routines now: only those open when the move began
    // are looked at, through what was noted then.
    const QString wanted = name.isEmpty() ? FLastStop.Position.Routine : name;
    if (const TBreakpointBook::TOpenRoutine* open = FBook.OpenRoutine(wanted))
        return open->Routine;
    Fail(TSessionFailure::Refused,
         QStringLiteral("%1 is not open; its breakpoints can be set once the debugger stops.")
             .arg(wanted));
}

// When not running, the edit is applied to the engine and the book is rebuilt from it. When
// running, the edit is queued under FEditLock for ApplyPendingEdits, and the book is changed by
// FBook.Book so callers see it at once. FLastStop.Breakpoints is kept equal to the book in both
// paths.
void TDebugSession::EditBreakpoints(const TBreakpointEdit& edit)
{
    if (State() != TSessionState::Running) {
        ApplyBreakpointEdit(edit);
        PublishBreakpoints();
        return;
    }
    // The running move makes the change before its next statement; the book
    // shows it at once.
    {
        std::lock_guard lock(FEditLock);
        FEdits.push_back(edit);
    }
    if (edit.Kind == TBreakpointEdit::TKind::ExceptionStops)
        return;
    FBook.Book(edit);
    FLastStop.Breakpoints = FBook.Items();
    emit breakpointsChanged(FBook.Items());
}

void TDebugSession::ApplyBreakpointEdit(const TBreakpointEdit& edit)
{
    TIBDebugger& debugger = *FDebugger;
    // This maps a session id back to the engine breakpoint with a linear search of FBreakpointIds.
    const auto byId = [this](int id) -> TBreakPointInfo* {
        for (const auto& [breakpoint, breakpointId] : FBreakpointIds)
            if (breakpointId == id)
                return const_cast<TBreakPointInfo*>(breakpoint);
        return nullptr; // removed by an edit before this one
    };
    switch (edit.Kind) {
    case TBreakpointEdit::TKind::Set: {
        // A breakpoint already on the line is reused. Otherwise edit.Id is held in
        // FIdOfNewBreakpoint only during the ToggleBreakpoint call that creates it, and is reset
        // to 0 afterwards.
        TBreakPointInfo* breakpoint = edit.Routine->FindBreakpoint(edit.Line);
        if (!breakpoint) {
            FIdOfNewBreakpoint = edit.Id;
            breakpoint = debugger.ToggleBreakpoint(edit.Routine, edit.Line);
            FIdOfNewBreakpoint = 0;
        }
        // Whether new or reused, a Set leaves the breakpoint enabled, with the edit's pass count
        // and condition.
        breakpoint->PassCount = edit.PassCount;
        breakpoint->Condition = edit.Condition;
        if (breakpoint->Disabled)
            debugger.SetBreakpointEnabled(breakpoint, true);
        return;
    }
    case TBreakpointEdit::TKind::Remove:
        if (TBreakPointInfo* breakpoint = byId(edit.Id))
            debugger.RemoveBreakpoint(breakpoint);
        return;
    case TBreakpointEdit::TKind::RemoveAll:
        debugger.RemoveAllBreakpoints();
        return;
    case TBreakpointEdit::TKind::Enable:
        if (TBreakPointInfo* breakpoint = byId(edit.Id))
            debugger.SetBreakpointEnabled(breakpoint, edit.Enabled);
        return;
    case TBreakpointEdit::TKind::Change:
        if (TBreakPointInfo* breakpoint = byId(edit.Id)) {
            breakpoint->PassCount = edit.PassCount;
            breakpoint->Condition = edit.Condition;
        }
        return;
    case TBreakpointEdit::TKind::ExceptionStops:
        debugger.StopOnExceptions = edit.ExceptionStops;
        return;
    }
}

// The queue is swapped out under the lock and applied after the lock is released, so
// EditBreakpoints can keep queuing meanwhile. Edits run in the order they were queued. The return
// value says whether any were applied.
bool TDebugSession::ApplyPendingEdits()
{
    std::vector<TBreakpointEdit> edits;
    {
        std::lock_guard lock(FEditLock);
        edits.swap(FEdits);
    }
    for (const TBreakpointEdit& edit : edits)
        ApplyBreakpointEdit(edit);
    return !edits.empty();
}

TBreakpointSnapshot TDebugSession::SetBreakpoint(const QString& routineName, int requestedLine,
                                                 int passCount, const QString& condition,
                                                 bool* changed)
{
    RequireEditable();
    if (passCount < 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("A pass count is 0 or more."));
    TDebugProcedure* routine = RoutineToEdit(routineName);
    TBreakpointEdit edit{TBreakpointEdit::TKind::Set, routine, StatementLineFrom(routine, requestedLine)};
    edit.PassCount = passCount;
    edit.Condition = condition.trimmed();
    const TBreakpointSnapshot* existing = FBook.Find(routine->RoutineName, edit.Line);
    // A breakpoint already on that routine and line keeps its id and is changed rather than
    // duplicated, and *changed reports this. Otherwise a new id is taken from FNextBreakpointId,
    // which only ever grows.
    edit.Id = existing ? existing->Id : FNextBreakpointId++;
    if (changed)
        *changed = existing != nullptr;
    EditBreakpoints(edit);
    return AnswerFor(edit.Id, requestedLine);
}

// The requested line is first moved to the next statement. If a breakpoint is there, it is removed
// and an empty snapshot is returned; otherwise a new one is set with the default pass count and
// condition.
TBreakpointSnapshot TDebugSession::ToggleBreakpoint(const QString& routineName, int requestedLine)
{
    RequireEditable();
    TDebugProcedure* routine = RoutineToEdit(routineName);
    const int line = StatementLineFrom(routine, requestedLine);
    if (const TBreakpointSnapshot* existing = FBook.Find(routine->RoutineName, line)) {
        EditBreakpoints({TBreakpointEdit::TKind::Remove, nullptr, -1, existing->Id});
        return {};
    }
    TBreakpointEdit edit{TBreakpointEdit::TKind::Set, routine, line, FNextBreakpointId++};
    EditBreakpoints(edit);
    return AnswerFor(edit.Id, requestedLine);
}

void TDebugSession::RemoveBreakpoint(int id)
{
    RequireEditable();
    FBook.Find(id);
    EditBreakpoints({TBreakpointEdit::TKind::Remove, nullptr, -1, id});
}

void TDebugSession::RemoveAllBreakpoints()
{
    RequireEditable();
    EditBreakpoints({TBreakpointEdit::TKind::RemoveAll});
}

void TDebugSession::EnableBreakpoint(int id, bool enabled)
{
    RequireEditable();
    FBook.Find(id);
    TBreakpointEdit edit{TBreakpointEdit::TKind::Enable, nullptr, -1, id};
    edit.Enabled = enabled;
    EditBreakpoints(edit);
}

void TDebugSession::ChangeBreakpoint(int id, int passCount, const QString& condition)
{
    RequireEditable();
    if (passCount < 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("A pass count is 0 or more."));
    FBook.Find(id);
    TBreakpointEdit edit{TBreakpointEdit::TKind::Change, nullptr, -1, id};
    edit.PassCount = passCount;
    edit.Condition = condition.trimmed();
    EditBreakpoints(edit);
}

// While busy or without a debugger, the book's items are returned; otherwise the list is built
// fresh from the engine.
TBreakpointSnapshots TDebugSession::Breakpoints() const
{
    // During a move the worker counts arrivals; the last snapshot stands.
    if (IsBusy() || !FDebugger)
        return FBook.Items();
    return BuildBreakpoints();
}

// The book is replaced by what the engine holds, copied into the last stop, and signalled.
void TDebugSession::PublishBreakpoints()
{
    FBook.SetItems(BuildBreakpoints());
    FLastStop.Breakpoints = FBook.Items();
    emit breakpointsChanged(FBook.Items());
}

// Only routines that have breakpoints contribute, each sorted by line; the stable sort keeps the
// engine's order among breakpoints on equal lines. A breakpoint missing from FBreakpointIds gets
// id 0.
TBreakpointSnapshots TDebugSession::BuildBreakpoints() const
{
    TBreakpointSnapshots result;
    if (!FDebugger)
        return result;
    for (const auto& routine : FDebugger->OpenObjects()) {
        std::vector<const TBreakPointInfo*> breakpoints;
        for (const auto& breakpoint : routine->Breakpoints())
            breakpoints.push_back(breakpoint.get());
        if (breakpoints.empty())
            continue;
        std::stable_sort(breakpoints.begin(), breakpoints.end(),
                         [](const auto* a, const auto* b) { return a->Line < b->Line; });
        const QStringList lines = routine->GetDebugSource().split(u'\n');
        for (const TBreakPointInfo* breakpoint : breakpoints) {
            TBreakpointSnapshot snapshot;
            const auto id = FBreakpointIds.find(breakpoint);
            snapshot.Id = id == FBreakpointIds.end() ? 0 : id->second;
            snapshot.Routine = routine->RoutineName;
            snapshot.Line = breakpoint->Line;
            snapshot.Enabled = !breakpoint->Disabled;
            snapshot.Condition = breakpoint->Condition.trimmed();
            snapshot.PassCount = breakpoint->PassCount;
            snapshot.Hits = breakpoint->Hits;
            // The line as its author wrote it.
            snapshot.Statement = lines.value(breakpoint->Line).trimmed();
            result.push_back(snapshot);
        }
    }
    return result;
}

// The result is 0 when there is no current statement or procedure, no breakpoint on its line, a
// disabled breakpoint, or one without a session id.
int TDebugSession::BreakpointIdAtCurrentStatement() const
{
    TIBDebugger& debugger = *FDebugger;
    if (!debugger.CurrentStatement || !debugger.CurrentProcedure)
        return 0;
    const TBreakPointInfo* breakpoint =
        debugger.CurrentProcedure->FindBreakpoint(debugger.CurrentStatement->Line());
    if (!breakpoint || breakpoint->Disabled)
        return 0;
    const auto id = FBreakpointIds.find(breakpoint);
    return id == FBreakpointIds.end() ? 0 : id->second;
}
