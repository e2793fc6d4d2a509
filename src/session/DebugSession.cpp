/*
 * Drives the debugging of one routine on a background worker while the owner's thread keeps
 * handling events. Prepare builds the engine and its own transaction. Move posts a step to the
 * worker, and Stopped takes the resulting snapshot back on the owner's thread through Deliver. The
 * session state, the running debugger pointer, the worker job and the commit flag are atomics,
 * read from both threads. The Require checks enforce the call order: connect, Prepare, moves, then
 * Commit, Rollback, Reset or Stop. EndDebugging rolls back before the debugger and the transaction
 * are released.
 */
#include "session/DebugSession.h"

#include "app/AppSettings.h"
#include "app/DBRegistration.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBSSchema.h"
#include "session/SessionFailure.h"
#include "session/SessionValues.h"
#include "session/SessionWorker.h"

#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

QString OperationName(TTriggerOperation operation)
{
    return TriggerOperationName(operation).toLower();
}

} // namespace

QString ParserMessageCategory(TMessageLevel level)
{
    // Error breaks out to the shared return below the switch.
    switch (level) {
    case TMessageLevel::Hint:
        return QStringLiteral("Parser hint");
    case TMessageLevel::Warning:
        return QStringLiteral("Parser warning");
    case TMessageLevel::Error:
        break;
    }
    return QStringLiteral("Parser error");
}

// --- life ---------------------------------------------------------------------------

TDebugSession::TDebugSession(QObject* parent)
    : QObject(parent), FEvaluationMode(ReadEvaluationMode(FSettingsProblem))
{
    FWorker = std::make_unique<TSessionWorker>();
}

TDebugSession::~TDebugSession()
{
    // A move in progress stops at the next statement; its results are not
    // wanted any more.
    Pause();
    // Pausing first lets a running move reach its next statement before the worker is finished.
    FWorker->Finish();
    FWorker.reset();
    // The move's stop will never be taken: nothing runs any more.
    FRunningDebugger.store(nullptr);
    // Stored directly instead of through SetState, so the destructor emits no stateChanged and
    // skips the transition check.
    if (FState.load() == TSessionState::Running)
        FState.store(TSessionState::Paused);
    try {
        Disconnect();
    } catch (const std::exception&) {
        // Closing must not fail; the server rolls back a lost transaction.
    }
}

void TDebugSession::Deliver(std::function<void()> f)
{
    // The hooks and the posted moves use this to send their copied results back to the owner's
    // side.
    FWorker->Deliver(std::move(f));
}

void TDebugSession::AskServer(const std::function<void()>& job)
{
    // The events go on meanwhile (repaints, Pause, the owner's timers); the
    // commands that would use the engine are refused until the answer.
    FWorkerJob.store(TWorkerJob::Query);
    // Marking the job as Query makes RequireEditable and CanEndTransaction refuse while the job
    // holds the engine. A job's exception is captured on the worker and rethrown here after the
    // wait. The reference captures are valid because this frame does not return before answered is
    // set.
    emit serverWaitChanged(true);
    QEventLoop loop;
    bool answered = false;
    std::exception_ptr failure;
    FWorker->Post([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        Deliver([&] {
            answered = true;
            loop.quit();
        });
    });
    // An application that quits ends every event loop; the job's answer
    // still comes here, where it is awaited.
    while (!answered)
        loop.exec();
    // Cleared before any rethrow, so a failed job still frees the engine for later commands.
    FWorkerJob.store(TWorkerJob::None);
    emit serverWaitChanged(false);
    if (failure)
        std::rethrow_exception(failure);
}

bool TDebugSession::IsBusy() const
{
    return State() == TSessionState::Running || IsWaitingForServer();
}

void TDebugSession::SetState(TSessionState state)
{
    const TSessionState from = FState.load();
    // Setting the current state again is a no-op and emits no stateChanged.
    if (from == state)
        return;
    // A transition that IsStateChangeAllowed refuses is a programming error and fails the Assert.
    Assert(IsStateChangeAllowed(from, state), "DebugSession",
           QStringLiteral("The session cannot go from %1 to %2.")
               .arg(SessionStateName(from), SessionStateName(state)));
    FState.store(state);
    emit stateChanged(state);
}

// --- refusals -----------------------------------------------------------------------

void TDebugSession::RequireConnected() const
{
    if (!FConnected)
        Fail(TSessionFailure::Refused, QStringLiteral("No database is connected."));
}

