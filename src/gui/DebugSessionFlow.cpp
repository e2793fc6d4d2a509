/*
 * Drives a debugging from the main window. It starts a routine or trigger, opens sources in
 * routine tabs and turns the debug actions into session calls. It also turns the session's signals
 * into updates of the tabs, status text, variables and call stack. The action handlers and most
 * session handlers are wrapped by Guarded, while errors during a start are caught in Start and
 * shown in a message window. Tabs and breakpoints are passed to FMemory as they change and
 * restored at each start, and FRestoring keeps the tabs being reopened from overwriting what is
 * being restored. FDebuggedNode holds the started object so a restart can ask for its values
 * again.
 */
#include "gui/DebugSessionFlow.h"

#include "app/DBRegistration.h"
#include "gui/BrowseRowValues.h"
#include "gui/DebugCallStackFrame.h"
#include "gui/DebugMemory.h"
#include "gui/DebugSingleProcedureFrame.h"
#include "gui/DebugStartTrigger.h"
#include "gui/DebugVariablesFrame.h"
#include "gui/DebugViewsFeed.h"
#include "gui/DebugWindow.h"
#include "gui/EditProcedureParamValues.h"
#include "gui/EditSQLSimple.h"
#include "gui/MessageDialog.h"
#include "gui/MessageWindow.h"
#include "gui/RoutineTabs.h"
#include "gui/SelectObjects.h"
#include "gui/WaitDialog.h"
#include "schema/DBW_DBObjects.h"
#include "session/DebugSession.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

const QString ParserErrorsText =
    QStringLiteral("Parser found errors, this routine cannot be debugged.");

bool IsTrigger(const DatabaseNodeData& node)
{
    // A node without an object is never a trigger.
    return node.Object && node.Object->GetObjectType() == ObjectTypes::Trigger;
}

// The first operation a trigger fires on.
TTriggerOperation FirstOperation(const DatabaseNodeData& node)
{
    auto* trigger = dynamic_cast<IDBW_Trigger*>(node.Object);
    const unsigned operations = trigger ? trigger->GetOperations() : 0;
    // Insert wins over Update, and Update over Delete, so a trigger for update and delete starts
    // as Update. Without a trigger interface the operations are 0, and the result is Insert.
    if (operations & TriggerOperation::Insert)
        return TTriggerOperation::Insert;
    if (operations & TriggerOperation::Update)
        return TTriggerOperation::Update;
    if (operations & TriggerOperation::Delete)
        return TTriggerOperation::Delete;
    return TTriggerOperation::Insert;
}

// The routine the session debugs for the node: a package's routine as
// PACKAGE.NAME, a trigger for the first operation it fires on.
TRoutineRef RoutineOf(const DatabaseNodeData& node)
{
    if (IsTrigger(node))
        return {TRoutineKind::Trigger, node.Object->GetName(), FirstOperation(node)};
    // Anything that is not a function is debugged as a procedure.
    const TRoutineKind kind = dynamic_cast<IDBW_Function*>(node.Object) != nullptr
                                  ? TRoutineKind::Function
                                  : TRoutineKind::Procedure;
    const auto* routine = dynamic_cast<IDBW_ModuleRoutine*>(node.Object);
    // A routine outside a package keeps its bare name. One inside a package has both names passed
    // through SQLIdentifier and joined by a dot.
    if (!routine || !routine->GetModule())
        return {kind, node.Object->GetName()};
    return {kind, SQLIdentifier(routine->GetModule()->GetName()) + u'.' +
                      SQLIdentifier(node.Object->GetName())};
}

QString MessageOf(const std::exception& error)
{
    // The program's own Exception gives its message; any other exception falls back to what(),
    // read in the local 8-bit encoding.
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}

// How the status bar names an exception: by its name, else by its codes.
QString ExceptionTitle(const TExceptionSnapshot& exception)
{
    // Name first, then SQLCODE, then GDSCODE: an exception with no name and SQLCODE text X is
    // titled "SQLCODE X".
    if (!exception.Name.isEmpty())
        return exception.Name;
    if (!exception.SQLCODE.isEmpty())
        return QStringLiteral("SQLCODE ") + exception.SQLCODE;
    return QStringLiteral("GDSCODE ") + exception.GDSCODE;
}

} // namespace

