#pragma once

// What the debugging of a routine needs of the window it runs in: the
// session, the routine tabs, the actions by id, the debug views, the
// database the session debugs on, and where its state is said. The
// debugging flow and the feed of the views know the window only by this;
// the main window is one.

#include "gui/MainActions.h"

#include <QString>

class QAction;
class QMainWindow;
class TDBRegistration;
class TDebugSession;
class TRoutineTabs;
class TfrmDebugBreakpointsFrame;
class TfrmDebugCallStackFrame;
class TfrmDebugLastStatementFrame;
class TfrmDebugMessagesFrame;
class TfrmDebugResultsFrame;
class TfrmDebugVariablesFrame;
class TfrmDebugWatchesFrame;

// The views the debugging feeds, each in its dock panel.
struct TDebugViews
{
    TfrmDebugVariablesFrame* Variables = nullptr;
    TfrmDebugWatchesFrame* Watches = nullptr;
    TfrmDebugLastStatementFrame* LastStatement = nullptr;
    TfrmDebugResultsFrame* Results = nullptr;
    TfrmDebugCallStackFrame* CallStack = nullptr;
    TfrmDebugBreakpointsFrame* Breakpoints = nullptr;
    TfrmDebugMessagesFrame* Messages = nullptr;
};

class IDebugWindow
{
public:
    // The window itself: what dialogs open over, with the status bar.
    virtual QMainWindow& MainWidget() = 0;
    virtual TDebugSession& Session() = 0;
    virtual TRoutineTabs& RoutineTabs() const = 0;
    virtual QAction* Action(TActionId id) const = 0;
    // Sets every action's state by its rule, from the session's state.
    virtual void UpdateActions() = 0;
    virtual TDebugViews DebugViews() const = 0;

    // Connects the session to registration's database with the login its
    // tree connection used; the debugging then runs on this database.
    virtual void BeginDebugSession(TDBRegistration* registration) = 0;
    // The database the session debugs on; null when none.
    virtual TDBRegistration* DebugRegistration() const = 0;
    // Ends the debugging: its work is rolled back.
    virtual void StopDebugging() = 0;
    // While a move runs only Pause reaches the debugger: true, after telling
    // the user so, when one runs.
    virtual bool RefuseWhileRunning() = 0;
    // Where the debugging stands, in the status bar.
    virtual void ShowDebugState(const QString& text) = 0;

protected:
    ~IDebugWindow() = default;
};
