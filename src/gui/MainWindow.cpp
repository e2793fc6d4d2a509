/*
 * Builds the main window, with its actions, databases tree, routine tabs, seven debug panels and
 * menus, and runs registering, connecting and closing. It owns the TDebugSession and keeps in
 * FDebugRegistration the registration the session is connected to. Debug and open requests from
 * the tree leave as signals that TDebugSessionFlow handles. Any change of session state, SQL run,
 * server wait, focus or current tree node ends in UpdateActions, which rebuilds a TActionState and
 * applies the rules. The dock layout is restored at the first show and saved with the value
 * history at close.
 */
#include "gui/MainWindow.h"

#include "app/DBRegistration.h"
#include "db/DB.h"
#include "gui/About.h"
#include "gui/Application.h"
#include "gui/DebugBreakpointsFrame.h"
#include "gui/DebugCallStackFrame.h"
#include "gui/DebugLastStatementFrame.h"
#include "gui/DebugMessagesFrame.h"
#include "gui/DebugResultsFrame.h"
#include "gui/DebugSessionFlow.h"
#include "gui/DebugSingleProcedureFrame.h"
#include "gui/DebugVariablesFrame.h"
#include "gui/DebugWatchesFrame.h"
#include "gui/GlobalComps.h"
#include "gui/Help.h"
#include "gui/LoginDialog.h"
#include "gui/MessageDialog.h"
#include "gui/RegisterDatabase.h"
#include "gui/RoutineTabs.h"
#include "gui/TamrinDockableFrame.h"
#include "gui/TextFindDialog.h"
#include "gui/WaitDialog.h"
#include "gui/WelcomeFrame.h"
#include "schema/DBW_DBObjects.h"
#include "session/DebugSession.h"
#include "support/TerminationSignals.h"

#include <Qsci/qsciscintilla.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Key under which the dock layout is stored in the docking settings file; it is read at the first
// show and written at close.
const QString DockStateKey = QStringLiteral("MainWindow/State");
// Raised when the panels change so much that an old layout would not fit.
constexpr int DockLayoutVersion = 1;

// The window and the databases panel at the first start.
constexpr QSize FirstWindowSize(1180, 780);
// Width in pixels given to the databases panel when no saved layout is restored.
constexpr int FirstDatabasesWidth = 300;

// UpdateActions gives aDBConnect one of these two captions, depending on whether the selected
// registration is connected.
const QString ConnectText = QStringLiteral("Connect to Database");
const QString DisconnectText = QStringLiteral("Disconnect from Database");

QString MainCaption()
{
    return QStringLiteral("Tamrin v%1 - an InterBase Stored Routine Debugger")
        .arg(QString::fromLatin1(TamrinVersion));
}

bool IsDebuggableObject(const DatabaseNodeData& node)
{
    // Only object nodes that have an object qualify; database and folder nodes return false before
    // any type is read.
    if (node.Kind != NodeKind::Object || node.Object == nullptr)
        return false;
    const TDBW_ObjectType type = node.Object->GetObjectType();
    // Triggers, procedures and functions, including module procedures and functions, are the five
    // kinds that a debug or open request is made for.
    return type == ObjectTypes::Trigger || type == ObjectTypes::Procedure ||
           type == ObjectTypes::Function || type == ObjectTypes::ModuleProcedure ||
           type == ObjectTypes::ModuleFunction;
}

} // namespace

TfrmMain::TfrmMain(TDBRegistrationManager& registrations, QWidget* parent)
    : TfrmTamrinFormOf<QMainWindow>(parent), FRegistrations(registrations),
      FSession(std::make_unique<TDebugSession>())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(MainCaption());
    setWindowIcon(ApplicationIcon());
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    resize(FirstWindowSize);
    // Execution already stands before the first statement when the window
    // shows the routine: the first key after a reset goes on from there.
    FSession->SetFirstMoveStartsOnly(false);
    // Read before the panels exist; a damaged file costs only the history and leaves a message on
    // the status bar.
    LoadValueHistory();

    // The order matters: the actions come first because the welcome page links, the menus, the
    // bars and ConnectActions all look them up by id, and the View menu lists panels that must
    // already exist.
    CreateActions();
    CreateDatabasesPanel();
    CreateRoutineTabs();
    CreateDebugViews();
    CreateMenusAndBars();
    ConnectActions();
    // Where the debugging stands, kept apart from the actions' hints that
    // the status bar shows while the mouse is over them.
    // As long as the window's width allows it shows the whole state; the
    // tip has it when it is cut.
    lblDebugState = new TElidedLabel(30, this);
    lblDebugState->setObjectName(QStringLiteral("lblDebugState"));
    statusBar()->addPermanentWidget(lblDebugState);
    // The flow is made after the panels and the session it works with, and before the requests
    // that reach it are connected.
    FFlow = new TDebugSessionFlow(*this);
    // A debug request from the tree, or from the Debug Routine action, ends here: the flow starts
    // debugging the node.
    connect(this, &TfrmMain::debugObjectRequested, FFlow,
            Guarded([this](const DatabaseNodeData& node) { FFlow->StartDebugObject(node); }));
    // An open request, made while a routine is debugged, has the flow add the node's routine.
    connect(this, &TfrmMain::openObjectRequested, FFlow,
            Guarded([this](const DatabaseNodeData& node) { FFlow->OpenObject(node); }));

    // Both the session state and a running SQL editor statement change which actions are enabled.
    connect(FSession.get(), &TDebugSession::stateChanged, this, [this] { UpdateActions(); });
    connect(FSession.get(), &TDebugSession::sqlRunningChanged, this, [this] { UpdateActions(); });
    // While the session waits for the server the status bar says so, and the message is cleared
    // when the answer comes. UpdateActions then switches the wait cursor and the moves.
    connect(FSession.get(), &TDebugSession::serverWaitChanged, this, [this](bool waiting) {
        if (waiting)
            statusBar()->showMessage(QStringLiteral("Waiting for the server..."));
        else
            statusBar()->clearMessage();
        UpdateActions();
    });
    // Focus decides Find and Find Next, whose rule needs a source editor to have it.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
    // The rules are applied once here because no signal has fired yet.
    UpdateActions();
    // The page is loaded once the window runs its events, as a page of a
    // browser would; then the first-run question may follow.
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded([this] { WelcomePageLoaded(); }); }, Qt::QueuedConnection);
}