QString StartErrorText(const QString& reason)
{
    return QStringLiteral("An error occurred during starting the debugger, debugging cannot "
                          "continue. The error was: \n") +
           ExceptionMessageText(reason);
}

TDebugSessionFlow::TDebugSessionFlow(IDebugWindow& window)
    : QObject(&window.MainWidget()), FWindow(window), FSession(window.Session())
{
    ConnectActions();
    ConnectSession();
    new TDebugViewsFeed(window, *this);
    connect(&FWindow.RoutineTabs(), &TRoutineTabs::currentChanged, this, [this] {
        // The frame shown takes the breakpoints as they stand.
        if (TfrmDebugSingleProcedureFrame* frame = ActiveFrame())
            frame->ShowBreakpoints(FSession.Breakpoints());
    });
    connect(FWindow.DebugViews().CallStack, &TfrmDebugCallStackFrame::frameActivated, this,
            Guarded([this](const TFrameSnapshot& frame) { FrameActivated(frame); }));
}

void TDebugSessionFlow::ConnectActions()
{
    using A = TActionId;
    const auto on = [this](A id, auto handler) {
        connect(FWindow.Action(id), &QAction::triggered, this, Guarded(std::move(handler)));
    };
    on(A::aDebugStepOver, [this] { Move(&TDebugSession::StepOver); });
    on(A::aDebugTraceInto, [this] { Move(&TDebugSession::TraceInto); });
    on(A::aDebugStepOut, [this] { Move(&TDebugSession::StepOut); });
    on(A::aDebugRun, [this] { Move(&TDebugSession::Run); });
    on(A::aDebugRunToCursor, [this] { RunToCursor(); });
    on(A::aDebugPause, [this] { Pause(); });
    on(A::aDebugReset, [this] { ResetDebugging(); });
    on(A::aDebugRestart, [this] { RestartWithNewValues(); });
    on(A::aDebugStop, [this] {
        if (Confirm(QStringLiteral("Do you want to stop debugging the current routine?"),
                    TDialogButtons::YesNoCancel, TDialogType::Warning))
            FWindow.StopDebugging();
    });
    on(A::aDebugToggleBreakpoint, [this] { ToggleBreakpoint(); });
    on(A::aDebugShowExecutionPoint, [this] { ShowExecutionPoint(); });
    on(A::aOpen, [this] { OpenRoutines(); });
    on(A::aSQLEditor, [this] { OpenSqlEditor(); });
    on(A::aCommit, [this] {
        FSession.Commit();
        ShowState(QStringLiteral("Transaction committed"));
    });
    on(A::aRollback, [this] {
        FSession.Rollback();
        ShowState(QStringLiteral("Transaction rolled back"));
    });
}

// A function of the debugged database joins the debugging just as a procedure does. A trigger,
// another registration, or no debugging under way all lead to a fresh start.
void TDebugSessionFlow::OpenObject(const DatabaseNodeData& node)
{
    // Only a procedure of the debugged database can join the debugging;
    // anything else is a debugging of its own.
    if (node.Registration == FWindow.DebugRegistration() && FSession.IsDebugging() &&
        !IsTrigger(node))
        OpenAdditionalRoutine(RoutineOf(node).Name);
    else
        StartDebugObject(node);
}

