/*
 * Wires the debug session's reports to the window's dock views, and the views' requests back to
 * session calls; all wiring happens in the constructor, and the object only reacts after that. The
 * breakpoint, watch and message views emit ids or routine-and-line pairs, which become session
 * calls or a jump to a routine's tab through the session flow. The watch view shows only the
 * watches of the routine whose tab is active, so it is refilled on each report that can change
 * them and on each tab change. The Evaluate window is built once and reused while it is open.
 */
#include "gui/DebugViewsFeed.h"

#include "gui/DebugBreakpointProperties.h"
#include "gui/DebugBreakpointsFrame.h"
#include "gui/DebugEvaluate.h"
#include "gui/DebugLastStatementFrame.h"
#include "gui/DebugMessagesFrame.h"
#include "gui/DebugResultsFrame.h"
#include "gui/DebugSessionFlow.h"
#include "gui/DebugSingleProcedureFrame.h"
#include "gui/DebugVariablesFrame.h"
#include "gui/DebugWatchProperties.h"
#include "gui/DebugWatchesFrame.h"
#include "gui/DebugWindow.h"
#include "gui/MessageDialog.h"
#include "gui/RoutineTabs.h"
#include "session/DebugSession.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMainWindow>
#include <QTabWidget>

// Parented to the flow, so the feed is deleted with it; FWindow, FFlow and FSession are
// references, so the window and its session must outlive this object.
TDebugViewsFeed::TDebugViewsFeed(IDebugWindow& window, TDebugSessionFlow& flow)
    : QObject(&flow), FWindow(window), FFlow(flow), FSession(window.Session())
{
    ConnectSession();
    ConnectBreakpoints();
    ConnectWatches();
    connect(FWindow.DebugViews().Messages, &TfrmDebugMessagesFrame::lineActivated, this,
            Guarded([this](const QString& routine, int line) { GoToLine(routine, line); }));
    connect(FWindow.Action(TActionId::aDebugEvaluate), &QAction::triggered, this, Guarded([this] {
                // The selection of the source is evaluated at once.
                TfrmDebugSingleProcedureFrame* frame = FFlow.ActiveFrame();
                // With no active frame the expression is empty, and OpenEvaluate then only shows
                // the window without evaluating anything.
                OpenEvaluate(frame ? frame->memProcedure->selectedText().trimmed() : QString());
            }));
    connect(FWindow.DebugViews().Variables, &TfrmDebugVariablesFrame::variableActivated, this,
            Guarded([this](const QString& name) {
                // While a move runs, the user is told and no window opens, since evaluating would
                // need the debugger.
                if (!FWindow.RefuseWhileRunning())
                    OpenEvaluate(name);
            }));
}

TfrmDebugEvaluate* TDebugViewsFeed::OpenEvaluate(const QString& expression)
{
    // FEvaluate is a QPointer; once the window closes and deletes itself through WA_DeleteOnClose
    // it reads null, and the next call builds a fresh window.
    if (!FEvaluate) {
        FEvaluate = new TfrmDebugEvaluate(FSession, &FWindow.MainWidget());
        FEvaluate->setAttribute(Qt::WA_DeleteOnClose);
        // Connected only when the window is built, so a reused window is never connected twice.
        connect(FEvaluate, &TfrmDebugEvaluate::addWatchRequested, this,
                Guarded([this](const QString& expression, QWidget* owner) {
                    AddWatch(expression, owner);
                }));
    }
    // Showing, raising and activating brings an already open window to the front as well as a new
    // one.
    FEvaluate->show();
    FEvaluate->raise();
    FEvaluate->activateWindow();
    // An empty expression leaves whatever the window held before.
    if (!expression.isEmpty())
        FEvaluate->EvaluateText(expression);
    return FEvaluate;
}

