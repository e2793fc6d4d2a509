#pragma once

// One debugging as every front end drives it: the connection and its
// schema, the debug transaction, the debugger with its breakpoints and
// watches, the start values with their history, stepping and running,
// evaluation and modification, what every routine returned, and the end of
// the debug transaction. Each rule about what a debugging does lives here
// once; the command line, the desktop program and the editor adapter only
// turn commands into calls and snapshots into text, views or protocol.
//
// Threads. The session belongs to the thread that creates it (the owner);
// every call is made there, except Pause, which any thread may call. Every
// move (start, steps, runs) executes on the session's worker thread, so the
// owner never blocks on the server for it; while one executes the state is
// Running and every other command is refused with "The debugger is
// running.", except Pause, the readers of the last snapshots and the changes
// of breakpoints, exception stops and watches, which the running move takes
// at its next statement. What else asks the server (evaluation,
// modification, the watches, an added variable, a declared default) runs on
// the worker too; those calls return the answer, processing the owner's
// events while they wait for it. Signals are emitted in the owner thread, in
// the order things happened, and carry value snapshots. WaitForStop serves
// callers that want a move to be synchronous (scripts, tests); it processes
// the owner's events until the move is over.

#include "app/InputValues.h"
#include "app/ParamValuesCache.h"
#include "engine/Debugger.h"
#include "engine/EvaluationCache.h"
#include "session/BreakpointBook.h"
#include "session/SessionTypes.h"
#include "session/SqlExecution.h"
#include "session/WatchList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TDBConnectedDatabase;
class TDBW_Transaction;
class TIBSSchema;
class TIBDebugRoutineCatalog;
class TIBDebugger;
class TDebugProcedure;
class IDebugRoutineSource;
struct TBreakPointInfo;

class TSessionWorker;

class TDebugSession : public QObject
{
    Q_OBJECT

public:
    explicit TDebugSession(QObject* parent = nullptr);
    ~TDebugSession() override;

    // --- connection ---------------------------------------------------------------
    // Connects and loads the schema; raises Connection.
    void Connect(const TConnectionSettings& settings);
    // Ends any debugging (rolled back) and closes the connection.
    void Disconnect();
    bool IsConnected() const;
    QString DatabaseName() const { return FDatabaseName; }

    // The procedures, each with its signature "(A INTEGER) returns (B
    // VARCHAR(10))", the functions ("(A INTEGER) returns INTEGER"), the
    // packages each followed by its procedures and functions as
    // PACKAGE.NAME, then the triggers as RELATION.NAME with their type text;
    // each in name order.
    std::vector<TRoutineListing> ListRoutines() const;

    // --- preparing and starting -----------------------------------------------------
    // Makes the debugger ready for the routine: parsed, inputs NULL; the state
    // becomes Idle. Raise UnknownRoutine, ParserErrors (the parser's messages
    // travel with the error and stay readable; the routine is not debugged),
    // BadInput (a trigger that does not fire on the operation), Refused while
    // another routine is debugged. A function's inputs are set as a
    // procedure's; what it returns is its output called RETURN.
    void Prepare(const TRoutineRef& routine);
    // The source of a routine as the database keeps it (what follows AS),
    // whether or not it is debugged. Raises UnknownRoutine, Refused while
    // a move runs.
    QString RoutineText(const TRoutineRef& routine) const;
    // Whether name (as a listing gives it) is a stored function rather than
    // a procedure; false while not connected.
    bool IsFunction(const QString& name) const;