void TDebugSession::RequireNotRunning() const
{
    // SQL editor work is checked first, so its message wins when several conditions apply.
    if (IsExecutingSql())
        Fail(TSessionFailure::Refused,
             QStringLiteral("A statement of the SQL editor is running; wait for it to end."));
    if (IsWaitingForServer())
        Fail(TSessionFailure::Refused,
             QStringLiteral("The debugger is waiting for the server; try again when it has "
                            "answered."));
    if (State() == TSessionState::Running)
        Fail(TSessionFailure::Refused,
             QStringLiteral("The debugger is running; wait for it to stop or pause it."));
}

void TDebugSession::CheckDebugging() const
{
    if (!FDebugger)
        Fail(TSessionFailure::Refused, QStringLiteral("No routine is being debugged."));
}

void TDebugSession::RequireDebugging() const
{
    RequireNotRunning();
    CheckDebugging();
}

void TDebugSession::RequireEditable() const
{
    // A move takes changes at its next statement; anything else on the
    // worker holds the engine until it is done.
    if (FWorkerJob.load() != TWorkerJob::None)
        RequireNotRunning();
    // Debugging is required in every case, also while a move runs and edits are only booked.
    CheckDebugging();
}

void TDebugSession::RequireNothingDebugged() const
{
    RequireConnected();
    RequireNotRunning();
    // A prepared routine blocks another Prepare until Stop, even once it has finished.
    if (FDebugger)
        Fail(TSessionFailure::Refused,
             QStringLiteral("%1 is being debugged; stop it first (its work is rolled back) or "
                            "commit it once it has finished.")
                 .arg(RoutineName()));
}

void TDebugSession::RequireStartValues() const
{
    RequireDebugging();
    // Start values are accepted only in Idle; after any move, a Reset is needed first.
    if (State() != TSessionState::Idle)
        Fail(TSessionFailure::Refused,
             QStringLiteral("The start values are set before the routine starts; reset it "
                            "first."));
}

// --- preparing ----------------------------------------------------------------------

