/*
 * Keeps the routine tabs and breakpoints of a debugging in the misc settings, in one group per
 * registration. RecallDebugging reads the tab list stored for one debugged routine and all of the
 * registration's breakpoints. RememberDebugging writes them back and replaces the whole breakpoint
 * array. TDebugMemory sits in front of both. It skips the write when nothing kept has changed
 * since its own last write, and it merges the given breakpoints with those remembered for routines
 * outside the tabs.
 */
#include "gui/DebugMemory.h"

#include "gui/GlobalComps.h"

#include <QSettings>

#include <algorithm>

namespace {

QString GroupOf(const QString& registrationId)
{
    // A registration's id is a GUID text, braces included: fine in a key
    // once the braces are gone.
    QString id = registrationId;
    id.remove(u'{').remove(u'}');
    return QStringLiteral("Debugging/") + id;
}

QString TabsKey(const QString& routine)
{
    // Tabs are kept per debugged routine, while the breakpoints array beside them is shared by the
    // whole registration.
    return QStringLiteral("Tabs/") + routine;
}

// Equal in what the file keeps of a breakpoint.
bool SameKept(const TBreakpointSnapshot& left, const TBreakpointSnapshot& right)
{
    return left.Routine == right.Routine && left.Line == right.Line &&
           left.Enabled == right.Enabled && left.PassCount == right.PassCount &&
           left.Condition == right.Condition;
}

} // namespace

TRememberedDebugging RecallDebugging(const QString& registrationId, const QString& routine)
{
    TRememberedDebugging debugging;
    const std::unique_ptr<QSettings> settings = OpenMiscSettings();
    settings->beginGroup(GroupOf(registrationId));
    debugging.Routines = settings->value(TabsKey(routine)).toStringList();
    // beginReadArray gives 0 when no array was ever written, so a first debugging recalls no
    // breakpoints.
    const int count = settings->beginReadArray(QStringLiteral("Breakpoints"));
    for (int index = 0; index < count; ++index) {
        settings->setArrayIndex(index);
        TBreakpointSnapshot breakpoint;
        breakpoint.Routine = settings->value(QStringLiteral("Routine")).toString();
        bool lineRead = false;
        breakpoint.Line = settings->value(QStringLiteral("Line")).toInt(&lineRead);
        // A missing Enabled reads as enabled, and a missing PassCount reads as 0.
        breakpoint.Enabled = settings->value(QStringLiteral("Enabled"), true).toBool();
        breakpoint.PassCount = settings->value(QStringLiteral("PassCount"), 0).toInt();
        breakpoint.Condition = settings->value(QStringLiteral("Condition")).toString();
        // What the hand of someone else left unreadable is passed over.
        if (!breakpoint.Routine.isEmpty() && lineRead && breakpoint.Line >= 0 &&
            breakpoint.PassCount >= 0)
            debugging.Breakpoints.push_back(breakpoint);
    }
    settings->endArray();
    settings->endGroup();
    return debugging;
}

void RememberDebugging(const QString& registrationId, const QString& routine,
                       const TRememberedDebugging& debugging)
{
    const std::unique_ptr<QSettings> settings = OpenMiscSettings();
    settings->beginGroup(GroupOf(registrationId));
    settings->setValue(TabsKey(routine), debugging.Routines);
    // The old array is removed first, so no entry of a longer earlier array stays in the file;
    // after 5 breakpoints are replaced by 3, entries 4 and 5 are gone.
    settings->remove(QStringLiteral("Breakpoints"));
    settings->beginWriteArray(QStringLiteral("Breakpoints"),
                              static_cast<int>(debugging.Breakpoints.size()));
    for (int index = 0; index < static_cast<int>(debugging.Breakpoints.size()); ++index) {
        const TBreakpointSnapshot& breakpoint =
            debugging.Breakpoints[static_cast<std::size_t>(index)];
        settings->setArrayIndex(index);
        settings->setValue(QStringLiteral("Routine"), breakpoint.Routine);
        settings->setValue(QStringLiteral("Line"), breakpoint.Line);
        settings->setValue(QStringLiteral("Enabled"), breakpoint.Enabled);
        settings->setValue(QStringLiteral("PassCount"), breakpoint.PassCount);
        settings->setValue(QStringLiteral("Condition"), breakpoint.Condition);
    }
    settings->endArray();
    settings->endGroup();
}

void TDebugMemory::Remember(const QString& registrationId, const QString& routine,
                            const QStringList& tabs, const TBreakpointSnapshots& breakpoints)
{
    // Nothing is written when the same registration and routine come again with equal tabs and
    // with breakpoints equal, one by one and in the same count, in every field SameKept compares.
    // A change only in other fields never reaches the file.
    if (FHasWritten && registrationId == FRegistrationId && routine == FRoutine &&
        tabs == FWritten.Routines &&
        std::equal(breakpoints.begin(), breakpoints.end(), FWritten.Breakpoints.begin(),
                   FWritten.Breakpoints.end(), SameKept))
        return;
    // The breakpoints of routines this debugging has not opened stay
    // remembered for the debuggings that open them.
    TRememberedDebugging remembered = RecallDebugging(registrationId, routine);
    // Remembered breakpoints of routines in the tabs give way to the given ones. With tabs {A, B},
    // breakpoints remembered in A and C, and given ones in B, C's stay, A's go and B's are added.
    std::erase_if(remembered.Breakpoints, [&tabs](const TBreakpointSnapshot& breakpoint) {
        return tabs.contains(breakpoint.Routine);
    });
    remembered.Breakpoints.insert(remembered.Breakpoints.end(), breakpoints.begin(),
                                  breakpoints.end());
    remembered.Routines = tabs;
    RememberDebugging(registrationId, routine, remembered);
    FRegistrationId = registrationId;
    FRoutine = routine;
    // The next call compares against this copy of what was written, not against the file.
    FWritten = {tabs, breakpoints};
    FHasWritten = true;
}

void TDebugMemory::Forget()
{
    // Only the flag is cleared; the stale fields are overwritten at the next write.
    FHasWritten = false;
}