    // The start values. Texts are SQL literals, NULL or DEFAULT; with
    // fromHistory an input left out takes the value last used for a
    // procedure with these parameters, and the values are kept in the
    // history. A trigger takes OLD.COLUMN and NEW.COLUMN names. Raise
    // BadInput.
    TStartValues SetInputs(const TInputTexts& texts, bool fromHistory);
    // The operation the debugged trigger starts for (what INSERTING,
    // UPDATING and DELETING say); its OLD and NEW values become NULL. Raises
    // BadInput for an operation the trigger does not fire on, Refused for a
    // procedure.
    void SetTriggerOperation(TTriggerOperation operation);
    // One SQL literal for an input parameter, or for a trigger's OLD or NEW
    // column (context "OLD" or "NEW"), for callers that give values one by
    // one; raise BadInput.
    void SetInputLiteral(const QString& name, const QString& literal);
    void SetTriggerLiteral(bool oldValue, const QString& column, const QString& literal);
    // The values the routine starts with, as they stand.
    TStartValues StartValues() const;
    // The declared default of an input parameter of the debugged procedure
    // as the server keeps it, without DEFAULT or "="; empty when it has
    // none. Read from the server; raises Refused while a move runs.
    QString DeclaredDefault(const QString& parameter);

    // --- moving (asynchronous; the state is Running until stopped arrives) ----------
    // Start is the first move: execution stands before the first statement.
    // With runOn the routine starts and runs on at once, as Run does (to a
    // breakpoint, an exception stop or the end); a pause that arrives while
    // it starts stops it before the first statement.
    void Start(bool runOn = false);
    void StepOver();
    void TraceInto();
    void StepOut();
    void Run();
    // Runs until execution reaches line (0-based) of routine (empty: the
    // current routine, or the debugged one when idle), or a breakpoint, or
    // the end.
    void RunToLine(const QString& routine, int line);
    // From wherever execution stands to the debugged routine's end without
    // stopping at breakpoints: with Trace Into at every step (called
    // procedures are interpreted too), or with Run.
    void RunToEnd(bool traceInto);
    // Moves stop where such an exception is raised, before any handler
    // runs; none by default. One that no handler of its routine catches
    // stops on the statement that raised it, before the routine ends; the
    // next move ends the routine with it.
    void SetExceptionStops(TExceptionStops stops);
    TExceptionStops ExceptionStops() const { return FExceptionStops; }
    // Runs and Step Over interpret called routines too, as Trace Into does;
    // off by default (the server runs what is called).
    void SetTraceCalls(bool traceCalls);
    // Whether the session commits the debug transaction when the debugged
    // routine ends without an exception (off by default: the front end asks
    // its user). The end snapshot says whether it did, or why not. May be
    // changed while a move runs.
    void SetCommitOnEnd(bool commit);
    bool CommitOnEnd() const { return FCommitOnEnd.load(); }
    // Whether the first move after a reset (or when idle) only starts the
    // routine and shows where execution begins (the default), or starts it
    // and goes on with the move asked for, so that no keystroke is spent.
    void SetFirstMoveStartsOnly(bool startsOnly) { FFirstMoveStartsOnly = startsOnly; }
    // How the server evaluates (literal, prepared, prepared with the client
    // computing what it computes as the server does): from the settings file
    // (AppSettings.h) unless set here; it takes effect at the next routine
    // prepared.
    void SetEvaluationMode(TEvaluationMode mode);
    TEvaluationMode EvaluationMode() const { return FEvaluationMode; }
    // Asks a running move to stop before the next statement; a statement
    // waiting for the server finishes first. Any thread may call it. False
    // when nothing runs.
    bool Pause();
    // Processes the owner's events until no move runs; returns the snapshot
    // the last move stopped with.
    TStopSnapshot WaitForStop();

    // Back to Idle: what the routine did is rolled back; breakpoints, watches
    // and start values stay.
    void Reset();
    // Ends the debugging of the routine: uncommitted work is rolled back;
    // breakpoints, watches, results and messages go. Nothing happens when
    // nothing is debugged. True when work was rolled back.
    bool Stop();

    // --- the debug transaction ------------------------------------------------------
    // Possible when the transaction holds work and the routine is not
    // executing: it has finished without an exception (an exception has
    // rolled back already), or it was reset or not started and statements of
    // the SQL editor left work. Never while paused inside the routine: its
    // blocks' savepoints live in the transaction.
    bool CanEndTransaction() const;
    void Commit();
    void Rollback();