IDebugRoutineSource* TDebugSession::FindSource(const TRoutineRef& routine) const
{
    RequireConnected();
    // Procedures and functions are looked up by name and kind, triggers by name alone. A missing
    // routine fails with UnknownRoutine.
    if (routine.Kind != TRoutineKind::Trigger) {
        const bool function = routine.Kind == TRoutineKind::Function;
        IDebugRoutineSource* source =
            FCatalog->FindRoutine(routine.Name, function ? DebugObjectKind::StoredFunction
                                                         : DebugObjectKind::StoredProcedure);
        if (!source)
            Fail(TSessionFailure::UnknownRoutine,
                 QStringLiteral("The database has no %1 %2.")
                     .arg(RoutineKindName(routine.Kind), routine.Name));
        return source;
    }
    IDebugRoutineSource* source = FCatalog->FindTrigger(routine.Name);
    if (!source)
        Fail(TSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no trigger %1.").arg(routine.Name));
    return source;
}

QString TDebugSession::RoutineText(const TRoutineRef& routine) const
{
    RequireNotRunning();
    return FindSource(routine)->DebugSource();
}

void TDebugSession::Prepare(const TRoutineRef& routine)
{
    // Requires a connection and no current debugging, so Prepare never replaces a live engine.
    RequireNothingDebugged();
    IDebugRoutineSource* source = FindSource(routine);
    if (routine.Kind != TRoutineKind::Trigger) {
        // Insert is only a placeholder here; only triggers use the operation.
        Prepare(source, routine.Kind, TTriggerOperation::Insert);
        return;
    }
    // A trigger missing from the schema list skips the operation check instead of failing.
    auto* trigger = dynamic_cast<IDBW_Trigger*>(
        FSchema->GetObjectList(ObjectTypes::Trigger).FindByName(source->Name(), QString(), false));
    // A trigger that never fires on the operation would be debugged for
    // something the server never does.
    if (trigger && (trigger->GetOperations() & TriggerOperationBit(routine.Operation)) == 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("Trigger %1 (%2) does not fire on %3.")
                                            .arg(source->Name(), trigger->GetTriggerTypeText(),
                                                 OperationName(routine.Operation)));
    Prepare(source, TRoutineKind::Trigger, routine.Operation);
}

bool TDebugSession::IsFunction(const QString& name) const
{
    // A name that is both a procedure and a function counts as a procedure; returns false without
    // a catalog.
    return FCatalog && !FCatalog->FindRoutine(name, DebugObjectKind::StoredProcedure) &&
           FCatalog->FindRoutine(name, DebugObjectKind::StoredFunction);
}

void TDebugSession::Prepare(IDebugRoutineSource* source, TRoutineKind kind,
                            TTriggerOperation operation)
{
    const bool isTrigger = kind == TRoutineKind::Trigger;
    // The previous debugging's messages, results, watches and breakpoints are cleared before the
    // new engine exists.
    ClearDebugging();
    FRefusedSource = TRoutineSource();
    FSource = source;
    FKind = kind;
    FOperation = operation;
    // Each debugging gets its own transaction on the connected database, and the engine works
    // through it.
    FTransaction = FConnected->Connection()->CreateTransaction();
    FDebugger = std::make_unique<TIBDebugger>();
    FDebugger->Transaction = FTransaction.get();
    FDebugger->Catalog = FCatalog.get();
    if (isTrigger)
        FDebugger->SetDebuggedTrigger(source);
    else
        FDebugger->SetDebuggedRoutine(source);
    // Settings chosen before Prepare carry over into each new engine.
    FDebugger->StopOnExceptions = FExceptionStops;
    FDebugger->TraceCalls = FTraceCalls;
    FDebugger->Evaluation().Mode = FEvaluationMode;
    // Hooked before PrepareInternals, so any message it raises already goes through OnMessage.
    HookDebugger();

    try {
        FDebugger->PrepareInternals();
    } catch (const std::exception& error) {
        // The text is copied before EndDebugging tears the engine down.
        const QString message = ErrorMessageText(error);
        EndDebugging();
        Fail(TSessionFailure::Debugger, message);
    }
    CollectParserMessages();
    auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(FDebugger->OuterProcedure);
    if (interpreted && interpreted->HasMessages({TMessageLevel::Error})) {
        // A tree the parser could not build completely would run something
        // other than the routine.
        const TSessionMessages messages = FParserMessages;
        // Holds the source taken from the engine before EndDebugging releases it.
        FRefusedSource = SourceOf(FDebugger->OuterProcedure);
        EndDebugging();
        Fail(TSessionFailure::ParserErrors,
             QStringLiteral("Parser found errors, this routine cannot be debugged."), messages);
    }
    // The dynamic_cast to a reference throws std::bad_cast if the outer procedure is not a
    // TDebugTrigger.
    if (isTrigger)
        dynamic_cast<TDebugTrigger&>(*FDebugger->OuterProcedure).SetOperation(operation);

    // An input nobody gives is NULL.
    for (const auto& variable : FDebugger->InitialValues()->Variables())
        if (variable->Kind == DebugVariableKind::Input ||
            variable->Kind == DebugVariableKind::InputOutput)
            variable->Value = Variant::Null();

    // Session messages start from the parser messages. A settings problem is then added through
    // OnMessage, which appends it by Deliver.
    FMessages = FParserMessages;
    if (!FSettingsProblem.isEmpty())
        FDebugger->OnMessage(nullptr, nullptr, QStringLiteral("Warning"), FSettingsProblem);
    FLastStop = TStopSnapshot();
    // This start snapshot lets WaitForStop, called before any move, return the start position.
    FLastStop.Reason = TStopReason::Start;
    FLastStop.State = TSessionState::Idle;
    FLastStop.Position = BuildPosition();
    SetState(TSessionState::Idle);
    // prepared is emitted before the separate messageAdded signals for the parser messages.
    emit prepared(RoutineName(), FParserMessages);
    for (const TSessionMessage& message : FParserMessages)
        emit messageAdded(message);
}

void TDebugSession::CollectParserMessages()
{
    FParserMessages.clear();
    if (auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(FDebugger->OuterProcedure))
        FParserMessages = ParserMessagesOf(*interpreted, RoutineName());
}

void TDebugSession::HookDebugger()
{
    TIBDebugger& debugger = *FDebugger;
    // These run on the worker during a move and in the owner otherwise; what
    // they hand over is copied out of the engine before it moves on.
    debugger.OnMessage = [this](TDebugProcedure* routine, TDebugStatement* statement,
                                const QString& category, const QString& text) {
        // Line -1 and an empty routine name stand for a message without a statement or a routine.
        TSessionMessage message{category, statement ? statement->Line() : -1, text,
                                routine ? routine->RoutineName : QString()};
        Deliver([this, message] {
            FMessages.push_back(message);
            emit messageAdded(message);
        });
    };
    debugger.OnExecuteDML = [this](TDebugProcedure* routine, TDebugStatement* statement) {
        TLastStatement last;
        last.Known = true;
        last.Routine = routine ? routine->RoutineName : QString();
        last.Line = statement ? statement->Line() : -1;
        // Statements that do not implement IDebugStatementInfo leave SQL and Plan at their
        // defaults.
        if (auto* info = dynamic_cast<IDebugStatementInfo*>(statement)) {
            info->GetStatementSQL(last.SQL);
            info->GetStatementPlan(last.Plan);
        }
        Deliver([this, last] {
            FLast = last;
            emit statementExecuted(last);
        });
    };
    debugger.OnSuspend = [this](TDebugProcedure*, TDebugProcedure* runtime) {
        if (!runtime)
            return;
        // Only the debugged routine's rows are its result; a called
        // routine's rows go to the statement that called it, but every
        // routine keeps its own.
        const bool debugged = runtime == FDebugger->OutermostRuntime;
        const QString routine = runtime->RoutineName;
        TSessionValues row = OutputValuesOf(*runtime);
        Deliver([this, routine, row, debugged] {
            // Empty rows still go to FRows for the debugged routine, but never to the per-routine
            // results.
            if (debugged)
                FRows.push_back(row);
            if (!row.empty())
                ResultsOf(routine).Rows.push_back(row);
            emit rowReturned(routine, row, debugged);
        });
    };
    debugger.OnRoutineFinished = [this](TDebugProcedure*, TDebugProcedure* runtime) {
        if (!runtime)
            return;
        const QString routine = runtime->RoutineName;
        TSessionValues final = OutputValuesOf(*runtime);
        Deliver([this, routine, final] {
            // An empty output set records no final values, so HasFinal stays false.
            if (!final.empty()) {
                TRoutineResults& results = ResultsOf(routine);
                results.Final = final;
                results.HasFinal = true;
            }
            emit routineFinished(routine);
        });
    };
    // Breakpoints change only in the owner thread, never during a move.
    debugger.OnBreakpointAdded = [this](TBreakPointInfo* breakpoint) {
        // A nonzero FIdOfNewBreakpoint gives the new breakpoint that id; otherwise the counter
        // hands out the next one.
        FBreakpointIds[breakpoint] = FIdOfNewBreakpoint ? FIdOfNewBreakpoint : FNextBreakpointId++;
    };
    // Changes asked for while a move runs are made between its statements.
    debugger.OnBetweenStatements = [this] { return ApplyPendingEdits(); };
    debugger.OnBreakpointDeleted = [this](TBreakPointInfo* breakpoint) {
        FBreakpointIds.erase(breakpoint);
    };
}

TRoutineResults& TDebugSession::ResultsOf(const QString& routine)
{
    auto results = std::find_if(FResults.begin(), FResults.end(),
                                [&routine](const auto& item) { return item.Routine == routine; });
    // Created on first use for each routine name, in the order routines first deliver values.
    if (results == FResults.end())
        results = FResults.insert(FResults.end(), TRoutineResults{routine, {}, {}, false});
    return *results;
}

// --- moving -------------------------------------------------------------------------

void TDebugSession::Start(bool runOn)
{
    // From Idle, runOn skips the starts-only rule, so the routine starts and runs on in one move.
    if (runOn && State() == TSessionState::Idle)
        Move(TMove::Run, false, QString(), -1);
    else
        Move(TMove::Start);
}

void TDebugSession::StepOver()
{
    Move(TMove::StepOver);
}

void TDebugSession::TraceInto()
{
    Move(TMove::TraceInto);
}

void TDebugSession::StepOut()
{
    Move(TMove::StepOut);
}

void TDebugSession::Run()
{
    Move(TMove::Run);
}

void TDebugSession::RunToLine(const QString& routine, int line)
{
    if (line < 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("A line number is 1 or more."));
    Move(TMove::RunToLine, routine, line);
}

void TDebugSession::RunToEnd(bool traceInto)
{
    Move(traceInto ? TMove::RunToEndTrace : TMove::RunToEndRun);
}

void TDebugSession::Move(TMove move, const QString& routine, int line)
{
    // Uses the session's own setting for whether the first move only starts the routine.
    Move(move, FFirstMoveStartsOnly, routine, line);
}

void TDebugSession::Move(TMove move, bool firstMoveStartsOnly, const QString& routine, int line)
{
    RequireDebugging();
    const TSessionState state = State();
    // A finished routine accepts only the run-to-end moves. Their loops in ExecuteMove then find
    // it finished at once.
    if (state == TSessionState::Finished && move != TMove::RunToEndTrace &&
        move != TMove::RunToEndRun)
        Fail(TSessionFailure::Refused,
             QStringLiteral("%1 has finished; reset to debug it again, or stop.")
                 .arg(RoutineName()));
    // Paused means the routine has already started, so a second Start is refused.
    if (state == TSessionState::Paused && move == TMove::Start)
        Fail(TSessionFailure::Refused, QStringLiteral("%1 is running already.").arg(RoutineName()));
    // After a reset the first move only starts the routine and shows where
    // execution begins; a run to the end goes on from there.
    const bool startsOnly = firstMoveStartsOnly && state == TSessionState::Idle &&
                            move != TMove::RunToEndTrace && move != TMove::RunToEndRun;
    // For example, with the setting on, StepOver from Idle becomes Start, while RunToEndRun keeps
    // its move.
    if (startsOnly)
        move = TMove::Start;
    if (state == TSessionState::Idle) {
        // A new run returns its own rows: those of the run before a reset
        // stay on show only until then.
        FResults.clear();
        FRows.clear();
        emit resultsCleared();
    }
    TDebugProcedure* target = nullptr;
    // Resolved on the owner's side before the state turns Running, so a bad name fails without
    // posting anything.
    if (move == TMove::RunToLine)
        target = RoutineNamed(routine, true);

    FOpenRoutines = OpenRoutineNames();
    // What the owner may read of the open routines while the worker runs,
    // to take changes of breakpoints: their statements are listed now, once.
    std::vector<TBreakpointBook::TOpenRoutine> open;
    for (const auto& routine : FDebugger->OpenObjects()) {
        routine->GetAllStatements();
        open.push_back(
            {routine->RoutineName, routine.get(), routine->GetDebugSource().split(u'\n')});
    }
    FBook.SetOpenRoutines(std::move(open));
    // The watches evaluated at the stop are those of now; changes made while
    // the move runs are merged when it stops.
    TWatchSnapshots watches = FWatches.Items();
    // A pause asked for before this move is no request to pause it.
    FDebugger->ClearPauseRequest();
    // Set before Running, so a Pause from any thread reaches the engine as soon as the state says
    // Running.
    FRunningDebugger.store(FDebugger.get());
    SetState(TSessionState::Running);
    // start records whether the move began from Idle. watches is moved into the closure, so the
    // worker evaluates its own copy.
    FWorker->Post([this, move, target, line, start = state == TSessionState::Idle,
                   watches = std::move(watches)]() mutable {
        // Edits booked before the worker picked up the move are made first.
        ApplyPendingEdits();
        TStopSnapshot stop;
        // From Idle, any move other than Start first starts the routine. The move itself is
        // skipped if starting failed.
        if (start && move != TMove::Start)
            stop = ExecuteMove(TMove::Start, nullptr, -1, watches);
        if (!stop.Failed)
            stop = ExecuteMove(move, target, line, watches);
        TEndSnapshot end;
        bool routineEnded = false;
        QString lost;
        // A lost connection skips the end handling; Stopped then tears down through
        // ConnectionLost.
        if (stop.Failed && stop.Failure == TSessionFailure::Connection) {
            lost = stop.Error;
        } else if (FDebugger->Running && FDebugger->IsFinished() && !FEnded) {
            // Reached once per routine end: FEnded, set by an earlier Stopped, keeps a later move
            // from building a second end.
            routineEnded = true;
            end = BuildEnd();
            if (end.Exception) {
                // What the routine did before the exception is undone, as
                // the server undoes the work of a failed call.
                FTransaction->RollbackQuietly();
                FDebugger->Evaluation().Release();
                end.RolledBack = true;
            } else if (FCommitOnEnd.load()) {
                CommitAtEnd(end);
            }
        } else if (stop.Failed && (move == TMove::RunToEndTrace || move == TMove::RunToEndRun)) {
            // A run to the end that cannot go on leaves nothing behind.
            FTransaction->RollbackQuietly();
            FDebugger->Evaluation().Release();
        }
        // Cleared on the worker before delivering, so a Pause after this point returns false.
        FRunningDebugger.store(nullptr);
        // stop and end are copied into the closure, and Stopped runs on the owner's side.
        Deliver([this, stop, end, routineEnded, lost] { Stopped(stop, end, routineEnded, lost); });
    });
}

TStopSnapshot TDebugSession::ExecuteMove(TMove move, TDebugProcedure* targetRoutine, int line,
                                         const TWatchSnapshots& watches)
{
    TIBDebugger& debugger = *FDebugger;
    TStopSnapshot stop;
    try {
        switch (move) {
        case TMove::Start:
            debugger.StartExecute();
            stop.Reason = TStopReason::Start;
            break;
        case TMove::StepOver:
            debugger.StepOver();
            stop.Reason = TStopReason::Step;
            break;
        case TMove::TraceInto:
            debugger.TraceInto();
            stop.Reason = TStopReason::Step;
            break;
        case TMove::StepOut:
            debugger.StepOut();
            stop.Reason = TStopReason::StepOut;
            break;
        case TMove::Run:
            debugger.Run(RunTarget::Run);
            stop.Reason = TStopReason::Run;
            break;
        case TMove::RunToLine:
            debugger.RunToLine(targetRoutine, line);
            stop.Reason = TStopReason::Line;
            break;
        case TMove::RunToEndTrace:
            // The loop checks for a pause between steps, so a pause ends a run to the end early
            // with reason End. The reason is then refined below.
            while (!debugger.IsFinished() && !debugger.PauseRequested())
                debugger.TraceInto();
            stop.Reason = TStopReason::End;
            break;
        case TMove::RunToEndRun:
            while (!debugger.IsFinished() && !debugger.PauseRequested())
                debugger.Run(RunTarget::Run);
            stop.Reason = TStopReason::End;
            break;
        }
    } catch (const std::exception& error) {
        ClassifyFailure(error, stop);
    }

    // The last raised exception is recorded even when the move itself failed.
    if (const TRaisedException raised = debugger.LastRaised(); raised.Raised) {
        stop.Raise.Raised = true;
        stop.Raise.User = raised.User;
        stop.Raise.Routine = raised.Routine ? raised.Routine->RoutineName : QString();
        stop.Raise.Line = raised.Line;
        stop.Raise.Exception = {raised.Info.ExceptionName, raised.Info.SQLCODE, raised.Info.GDSCODE,
                                raised.Info.Message};
    }
    if (!stop.Failed && debugger.Running) {
        // Stepping moves never report Pause or Breakpoint; they keep their Step or Start reason
        // unless the routine ended or stopped for an exception.
        const bool stepped =
            move == TMove::Start || move == TMove::StepOver || move == TMove::TraceInto;
        // Order of precedence: end, then pause, then exception, then breakpoint. A run that hits
        // none of these keeps its move's reason.
        if (debugger.IsFinished()) {
            stop.Reason = TStopReason::End;
        } else if (!stepped && debugger.PauseRequested()) {
            stop.Reason = TStopReason::Pause;
        } else if (debugger.StoppedForException()) {
            stop.Reason = TStopReason::Exception;
        } else if (!stepped) {
            // An id of 0 means there is no breakpoint at the current statement.
            if (const int id = BreakpointIdAtCurrentStatement())
                stop.Reason = TStopReason::Breakpoint, stop.BreakpointId = id;
        }
    }
    // Building the snapshot can reach the server too; a lost connection here turns the stop into a
    // Connection failure.
    try {
        stop.Position = BuildPosition();
        stop.Frames = BuildFrames();
        stop.Variables = BuildVariables(0);
        stop.Breakpoints = BuildBreakpoints();
        stop.Profile = BuildProfile();
        stop.Watches = watches;
        // Evaluated here, on the worker, so that a front end never waits for
        // the server to show them.
        if (!stop.Failed || stop.Failure != TSessionFailure::Connection)
            EvaluateWatches(stop.Watches);
    } catch (const EDebuggerConnectionLost& error) {
        stop.Failed = true;
        stop.Failure = TSessionFailure::Connection;
        stop.Error = error.Message();
    }
    // The state follows the position alone: Finished if it says so, otherwise Paused, failed stops
    // included.
    stop.State = stop.Position.Finished ? TSessionState::Finished : TSessionState::Paused;
    return stop;
}

void TDebugSession::ClassifyFailure(const std::exception& error, TStopSnapshot& stop)
{
    stop.Failed = true;
    stop.Error = ErrorMessageText(error);
    // Only EDebuggerConnectionLost counts as Connection; any other error becomes Debugger, or
    // ParserErrors below.
    if (dynamic_cast<const EDebuggerConnectionLost*>(&error)) {
        stop.Failure = TSessionFailure::Connection;
        return;
    }
    stop.Failure = TSessionFailure::Debugger;
    // Trace Into refuses to enter a called routine with parser errors.
    for (const auto& routine : FDebugger->OpenObjects()) {
        auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine.get());
        // The outer routine's parser errors were already refused in Prepare, so only called
        // routines are checked here. Each one with errors adds its messages, with its name and a
        // colon passed to ParserMessagesOf.
        if (routine.get() == FDebugger->OuterProcedure || !interpreted ||
            !interpreted->HasMessages({TMessageLevel::Error}))
            continue;
        stop.Failure = TSessionFailure::ParserErrors;
        TSessionMessages messages = ParserMessagesOf(*interpreted, routine->RoutineName,
                                                     routine->RoutineName + QStringLiteral(": "));
        stop.ErrorMessages.insert(stop.ErrorMessages.end(), messages.begin(), messages.end());
    }
}