void TDebugSessionFlow::ConnectSession()
{
    TDebugSession* session = &FSession;
    connect(session, &TDebugSession::stateChanged, this,
            Guarded([this](TSessionState state) { StateChanged(state); }));
    connect(session, &TDebugSession::stopped, this,
            Guarded([this](const TStopSnapshot& stop) { Stopped(stop); }));
    connect(session, &TDebugSession::ended, this,
            Guarded([this](const TEndSnapshot& end) { CheckRoutineFinished(end); }));
    connect(session, &TDebugSession::wasReset, this, Guarded([this] { WasReset(); }));
    connect(session, &TDebugSession::debuggingStopped, this,
            Guarded([this] { DebuggingStopped(); }));
    connect(session, &TDebugSession::connectionLost, this,
            Guarded([this](const QString& message) { ConnectionLost(message); }));
    connect(session, &TDebugSession::breakpointsChanged, this,
            Guarded([this](const TBreakpointSnapshots& breakpoints) {
                BreakpointsChanged(breakpoints);
            }));
    // The end of a transaction only refreshes the actions, and this handler is the one left out of
    // Guarded.
    connect(session, &TDebugSession::transactionEnded, this, [this] { FWindow.UpdateActions(); });
}

// --- starting -------------------------------------------------------------------

void TDebugSessionFlow::StartDebugObject(const DatabaseNodeData& node)
{
    // Nothing starts while a routine runs.
    if (FWindow.RefuseWhileRunning())
        return;
    if (node.Object == nullptr || node.Registration == nullptr)
        return;
    // Declining to stop returns at once. Agreeing stops the old debugging before the new one is
    // confirmed, so declining the second question leaves none running.
    if (FSession.IsDebugging()) {
        if (!Confirm(QStringLiteral("Do you want to stop debugging the current routine?"),
                     TDialogButtons::YesNoCancel, TDialogType::Warning))
            return;
        FWindow.StopDebugging();
    }
    if (!Confirm(QStringLiteral("Do you want to debug \"%1\"?").arg(RoutineOf(node).Name)))
        return;
    // What a routine refused for its parser errors left behind goes too.
    CloseRoutineTabs();
    // The window begins the session for the registration before Start prepares the routine in it.
    FWindow.BeginDebugSession(node.Registration);
    Start(node);
}

void TDebugSessionFlow::Start(const DatabaseNodeData& node)
{
    // The node is kept so RestartWithNewValues can ask for its values again.
    FDebuggedNode = node;
    // Until what was remembered is back, the tabs opening must not replace
    // it.
    FRestoring = true;
    const bool trigger = IsTrigger(node);
    try {
        {
            // The wait window lives only while the routine is prepared and its tab opened, so it
            // is gone before the restore and the value dialogs.
            TWaitWindow wait(QStringLiteral("Initializing debugger..."));
            try {
                FSession.Prepare(RoutineOf(node));
            } catch (const ESessionError& error) {
                // The source is shown with the parser's messages; it cannot
                // be debugged.
                if (error.Failure() == TSessionFailure::ParserErrors)
                    OpenRoutineTab(FSession.RefusedSource().Routine, FSession.RefusedSource(),
                                   error.Messages(), true, trigger);
                // Parser errors still end the start; the outer handler shows the error.
                throw;
            }
            // The source carries its routine's name, which names the first tab.
            const TRoutineSource source = FSession.Source(QString());
            OpenRoutineTab(source.Routine, source, FSession.ParserMessages(), true, trigger);
            // A trigger's tab names its table too.
            if (auto* triggerObject = dynamic_cast<IDBW_Trigger*>(node.Object))
                FWindow.RoutineTabs().SetCaption(ActiveFrame(), triggerObject->GetRelationName() +
                                                                    u'.' + node.Object->GetName());
        }
        // Restoring comes before the values are asked, so remembered breakpoints are already set
        // when the routine starts.
        RestoreSetup();
        if (trigger)
            AskTriggerValues(node);
        else
            AskInputValues();
        // Stopped, ConnectionLost and the handler below hide this dialog.
        ShowWaitDialog(QString(), QStringLiteral("Starting debugger..."));
        FSession.Start();
        // The keys act on the source from here on.
        if (TfrmDebugSingleProcedureFrame* first = FWindow.RoutineTabs().First())
            first->memProcedure->setFocus();
    } catch (const std::exception& error) {
        // Whatever failed, the wait dialog goes, the actions match the state the session was left
        // in, and the reason is shown.
        HideWaitDialog();
        FWindow.UpdateActions();
        ShowMessageWindow(StartErrorText(MessageOf(error)), TMessageImage::Error);
    }
}

