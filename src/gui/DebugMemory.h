#pragma once

// What the user set up around the routines of one registered database (the
// routine tabs and the breakpoints) kept across debuggings and starts of the
// program, in "MiscSettings.ini" under the registration's id. A new
// debugging on the same database gets it back.

#include "session/SessionTypes.h"

#include <QString>
#include <QStringList>

struct TRememberedDebugging
{
    QStringList Routines; // the routine tabs, in their order (per debugged routine)
    TBreakpointSnapshots Breakpoints;
};

// The breakpoints of the registration's database and the tabs that were open
// while routine was debugged on it; empty when there are none.
TRememberedDebugging RecallDebugging(const QString& registrationId, const QString& routine);
// Replaces the registration's breakpoints and routine's tabs.
void RememberDebugging(const QString& registrationId, const QString& routine,
                       const TRememberedDebugging& debugging);

// The setup of the debugging under way, kept as it changes. The window asks
// to keep it after every stop; the file is written only when the tabs or
// what is kept of a breakpoint (not its hits) differ from the last written.
class TDebugMemory
{
public:
    // The tabs of routine's debugging and the breakpoints in them; those
    // remembered for routines not in tabs stay.
    void Remember(const QString& registrationId, const QString& routine, const QStringList& tabs,
                  const TBreakpointSnapshots& breakpoints);
    // A new debugging: the next Remember writes.
    void Forget();

private:
    QString FRegistrationId;
    QString FRoutine;
    TRememberedDebugging FWritten;
    bool FHasWritten = false;
};
