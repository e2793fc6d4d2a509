#pragma once

// Feeds the inspecting views of the main window (messages, breakpoints,
// last statement, results) from the session's reports, and turns what the
// user does in them into session calls: enabling, deleting and going to a
// breakpoint, going to a message's line. The views keep value snapshots
// only.

#include "gui/DebugEvaluate.h"
#include "session/SessionTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

class TDebugSession;
class TDebugSessionFlow;
class IDebugWindow;

class TDebugViewsFeed : public QObject
{
    Q_OBJECT

public:
    TDebugViewsFeed(IDebugWindow& window, TDebugSessionFlow& flow);

    // The "Evaluate/Modify" window, shown; with an expression, evaluated at
    // once. Null while it is closed.
    TfrmDebugEvaluate* OpenEvaluate(const QString& expression);
    TfrmDebugEvaluate* EvaluateWindow() const { return FEvaluate; }

private:
    void ConnectSession();
    void ConnectBreakpoints();
    // Shows routine's tab with line selected, the editor focused.
    void GoToLine(const QString& routine, int line);
    void ShowResults(const QString& changed);

    // Watches belong to the routine whose tab was shown when they were
    // added; the view shows those of the tab shown.
    void ConnectWatches();
    // Watch Properties opens over owner, the window that asked.
    void AddWatch(const QString& expression, QWidget* owner);
    void EditWatch(int id);
    TWatchSnapshots ActiveWatches() const;
    void RefreshWatches();

    IDebugWindow& FWindow;
    TDebugSessionFlow& FFlow;
    TDebugSession& FSession;
    QPointer<TfrmDebugEvaluate> FEvaluate;
};
