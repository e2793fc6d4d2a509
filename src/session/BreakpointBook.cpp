/*
 * Keeps the owner's list of breakpoint snapshots and applies edits to it the way the engine would,
 * so the list can be shown while the worker holds the engine. Book uses the open routines given by
 * SetOpenRoutines for statement texts and for ordering. With no open routines set, new breakpoints
 * get no statement and are ordered by line alone. Lookup by id raises through Fail, so Enable and
 * Change edits on a missing id fail instead of doing nothing.
 */
#include "session/BreakpointBook.h"

#include "engine/DebugBase.h"
#include "engine/DebugProcedure.h"
#include "session/SessionFailure.h"

#include <algorithm>

TBreakpointSnapshot& TBreakpointBook::Find(int id)
{
    for (TBreakpointSnapshot& snapshot : FItems)
        if (snapshot.Id == id)
            return snapshot;
    // Raises BadInput, with a different message when the book is empty.
    Fail(TSessionFailure::BadInput, FItems.empty()
                                        ? QStringLiteral("There are no breakpoints.")
                                        : QStringLiteral("There is no breakpoint %1.").arg(id));
}

TBreakpointSnapshot* TBreakpointBook::Find(const QString& routine, int line)
{
    for (TBreakpointSnapshot& snapshot : FItems)
        if (snapshot.Routine == routine && snapshot.Line == line)
            return &snapshot;
    return nullptr;
}

const TBreakpointBook::TOpenRoutine* TBreakpointBook::OpenRoutine(const QString& name) const
{
    // Names are compared with VariableNameMatches rather than plain equality.
    for (const TOpenRoutine& routine : FOpen)
        if (VariableNameMatches(routine.Name, name))
            return &routine;
    return nullptr;
}

const TBreakpointBook::TOpenRoutine* TBreakpointBook::OpenRoutine(
    const TDebugProcedure* routine) const
{
    for (const TOpenRoutine& open : FOpen)
        if (open.Routine == routine)
            return &open;
    return nullptr;
}

void TBreakpointBook::Book(const TBreakpointEdit& edit)
{
    switch (edit.Kind) {
    case TBreakpointEdit::TKind::Set: {
        // An existing breakpoint at the same routine and line is reused. It keeps its id and is
        // re-enabled with the edit's pass count and condition.
        TBreakpointSnapshot* booked = Find(edit.Routine->RoutineName, edit.Line);
        if (!booked) {
            TBreakpointSnapshot snapshot;
            snapshot.Id = edit.Id;
            snapshot.Routine = edit.Routine->RoutineName;
            snapshot.Line = edit.Line;
            // Without an open routine, or for an index past its lines, the statement stays empty.
            if (const TOpenRoutine* routine = OpenRoutine(edit.Routine))
                snapshot.Statement = routine->Lines.value(edit.Line).trimmed();
            // In the order of the routines' opening, then of the lines, as
            // the engine lists them.
            const auto rank = [this](const TBreakpointSnapshot& item) {
                const auto routine =
                    std::find_if(FOpen.begin(), FOpen.end(), [&item](const TOpenRoutine& open) {
                        return open.Name == item.Routine;
                    });
                // A routine that is not open ranks after all open ones, at FOpen.size(). For
                // example, with two routines open, a breakpoint in an unknown routine ranks (2,
                // line).
                return std::pair(routine - FOpen.begin(), item.Line);
            };
            const auto place =
                std::find_if(FItems.begin(), FItems.end(), [&](const TBreakpointSnapshot& item) {
                    return rank(snapshot) < rank(item);
                });
            booked = &*FItems.insert(place, snapshot);
        }
        booked->Enabled = true;
        booked->PassCount = edit.PassCount;
        booked->Condition = edit.Condition;
        return;
    }
    case TBreakpointEdit::TKind::Remove:
        // An unknown id removes nothing and raises nothing, unlike Enable and Change.
        std::erase_if(FItems, [&edit](const TBreakpointSnapshot& item) { return item.Id == edit.Id; });
        return;
    case TBreakpointEdit::TKind::RemoveAll:
        FItems.clear();
        return;
    case TBreakpointEdit::TKind::Enable:
        Find(edit.Id).Enabled = edit.Enabled;
        return;
    case TBreakpointEdit::TKind::Change:
        Find(edit.Id).PassCount = edit.PassCount;
        Find(edit.Id).Condition = edit.Condition;
        return;
    case TBreakpointEdit::TKind::ExceptionStops:
        // Exception stops leave the breakpoint snapshots unchanged.
        return;
    }
}