    // --- SQL in the debug transaction ------------------------------------------------
    // Runs a statement of the SQL editor in the debug transaction (started
    // when it is not active) on the worker thread; sqlExecuted brings the
    // result. Refused when nothing is debugged and while a move or another
    // statement runs; while it runs every move and every command that uses
    // the transaction is refused as while a move runs.
    void ExecuteSql(const TSqlRequest& request);
    bool IsExecutingSql() const { return FWorkerJob.load() == TWorkerJob::Sql; }
    // Whether an evaluation, a modification, the watches, an added variable
    // or a declared default is waiting for the server. Those calls return
    // what the server answered, but the owner's events go on while they wait
    // (the worker asks the server); meanwhile every other command is refused
    // as while a move runs, and the readers give the last snapshots.
    bool IsWaitingForServer() const { return FWorkerJob.load() == TWorkerJob::Query; }
    // A move runs or a call waits for the server: the worker may be using
    // the engine, the readers give the last snapshots, and only what a
    // running move takes (Pause, breakpoints, watches) is done.
    bool IsBusy() const;
    // Processes the owner's events until no statement runs; returns the last
    // result.
    TSqlResult WaitForSql();

    // --- breakpoints ----------------------------------------------------------------
    // A breakpoint on line (0-based) of routine (empty: the current routine),
    // opened when it is not open yet; given again on the same line it changes
    // and enables it. A line where no statement begins gives the breakpoint
    // to the next line where one does; the answer carries the line asked for
    // and a note saying so. Raises BadInput when no statement begins on the
    // line or after it. changed tells whether it existed.
    TBreakpointSnapshot SetBreakpoint(const QString& routine, int line, int passCount,
                                      const QString& condition, bool* changed = nullptr);
    // The gutter's click: removes the breakpoint on the line, or sets one,
    // both on the line where a statement begins as SetBreakpoint moves it.
    // Returns the new breakpoint (with the line asked for and the note), or
    // one with Id 0 when it removed one.
    TBreakpointSnapshot ToggleBreakpoint(const QString& routine, int line);
    // Breakpoints can be set and changed while a move runs, in the routines
    // open when it began: the move sees the change at its next statement.
    void RemoveBreakpoint(int id);
    void RemoveAllBreakpoints();
    void EnableBreakpoint(int id, bool enabled);
    // Changes condition and pass count of a breakpoint.
    void ChangeBreakpoint(int id, int passCount, const QString& condition);
    // Ordered by routine opening and line; while running, the book with the
    // changes made since the move began.
    TBreakpointSnapshots Breakpoints() const;

    // --- watches --------------------------------------------------------------------
    // A watch of routine is evaluated only while that routine is the current
    // call, and shows that it is not in scope elsewhere; a watch without a
    // routine is evaluated in whatever call is current.
    int AddWatch(const QString& expression, const QString& routine = QString());
    void ChangeWatch(int id, const QString& expression);
    void RemoveWatch(int id);
    void RemoveAllWatches();
    void EnableWatch(int id, bool enabled);
    void EnableAllWatches(bool enabled);
    // Evaluates the enabled watches now (they are evaluated after every move
    // anyway). Watches can be added, changed, enabled and removed while a
    // move runs; they are evaluated when it stops.
    void RefreshWatches();
    TWatchSnapshots Watches() const { return FWatches.Items(); }

    // --- looking --------------------------------------------------------------------
    TSessionState State() const { return FState.load(); }
    // Raises Refused, with the message every front end gives, when no
    // routine is being debugged.
    void CheckDebugging() const;
    bool IsDebugging() const { return State() != TSessionState::NotDebugging; }
    QString RoutineName() const;
    bool IsTrigger() const { return FKind == TRoutineKind::Trigger; }
    TRoutineKind Kind() const { return FKind; }
    // The routines open in this debugging, the debugged one first.
    QStringList OpenRoutines() const;
    // Opens another routine (for its source and breakpoints); raises
    // UnknownRoutine.
    TOpenedRoutine OpenRoutine(const QString& name);
    // The source of routine (empty: the current one), opened when asked.
    TRoutineSource Source(const QString& routine);
    // The source of the routine the last Prepare refused for its parser
    // errors, to show with the messages; empty after any other Prepare.
    const TRoutineSource& RefusedSource() const { return FRefusedSource; }

