#pragma once

// The breakpoints of a debugging as its owner sees them, and the changes
// of breakpoints and exception stops asked for. While no move runs the book
// is what the engine has. While one runs the engine belongs to the worker:
// the book takes each change at once (the worker makes it before the next
// statement) and knows the routines only as they were when the move began.

#include "session/SessionTypes.h"

#include <QStringList>

#include <vector>

class TDebugProcedure;

// One change of the breakpoints or of the exception stops.
struct TBreakpointEdit
{
    enum class TKind
    {
        Set,
        Remove,
        RemoveAll,
        Enable,
        Change,
        ExceptionStops
    } Kind;
    TDebugProcedure* Routine = nullptr; // Set: the design routine
    int Line = -1;                      // Set: a line where a statement begins
    int Id = 0;                         // the breakpoint's; for Set the id it gets
    int PassCount = 0;
    QString Condition;
    bool Enabled = true;
    TExceptionStops ExceptionStops = TExceptionStops::None;
};

class TBreakpointBook
{
public:
    // A routine open when the move began, with its source lines: what the
    // owner may read of the engine while the worker runs.
    struct TOpenRoutine
    {
        QString Name;
        TDebugProcedure* Routine = nullptr;
        QStringList Lines;
    };

    const TBreakpointSnapshots& Items() const { return FItems; }
    void SetItems(TBreakpointSnapshots items) { FItems = std::move(items); }
    void Clear() { FItems.clear(); }
    // Raises BadInput for a breakpoint not there.
    TBreakpointSnapshot& Find(int id);
    TBreakpointSnapshot* Find(const QString& routine, int line);

    // While a move runs.
    void SetOpenRoutines(std::vector<TOpenRoutine> routines) { FOpen = std::move(routines); }
    void ClearOpenRoutines() { FOpen.clear(); }
    // By name as the engine finds names; null for one not open then.
    const TOpenRoutine* OpenRoutine(const QString& name) const;
    const TOpenRoutine* OpenRoutine(const TDebugProcedure* routine) const;
    // Takes an edit, as the engine will make it.
    void Book(const TBreakpointEdit& edit);

private:
    TBreakpointSnapshots FItems; // by routine opening, then line
    std::vector<TOpenRoutine> FOpen;
};