void TDebugSession::Stopped(const TStopSnapshot& stop, const TEndSnapshot& end, bool routineEnded,
                            const QString& connectionLost)
{
    // A lost connection keeps the stop for reading but skips everything else, including the
    // merging of breakpoints and watches.
    if (!connectionLost.isEmpty()) {
        FLastStop = stop;
        ConnectionLost(connectionLost);
        return;
    }
    FLastStop = stop;
    FOpenRoutines = OpenRoutineNames();
    FBook.ClearOpenRoutines();
    // The transaction stays open unless this stop ended the routine and its work was rolled back
    // or committed.
    FTransactionOpen = !(routineEnded && (end.RolledBack || end.Committed));
    // The worker's breakpoint list replaces the book first; edits still pending are then made over
    // it.
    FBook.SetItems(stop.Breakpoints);
    // Changes that came after the worker's last look are made now.
    if (ApplyPendingEdits()) {
        FBook.SetItems(BuildBreakpoints());
        FLastStop.Breakpoints = FBook.Items();
    }
    // The watches as they are now, with the values the stop brought for
    // those not changed since the move began; the others are evaluated now.
    const bool unevaluated = FWatches.TakeValues(stop.Watches);
    // A failed stop, or a debugger already gone, leaves the unevaluated watches without values.
    if (unevaluated && FDebugger && !stop.Failed) {
        // Still Running meanwhile: nothing else changes the watches.
        try {
            EvaluateWatchesOnWorker();
        } catch (const EDebuggerConnectionLost& error) {
            ConnectionLost(error.Message());
            return;
        }
    }
    FLastStop.Watches = FWatches.Items();
    if (routineEnded) {
        FEnded = true;
        FEnd = end;
    }
    // The state changes before the signals, so handlers of stopped see the new state; WaitForStop
    // also quits on this change.
    SetState(stop.State);
    emit stopped(stop);
    if (routineEnded)
        emit ended(end);
    if (routineEnded && end.Committed)
        emit transactionEnded(true);
    emit breakpointsChanged(FBook.Items());
    emit watchesChanged(FWatches.Items());
}