    // The position, frames and variables as the last move left them.
    TStopSnapshot LastStop() const { return FLastStop; }
    TPosition Position() const { return FLastStop.Position; }
    TFrameSnapshots CallStack() const { return FLastStop.Frames; }
    // The variables of a frame (0 the innermost); before the start the start
    // values.
    TVariableSnapshots Variables(int frame = 0) const;
    // A variable of the call shows its own value; anything else is
    // evaluated by the server with the values of that call. frame is a call
    // of the stack, 0 the innermost; raises BadInput for one not there.
    TEvaluation Evaluate(const QString& expression, int frame = 0);
    // What a pointer over name in routine's source shows: "NAME = value" for
    // a variable or a runtime special variable of the innermost call of
    // routine, found by the rule names are found by when the routine runs;
    // "No running instance." when routine has no call on the stack; empty
    // when the call has no such name or a move runs.
    QString HoverText(const QString& routine, const QString& name) const;
    // Sets a variable of the current call (before the start: its start
    // value) to expression's value, converted as an assignment converts it.
    // Raises BadInput ("Undeclared identifier: NAME", "Invalid Expression:
    // ...").
    TSessionValue Modify(const QString& name, const QString& expression);

    // Adds a local variable named name to routine (empty: the current one)
    // and to its running calls; its value is what the server evaluates the
    // name to, NULL when it cannot. Raises BadInput for an empty name or one
    // the routine has already ('Variable with name "NAME" already exists in
    // this routine.').
    TVariableSnapshot AddVariable(const QString& routine, const QString& name);
    // The runtime special variable (SQLCODE, GDSCODE, ROW_COUNT ...) name of
    // a frame (0 the innermost), found as written, then in upper case; false
    // when the frame's routine has none of that name or a move runs.
    bool SpecialVariable(int frame, const QString& name, std::int64_t& value) const;

    const TSessionMessages& ParserMessages() const { return FParserMessages; }
    const TSessionMessages& Messages() const { return FMessages; }
    const TLastStatement& LastStatement() const { return FLast; }
    const std::vector<TRoutineResults>& Results() const { return FResults; }
    // The rows the debugged routine itself returned through SUSPEND.
    const std::vector<TSessionValues>& Rows() const { return FRows; }
    // Set once the debugged routine has finished.
    bool HasEnded() const { return FEnded; }
    const TEndSnapshot& End() const { return FEnd; }

    TParamValuesCache& ValueHistory() { return FHistory; }

signals:
    void stateChanged(TSessionState state);
    void prepared(const QString& routine, const TSessionMessages& parserMessages);
    void messageAdded(const TSessionMessage& message);
    // A SUSPEND row of routine; debugged tells whether the debugged routine
    // itself returned it (a called one's rows go to the statement that
    // called it).
    void rowReturned(const QString& routine, const TSessionValues& row, bool debugged);
    // A routine ended, a called one too.
    void routineFinished(const QString& routine);
    // The routine starts again after a reset: the results of the run before
    // are gone.
    void resultsCleared();
    void statementExecuted(const TLastStatement& statement);
    void stopped(const TStopSnapshot& stop);
    // The debugged routine has finished; an exception has rolled back.
    void ended(const TEndSnapshot& end);
    void breakpointsChanged(const TBreakpointSnapshots& breakpoints);
    // A variable of the current call was modified.
    void variablesChanged(const TVariableSnapshots& variables);
    void watchesChanged(const TWatchSnapshots& watches);
    void routineOpened(const TOpenedRoutine& routine);
    void wasReset(const QString& routine);
    void debuggingStopped(const QString& routine, bool rolledBack);
    void transactionEnded(bool committed);
    // A call began (true) or ended (false) waiting for the server on the
    // worker (IsWaitingForServer).
    void serverWaitChanged(bool waiting);
    // A statement of the SQL editor started (true) or ended (false).
    void sqlRunningChanged(bool running);
    void sqlExecuted(const TSqlResult& result);
    // The connection is gone: the debug transaction with it; the session is
    // disconnected.
    void connectionLost(const QString& message);

private:
    enum class TMove
    {
        Start,
        StepOver,
        TraceInto,
        StepOut,
        Run,
        RunToLine,
        RunToEndTrace,
        RunToEndRun
    };

