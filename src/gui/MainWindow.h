#pragma once

// The main window: the registered databases with their routines in a tree,
// the routine tabs (the welcome page until the first connect), the dock
// panels of the debug views, and every action through the menus, the tool
// bars, the popups and the shortcuts. It owns the one debugging session.
//
// The debugging itself is served by the session flow, which knows the
// window as a debug window (gui/DebugWindow.h).

#include "gui/DebugWindow.h"
#include "gui/ElidedLabel.h"
#include "gui/MainActions.h"
#include "gui/TamrinForm.h"
#include "gui/WelcomeFrame.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QDockWidget;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeView;
class TDBRegistrationManager;
class TDebugSessionFlow;
class TEditorFind;
class TQuickFindBar;
class TfrmTamrinDockableFrame;
class TTerminationSignals;
struct TConnectionSettings;

class TfrmMain : public TfrmTamrinFormOf<QMainWindow>, public IDebugWindow
{
    Q_OBJECT

public:
    static constexpr int ContentsHelpTopic = 20;

    // Shows the registrations of registrations, read already.
    explicit TfrmMain(TDBRegistrationManager& registrations, QWidget* parent = nullptr);
    ~TfrmMain() override;

    QAction* Action(TActionId id) const override { return FActions->Action(id); }
    TDBRegistrationManager& Registrations() { return FRegistrations; }
    TDatabasesTreeModel& DatabasesModel() { return *FDatabasesModel; }
    TDebugSession& Session() override { return *FSession; }
    QMainWindow& MainWidget() override { return *this; }
    TDebugViews DebugViews() const override;
    void ShowDebugState(const QString& text) override;
    // The debugging of a routine in the window.
    TDebugSessionFlow& Flow() { return *FFlow; }
    // The dock panel a view lives in.
    static QDockWidget* PanelOf(const TfrmTamrinDockableFrame* view);
    // The routine tabs, with the welcome page until a debugging starts.
    TRoutineTabs& RoutineTabs() const override { return *FRoutineTabs; }
    // Null once the first routine was opened for debugging.
    TfrmWelcomeFrame* WelcomeFrame() const;

    // The registration of the selected tree node; null when none.
    TDBRegistration* SelectedRegistration() const;
    const DatabaseNodeData* SelectedNode() const;

    // Connects the database of the tree: asks for the login when the
    // registration wants it, adds the procedures and triggers. expand: open
    // the database's node afterwards.
    void ConnectDatabase(TDBRegistration* registration, bool expand);
    // Asks first when a routine of this database is being debugged.
    void DisconnectDatabase(TDBRegistration* registration);
    void UnregisterDatabase(TDBRegistration* registration);
    // A double-click on the database's node: connects or disconnects.
    void ToggleConnection(TDBRegistration* registration, bool expand);
    // Selects and focuses the database's node and acts as a double-click on
    // it; the welcome page's links come here with the registration's id.
    void ConnectById(const QString& registrationId);

    void BeginDebugSession(TDBRegistration* registration) override;
    TDBRegistration* DebugRegistration() const override { return FDebugRegistration; }
    // A routine of registration is being debugged.
    bool IsDebuggingOn(const TDBRegistration* registration) const;
    void StopDebugging() override;
    bool RefuseWhileRunning() override;

    // The program ends when this window closes, and a termination signal
    // closes it as CloseWithoutAsking does.
    void EndProgramOnClose(TTerminationSignals& termination);
    // Closes the window without a question (the program is asked to end):
    // a run is paused, the debugging stopped with its work rolled back, the
    // layout saved.
    void CloseWithoutAsking();

    // Sets every action's state by its rule, from the session's state; the
    // wait cursor shows while a debugging cannot take commands.
    void UpdateActions() override;

    // The panels and tool bars, to show and hide (the View menu and the
    // popup of the panels' captions).
    void FillPanelMenu(QMenu& menu);
    QMenu* createPopupMenu() override;

signals:
    // Debug Routine, or a double-click on a procedure or trigger: debug the
    // object of node.
    void debugObjectRequested(const DatabaseNodeData& node);
    // A double-click on a routine while debugging, or Open as Additional
    // Routine: open the object of node in the debugging.
    void openObjectRequested(const DatabaseNodeData& node);
    // The window has closed for good; the program ends with it.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's widgets; tests find them by their object names.
    QDockWidget* dockDatabases;
    QTreeView* treeDatabases;
    // The debugger's state in the status bar.
    TElidedLabel* lblDebugState;
    QMenu* pmDatabases;
    QMenu* pmRoutines;
    QMenu* mnuView;
    QToolBar* tbDatabase;
    QToolBar* tbDebug;
    QToolBar* tbTransaction;
    QToolBar* tbSearch;

    // The quick-find bar under the routine tabs, hidden until asked for.
    TQuickFindBar* pnlFindText;
    // What Find, Find Next and the quick find last looked for.
    TEditorFind* dlgSyntaxMemoFind;

    TfrmDebugVariablesFrame* frmVariables;
    TfrmDebugWatchesFrame* frmWatches;
    TfrmDebugLastStatementFrame* frmLastStatement;
    TfrmDebugResultsFrame* frmResults;
    TfrmDebugCallStackFrame* frmCallStack;
    TfrmDebugBreakpointsFrame* frmBreakpoints;
    TfrmDebugMessagesFrame* frmMessages;

    void CreateActions();
    void CreateMenusAndBars();
    void CreateExceptionStopsMenu(QMenu& debug);
    void CreateDatabasesPanel();
    void CreateRoutineTabs();
    void CreateDebugViews();
    void ConnectActions();
    void ConnectSearch();
    void RestoreDockLayout();
    void SaveDockLayout() const;
    void BringFloatingPanelsIntoView();
    // The input values of earlier starts of the program.
    void LoadValueHistory();

    // Shows the welcome page; asks to register a first database when none
    // is registered.
    void WelcomePageLoaded();
    void ReloadWelcomePage();

    void RegisterDatabase();
    void EditRegistration(TDBRegistration* registration);
    void TreeNodeActivated(const QModelIndex& index);
    void TreeContextMenu(const QPoint& position);
    void DebugSelectedObject();
    bool QuitConfirmed();
    // True when no routine of registration is debugged any more: none was,
    // or the user answered Yes to question and the debugging was stopped.
    bool StopDebuggingOn(const TDBRegistration* registration, const QString& question);
    // The session lets go of registration's database.
    void ReleaseSession(const TDBRegistration* registration);
    void ShutDownDebugger();

    TActionState CurrentActionState() const;
    TConnectionSettings SessionSettingsOf(TDBRegistration& registration) const;

    TDBRegistrationManager& FRegistrations;
    std::unique_ptr<TDebugSession> FSession;
    TDBRegistration* FDebugRegistration = nullptr;
    TActionList* FActions = nullptr;
    TDebugSessionFlow* FFlow = nullptr;
    TDatabasesTreeModel* FDatabasesModel = nullptr;
    TRoutineTabs* FRoutineTabs = nullptr;
    bool FWaitCursorShown = false;
    bool FLayoutRestored = false;
    // The panels restored floating were shown again over the window.
    bool FFloatingRaised = false;
    bool FClosingUnasked = false;
};