bool TDebugSessionFlow::AskInputValues()
{
    // A routine with no inputs starts without a dialog, and this counts as accepted.
    const TStartValues values = FSession.StartValues();
    if (values.Inputs.empty())
        return true;
    std::vector<TParameterRow> rows;
    // Each row carries the input's declared default beside its name and types.
    for (const TSessionValue& input : values.Inputs)
        rows.push_back(
            {input.Name, input.TypeText, input.DataType, FSession.DeclaredDefault(input.Name)});
    TfrmEditProcedureParamValues dialog(
        QStringLiteral("Procedure"), std::move(rows),
        [this](const TInputTexts& texts) { FSession.SetInputs(texts, true); },
        &FSession.ValueHistory(), &FWindow.MainWidget());
    // Cancelled, the routine starts with its inputs as they stand (NULL at
    // the first start).
    return dialog.exec() == QDialog::Accepted;
}

void TDebugSessionFlow::AskTriggerValues(const DatabaseNodeData& node)
{
    auto* trigger = dynamic_cast<IDBW_Trigger*>(node.Object);
    // A node that is not a trigger asks nothing.
    if (trigger == nullptr)
        return;
    // database may be null; both row browsers then return false without browsing.
    TDBConnectedDatabase* database = node.Registration->Connected();
    TfrmDebugStartTrigger dialog(
        *trigger, TfrmDebugStartTrigger::ColumnsOf(*trigger),
        [this](TTriggerOperation operation, const TInputTexts& texts) {
            // Accepted, the dialog's callback sets the operation first and then the inputs.
            FSession.SetTriggerOperation(operation);
            FSession.SetInputs(texts, false);
        },
        [trigger, database](QWidget* parent, TBrowsedRow& row) {
            IDBW_Relation* relation = trigger->GetRelation();
            return database && relation &&
                   BrowseForRowValues(parent, *database->Connection(), *relation, row);
        },
        &FWindow.MainWidget());
    dialog.SetSqlEditorBrowser([this, trigger, database](QWidget* parent, TBrowsedRow& row) {
        IDBW_Relation* relation = trigger->GetRelation();
        return database && relation &&
               TfrmEditSQLSimple::PickRow(parent, *database->Connection(), *relation,
                                          SqlEditorDescription(), row);
    });
    // Cancelled, the trigger starts for the operation shown with its row
    // NULL: INSERTING, UPDATING and DELETING still say what it fires for.
    if (dialog.exec() != QDialog::Accepted)
        FSession.SetTriggerOperation(dialog.Operation());
}

// --- tabs -----------------------------------------------------------------------

TfrmDebugSingleProcedureFrame* TDebugSessionFlow::OpenRoutineTab(const QString& routine,
                                                                 const TRoutineSource& source,
                                                                 const TSessionMessages& messages,
                                                                 bool first, bool trigger)
{
    // The icon is chosen with trigger first, then function, then procedure.
    auto* frame = CreateFrame<TfrmDebugSingleProcedureFrame>(FSession, routine);
    const QIcon icon = ImageListIcon(trigger                        ? TImageIndex::Trigger
                                     : FSession.IsFunction(routine) ? TImageIndex::Function
                                                                    : TImageIndex::Procedure);
    // first marks the tab of the debugged routine itself; restored and called routines pass false.
    FWindow.RoutineTabs().Add(frame, icon, first);
    frame->LoadSource(source, messages);
    frame->pmEditor->addAction(FWindow.Action(TActionId::aDebugAddWatch));
    // Shift+F opens the quick find only here: anywhere else it is a capital
    // F typed.
    frame->memProcedure->addAction(FWindow.Action(TActionId::aSearchOpenSearchBar));
    // A new tab shows the breakpoints already set, its own among them.
    frame->ShowBreakpoints(FSession.Breakpoints());
    connect(frame, &TfrmDebugSingleProcedureFrame::changed, &FWindow.MainWidget(),
            [this] { FWindow.UpdateActions(); });
    // Each opened tab is passed on to be remembered; while restoring, RememberSetup returns at
    // once.
    RememberSetup();
    return frame;
}