TfrmMain::~TfrmMain()
{
    // Closing the floating panels and ending the session still signal; the
    // window that would handle them is half gone.
    disconnect(qApp, nullptr, this, nullptr);
    // Only the session's connections to this window are cut; the session itself is destroyed with
    // FSession.
    FSession->disconnect(this);
    // Each setOverrideCursor pushes onto the application's cursor stack. The flag says one is
    // still pushed, so it is popped once here and the cursor does not stay a wait cursor after the
    // window is gone.
    if (FWaitCursorShown)
        QApplication::restoreOverrideCursor();
}

// --- construction ---------------------------------------------------------------

void TfrmMain::CreateActions()
{
    // The list parents its QActions to the window; every later step finds them by TActionId.
    FActions = new TActionList(*this);
}

void TfrmMain::CreateDatabasesPanel()
{
    // The model reads FRegistrations and hears of changes only through calls such as AddDatabase,
    // DatabaseChanged and RemoveDatabase.
    FDatabasesModel = new TDatabasesTreeModel(FRegistrations, this);
    treeDatabases = new QTreeView;
    treeDatabases->setObjectName(QStringLiteral("treeDatabases"));
    treeDatabases->setModel(FDatabasesModel);
    treeDatabases->setHeaderHidden(true);
    treeDatabases->setItemDelegate(new TStaticTextDelegate(treeDatabases));
    treeDatabases->setContextMenuPolicy(Qt::CustomContextMenu);
    // Uniform heights let the view skip measuring each row, which matters for large object
    // folders.
    treeDatabases->setUniformRowHeights(true);
    // Sized to its contents and not stretched, the one column grows with long names and the tree
    // scrolls sideways instead of cutting them.
    treeDatabases->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    treeDatabases->header()->setStretchLastSection(false);

    dockDatabases = new TDockPanel(QStringLiteral("Registered Databases"), this);
    dockDatabases->setObjectName(QStringLiteral("dockDatabases"));
    // Movable and floatable but not closable: with no close button, it is hidden and shown from
    // the View menu.
    dockDatabases->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dockDatabases->setTitleBarWidget(
        new TDockTitleBar(*dockDatabases, TImageIndex::DatabaseConnected));
    dockDatabases->setWidget(treeDatabases);
    // It shares the left column with the variables panel; RestoreDockLayout sets their heights
    // together.
    addDockWidget(Qt::LeftDockWidgetArea, dockDatabases);
}