void TDebugSession::SetCommitOnEnd(bool commit)
{
    // Atomic because the worker reads it when the routine ends during a move.
    FCommitOnEnd.store(commit);
}

void TDebugSession::CommitAtEnd(TEndSnapshot& end)
{
    // On the worker, right after the end: nothing else uses the transaction.
    try {
        // The prepared statements are released before the commit, as in EndTransaction. A failed
        // commit leaves Committed false, so Stopped keeps FTransactionOpen true.
        FDebugger->Evaluation().Release();
        FTransaction->Commit();
        end.Committed = true;
    } catch (const std::exception& error) {
        end.CommitError = ErrorMessageText(error);
    }
}

void TDebugSession::SetTraceCalls(bool traceCalls)
{
    RequireNotRunning();
    // Applied to a live engine as well as to later ones.
    FTraceCalls = traceCalls;
    if (FDebugger)
        FDebugger->TraceCalls = traceCalls;
}

void TDebugSession::SetEvaluationMode(TEvaluationMode mode)
{
    RequireNotRunning();
    // Only engines made by later Prepare calls get the mode; a prepared engine keeps its own.
    FEvaluationMode = mode;
}

bool TDebugSession::Pause()
{
    // Only a lock-free store: callable from any thread and from a signal
    // handler.
    TIBDebugger* debugger = FRunningDebugger.load();
    // Returns false when no move is running, since only a running move has an engine to pause.
    if (!debugger)
        return false;
    debugger->Pause();
    return true;
}

