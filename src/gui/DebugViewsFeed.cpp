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
#include "gui/MainWindow.h"
#include "gui/MessageDialog.h"
#include "session/DebugSession.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>

TDebugViewsFeed::TDebugViewsFeed(TfrmMain& window, TDebugSessionFlow& flow)
    : QObject(&flow), FWindow(window), FFlow(flow), FSession(window.Session())
{
    ConnectSession();
    ConnectBreakpoints();
    connect(FWindow.frmMessages, &TfrmDebugMessagesFrame::lineActivated, this,
            Guarded([this](const QString& routine, int line) { GoToLine(routine, line); }));
    connect(FWindow.Action(TActionId::aDebugEvaluate), &QAction::triggered, this, Guarded([this] {
                // The selection of the source is evaluated at once.
                TfrmDebugSingleProcedureFrame* frame = FFlow.ActiveFrame();
                OpenEvaluate(frame ? frame->memProcedure->selectedText().trimmed() : QString());
            }));
    connect(FWindow.frmVariables, &TfrmDebugVariablesFrame::variableActivated, this,
            Guarded([this](const QString& name) {
                if (!FWindow.RefuseWhileRunning())
                    OpenEvaluate(name);
            }));
}

TfrmDebugEvaluate* TDebugViewsFeed::OpenEvaluate(const QString& expression)
{
    if (!FEvaluate) {
        FEvaluate = new TfrmDebugEvaluate(FSession, &FWindow);
        FEvaluate->setAttribute(Qt::WA_DeleteOnClose);
    }
    FEvaluate->show();
    FEvaluate->raise();
    FEvaluate->activateWindow();
    if (!expression.isEmpty())
        FEvaluate->EvaluateText(expression);
    return FEvaluate;
}

void TDebugViewsFeed::ConnectSession()
{
    TDebugSession* session = &FSession;
    connect(session, &TDebugSession::messageAdded, FWindow.frmMessages,
            &TfrmDebugMessagesFrame::AddMessage);
    connect(session, &TDebugSession::statementExecuted, FWindow.frmLastStatement,
            &TfrmDebugLastStatementFrame::ShowLastStatement);
    connect(session, &TDebugSession::breakpointsChanged, FWindow.frmBreakpoints,
            &TfrmDebugBreakpointsFrame::RefreshBreakpoints);
    // The passes counted so far come with every stop.
    connect(session, &TDebugSession::stopped, FWindow.frmBreakpoints,
            [this](const TStopSnapshot& stop) {
                FWindow.frmBreakpoints->RefreshBreakpoints(stop.Breakpoints);
            });
    connect(session, &TDebugSession::wasReset, FWindow.frmBreakpoints,
            [this] { FWindow.frmBreakpoints->RefreshBreakpoints(FSession.Breakpoints()); });
    connect(session, &TDebugSession::variablesChanged, FWindow.frmVariables,
            &TfrmDebugVariablesFrame::ShowVariables);
    connect(session, &TDebugSession::rowReturned, this,
            [this](const QString& routine) { ShowResults(routine); });
    connect(session, &TDebugSession::routineFinished, this,
            [this](const QString& routine) { ShowResults(routine); });
    // A new debugging starts with empty views; Reset keeps the results.
    connect(session, &TDebugSession::prepared, this, [this] {
        FWindow.frmMessages->ClearMessages();
        FWindow.frmLastStatement->ClearLastStatement();
        FWindow.frmResults->ClearResults();
    });
    connect(session, &TDebugSession::wasReset, FWindow.frmLastStatement,
            &TfrmDebugLastStatementFrame::ClearLastStatement);
    connect(session, &TDebugSession::debuggingStopped, this, [this] {
        FWindow.frmMessages->ClearMessages();
        FWindow.frmLastStatement->ClearLastStatement();
        FWindow.frmResults->ClearResults();
    });
}

void TDebugViewsFeed::ConnectBreakpoints()
{
    TfrmDebugBreakpointsFrame* view = FWindow.frmBreakpoints;
    // Each change is refused while a move runs, as every edit of the
    // debugger is.
    connect(view, &TfrmDebugBreakpointsFrame::enableRequested, this,
            Guarded([this](int id, bool enabled) {
                if (!FWindow.RefuseWhileRunning())
                    FSession.EnableBreakpoint(id, enabled);
            }));
    connect(view, &TfrmDebugBreakpointsFrame::deleteRequested, this, Guarded([this](int id) {
                if (!FWindow.RefuseWhileRunning())
                    FSession.RemoveBreakpoint(id);
            }));
    connect(view, &TfrmDebugBreakpointsFrame::propertiesRequested, this, Guarded([this](int id) {
                if (!FWindow.RefuseWhileRunning())
                    EditBreakpointProperties(FSession, id, &FWindow);
            }));
    connect(view, &TfrmDebugBreakpointsFrame::deleteAllRequested, this, Guarded([this] {
                if (!FWindow.RefuseWhileRunning())
                    FSession.RemoveAllBreakpoints();
            }));
    connect(view, &TfrmDebugBreakpointsFrame::enableAllRequested, this,
            Guarded([this](bool enabled) {
                if (FWindow.RefuseWhileRunning())
                    return;
                for (const TBreakpointSnapshot& breakpoint : FSession.Breakpoints())
                    FSession.EnableBreakpoint(breakpoint.Id, enabled);
            }));
    connect(view, &TfrmDebugBreakpointsFrame::lineActivated, this,
            Guarded([this](const QString& routine, int line) { GoToLine(routine, line); }));
}

void TDebugViewsFeed::GoToLine(const QString& routine, int line)
{
    TfrmDebugSingleProcedureFrame* frame =
        routine.isEmpty() ? FFlow.ActiveFrame() : FFlow.FrameOf(routine);
    if (frame == nullptr)
        return;
    FFlow.ActivateFrame(frame);
    frame->ShowLine(line);
    frame->memProcedure->setFocus();
}

void TDebugViewsFeed::ShowResults(const QString& changed)
{
    FWindow.frmResults->ShowResults(FSession.Results(), changed);
}
