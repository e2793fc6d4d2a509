#pragma once

// The debugging of one routine in the main window: starting it from the
// tree (the questions, the wait windows, the input values), the routine
// tabs with their source frames, stepping and running through the actions,
// the views fed from the session's snapshots after every stop, the end of
// the routine, Reset, Stop, Commit and Rollback.
//
// Every move runs on the session's worker thread; the window only asks for
// it and shows the stop when the session reports it. While a move runs only
// Pause is live: the debug actions are off and whatever else would reach
// the debugger is refused.

#include "gui/DatabasesTree.h"
#include "gui/DebugMemory.h"
#include "session/SessionTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;
class TDebugSession;
class TfrmEditSQLSimple;
class TfrmDebugSingleProcedureFrame;
class IDebugWindow;

class TDebugSessionFlow : public QObject
{
    Q_OBJECT

public:
    explicit TDebugSessionFlow(IDebugWindow& window);

    // Asks, then debugs the procedure or trigger of node: the first tab
    // shows it, the input values are asked, execution stands before the
    // first statement.
    void StartDebugObject(const DatabaseNodeData& node);
    // What opening a tree object means: a procedure of the debugged
    // database joins the debugging (OpenAdditionalRoutine), anything else
    // is debugged (StartDebugObject).
    void OpenObject(const DatabaseNodeData& node);
    // Opens a procedure of the debugged database in a tab of its own, or
    // activates its tab when it is open.
    void OpenAdditionalRoutine(const QString& name);

    // The frame of the active tab; null when no routine is shown.
    TfrmDebugSingleProcedureFrame* ActiveFrame() const;
    // The frame of a routine's tab; null when it has none.
    TfrmDebugSingleProcedureFrame* FrameOf(const QString& routine) const;
    // The routines of the tabs, in tab order.
    QStringList TabRoutines() const;
    // Shows frame's tab.
    void ActivateFrame(TfrmDebugSingleProcedureFrame* frame);

    // Brings the SQL editor of the debug transaction to front, or opens it.
    void OpenSqlEditor();
    // The open SQL editor of the debug transaction; null when there is none.
    TfrmEditSQLSimple* SqlEditor() const;

private:
    void ConnectActions();
    void ConnectSession();

    void Start(const DatabaseNodeData& node);
    // False when the user cancelled.
    bool AskInputValues();
    void AskTriggerValues(const DatabaseNodeData& node);
    TfrmDebugSingleProcedureFrame* OpenRoutineTab(const QString& routine,
                                                  const TRoutineSource& source,
                                                  const TSessionMessages& messages, bool first,
                                                  bool trigger);
    void CloseRoutineTabs();

    // The handlers of the actions.
    void Move(void (TDebugSession::*move)());
    void RunToCursor();
    void Pause();
    void ResetDebugging();
    // The routine tabs and breakpoints of the debugged database, kept for
    // the next debugging on it, and brought back at its start.
    void RememberSetup();
    void RestoreSetup();
    // Reset, the input values asked again (the last ones filled in), start.
    void RestartWithNewValues();
    void ToggleBreakpoint();
    void ShowExecutionPoint();
    void OpenRoutines();

    // The handlers of the session's reports.
    // Where the debugging stands, in the status bar.
    void ShowState(const QString& text);
    void StateChanged(TSessionState state);
    void Stopped(const TStopSnapshot& stop);
    void CheckRoutineFinished(const TEndSnapshot& end);
    void WasReset();
    void DebuggingStopped();
    void ConnectionLost(const QString& message);
    void BreakpointsChanged(const TBreakpointSnapshots& breakpoints);
    void FrameActivated(const TFrameSnapshot& frame);
    // What the SQL editor's caption says of the connection.
    QString SqlEditorDescription() const;
    // The editor goes with the debugging it works in.
    void CloseSqlEditor();

    IDebugWindow& FWindow;
    TDebugSession& FSession;
    // Where the exception that ends the routine was raised, from the stop
    // that comes before the end.
    TRaiseSnapshot FRaisedAt;
    // The tree's node of the routine debugged, to ask its values again.
    std::optional<DatabaseNodeData> FDebuggedNode;
    bool FRestoring = false;
    TDebugMemory FMemory;
    QPointer<TfrmEditSQLSimple> FSqlEditor;
};

// The start error's text, with the reason on a line of its own.
QString StartErrorText(const QString& reason);