void TDebugViewsFeed::ConnectSession()
{
    // Lambdas given a view as context object are disconnected by Qt when that view is destroyed.
    TDebugSession* session = &FSession;
    connect(session, &TDebugSession::messageAdded, FWindow.DebugViews().Messages,
            &TfrmDebugMessagesFrame::AddMessage);
    connect(session, &TDebugSession::statementExecuted, FWindow.DebugViews().LastStatement,
            &TfrmDebugLastStatementFrame::ShowLastStatement);
    connect(session, &TDebugSession::breakpointsChanged, FWindow.DebugViews().Breakpoints,
            &TfrmDebugBreakpointsFrame::RefreshBreakpoints);
    // The passes counted so far come with every stop.
    connect(session, &TDebugSession::stopped, FWindow.DebugViews().Breakpoints,
            [this](const TStopSnapshot& stop) {
                // The breakpoint list carried by the stop is shown, so the view matches the pass
                // counts at this stop.
                FWindow.DebugViews().Breakpoints->RefreshBreakpoints(stop.Breakpoints);
            });
    connect(session, &TDebugSession::wasReset, FWindow.DebugViews().Breakpoints, [this] {
        FWindow.DebugViews().Breakpoints->RefreshBreakpoints(FSession.Breakpoints());
    });
    connect(session, &TDebugSession::variablesChanged, FWindow.DebugViews().Variables,
            [this](const TVariableSnapshots& variables) {
                // No scope is passed, so the model judges the changed marks against the rows of
                // the scope it already holds.
                FWindow.DebugViews().Variables->ShowVariables(variables);
            });
    // Both a returned row and a finished routine refill the view with the session's full results,
    // naming the routine whose results changed.
    connect(session, &TDebugSession::rowReturned, this,
            [this](const QString& routine) { ShowResults(routine); });
    connect(session, &TDebugSession::routineFinished, this,
            [this](const QString& routine) { ShowResults(routine); });
    connect(session, &TDebugSession::resultsCleared, FWindow.DebugViews().Results,
            &TfrmDebugResultsFrame::ClearResults);
    // A new debugging starts with empty views; Reset keeps the results until
    // the routine starts again.
    connect(session, &TDebugSession::prepared, this, [this] {
        FWindow.DebugViews().Messages->ClearMessages();
        FWindow.DebugViews().LastStatement->ClearLastStatement();
        FWindow.DebugViews().Results->ClearResults();
    });
    // Reset clears only the last statement here; messages stay as they were.
    connect(session, &TDebugSession::wasReset, FWindow.DebugViews().LastStatement,
            &TfrmDebugLastStatementFrame::ClearLastStatement);
    // Ending the debugging empties the same three views that a new start empties.
    connect(session, &TDebugSession::debuggingStopped, this, [this] {
        FWindow.DebugViews().Messages->ClearMessages();
        FWindow.DebugViews().LastStatement->ClearLastStatement();
        FWindow.DebugViews().Results->ClearResults();
    });
}

void TDebugViewsFeed::ConnectBreakpoints()
{
    TfrmDebugBreakpointsFrame* view = FWindow.DebugViews().Breakpoints;
    // Each change is taken while a move runs too: the run sees it at its
    // next statement.
    connect(view, &TfrmDebugBreakpointsFrame::enableRequested, this,
            Guarded([this](int id, bool enabled) { FSession.EnableBreakpoint(id, enabled); }));
    connect(view, &TfrmDebugBreakpointsFrame::deleteRequested, this,
            Guarded([this](int id) { FSession.RemoveBreakpoint(id); }));
    connect(view, &TfrmDebugBreakpointsFrame::propertiesRequested, this, Guarded([this](int id) {
                // The properties dialog opens over the main window and works on the session
                // directly.
                EditBreakpointProperties(FSession, id, &FWindow.MainWidget());
            }));
    connect(view, &TfrmDebugBreakpointsFrame::deleteAllRequested, this,
            Guarded([this] { FSession.RemoveAllBreakpoints(); }));
    connect(view, &TfrmDebugBreakpointsFrame::enableAllRequested, this,
            Guarded([this](bool enabled) {
                // Every breakpoint of the session is switched, not only those of the active
                // routine; the watches' Enable All, by contrast, is limited to the active routine.
                for (const TBreakpointSnapshot& breakpoint : FSession.Breakpoints())
                    FSession.EnableBreakpoint(breakpoint.Id, enabled);
            }));
    connect(view, &TfrmDebugBreakpointsFrame::lineActivated, this,
            Guarded([this](const QString& routine, int line) { GoToLine(routine, line); }));
}

void TDebugViewsFeed::GoToLine(const QString& routine, int line)
{
    // An empty routine name means the active tab; a routine with no open frame gives null, and the
    // jump is dropped.
    TfrmDebugSingleProcedureFrame* frame =
        routine.isEmpty() ? FFlow.ActiveFrame() : FFlow.FrameOf(routine);
    if (frame == nullptr)
        return;
    // The tab is activated first, so the line is shown and the focus is set in the editor that is
    // visible.
    FFlow.ActivateFrame(frame);
    frame->ShowLine(line);
    frame->memProcedure->setFocus();
}

void TDebugViewsFeed::ShowResults(const QString& changed)
{
    // The whole result set is passed each time; changed tells the view which routine's results
    // were updated.
    FWindow.DebugViews().Results->ShowResults(FSession.Results(), changed);
}