void TfrmMain::CreateRoutineTabs()
{
    FRoutineTabs = new TRoutineTabs(this);
    // The quick-find bar lies under the routine tabs.
    auto* routineArea = new QWidget(this);
    routineArea->setObjectName(QStringLiteral("pnlRoutines"));
    auto* areaLayout = new QVBoxLayout(routineArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    // Stretch 1 gives all spare height to the tabs; the find bar keeps its own height.
    areaLayout->addWidget(FRoutineTabs->Widget(), 1);
    pnlFindText = new TQuickFindBar(routineArea);
    // Hidden until the Quick Find action shows it.
    pnlFindText->hide();
    areaLayout->addWidget(pnlFindText);
    setCentralWidget(routineArea);
    // One find dialog serves every source editor; Find and Find Next point it at the focused
    // editor before each use.
    dlgSyntaxMemoFind = new TEditorFind(this);

    // Queued: the page must finish what it is doing before the window acts.
    TfrmWelcomeFrame* welcome = FRoutineTabs->WelcomeFrame();
    // Going through trigger runs the same handler as the menu item.
    connect(
        welcome, &TfrmWelcomeFrame::registerRequested, this,
        [this] { Action(TActionId::aDBRegister)->trigger(); }, Qt::QueuedConnection);
    connect(
        welcome, &TfrmWelcomeFrame::helpRequested, this,
        [this] { Action(TActionId::aMenuHelp)->trigger(); }, Qt::QueuedConnection);
    // The link carries the registration's GUID text, as ReloadWelcomePage supplies it.
    connect(welcome, &TfrmWelcomeFrame::connectRequested, this,
            Guarded([this](const QString& id) { ConnectById(id); }), Qt::QueuedConnection);
}

void TfrmMain::CreateDebugViews()
{
    // Updates are off while the seven panels dock, so the window is not repainted through each
    // step of the arrangement.
    setUpdatesEnabled(false);
    frmVariables = CreateFrame<TfrmDebugVariablesFrame>();
    frmVariables->DockInto(*this, TDockTarget::Site(Qt::LeftDockWidgetArea), TDockPosition::Client);
    frmWatches = CreateFrame<TfrmDebugWatchesFrame>();
    // The watches panel is kept as the anchor that the last statement and results panels are
    // docked beside.
    QDockWidget* watches = frmWatches->DockInto(*this, TDockTarget::Site(Qt::BottomDockWidgetArea),
                                                TDockPosition::Client);
    frmLastStatement = CreateFrame<TfrmDebugLastStatementFrame>();
    frmLastStatement->DockInto(*this, TDockTarget::Beside(watches), TDockPosition::Client);
    frmResults = CreateFrame<TfrmDebugResultsFrame>();
    frmResults->DockInto(*this, TDockTarget::Beside(watches), TDockPosition::Client);
    frmCallStack = CreateFrame<TfrmDebugCallStackFrame>();
    // The call stack goes to the right in the bottom area and anchors the breakpoints panel placed
    // below it.
    QDockWidget* callStack = frmCallStack->DockInto(
        *this, TDockTarget::Site(Qt::BottomDockWidgetArea), TDockPosition::Right);
    frmBreakpoints = CreateFrame<TfrmDebugBreakpointsFrame>();
    frmBreakpoints->DockInto(*this, TDockTarget::Beside(callStack), TDockPosition::Bottom);
    frmMessages = CreateFrame<TfrmDebugMessagesFrame>();
    frmMessages->DockInto(*this, TDockTarget::Site(Qt::BottomDockWidgetArea), TDockPosition::Right);
    // Of the panels sharing its place, watches is the one in front at the first start.
    watches->raise();
    setUpdatesEnabled(true);
}

void TfrmMain::CreateMenusAndBars()
{
    using A = TActionId;
    // S marks where Place draws a separator line.
    const A S = A::Separator;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    FActions->Place(*file, {A::aDBRegister, A::aDBUnregister, A::aDBRegProperties, A::aDBConnect, S,
                            A::aMenuExit});
    QMenu* search = menuBar()->addMenu(QStringLiteral("&Search"));
    FActions->Place(*search, {A::aSearchFind, A::aSearchFindNext, A::aSearchOpenSearchBar,
                              A::aSearchFindInDatabase});
    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    QMenu* debug = menuBar()->addMenu(QStringLiteral("&Debug"));
    debug->setObjectName(QStringLiteral("mnuDebug"));
    FActions->Place(*debug, {A::aRoutineDebug, A::aRoutineOpen, A::aOpen, S, A::aDebugRun,
                             A::aDebugPause, A::aDebugRunToCursor, A::aDebugStepOver,
                             A::aDebugTraceInto, A::aDebugStepOut, S, A::aDebugShowExecutionPoint,
                             A::aDebugToggleBreakpoint, A::aDebugAddWatch, A::aDebugEvaluate, S});
    // The exception submenu is not in the action table, so it sits between two Place calls, after
    // the separator that ends the first one.
    CreateExceptionStopsMenu(*debug);
    FActions->Place(*debug, {S, A::aDebugReset, A::aDebugRestart, A::aDebugStop});
    QMenu* transaction = menuBar()->addMenu(QStringLiteral("&Transaction"));
    transaction->setObjectName(QStringLiteral("mnuTransaction"));
    FActions->Place(*transaction, {A::aSQLEditor, S, A::aCommit, A::aRollback});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    FActions->Place(*help, {A::aMenuHelp, S, A::aMenuAbout});

    // Each bar gets an object name, which saveState needs to store the bar's place, and 16-pixel
    // icons.
    const auto bar = [this](const char* name, const QString& title) {
        QToolBar* toolBar = addToolBar(title);
        toolBar->setObjectName(QString::fromLatin1(name));
        toolBar->setIconSize(QSize(16, 16));
        return toolBar;
    };
    tbDatabase = bar("tbDatabase", QStringLiteral("Database"));
    FActions->Place(*tbDatabase, {A::aDBRegister, A::aDBUnregister, A::aDBRegProperties});
    tbDebug = bar("tbDebug", QStringLiteral("Debug"));
    FActions->Place(*tbDebug,
                    {A::aRoutineDebug, A::aOpen, S, A::aDebugRun, A::aDebugPause,
                     A::aDebugRunToCursor, A::aDebugStepOver, A::aDebugTraceInto, A::aDebugStepOut,
                     S, A::aDebugShowExecutionPoint, S, A::aDebugToggleBreakpoint,
                     A::aDebugAddWatch, A::aDebugEvaluate, S, A::aDebugReset});
    tbTransaction = bar("tbTransaction", QStringLiteral("Transaction"));
    FActions->Place(*tbTransaction, {A::aSQLEditor, S, A::aCommit, A::aRollback});
    tbSearch = bar("tbSearch", QStringLiteral("Search"));
    FActions->Place(*tbSearch, {A::aSearchFind, A::aSearchFindNext});
    // Filled now so that it is never empty, and filled again before each show so its checks follow
    // panels hidden or shown elsewhere.
    FillPanelMenu(*mnuView);
    connect(mnuView, &QMenu::aboutToShow, this, [this] { FillPanelMenu(*mnuView); });

    // Popups of the tree: database nodes and empty space get pmDatabases, object nodes get
    // pmRoutines (see TreeContextMenu).
    pmDatabases = new QMenu(this);
    pmDatabases->setObjectName(QStringLiteral("pmDatabases"));
    FActions->Place(*pmDatabases,
                    {A::aDBConnect, S, A::aDBRegister, A::aDBUnregister, A::aDBRegProperties});
    pmRoutines = new QMenu(this);
    pmRoutines->setObjectName(QStringLiteral("pmRoutines"));
    FActions->Place(*pmRoutines, {A::aRoutineDebug, A::aRoutineOpen});
}

void TfrmMain::CreateExceptionStopsMenu(QMenu& debug)
{
    QMenu* stops = debug.addMenu(QStringLiteral("Stop on Exceptio&ns"));
    stops->setObjectName(QStringLiteral("mnuExceptionStops"));
    // The group is exclusive, so only one choice is checked at a time. Never starts checked, and
    // the session hears of a choice only when one is triggered.
    auto* group = new QActionGroup(stops);
    const struct
    {
        const char* Name;
        const char* Text;
        TExceptionStops Stops;
    } choices[] = {
        {"aStopOnNoException", "&Never", TExceptionStops::None},
        {"aStopOnUserExceptions", "&User Exceptions", TExceptionStops::UserExceptions},
        {"aStopOnAllErrors", "&All Errors", TExceptionStops::AllErrors},
    };
    for (const auto& choice : choices) {
        QAction* action = stops->addAction(QString::fromLatin1(choice.Text));
        action->setObjectName(QString::fromLatin1(choice.Name));
        action->setCheckable(true);
        action->setChecked(choice.Stops == TExceptionStops::None);
        group->addAction(action);
        // The value is copied into the handler, since the choices array is gone once this method
        // returns.
        const TExceptionStops value = choice.Stops;
        connect(action, &QAction::triggered, this,
                Guarded([this, value] { FSession->SetExceptionStops(value); }));
    }
}

void TfrmMain::ConnectActions()
{
    using A = TActionId;
    // Every handler is connected with the window as its context, so the connection ends with the
    // window.
    const auto on = [this](A id, auto handler) {
        connect(Action(id), &QAction::triggered, this, Guarded(std::move(handler)));
    };
    on(A::aDBRegister, [this] { RegisterDatabase(); });
    // These handlers take the registration of whatever node is selected; the rules enable them
    // only while a database node is.
    on(A::aDBUnregister, [this] { UnregisterDatabase(SelectedRegistration()); });
    on(A::aDBRegProperties, [this] { EditRegistration(SelectedRegistration()); });
    // One action both connects and disconnects, matching the caption UpdateActions gives it.
    on(A::aDBConnect, [this] { ToggleConnection(SelectedRegistration(), true); });
    on(A::aRoutineDebug, [this] { DebugSelectedObject(); });
    on(A::aRoutineOpen, [this] {
        // The node is checked again, so nothing is emitted for a node that cannot be debugged.
        const DatabaseNodeData* node = SelectedNode();
        if (node && IsDebuggableObject(*node))
            emit openObjectRequested(*node);
    });
    // Help opens the contents topic with no context.
    on(A::aMenuHelp, [] { TpvHelp::Instance().ShowHelp(QString(), ContentsHelpTopic); });
    on(A::aMenuAbout, [] { ShowAboutBox(); });
    on(A::aMenuExit, [this] { close(); });
    ConnectSearch();

    // Activation is a double-click, or Enter on the current node: a routine is
    // debugged and a database connected from the keyboard alone.
    connect(treeDatabases, &QTreeView::activated, this,
            Guarded([this](const QModelIndex& index) { TreeNodeActivated(index); }));
    connect(treeDatabases, &QTreeView::customContextMenuRequested, this,
            Guarded([this](const QPoint& position) { TreeContextMenu(position); }));
    // A new current node changes the selected kind, and with it which actions are enabled.
    connect(treeDatabases->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    // A procedure opens with its parameters.
    connect(treeDatabases, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        const DatabaseNodeData* node = FDatabasesModel->NodeData(index);
        // Only an object node with children opens all the way, such as a procedure with its
        // parameter folders; database and folder nodes open one level.
        if (node && node->Kind == NodeKind::Object && FDatabasesModel->rowCount(index) > 0)
            treeDatabases->expandRecursively(index);
    });
}

void TfrmMain::ConnectSearch()
{
    using A = TActionId;
    // Find and Find Next search the source editor that has the focus (the
    // actions are enabled only then).
    const auto focusedEditor = [] {
        // Null when the focus is not in a QScintilla editor.
        return qobject_cast<QsciScintilla*>(QApplication::focusWidget());
    };
    connect(Action(A::aSearchFind), &QAction::triggered, this, Guarded([this, focusedEditor] {
                // The focused editor is read again at each trigger, so the one dialog follows
                // whichever editor has the focus.
                if (QsciScintilla* editor = focusedEditor()) {
                    dlgSyntaxMemoFind->SetEditor(editor);
                    dlgSyntaxMemoFind->Execute(this);
                }
            }));
    connect(Action(A::aSearchFindNext), &QAction::triggered, this, Guarded([this, focusedEditor] {
                if (QsciScintilla* editor = focusedEditor()) {
                    dlgSyntaxMemoFind->SetEditor(editor);
                    dlgSyntaxMemoFind->FindNext(this);
                }
            }));
    connect(Action(A::aSearchOpenSearchBar), &QAction::triggered, this, Guarded([this] {
                // With no active routine frame there is nothing to search, and the bar stays
                // hidden.
                if (FFlow == nullptr || FFlow->ActiveFrame() == nullptr)
                    return;
                pnlFindText->show();
                pnlFindText->edFindText->setFocus();
                // With the old text selected, typing replaces it at once.
                pnlFindText->edFindText->selectAll();
            }));
    // The quick find searches the routine of the tab shown.
    connect(pnlFindText, &TQuickFindBar::findRequested, this,
            Guarded([this](TEditorFind::TQuickStep step) {
                TfrmDebugSingleProcedureFrame* frame = FFlow ? FFlow->ActiveFrame() : nullptr;
                // The frame is read at each request, so switching tabs moves the search to the
                // routine shown; when PrepareQuickFind returns false, no search runs and the bar
                // keeps its last result.
                if (frame && dlgSyntaxMemoFind->PrepareQuickFind(frame->memProcedure,
                                                                 pnlFindText->edFindText->text()))
                    pnlFindText->ShowFound(dlgSyntaxMemoFind->QuickFind(step));
            }));
}

// --- dock layout ----------------------------------------------------------------

void TfrmMain::FillPanelMenu(QMenu& menu)
{
    // The panels cannot be closed, and their own show/hide actions follow
    // the close button: these hide and show them.
    menu.clear();
    // One toggle is made for each dock panel that is a child of the window, floating ones
    // included.
    for (QDockWidget* panel : findChildren<QDockWidget*>()) {
        // No icon: beside one, styles show the checked state as a sunken
        // icon instead of a check mark, which reads as no state at all.
        QAction* toggle = menu.addAction(panel->windowTitle());
        toggle->setObjectName(QStringLiteral("aShow") + panel->objectName());
        toggle->setCheckable(true);
        // isHidden, not isVisible: the menu is first filled before the window shows, when no panel
        // is visible yet, and isHidden reflects only an explicit hide.
        toggle->setChecked(!panel->isHidden());
        connect(toggle, &QAction::triggered, panel, [panel](bool shown) {
            // Raising also brings a tabbed panel's tab to the front, so a panel turned on from the
            // menu is seen even when it shares its place.
            panel->setVisible(shown);
            if (shown)
                panel->raise();
        });
    }
    menu.addSeparator();
    // The tool bars use their own toggle actions, which follow their shown state.
    for (QToolBar* toolBar : {tbDatabase, tbDebug, tbTransaction, tbSearch})
        menu.addAction(toolBar->toggleViewAction());
}

QMenu* TfrmMain::createPopupMenu()
{
    // The bars' and panel titles' context menu lists the same toggles as View.
    auto* menu = new QMenu(this);
    FillPanelMenu(*menu);
    return menu;
}

QDockWidget* TfrmMain::PanelOf(const TfrmTamrinDockableFrame* view)
{
    // Once docked, a frame's parent is its dock panel; otherwise the cast gives null.
    return qobject_cast<QDockWidget*>(view->parentWidget());
}

void TfrmMain::showEvent(QShowEvent* event)
{
    TfrmTamrinFormOf<QMainWindow>::showEvent(event);
    if (!FLayoutRestored) {
        FLayoutRestored = true;
        // The panels have their sizes once the window is laid out.
        layout()->activate();
        // This runs on the first show only, because resizeDocks needs sizes that exist only once
        // the layout is active; later shows keep the user's arrangement.
        RestoreDockLayout();
    }
}

bool TfrmMain::event(QEvent* event)
{
    // A panel restored floating was shown before this window: window
    // managers then do not keep it above the window it belongs to, and the
    // window's first click buries it. Shown again once the window is
    // there, it stays above as a panel floated later does.
    if (event->type() == QEvent::WindowActivate && !FFloatingRaised) {
        // Only the first activation does this, which matches the single restore at the first show.
        FFloatingRaised = true;
        for (QDockWidget* panel : findChildren<QDockWidget*>())
            if (panel->isFloating() && !panel->isHidden()) {
                panel->hide();
                panel->show();
                panel->raise();
            }
    }
    return TfrmTamrinFormOf<QMainWindow>::event(event);
}

void TfrmMain::RestoreDockLayout()
{
    if (QFileInfo::exists(DockingSettingsFileName())) {
        const QSettings docking(DockingSettingsFileName(), QSettings::IniFormat);
        // restoreState returns false for an empty or unreadable value, or for one saved under
        // another DockLayoutVersion; the defaults below then apply.
        if (restoreState(docking.value(DockStateKey).toByteArray(), DockLayoutVersion)) {
            BringFloatingPanelsIntoView();
            return;
        }
    }
    // A panel's size is set with its neighbour's, which takes the rest of
    // the column: alone, the column would grow instead.
    // Tall enough for a header, a tab bar and several rows: less cuts
    // column titles and values at the first start.
    constexpr int BottomHeight = 270;
    // The heights in pixels that the defaults below give the variables and breakpoints panels.
    constexpr int VariablesHeight = 200;
    constexpr int BreakpointsHeight = 130;
    resizeDocks({dockDatabases}, {FirstDatabasesWidth}, Qt::Horizontal);
    // The column of the call stack and the breakpoints gets the larger
    // share of the bottom: the breakpoints have five columns to show.
    const int bottomWidth = PanelOf(frmWatches)->width() + PanelOf(frmCallStack)->width() +
                            PanelOf(frmMessages)->width();
    // With 1000 pixels across the bottom, the three columns get 300, 400 and 300.
    resizeDocks({PanelOf(frmWatches), PanelOf(frmCallStack), PanelOf(frmMessages)},
                {bottomWidth * 3 / 10, bottomWidth * 4 / 10, bottomWidth * 3 / 10}, Qt::Horizontal);
    // Setting the watches panel to 270 pixels sets the height of the whole bottom area.
    resizeDocks({PanelOf(frmWatches)}, {BottomHeight}, Qt::Vertical);
    // The column of the call stack and the breakpoints splits those 270 pixels into 140 and 130.
    resizeDocks({PanelOf(frmCallStack), PanelOf(frmBreakpoints)},
                {BottomHeight - BreakpointsHeight, BreakpointsHeight}, Qt::Vertical);
    // The variables panel gets 200 pixels and the databases panel the rest of their column: with
    // 700 in all, 500 and 200.
    resizeDocks({dockDatabases, PanelOf(frmVariables)},
                {dockDatabases->height() + PanelOf(frmVariables)->height() - VariablesHeight,
                 VariablesHeight},
                Qt::Vertical);
}

void TfrmMain::LoadValueHistory()
{
    // No file yet, as at the first start: the history starts empty and the file is written at
    // close.
    if (!QFileInfo::exists(ValueHistoryFileName()))
        return;
    try {
        FSession->ValueHistory().LoadFromFile(ValueHistoryFileName());
    } catch (const EInvalidHistoryFile& error) {
        // A damaged file costs the history, not the start; it is written
        // anew at the next close.
        FSession->ValueHistory().Clear();
        statusBar()->showMessage(error.Message());
    }
}

void TfrmMain::BringFloatingPanelsIntoView()
{
    // A panel saved on a screen that is gone, or bigger than this one, comes
    // back where it can be seen and grabbed, above the window.
    const QScreen* screen = this->screen();
    // A window that is on no screen yet skips the check.
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    for (QDockWidget* panel : findChildren<QDockWidget*>()) {
        if (!panel->isFloating() || panel->isHidden())
            continue;
        QRect frame = panel->geometry();
        // The frame is first shrunk to fit: 2500x800 on an available 1920x1040 becomes 1920x800.
        frame.setSize(frame.size().boundedTo(available.size()));
        // A frame still outside is then moved the least distance back in: a panel 400 wide at x
        // 1800, on a screen from 0 to 1920, moves to x 1520.
        if (!available.contains(frame))
            frame.moveTo(std::clamp(frame.x(), available.x(),
                                    available.x() + available.width() - frame.width()),
                         std::clamp(frame.y(), available.y(),
                                    available.y() + available.height() - frame.height()));
        panel->setGeometry(frame);
        // Raised so that a corrected panel ends up above the main window.
        panel->raise();
    }
}

void TfrmMain::SaveDockLayout() const
{
    // QSettings writes the file at the latest when docking goes out of scope.
    QSettings docking(DockingSettingsFileName(), QSettings::IniFormat);
    docking.setValue(DockStateKey, saveState(DockLayoutVersion));
}

TDebugViews TfrmMain::DebugViews() const
{
    // The seven panels made in CreateDebugViews.
    return {frmVariables, frmWatches,     frmLastStatement, frmResults,
            frmCallStack, frmBreakpoints, frmMessages};
}

void TfrmMain::ShowDebugState(const QString& text)
{
    lblDebugState->setText(text);
}

// --- welcome page ---------------------------------------------------------------

TfrmWelcomeFrame* TfrmMain::WelcomeFrame() const
{
    return FRoutineTabs->WelcomeFrame();
}

void TfrmMain::ReloadWelcomePage()
{
    TfrmWelcomeFrame* welcome = FRoutineTabs->WelcomeFrame();
    // With no welcome page in the routine tabs there is nothing to load.
    if (!welcome)
        return;
    std::vector<TfrmWelcomeFrame::TDatabaseLink> links;
    // One link for each registration, keyed by its GUID text, which is the key ConnectById looks
    // for.
    for (int i = 0; i < FRegistrations.Count(); ++i)
        links.push_back({FRegistrations.Items(i)->GetGUIDText(), FRegistrations.Items(i)->Alias()});
    welcome->Load(links);
}

void TfrmMain::WelcomePageLoaded()
{
    // The page is loaded before the question, so it shows behind it.
    ReloadWelcomePage();
    // An unreadable registration file holds registrations: this is no first
    // run.
    if (FRegistrations.Count() > 0 || FRegistrations.LoadFailed())
        return;
    // Lets the freshly loaded page paint before the modal question blocks.
    QApplication::processEvents();
    // A yes triggers the register action, the same path as the File menu.
    if (Confirm(QStringLiteral("Welcome to Tamrin! To start debugging, you should register a "
                               "database, do you want to register a database now?"),
                TDialogButtons::YesNo))
        Action(TActionId::aDBRegister)->trigger();
}

// --- databases ------------------------------------------------------------------

TDBRegistration* TfrmMain::SelectedRegistration() const
{
    const DatabaseNodeData* node = SelectedNode();
    // Null when no node is current.
    return node ? node->Registration : nullptr;
}

const DatabaseNodeData* TfrmMain::SelectedNode() const
{
    return FDatabasesModel->NodeData(treeDatabases->currentIndex());
}

void TfrmMain::RegisterDatabase()
{
    TDBRegistration* registration = nullptr;
    // On OK the dialog supplies the new registration in registration; Cancel leaves the tree and
    // the page as they were.
    if (!ShowRegistrationDialog(FRegistrations, registration))
        return;
    FDatabasesModel->AddDatabase(registration);
    ReloadWelcomePage();
    // The new registration is taken as the last in the list, and it is connected with its node
    // expanded.
    if (Confirm(QStringLiteral("Do you want to connect to the newly registered database?"),
                TDialogButtons::YesNo))
        ConnectDatabase(FRegistrations.Items(FRegistrations.Count() - 1), true);
}

void TfrmMain::EditRegistration(TDBRegistration* registration)
{
    if (registration == nullptr)
        return;
    // The registration is passed in for the dialog to edit; on OK its tree node and welcome link
    // are refreshed.
    if (!ShowRegistrationDialog(FRegistrations, registration))
        return;
    FDatabasesModel->DatabaseChanged(registration);
    ReloadWelcomePage();
}

void TfrmMain::ConnectDatabase(TDBRegistration* registration, bool expand)
{
    // A registration that is already connected is left alone.
    if (registration == nullptr || registration->IsConnected())
        return;
    QString userName;
    QString password;
    // Starts from the stored user name and password and fills userName and password from the
    // dialog; returns false on Cancel. A field left empty comes back as the empty-password marker.
    const auto askLogin = [&] {
        TLoginRequest login;
        login.UserName = registration->Properties().UserName();
        login.Password = registration->StoredPassword();
        if (!ShowLoginDialog(login))
            return false;
        userName = login.UserName;
        password = login.Password;
        return true;
    };
    const bool prompted = registration->Properties().PromptForPassword();
    // A registration set to prompt asks before the first attempt, and Cancel ends the connect
    // there.
    if (prompted && !askLogin())
        return;
    // Connects and then reads the object folders under a wait window; if reading fails, the
    // database is disconnected and the error rethrown.
    const auto connectAndRead = [&] {
        TWaitWindow wait(QStringLiteral("Connecting..."));
        registration->Connect(userName, password);
        wait.SetText(QStringLiteral("Fetching metadata..."));
        try {
            FDatabasesModel->AddObjectFolders(registration);
        } catch (...) {
            // A database whose routines cannot be read is of no use here.
            registration->Disconnect();
            throw;
        }
        FDatabasesModel->DatabaseChanged(registration);
    };
    bool refused = false;
    // Without a prompt, the first attempt passes empty strings for the user name and password.
    try {
        connectAndRead();
    } catch (const std::exception& error) {
        // A registration whose password was not kept (no keyring) asks for
        // it when the server wants one.
        if (prompted || !IsLoginRefused(error))
            throw;
        // Only a refused login of a registration that was not prompted gets here; any other error,
        // or a refusal after a prompt, goes on to the caller.
        refused = true;
    }
    if (refused) {
        // The retry is the last one: a second refusal throws out of this method.
        if (!askLogin())
            return;
        connectAndRead();
    }
    if (expand)
        treeDatabases->expand(FDatabasesModel->DatabaseIndex(registration));
    UpdateActions();
}

void TfrmMain::DisconnectDatabase(TDBRegistration* registration)
{
    if (registration == nullptr)
        return;
    // A decline, or a refusal while something runs, leaves the database connected.
    if (!StopDebuggingOn(registration,
                         QStringLiteral("You are currently debugging a routine on this database, "
                                        "do you want to stop debugging?")))
        return;
    TWaitCursor wait;
    // The debug session is released before the registration is disconnected and its tree children
    // removed.
    ReleaseSession(registration);
    FDatabasesModel->RemoveChildren(registration);
    registration->Disconnect();
    FDatabasesModel->DatabaseChanged(registration);
    UpdateActions();
}

void TfrmMain::ToggleConnection(TDBRegistration* registration, bool expand)
{
    if (registration == nullptr)
        return;
    if (registration->IsConnected())
        DisconnectDatabase(registration);
    else
        ConnectDatabase(registration, expand);
}

void TfrmMain::UnregisterDatabase(TDBRegistration* registration)
{
    if (registration == nullptr)
        return;
    if (!StopDebuggingOn(registration,
                         QStringLiteral("You cannot unregister a database you're currently using "
                                        "to debug, do you want to stop the debugger?")))
        return;
    if (!Confirm(QStringLiteral("Are you sure you want to unregister database \"%1\"?")
                     .arg(registration->Alias())))
        return;
    // Released before the registration leaves the list, so FDebugRegistration is never left
    // pointing at one that is gone.
    ReleaseSession(registration);
    FDatabasesModel->RemoveDatabase(registration);
    // Saves the list; the registration is gone even when the save fails.
    FRegistrations.Remove(registration);
    ReloadWelcomePage();
    UpdateActions();
}

void TfrmMain::ConnectById(const QString& registrationId)
{
    for (int i = 0; i < FRegistrations.Count(); ++i) {
        TDBRegistration* registration = FRegistrations.Items(i);
        // Matched by GUID text; when no registration matches, nothing happens.
        if (registration->GetGUIDText() != registrationId)
            continue;
        const QModelIndex index = FDatabasesModel->DatabaseIndex(registration);
        treeDatabases->setCurrentIndex(index);
        treeDatabases->setFocus();
        // The node is made current first, so the actions and popups refer to it; a link to a
        // connected database disconnects it.
        ToggleConnection(registration, true);
        return;
    }
}

void TfrmMain::TreeNodeActivated(const QModelIndex& index)
{
    const DatabaseNodeData* node = FDatabasesModel->NodeData(index);
    if (node == nullptr)
        return;
    // A database node toggles without expanding. A debuggable object is opened as an additional
    // routine while debugging, and debugged otherwise; folder nodes do nothing.
    if (node->Kind == NodeKind::Database)
        ToggleConnection(node->Registration, false);
    else if (IsDebuggableObject(*node) && FSession->IsDebugging())
        emit openObjectRequested(*node);
    else if (IsDebuggableObject(*node))
        emit debugObjectRequested(*node);
}

void TfrmMain::TreeContextMenu(const QPoint& position)
{
    const QModelIndex index = treeDatabases->indexAt(position);
    // Empty space: what the popup offers must not act on a node elsewhere.
    treeDatabases->setCurrentIndex(index);
    // An invalid index leaves no current node, and the selection is cleared too so that nothing
    // looks selected.
    if (!index.isValid())
        treeDatabases->clearSelection();
    // The rules are computed for the node under the mouse before the popup shows, since the popup
    // holds the same actions.
    UpdateActions();
    const DatabaseNodeData* node = FDatabasesModel->NodeData(index);
    QMenu* popup = nullptr;
    // Empty space gets the database popup, where only Register is enabled then, as the others need
    // a database node.
    if (node == nullptr || node->Kind == NodeKind::Database)
        popup = pmDatabases;
    else if (node->Kind == NodeKind::Object)
        popup = pmRoutines;
    // Other kinds, such as folders, get no popup.
    if (popup)
        popup->popup(treeDatabases->viewport()->mapToGlobal(position));
}

void TfrmMain::DebugSelectedObject()
{
    const DatabaseNodeData* node = SelectedNode();
    if (node && IsDebuggableObject(*node))
        emit debugObjectRequested(*node);
}

// --- debugging ------------------------------------------------------------------

TConnectionSettings TfrmMain::SessionSettingsOf(TDBRegistration& registration) const
{
    // The settings come from the connection the tree holds; the assert stops a request for a
    // database that is not connected.
    TDBW_Connection* connection =
        registration.Connected() ? registration.Connected()->Connection() : nullptr;
    // Only a connected database is debugged: its login is known to work.
    Assert(connection != nullptr, "GUI/fMain", QStringLiteral("Not connected."));
    TConnectionSettings settings;
    // The database string, character set, role and client library come from the registration's
    // spec, built with an empty login; the user and password come from the live connection.
    const TDBConnectionSpec spec = registration.ConnectionSpec(QString(), QString());
    settings.Database = spec.DatabaseString();
    settings.User = connection->GetUserName();
    settings.Password = connection->GetPassword();
    settings.Charset = spec.CharacterSet;
    settings.Role = spec.Role;
    settings.ClientLibrary = spec.ClientLibrary;
    return settings;
}

void TfrmMain::BeginDebugSession(TDBRegistration* registration)
{
    // The same registration with its session still connected is reused as it is.
    if (FDebugRegistration == registration && FSession->IsConnected())
        return;
    FSession->Disconnect();
    // Cleared before connecting, so a Connect that throws leaves no registration named as the
    // debug one.
    FDebugRegistration = nullptr;
    FSession->Connect(SessionSettingsOf(*registration));
    FDebugRegistration = registration;
    UpdateActions();
}

bool TfrmMain::IsDebuggingOn(const TDBRegistration* registration) const
{
    // True only for the registration the session belongs to, and only while a routine is debugged
    // on it.
    return registration != nullptr && FDebugRegistration == registration && FSession->IsDebugging();
}

bool TfrmMain::StopDebuggingOn(const TDBRegistration* registration, const QString& question)
{
    // Not debugging on this registration: there is nothing to stop and the caller may go on.
    if (!IsDebuggingOn(registration))
        return true;
    // Something running cannot be stopped from here: the user is told why and the caller gives up.
    if (RefuseWhileRunning())
        return false;
    if (!Confirm(question))
        return false;
    TWaitWindow wait(QStringLiteral("Stopping debugger..."));
    StopDebugging();
    return true;
}

void TfrmMain::ReleaseSession(const TDBRegistration* registration)
{
    if (FDebugRegistration != registration)
        return;
    FSession->Disconnect();
    FDebugRegistration = nullptr;
}

void TfrmMain::StopDebugging()
{
    FSession->Stop();
    UpdateActions();
}

bool TfrmMain::RefuseWhileRunning()
{
    // The SQL editor is checked first, then the server wait, then a running move; the first that
    // applies gives its message.
    if (FSession->IsExecutingSql()) {
        ShowMessage(QStringLiteral("A statement of the SQL editor is running: wait for it to end."),
                    TDialogType::Warning);
        return true;
    }
    if (FSession->IsWaitingForServer()) {
        ShowMessage(QStringLiteral("The debugger is waiting for the server: try again when it has "
                                   "answered."),
                    TDialogType::Warning);
        return true;
    }
    // Idle and paused sessions, and any state other than Running, are not refused.
    if (FSession->State() != TSessionState::Running)
        return false;
    ShowMessage(QStringLiteral("The debugger is running: pause it first."), TDialogType::Warning);
    return true;
}

TActionState TfrmMain::CurrentActionState() const
{
    TActionState state;
    if (const DatabaseNodeData* node = SelectedNode()) {
        state.SelectedKind = node->Kind;
        state.SelectedDebuggable = IsDebuggableObject(*node);
        state.SelectedOnDebugDatabase = node->Registration == FDebugRegistration;
    }
    state.Debugging = FSession->IsDebugging();
    // Commands are taken only while debugging and the session is not busy.
    state.DebugActions = state.Debugging && !FSession->IsBusy();
    state.Running = FSession->State() == TSessionState::Running;
    // Paused and not waiting gives true; Running, or any wait for the server, gives false.
    state.CanMove =
        (FSession->State() == TSessionState::Idle || FSession->State() == TSessionState::Paused) &&
        !FSession->IsWaitingForServer();
    state.SqlRunning = FSession->IsExecutingSql();
    state.CanEndTransaction = FSession->CanEndTransaction();
    state.SourceEditorFocused =
        qobject_cast<QsciScintilla*>(QApplication::focusWidget()) != nullptr;
    return state;
}

void TfrmMain::UpdateActions()
{
    const TActionState state = CurrentActionState();
    FActions->Update(state);
    // The wait cursor shows while a debugging cannot take commands.
    const bool wait = state.Debugging && !state.DebugActions;
    // The flag makes sure exactly one override cursor is pushed while waiting and that it is
    // popped once when the wait ends.
    if (wait && !FWaitCursorShown)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!wait && FWaitCursorShown)
        QApplication::restoreOverrideCursor();
    FWaitCursorShown = wait;
    const TDBRegistration* registration = SelectedRegistration();
    // The caption follows the selected registration: no selection reads Connect.
    Action(TActionId::aDBConnect)
        ->setText(registration && registration->IsConnected() ? DisconnectText : ConnectText);
}