void TDebugSessionFlow::ActivateFrame(TfrmDebugSingleProcedureFrame* frame)
{
    FWindow.RoutineTabs().Activate(frame);
}

TfrmDebugSingleProcedureFrame* TDebugSessionFlow::ActiveFrame() const
{
    return FWindow.RoutineTabs().Active();
}

TfrmDebugSingleProcedureFrame* TDebugSessionFlow::FrameOf(const QString& routine) const
{
    return FWindow.RoutineTabs().Find(routine);
}

QStringList TDebugSessionFlow::TabRoutines() const
{
    return FWindow.RoutineTabs().Routines();
}

void TDebugSessionFlow::CloseRoutineTabs()
{
    FWindow.RoutineTabs().CloseAll();
}

void TDebugSessionFlow::RememberSetup()
{
    const TDBRegistration* registration = FWindow.DebugRegistration();
    // Nothing is kept while restoring, without a registration, or outside a debugging.
    if (FRestoring || registration == nullptr || !FSession.IsDebugging())
        return;
    FMemory.Remember(registration->GetGUIDText(), FSession.RoutineName(), TabRoutines(),
                     FSession.Breakpoints());
}

void TDebugSessionFlow::RestoreSetup()
{
    const TDBRegistration* registration = FWindow.DebugRegistration();
    if (registration == nullptr)
        return;
    // The tabs this routine's last debugging had, and the breakpoints in
    // them; those of other routines wait for a debugging that opens them.
    const TRememberedDebugging remembered =
        RecallDebugging(registration->GetGUIDText(), FSession.RoutineName());
    // After Forget, the next RememberSetup writes even if its setup matches the last write of an
    // earlier debugging.
    FMemory.Forget();
    const QStringList routines = remembered.Routines;
    // A routine gone from the database, or a line that holds no statement
    // any more, is passed over: the rest comes back.
    const auto passOver = [](const ESessionError& error) {
        // A lost connection is rethrown and ends the restore. Any other session error skips just
        // that routine or breakpoint.
        if (error.Failure() == TSessionFailure::Connection)
            throw;
    };
    FRestoring = true;
    for (const QString& routine : routines) {
        // A routine that already has a tab, such as the one just started, is not opened twice.
        if (FrameOf(routine))
            continue;
        try {
            const TOpenedRoutine opened = FSession.OpenRoutine(routine);
            // A remembered routine that now has parser errors gets no tab, so its breakpoints are
            // skipped below.
            if (!opened.ParserErrors)
                OpenRoutineTab(opened.Routine, FSession.Source(opened.Routine), opened.Messages,
                               false, false);
        } catch (const ESessionError& error) {
            passOver(error);
        }
    }
    for (const TBreakpointSnapshot& breakpoint : remembered.Breakpoints) {
        // Only breakpoints of routines with a tab are set; the rest stay in the file for a
        // debugging that opens them.
        if (FrameOf(breakpoint.Routine) == nullptr)
            continue;
        try {
            const TBreakpointSnapshot set = FSession.SetBreakpoint(
                breakpoint.Routine, breakpoint.Line, breakpoint.PassCount, breakpoint.Condition);
            // A disabled breakpoint is set first, then disabled through the id the session gave
            // it.
            if (!breakpoint.Enabled)
                FSession.EnableBreakpoint(set.Id, false);
        } catch (const ESessionError& error) {
            passOver(error);
        }
    }
    // Restoring ends here, so the RememberSetup below writes the restored setup.
    FRestoring = false;
    if (TfrmDebugSingleProcedureFrame* first = FWindow.RoutineTabs().First())
        ActivateFrame(first);
    RememberSetup();
}