void TDebugViewsFeed::ConnectWatches()
{
    TfrmDebugWatchesFrame* view = FWindow.DebugViews().Watches;
    QAction* addWatch = FWindow.Action(TActionId::aDebugAddWatch);
    // The window's Add Watch action is placed in the watch view's popup, and the same action's
    // trigger adds a watch from the selected source text.
    view->SetAddWatchAction(addWatch);
    connect(addWatch, &QAction::triggered, this, Guarded([this] {
                TfrmDebugSingleProcedureFrame* frame = FFlow.ActiveFrame();
                // The dialog opens over the main window with the trimmed selection; AddWatch
                // itself returns at once when no frame is active.
                AddWatch(frame ? frame->memProcedure->selectedText().trimmed() : QString(),
                         &FWindow.MainWidget());
            }));
    TDebugSession* session = &FSession;
    // Each of these reports can change the watch list, the watch values or the active routine, so
    // the view is rebuilt from ActiveWatches each time.
    connect(session, &TDebugSession::watchesChanged, this, [this] { RefreshWatches(); });
    connect(session, &TDebugSession::stopped, this, [this] { RefreshWatches(); });
    connect(session, &TDebugSession::wasReset, this, [this] { RefreshWatches(); });
    connect(session, &TDebugSession::debuggingStopped, this, [this] { RefreshWatches(); });
    connect(&FWindow.RoutineTabs(), &TRoutineTabs::currentChanged, this,
            [this] { RefreshWatches(); });

    // Each change is taken while a move runs too; the move evaluates the
    // watches when it stops.
    connect(view, &TfrmDebugWatchesFrame::deleteRequested, this,
            Guarded([this](int id) { FSession.RemoveWatch(id); }));
    connect(view, &TfrmDebugWatchesFrame::enableRequested, this,
            Guarded([this](int id, bool enabled) { FSession.EnableWatch(id, enabled); }));
    connect(view, &TfrmDebugWatchesFrame::editRequested, this,
            Guarded([this](int id) { EditWatch(id); }));
    connect(view, &TfrmDebugWatchesFrame::deleteAllRequested, this, Guarded([this] {
                // A copy of the active routine's watches is taken first, because each RemoveWatch
                // changes the session's list; the watches are then removed from last to first.
                const TWatchSnapshots watches = ActiveWatches();
                for (auto watch = watches.rbegin(); watch != watches.rend(); ++watch)
                    FSession.RemoveWatch(watch->Id);
            }));
    connect(view, &TfrmDebugWatchesFrame::enableAllRequested, this, Guarded([this](bool enabled) {
                // Only the active routine's watches are switched, the same ones the view shows.
                for (const TWatchSnapshot& watch : ActiveWatches())
                    FSession.EnableWatch(watch.Id, enabled);
            }));
}

void TDebugViewsFeed::AddWatch(const QString& expression, QWidget* owner)
{
    // A watch needs a routine, so with no active frame nothing happens and no dialog opens.
    TfrmDebugSingleProcedureFrame* frame = FFlow.ActiveFrame();
    if (frame == nullptr)
        return;
    QString text = expression;
    bool enabled = true;
    // Cancel leaves the session untouched.
    if (!EditWatchProperties(text, enabled, owner))
        return;
    // The watch is tied to the active tab's routine. AddWatch takes no enabled flag, so the watch
    // is added enabled and then disabled if the user cleared the box.
    const int id = FSession.AddWatch(text, frame->RoutineName());
    if (!enabled)
        FSession.EnableWatch(id, false);
    RefreshWatches();
}

void TDebugViewsFeed::EditWatch(int id)
{
    // The watch is looked up by id among all the session's watches; an unknown id does nothing.
    for (const TWatchSnapshot& watch : FSession.Watches()) {
        if (watch.Id != id)
            continue;
        QString expression = watch.Expression;
        bool enabled = watch.Enabled;
        if (!EditWatchProperties(expression, enabled, &FWindow.MainWidget()))
            return;
        // Both the expression and the enabled state are written back, even when the user changed
        // neither.
        FSession.ChangeWatch(id, expression);
        FSession.EnableWatch(id, enabled);
        return;
    }
}

TWatchSnapshots TDebugViewsFeed::ActiveWatches() const
{
    TWatchSnapshots watches;
    const TfrmDebugSingleProcedureFrame* frame = FFlow.ActiveFrame();
    if (frame == nullptr)
        return watches;
    // Routine names must match exactly; with no active frame the list is empty, so the view shows
    // nothing.
    for (const TWatchSnapshot& watch : FSession.Watches())
        if (watch.Routine == frame->RoutineName())
            watches.push_back(watch);
    return watches;
}

void TDebugViewsFeed::RefreshWatches()
{
    FWindow.DebugViews().Watches->RefreshWatches(ActiveWatches());
}