TStopSnapshot TDebugSession::WaitForStop()
{
    // Returns the last stop at once when not running. Otherwise a local loop runs until
    // stateChanged reports a state other than Running.
    if (State() == TSessionState::Running) {
        QEventLoop loop;
        const QMetaObject::Connection connection =
            connect(this, &TDebugSession::stateChanged, &loop, [&loop](TSessionState state) {
                if (state != TSessionState::Running)
                    loop.quit();
            });
        loop.exec();
        disconnect(connection);
    }
    return FLastStop;
}

void TDebugSession::Reset()
{
    RequireDebugging();
    // Messages, the last statement and the end are cleared here. Rows and routine results stay
    // until the next move from Idle clears them.
    FDebugger->ResetExecute();
    FTransactionOpen = false;
    FMessages.clear();
    FLast = TLastStatement();
    FEnded = false;
    FEnd = TEndSnapshot();
    FLastStop = TStopSnapshot();
    FLastStop.Reason = TStopReason::Start;
    FLastStop.State = TSessionState::Idle;
    FLastStop.Position = BuildPosition();
    FLastStop.Variables = BuildVariables(0);
    FLastStop.Watches = FWatches.Items();
    FLastStop.Breakpoints = BuildBreakpoints();
    SetState(TSessionState::Idle);
    emit wasReset(RoutineName());
}