void TDebugSessionFlow::OpenAdditionalRoutine(const QString& name)
{
    if (FWindow.RefuseWhileRunning())
        return;
    // The tab is looked up by the name the session returns, so a routine already open is only
    // brought forward.
    const TOpenedRoutine opened = FSession.OpenRoutine(name);
    if (TfrmDebugSingleProcedureFrame* frame = FrameOf(opened.Routine)) {
        ActivateFrame(frame);
        return;
    }
    OpenRoutineTab(opened.Routine, FSession.Source(opened.Routine), opened.Messages, false, false);
    // A routine with parser errors still gets its tab, with its messages, and then an error that
    // it cannot be debugged.
    if (opened.ParserErrors)
        ShowMessage(ParserErrorsText, TDialogType::Error);
}

void TDebugSessionFlow::OpenRoutines()
{
    QStringList candidates;
    // Only procedures and functions are offered, with their kinds compared as lower-case text.
    for (const TRoutineListing& routine : FSession.ListRoutines())
        if (routine.Kind == QLatin1String("procedure") || routine.Kind == QLatin1String("function"))
            candidates << routine.Name;
    TfrmSelectObjects dialog(candidates, QStringList(), &FWindow.MainWidget());
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString& name : dialog.Selection())
        OpenAdditionalRoutine(name);
}

// --- moving ---------------------------------------------------------------------

void TDebugSessionFlow::Move(void (TDebugSession::*move)())
{
    // The mark leaves its old line before the move, since the move may change the routine that
    // runs.
    if (TfrmDebugSingleProcedureFrame* frame = FrameOf(FSession.Position().Routine))
        frame->HideExecutionPoint();
    (FSession.*move)();
}

void TDebugSessionFlow::RunToCursor()
{
    // The caret's line of the routine whose tab is shown, which need not be
    // the one that runs.
    TfrmDebugSingleProcedureFrame* frame = ActiveFrame();
    if (frame == nullptr)
        return;
    const QString routine = frame->RoutineName();
    const int line = frame->CaretLine();
    // The execution point is hidden in the routine now running, which may be another tab than the
    // caret's.
    if (TfrmDebugSingleProcedureFrame* current = FrameOf(FSession.Position().Routine))
        current->HideExecutionPoint();
    FSession.RunToLine(routine, line);
}

void TDebugSessionFlow::Pause()
{
    FSession.Pause();
}

void TDebugSessionFlow::ResetDebugging()
{
    if (!Confirm(QStringLiteral("Reset execution?")))
        return;
    // The wait cursor shows only while Reset runs.
    TWaitCursor wait;
    FSession.Reset();
}

void TDebugSessionFlow::RestartWithNewValues()
{
    // Asked for by name, so no question: the values dialog is the question,
    // and Cancel there leaves the routine reset with the values it had.
    if (FWindow.RefuseWhileRunning() || !FDebuggedNode)
        return;
    {
        TWaitCursor wait;
        FSession.Reset();
    }
    // A trigger's dialog never stops the restart. Only a cancelled input dialog leaves the routine
    // reset and not started.
    if (IsTrigger(*FDebuggedNode))
        AskTriggerValues(*FDebuggedNode);
    else if (!AskInputValues())
        return;
    ShowWaitDialog(QString(), QStringLiteral("Starting debugger..."));
    FSession.Start();
    if (TfrmDebugSingleProcedureFrame* frame = FrameOf(FSession.RoutineName()))
        frame->memProcedure->setFocus();
}

void TDebugSessionFlow::ToggleBreakpoint()
{
    TfrmDebugSingleProcedureFrame* frame = ActiveFrame();
    if (frame == nullptr)
        return;
    // The session decides whether the caret's line gains or loses a breakpoint, and a Note says
    // when it was moved.
    const TBreakpointSnapshot breakpoint =
        FSession.ToggleBreakpoint(frame->RoutineName(), frame->CaretLine());
    // A breakpoint moved off a line without a statement says why.
    if (!breakpoint.Note.isEmpty())
        FWindow.MainWidget().statusBar()->showMessage(breakpoint.Note);
}

