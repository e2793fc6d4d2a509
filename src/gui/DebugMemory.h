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
    QStringList Routines; // the routine tabs, in their order
    TBreakpointSnapshots Breakpoints;
};

// The registration's remembered debugging; empty when there is none.
TRememberedDebugging RecallDebugging(const QString& registrationId);
// Replaces what is remembered for the registration.
void RememberDebugging(const QString& registrationId, const TRememberedDebugging& debugging);