bool TDebugSession::Stop()
{
    // Without a debugging, Stop returns false and is not refused, even while busy.
    if (!FDebugger)
        return false;
    RequireNotRunning();
    const QString routine = RoutineName();
    // True only when uncommitted work was still open and is now rolled back.
    const bool rolledBack = FTransactionOpen;
    EndDebugging();
    ClearDebugging();
    SetState(TSessionState::NotDebugging);
    emit debuggingStopped(routine, rolledBack);
    emit watchesChanged(FWatches.Items());
    emit breakpointsChanged(FBook.Items());
    return rolledBack;
}

void TDebugSession::EndDebugging()
{
    // The debugger's routines use the transaction, which uses the
    // connection: end them in that order. Uncommitted work is rolled back.
    if (FTransaction)
        FTransaction->RollbackQuietly();
    if (FDebugger) {
        FDebugger->ResetExecute();
        FDebugger->StopDebugger();
    }
    FDebugger.reset();
    FTransaction.reset();
    FSource = nullptr;
    // Ids are forgotten with the engine; FNextBreakpointId is not reset here.
    FBreakpointIds.clear();
    FTransactionOpen = false;
}

void TDebugSession::ClearDebugging()
{
    FKind = TRoutineKind::Procedure;
    FFromHistory.clear();
    FParserMessages.clear();
    FMessages.clear();
    FLast = TLastStatement();
    FResults.clear();
    FRows.clear();
    FLastStop = TStopSnapshot();
    FLastStop.State = TSessionState::NotDebugging;
    FEnd = TEndSnapshot();
    FEnded = false;
    FWatches.Clear();
    FBook.Clear();
}