void TDebugSessionFlow::ShowExecutionPoint()
{
    const TPosition position = FSession.Position();
    TfrmDebugSingleProcedureFrame* frame = FrameOf(position.Routine);
    // Nothing happens when the routine has no tab or nothing is executing.
    if (frame == nullptr || !position.Executing)
        return;
    ActivateFrame(frame);
    frame->ShowExecutionPoint(position.Line);
    frame->memProcedure->setFocus();
}

// --- what the session reports ---------------------------------------------------

void TDebugSessionFlow::ShowState(const QString& text)
{
    FWindow.ShowDebugState(text);
}

void TDebugSessionFlow::StateChanged(TSessionState state)
{
    switch (state) {
    case TSessionState::NotDebugging:
        ShowState(QString());
        break;
    case TSessionState::Idle:
        ShowState(QStringLiteral("Ready to start %1").arg(FSession.RoutineName()));
        break;
    case TSessionState::Running:
        ShowState(QStringLiteral("Running..."));
        break;
    case TSessionState::Paused:
    case TSessionState::Finished:
        // The stop and the end say where.
        break;
    }
}

void TDebugSessionFlow::Stopped(const TStopSnapshot& stop)
{
    HideWaitDialog();
    const TPosition& position = stop.Position;
    TfrmDebugSingleProcedureFrame* frame = FrameOf(position.Routine);
    // A stop in a routine without a tab opens one. A stop with no routine, or with nothing
    // executing, opens none.
    if (frame == nullptr && position.Executing && !position.Routine.isEmpty()) {
        // A call was entered: its routine gets a tab.
        const TOpenedRoutine opened = FSession.OpenRoutine(position.Routine);
        frame = OpenRoutineTab(opened.Routine, FSession.Source(opened.Routine), opened.Messages,
                               false, false);
    }
    // An exception that ended the routine is shown where it was raised,
    // not at the END it left through.
    const bool endedByRaise = position.Finished && stop.Raise.Raised;
    // The raising routine's tab is used only when it has one; otherwise the stop's own tab stays.
    if (endedByRaise)
        if (TfrmDebugSingleProcedureFrame* raising = FrameOf(stop.Raise.Routine))
            frame = raising;
    if (frame) {
        ActivateFrame(frame);
        if (endedByRaise)
            frame->ShowExecutionPoint(stop.Raise.Line);
        else if (position.Executing)
            frame->ShowExecutionPoint(position.Line);
    }
    if (endedByRaise)
        FRaisedAt = stop.Raise;
    else if (!position.Finished)
        ShowState(
            QStringLiteral("Paused at %1 line %2").arg(position.Routine).arg(position.Line + 1));
    // A call is known by its routine and depth: a variable of the same call
    // whose value the move changed is marked.
    FWindow.DebugViews().Variables->ShowVariables(
        stop.Variables, QStringLiteral("%1/%2").arg(position.Routine).arg(position.Depth));
    FWindow.DebugViews().CallStack->ShowCallStack(stop.Frames);
    // The stop's breakpoints also go through BreakpointsChanged, so their marks redraw and the
    // setup is remembered when it changed.
    BreakpointsChanged(stop.Breakpoints);
    if (stop.Failed) {
        // The run could not go on; where it stood stays, and Reset or Stop
        // take it from there.
        QString text = stop.Error;
        // Each error message goes on its own line after the error text.
        for (const TSessionMessage& message : stop.ErrorMessages)
            text += u'\n' + message.Text;
        ShowMessage(ExceptionMessageText(text), TDialogType::Error);
    }
}

void TDebugSessionFlow::CheckRoutineFinished(const TEndSnapshot& end)
{
    FWindow.UpdateActions();
    // The exception's line comes from the raise Stopped kept, shown 1-based, or "?" when none was
    // kept.
    if (!end.Exception)
        ShowState(QStringLiteral("Finished"));
    else
        ShowState(
            QStringLiteral("Exception %1 at line %2")
                .arg(ExceptionTitle(end.ExceptionInfo))
                .arg(FRaisedAt.Raised ? QString::number(FRaisedAt.Line + 1) : QStringLiteral("?")));
    // The raise is cleared so it cannot name the line of a later ending.
    FRaisedAt = TRaiseSnapshot();
    ShowMessage(EndSummary(end), end.Exception ? TDialogType::Warning : TDialogType::Information);
}