// --- closing --------------------------------------------------------------------

bool TfrmMain::QuitConfirmed()
{
    const TSessionState state = FSession->State();
    // Paused and Running count as executing; an Idle session that still holds uncommitted work is
    // caught by CanEndTransaction.
    const bool executing = state == TSessionState::Paused || state == TSessionState::Running;
    // Work a finished routine left uncommitted is lost as well.
    if (executing || FSession->CanEndTransaction())
        return Confirm(QStringLiteral("You are currently debugging a routine, are you "
                                      "sure you want to quit the application?\n\nWork not "
                                      "committed will be rolled back."));
    return Confirm(QStringLiteral("Are you sure you want to quit the application?"));
}

void TfrmMain::ShutDownDebugger()
{
    // With no routine debugged there is nothing to shut down.
    if (!FSession->IsDebugging())
        return;
    TWaitWindow wait(QStringLiteral("Shutting down debugger..."));
    // Closing goes on whatever the server says: the work is rolled back
    // with the connection anyway.
    try {
        // Only a close nobody was asked about comes here while something
        // runs: it stops at the next statement, or when the statement of the
        // SQL editor returns.
        if (FSession->State() == TSessionState::Running && FSession->Pause())
            FSession->WaitForStop();
        // The stop waits for the SQL editor's statement, so it does not run alongside it.
        if (FSession->IsExecutingSql())
            FSession->WaitForSql();
        FSession->Stop();
    } catch (const std::exception&) {
    }
}