void TDebugSession::ConnectionFailed(const EDebuggerConnectionLost& error)
{
    ConnectionLost(error.Message());
    // After the cleanup, the caller still receives a Connection failure.
    Fail(TSessionFailure::Connection, error.Message());
}

void TDebugSession::ConnectionLost(const QString& message)
{
    // The server has dropped the transaction with the connection; what is
    // left here goes quietly. The messages stay readable, to tell what
    // happened before.
    try {
        EndDebugging();
    } catch (const std::exception&) {
    }
    FCatalog.reset();
    FSchema = nullptr;
    FConnected.reset();
    SetState(TSessionState::NotDebugging);
    emit connectionLost(message);
}

// --- the debug transaction ------------------------------------------------------------

bool TDebugSession::CanEndTransaction() const
{
    if (!FDebugger || !FTransaction || FWorkerJob.load() != TWorkerJob::None)
        return false;
    // For example, a routine that finished without committing leaves FTransactionOpen true, so
    // Finished with an active transaction allows an end. Idle after Reset allows one only if
    // something set FTransactionOpen again.
    const TSessionState state = State();
    // Reading the start values' defaults starts the transaction too, but
    // leaves nothing to commit.
    return (state == TSessionState::Finished || state == TSessionState::Idle) && FTransactionOpen &&
           FTransaction->GetActive();
}

void TDebugSession::Commit()
{
    EndTransaction(true);
}

void TDebugSession::Rollback()
{
    EndTransaction(false);
}

void TDebugSession::EndTransaction(bool commit)
{
    RequireDebugging();
    if (!CanEndTransaction())
        Fail(TSessionFailure::Refused,
             QStringLiteral("Commit and rollback are possible once the routine has finished "
                            "without an exception, or after a reset when statements of the SQL "
                            "editor left work; never while the routine executes."));
    // Marked closed before the attempt. A failed commit or rollback is rolled back quietly and
    // raised as a Connection failure, and the transaction stays marked closed.
    FTransactionOpen = false;
    // The statements prepared for the debugging go with its transaction.
    FDebugger->Evaluation().Release();
    try {
        if (commit)
            FTransaction->Commit();
        else
            FTransaction->Rollback();
    } catch (const std::exception& error) {
        FTransaction->RollbackQuietly();
        Fail(TSessionFailure::Connection,
             QStringLiteral("Cannot end the debug transaction: %1").arg(ErrorMessageText(error)));
    }
    emit transactionEnded(commit);
}