void TDebugSessionFlow::WasReset()
{
    const QStringList routines = TabRoutines();
    // The execution point leaves every tab, the call stack empties and the first tab comes
    // forward.
    for (const QString& routine : routines)
        if (TfrmDebugSingleProcedureFrame* frame = FrameOf(routine))
            frame->HideExecutionPoint();
    FWindow.DebugViews().CallStack->ShowCallStack({});
    if (TfrmDebugSingleProcedureFrame* first = FWindow.RoutineTabs().First())
        ActivateFrame(first);
    // After the reset, the variables show at depth 0 under the key "reset". No stop key equals it,
    // since stop keys join a routine and a depth with a slash.
    FWindow.DebugViews().Variables->ShowVariables(FSession.Variables(0), QStringLiteral("reset"));
    FWindow.UpdateActions();
}

void TDebugSessionFlow::DebuggingStopped()
{
    // With the node forgotten, a restart does nothing until a new debugging starts.
    FDebuggedNode.reset();
    CloseSqlEditor();
    CloseRoutineTabs();
    FWindow.DebugViews().Variables->ClearVariables();
    FWindow.DebugViews().CallStack->ShowCallStack({});
    FWindow.UpdateActions();
}

void TDebugSessionFlow::ConnectionLost(const QString& message)
{
    HideWaitDialog();
    CloseSqlEditor();
    // DebuggingStopped closes the SQL editor again; that second close returns at once, as
    // FSqlEditor is then null.
    DebuggingStopped();
    ShowMessage(ExceptionMessageText(message), TDialogType::Error);
}

void TDebugSessionFlow::BreakpointsChanged(const TBreakpointSnapshots& breakpoints)
{
    // Remembering first; TDebugMemory writes only when the kept setup differs from its last write.
    RememberSetup();
    for (const QString& routine : TabRoutines())
        if (TfrmDebugSingleProcedureFrame* frame = FrameOf(routine))
            frame->ShowBreakpoints(breakpoints);
}

void TDebugSessionFlow::FrameActivated(const TFrameSnapshot& frame)
{
    TfrmDebugSingleProcedureFrame* source = FrameOf(frame.Routine);
    // A call stack entry whose routine has no tab does nothing.
    if (source == nullptr)
        return;
    ActivateFrame(source);
    source->ShowLine(frame.Line);
}

// --- the SQL editor -------------------------------------------------------------

QString TDebugSessionFlow::SqlEditorDescription() const
{
    const TDBRegistration* registration = FWindow.DebugRegistration();
    if (registration == nullptr)
        return QString();
    // Alias Main with database name x.fdb reads "Main (x.fdb)".
    return registration->Alias() + QStringLiteral(" (") + FSession.DatabaseName() + u')';
}

TfrmEditSQLSimple* TDebugSessionFlow::SqlEditor() const
{
    return FSqlEditor;
}

void TDebugSessionFlow::OpenSqlEditor()
{
    // The session is checked before the editor is made or shown.
    FSession.CheckDebugging();
    // One editor is made per debugging and reused; later calls only bring it forward.
    if (!FSqlEditor) {
        FSqlEditor = TfrmEditSQLSimple::CreateForDebugTransaction(&FWindow.MainWidget(), FSession,
                                                                  SqlEditorDescription());
        FSqlEditor->SetSearchActions(
            {FWindow.Action(TActionId::aSearchFind), FWindow.Action(TActionId::aSearchFindNext)});
    }
    FSqlEditor->show();
    FSqlEditor->raise();
    FSqlEditor->activateWindow();
}

void TDebugSessionFlow::CloseSqlEditor()
{
    if (!FSqlEditor)
        return;
    // The editor is rejected, then deleted once control returns to the event loop. The pointer is
    // cleared so the next OpenSqlEditor makes a new one.
    FSqlEditor->done(QDialog::Rejected);
    FSqlEditor->deleteLater();
    FSqlEditor = nullptr;
}