void TfrmMain::EndProgramOnClose(TTerminationSignals& termination)
{
    // Other windows (a floating panel, the SQL editor) may still be open.
    connect(this, &TfrmMain::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // A termination signal closes without the question; closeEvent still shuts the debugger down
    // and saves.
    connect(&termination, &TTerminationSignals::terminationRequested, this,
            [this] { CloseWithoutAsking(); });
}

void TfrmMain::CloseWithoutAsking()
{
    // A second request while the first waits for a run to pause.
    if (FClosingUnasked)
        return;
    // Set before close so that closeEvent skips the questions.
    FClosingUnasked = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // An ordinary close asks first: it is refused while something runs, and otherwise needs the
    // quit to be confirmed.
    if (!FClosingUnasked) {
        bool confirmed = false;
        RunGuarded([&] { confirmed = !RefuseWhileRunning() && QuitConfirmed(); });
        if (!confirmed) {
            event->ignore();
            return;
        }
    }
    // Only a close that goes ahead shuts down the debugger and saves the layout and the history.
    ShutDownDebugger();
    RunGuarded([this] {
        SaveDockLayout();
        FSession->ValueHistory().SaveToFile(ValueHistoryFileName());
    });
    event->accept();
    // A floating panel is a window of its own: left open, it would keep the
    // program running with the database attached.
    for (QDockWidget* panel : findChildren<QDockWidget*>())
        if (panel->isFloating())
            panel->hide();
    // When EndProgramOnClose has been called, closed ends the program through its queued
    // connection.
    emit closed();
}