    // Refusals.
    void RequireConnected() const;
    // A routine is debugged and no move runs.
    void RequireDebugging() const;
    void RequireNotRunning() const;
    void RequireStartValues() const;
    void RequireNothingDebugged() const;

    // The routine's source object; raises UnknownRoutine.
    IDebugRoutineSource* FindSource(const TRoutineRef& routine) const;
    void Prepare(IDebugRoutineSource* source, TRoutineKind kind, TTriggerOperation operation);
    void HookDebugger();
    // The results of routine, made when it has none yet.
    TRoutineResults& ResultsOf(const QString& routine);
    void CollectParserMessages();
    TDebugProcedure* RoutineNamed(const QString& name, bool open);
    TRoutineSource SourceOf(TDebugProcedure* routine) const;
    QStringList OpenRoutineNames() const;
    TDebugProcedure* EvaluationRoutine() const;
    // The first line from line on where a statement of routine begins;
    // raises BadInput when there is none.
    int StatementLineFrom(TDebugProcedure* routine, int line) const;
    // The answer to setting one: its snapshot with the line asked for.
    TBreakpointSnapshot AnswerFor(int id, int requestedLine);

    // Changes of breakpoints and exception stops: made at once when no move
    // runs; while one runs the book takes them at once and the worker makes
    // them before the next statement.
    void EditBreakpoints(const TBreakpointEdit& edit);
    // On whichever thread owns the engine.
    void ApplyBreakpointEdit(const TBreakpointEdit& edit);
    // Makes the edits waiting; true when there were any.
    bool ApplyPendingEdits();
    // A routine whose breakpoints are changed: any while no move runs (opened
    // when asked), one open when the move began while it runs.
    TDebugProcedure* RoutineToEdit(const QString& name);
    // A routine is debugged; no statement of the SQL editor runs. Moves may.
    void RequireEditable() const;
    void EndTransaction(bool commit);
    // On the worker when the routine has ended: commits for SetCommitOnEnd.
    void CommitAtEnd(TEndSnapshot& end);

    // Moves.
    // startsOnly: in the Idle state the move only starts the routine.
    void Move(TMove move, const QString& routine = QString(), int line = -1);
    void Move(TMove move, bool startsOnly, const QString& routine, int line);
    // On the worker: the move itself and the snapshot it stops with.
    TStopSnapshot ExecuteMove(TMove move, TDebugProcedure* targetRoutine, int line,
                              const TWatchSnapshots& watches);
    void ClassifyFailure(const std::exception& error, TStopSnapshot& stop);
    // Owner thread: takes the stop.
    void Stopped(const TStopSnapshot& stop, const TEndSnapshot& end, bool routineEnded,
                 const QString& connectionLost);

    // Snapshots (on whichever thread owns the engine at the moment).
    TPosition BuildPosition() const;
    TFrameSnapshots BuildFrames() const;
    TVariableSnapshots BuildVariables(int frame) const;
    TBreakpointSnapshots BuildBreakpoints() const;
    TProfileSnapshots BuildProfile() const;
    TEndSnapshot BuildEnd() const;
    TSessionValues ContextValues(bool old) const;
    int BreakpointIdAtCurrentStatement() const;
    // Evaluates the enabled ones of watches in the current call.
    void EvaluateWatches(TWatchSnapshots& watches);
    // The watch list's, through AskServer.
    void EvaluateWatchesOnWorker();
    // The call frame (0 the innermost) of the stack, or the current one
    // before the start; raises BadInput for a frame not on the stack.
    TCallStackItem* CallAt(int frame) const;
    TDebugProcedure* RuntimeRoutineOf(TCallStackItem* item) const;
    void PublishBreakpoints();
    void PublishWatches();
    // After a change of the watches: evaluated now, or at the stop of the
    // move that runs.
    void WatchesEdited();

