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