    // Runs f in the owner thread: at once when called there, else queued.
    void Deliver(std::function<void()> f);
    // Runs job on the worker and returns when it has, the owner's events
    // going on meanwhile; what job raises is raised here.
    void AskServer(const std::function<void()>& job);
    void SetState(TSessionState state);
    void ConnectionLost(const QString& message);
    // A command that reached the server found the connection gone: what is
    // left of the debugging goes, and the command fails with Connection.
    [[noreturn]] void ConnectionFailed(const EDebuggerConnectionLost& error);
    void EndDebugging();
    void ClearDebugging();

    std::unique_ptr<TDBConnectedDatabase> FConnected;
    QString FDatabaseName;
    TIBSSchema* FSchema = nullptr;
    std::unique_ptr<TIBDebugRoutineCatalog> FCatalog;
    std::unique_ptr<TDBW_Transaction> FTransaction;
    std::unique_ptr<TIBDebugger> FDebugger;
    IDebugRoutineSource* FSource = nullptr;
    TRoutineKind FKind = TRoutineKind::Procedure;
    TTriggerOperation FOperation = TTriggerOperation::Insert;
    QStringList FFromHistory;

    std::atomic<TSessionState> FState{TSessionState::NotDebugging};
    // The debugger while a move runs, for Pause from any thread.
    std::atomic<TIBDebugger*> FRunningDebugger{nullptr};
    // What the worker does besides moves.
    enum class TWorkerJob
    {
        None,
        Sql,   // a statement of the SQL editor
        Query, // AskServer
    };
    std::atomic<TWorkerJob> FWorkerJob{TWorkerJob::None};
    TSqlResult FLastSql;
    std::unique_ptr<TSessionWorker> FWorker;

    // Owner-thread state, fed by the events as they are delivered.
    TSessionMessages FParserMessages;
    TRoutineSource FRefusedSource;
    TSessionMessages FMessages;
    TLastStatement FLast;
    std::vector<TRoutineResults> FResults;
    std::vector<TSessionValues> FRows;
    TStopSnapshot FLastStop;
    QStringList FOpenRoutines; // as the last stop left them
    TEndSnapshot FEnd;
    bool FEnded = false;

    // Breakpoints by id; ids are never used twice in a session. The map
    // belongs to whichever thread owns the engine.
    std::map<const TBreakPointInfo*, int> FBreakpointIds;
    int FNextBreakpointId = 1;
    int FIdOfNewBreakpoint = 0; // the id the breakpoint added next gets
    // Edits asked for while a move runs, for the worker.
    std::mutex FEditLock;
    std::vector<TBreakpointEdit> FEdits;
    TBreakpointBook FBook;
    // After a move the worker evaluates a copy that comes back with the
    // stop.
    TWatchList FWatches;
    // Work of the routine or of the SQL editor is in the debug transaction,
    // not yet committed or rolled back.
    bool FTransactionOpen = false;
    TExceptionStops FExceptionStops = TExceptionStops::None;
    bool FTraceCalls = false;
    // Read by the worker at the end; may change while a move runs.
    std::atomic<bool> FCommitOnEnd{false};
    bool FFirstMoveStartsOnly = true;
    // A settings file's mode that is none: said when a routine is prepared.
    // (Before the mode: reading the mode fills it.)
    QString FSettingsProblem;
    TEvaluationMode FEvaluationMode;

    TParamValuesCache FHistory;
};

// Message categories of the parser by level: "Parser hint", "Parser
// warning", "Parser error".
QString ParserMessageCategory(TMessageLevel level);
