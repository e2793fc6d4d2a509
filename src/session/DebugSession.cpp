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
#include "session/SessionValues.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(TSessionFailure failure, const QString& message,
                       TSessionMessages messages = {})
{
    throw ESessionError(failure, message, std::move(messages));
}

QString OperationName(TTriggerOperation operation)
{
    return TriggerOperationName(operation).toLower();
}

// Turns an SQL literal into the value of an input variable, converted as
// the server converts it; raises BadInput with a message that names the
// variable.
void AssignLiteralToInput(TDebugProcedure* routine, TDebugVariable* variable,
                          const QString& literal)
{
    const QString text = literal.trimmed();
    if (!IsSqlLiteral(text))
        Fail(TSessionFailure::BadInput,
             QStringLiteral("%1 is not an SQL literal (value for %2); write numbers as 12 or "
                            "-7.50, texts and dates in single quotes, TRUE, FALSE or NULL.")
                 .arg(literal, variable->Name));
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        variable->Value = Variant::Null();
        return;
    }
    try {
        AssignInputText(routine, *variable, text);
    } catch (const EInputValueError& error) {
        Fail(TSessionFailure::BadInput, error.Message());
    }
}

} // namespace

QString ParserMessageCategory(std::uint8_t level)
{
    switch (level) {
    case 0:
        return QStringLiteral("Parser hint");
    case 1:
        return QStringLiteral("Parser warning");
    default:
        return QStringLiteral("Parser error");
    }
}

// The worker thread: moves are handed to it and run there one after
// another. Jobs and deliveries pass through queues under a standard mutex,
// so that everything a job reads was written before it was queued, and
// everything it hands back is complete when the owner takes it.
class TDebugSession::TWorker
{
public:
    TWorker() : FThread([this] { Loop(); }) {}
    ~TWorker()
    {
        {
            std::lock_guard lock(FLock);
            FQuit = true;
        }
        FWake.notify_one();
        FThread.join();
    }

    void Post(std::function<void()> job)
    {
        {
            std::lock_guard lock(FLock);
            FJobs.push_back(std::move(job));
        }
        FWake.notify_one();
    }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [this] { return FQuit || !FJobs.empty(); });
                if (FJobs.empty())
                    return;
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            job();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    bool FQuit = false;
    std::thread FThread;
};

// --- life ---------------------------------------------------------------------------

TDebugSession::TDebugSession(QObject* parent)
    : QObject(parent), FEvaluationMode(ReadEvaluationMode(FSettingsProblem))
{
    // The worker wakes the owner through an event counter of the system's,
    // which the owner's event loop watches; no object of the worker's making
    // crosses over.
    FWakeOwner = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeOwner < 0)
        throw Exception(QStringLiteral("Cannot create the debugger's event counter: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    FWakeNotifier = std::make_unique<QSocketNotifier>(FWakeOwner, QSocketNotifier::Read);
    connect(FWakeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        while (::read(FWakeOwner, &count, sizeof count) > 0) {
        }
        TakeDeliveries();
    });
    FWorker = std::make_unique<TWorker>();
}

TDebugSession::~TDebugSession()
{
    // A move in progress stops at the next statement; its results are not
    // wanted any more.
    Pause();
    FWorker.reset();
    FWakeNotifier.reset();
    ::close(FWakeOwner);
    // The move's stop will never be taken: nothing runs any more.
    FRunningDebugger.store(nullptr);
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
    if (QThread::currentThread() == thread()) {
        f();
        return;
    }
    {
        std::lock_guard lock(FDeliveryLock);
        FDeliveries.push_back(std::move(f));
    }
    const std::uint64_t one = 1;
    // A full counter has woken the owner already.
    [[maybe_unused]] const ssize_t written = ::write(FWakeOwner, &one, sizeof one);
}

void TDebugSession::TakeDeliveries()
{
    for (;;) {
        std::function<void()> f;
        {
            std::lock_guard lock(FDeliveryLock);
            if (FDeliveries.empty())
                return;
            f = std::move(FDeliveries.front());
            FDeliveries.pop_front();
        }
        f();
    }
}

void TDebugSession::SetState(TSessionState state)
{
    if (FState.load() == state)
        return;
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
    if (FSqlRunning.load())
        Fail(TSessionFailure::Refused,
             QStringLiteral("A statement of the SQL editor is running; wait for it to end."));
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

void TDebugSession::RequireNothingDebugged() const
{
    RequireConnected();
    RequireNotRunning();
    if (FDebugger)
        Fail(TSessionFailure::Refused,
             QStringLiteral("%1 is being debugged; stop it first (its work is rolled back) or "
                            "commit it once it has finished.")
                 .arg(RoutineName()));
}

void TDebugSession::RequireStartValues() const
{
    RequireDebugging();
    if (State() != TSessionState::Idle)
        Fail(TSessionFailure::Refused,
             QStringLiteral("The start values are set before the routine starts; reset it "
                            "first."));
}

// --- connection ---------------------------------------------------------------------

void TDebugSession::Connect(const TConnectionSettings& settings)
{
    if (FConnected)
        Fail(TSessionFailure::Refused, QStringLiteral("A database is connected already."));
    try {
        TDBConnectionSpec spec = TDBConnectionSpec::Parse(settings.Database);
        spec.UserName = settings.User;
        spec.Password = settings.Password;
        spec.CharacterSet = settings.Charset;
        spec.Role = settings.Role;
        spec.ClientLibrary = settings.ClientLibrary;
        FConnected = TDBConnectedDatabase::Open(spec);
        FSchema = dynamic_cast<TIBSSchema*>(FConnected->Schema());
    } catch (const std::exception& error) {
        const QString message = ErrorMessageText(error);
        FSchema = nullptr;
        FConnected.reset();
        Fail(TSessionFailure::Connection,
             QStringLiteral("Cannot connect to %1: %2").arg(settings.Database, message));
    }
    if (!FSchema) {
        FConnected.reset();
        Fail(TSessionFailure::Debugger,
             QStringLiteral("The database %1 has no InterBase schema.").arg(settings.Database));
    }
    FCatalog = std::make_unique<TIBDebugRoutineCatalog>(*FSchema);
    FDatabaseName = settings.Database;
}

void TDebugSession::Disconnect()
{
    RequireNotRunning();
    Stop();
    FCatalog.reset();
    FSchema = nullptr;
    FConnected.reset();
    FDatabaseName.clear();
}

bool TDebugSession::IsConnected() const
{
    return FConnected != nullptr;
}

std::vector<TRoutineListing> TDebugSession::ListRoutines() const
{
    RequireConnected();
    RequireNotRunning();
    std::vector<TRoutineListing> result;
    const auto listRoutines = [&result](TDBW_InterfaceList& list, const QString& kind,
                                        const QString& prefix) {
        for (int i = 0; i < list.Count(); ++i)
            if (auto* routine = list.ItemAs<IDBW_Routine>(i))
                result.push_back({kind, prefix + routine->GetName(), ProcedureSignature(*routine)});
    };
    listRoutines(FSchema->GetObjectList(ObjectTypes::Procedure), QStringLiteral("procedure"),
                 QString());
    listRoutines(FSchema->GetObjectList(ObjectTypes::Function), QStringLiteral("function"),
                 QString());
    TDBW_InterfaceList& packages = FSchema->GetObjectList(ObjectTypes::Module);
    for (int i = 0; i < packages.Count(); ++i)
        if (auto* package = packages.ItemAs<IDBW_Module>(i)) {
            result.push_back({QStringLiteral("package"), package->GetName(), QString()});
            const QString prefix = SQLIdentifier(package->GetName()) + u'.';
            listRoutines(package->GetProcedures(), QStringLiteral("procedure"), prefix);
            listRoutines(package->GetFunctions(), QStringLiteral("function"), prefix);
        }
    TDBW_InterfaceList& triggers = FSchema->GetObjectList(ObjectTypes::Trigger);
    for (int i = 0; i < triggers.Count(); ++i)
        if (auto* trigger = triggers.ItemAs<IDBW_Trigger>(i))
            result.push_back({QStringLiteral("trigger"),
                              trigger->GetRelationName() + u'.' + trigger->GetName(),
                              trigger->GetTriggerTypeText()});
    return result;
}

// --- preparing ----------------------------------------------------------------------

void TDebugSession::PrepareProcedure(const QString& name)
{
    RequireNothingDebugged();
    IDebugRoutineSource* source = FCatalog->FindRoutine(name, DebugObjectKind::StoredProcedure);
    if (!source)
        Fail(TSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no procedure %1.").arg(name));
    Prepare(source, false, TTriggerOperation::Insert);
}

void TDebugSession::PrepareFunction(const QString& name)
{
    RequireNothingDebugged();
    IDebugRoutineSource* source = FCatalog->FindRoutine(name, DebugObjectKind::StoredFunction);
    if (!source)
        Fail(TSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no function %1.").arg(name));
    Prepare(source, false, TTriggerOperation::Insert);
}

bool TDebugSession::IsFunction(const QString& name) const
{
    return FCatalog && !FCatalog->FindRoutine(name, DebugObjectKind::StoredProcedure) &&
           FCatalog->FindRoutine(name, DebugObjectKind::StoredFunction);
}

void TDebugSession::PrepareTrigger(const QString& name, TTriggerOperation operation)
{
    RequireNothingDebugged();
    IDebugRoutineSource* source = FCatalog->FindTrigger(name);
    if (!source)
        Fail(TSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no trigger %1.").arg(name));
    auto* trigger = dynamic_cast<IDBW_Trigger*>(
        FSchema->GetObjectList(ObjectTypes::Trigger).FindByName(source->Name(), QString(), false));
    // A trigger that never fires on the operation would be debugged for
    // something the server never does.
    if (trigger && (trigger->GetOperations() & TriggerOperationBit(operation)) == 0)
        Fail(TSessionFailure::BadInput,
             QStringLiteral("Trigger %1 (%2) does not fire on %3.")
                 .arg(source->Name(), trigger->GetTriggerTypeText(), OperationName(operation)));
    Prepare(source, true, operation);
}

void TDebugSession::Prepare(IDebugRoutineSource* source, bool isTrigger,
                            TTriggerOperation operation)
{
    ClearDebugging();
    FRefusedSource = TRoutineSource();
    FSource = source;
    FIsTrigger = isTrigger;
    FOperation = operation;
    FTransaction = FConnected->Connection()->CreateTransaction();
    FDebugger = std::make_unique<TIBDebugger>();
    FDebugger->Transaction = FTransaction.get();
    FDebugger->Catalog = FCatalog.get();
    if (isTrigger)
        FDebugger->SetDebuggedTrigger(source);
    else
        FDebugger->SetDebuggedRoutine(source);
    FDebugger->StopOnExceptions = FExceptionStops;
    FDebugger->TraceCalls = FTraceCalls;
    FDebugger->Evaluation().Mode = FEvaluationMode;
    HookDebugger();

    try {
        FDebugger->PrepareInternals();
    } catch (const std::exception& error) {
        const QString message = ErrorMessageText(error);
        EndDebugging();
        Fail(TSessionFailure::Debugger, message);
    }
    CollectParserMessages();
    auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(FDebugger->OuterProcedure);
    if (interpreted && interpreted->HasMessages({2})) {
        // A tree the parser could not build completely would run something
        // other than the routine.
        const TSessionMessages messages = FParserMessages;
        FRefusedSource = SourceOf(FDebugger->OuterProcedure);
        EndDebugging();
        Fail(TSessionFailure::ParserErrors,
             QStringLiteral("Parser found errors, this routine cannot be debugged."), messages);
    }
    if (isTrigger)
        dynamic_cast<TDebugTrigger&>(*FDebugger->OuterProcedure).SetOperation(operation);

    // An input nobody gives is NULL.
    for (const auto& variable : FDebugger->InitialValues()->Variables())
        if (variable->Kind == DebugVariableKind::Input ||
            variable->Kind == DebugVariableKind::InputOutput)
            variable->Value = Variant::Null();

    FMessages = FParserMessages;
    if (!FSettingsProblem.isEmpty())
        FDebugger->OnMessage(nullptr, nullptr, QStringLiteral("Warning"), FSettingsProblem);
    FLastStop = TStopSnapshot();
    FLastStop.Reason = TStopReason::Start;
    FLastStop.State = TSessionState::Idle;
    FLastStop.Position = BuildPosition();
    SetState(TSessionState::Idle);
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
        FBreakpointIds[breakpoint] = FNextBreakpointId++;
    };
    debugger.OnBreakpointDeleted = [this](TBreakPointInfo* breakpoint) {
        FBreakpointIds.erase(breakpoint);
    };
}

TRoutineResults& TDebugSession::ResultsOf(const QString& routine)
{
    auto results = std::find_if(FResults.begin(), FResults.end(),
                                [&routine](const auto& item) { return item.Routine == routine; });
    if (results == FResults.end())
        results = FResults.insert(FResults.end(), TRoutineResults{routine, {}, {}, false});
    return *results;
}

// --- start values -------------------------------------------------------------------

TStartValues TDebugSession::SetInputs(const TInputTexts& texts, bool fromHistory)
{
    RequireStartValues();
    TIBDebugger& debugger = *FDebugger;
    FFromHistory.clear();
    try {
        if (FIsTrigger) {
            SetTriggerValues(debugger, FOperation, texts);
        } else {
            TInputTexts all = texts;
            if (fromHistory) {
                // The inputs left out take the values last used for a
                // procedure with these parameters.
                QStringList names;
                for (const TDebugVariable* variable : InputParameters(debugger))
                    names << variable->Name;
                if (const TParamValuesEntry* entry = FHistory.FindLatest(names)) {
                    for (const TParamValue& value :
                         TParamValuesCache::ValuesFromEntry(*entry, names)) {
                        const bool given =
                            std::any_of(texts.begin(), texts.end(), [&value](const auto& text) {
                                return VariableNameMatches(value.Name, text.first);
                            });
                        if (given || (!value.IsNull && !value.UseDefault && value.Value.isEmpty()))
                            continue;
                        all.emplace_back(value.Name, InputTextOf(value));
                        FFromHistory << value.Name;
                    }
                }
            }
            const std::vector<TParamValue> stored = SetInputTexts(debugger, all);
            if (fromHistory && !stored.empty())
                FHistory.StoreValues(stored);
        }
    } catch (const EInputValueError& error) {
        FFromHistory.clear();
        Fail(TSessionFailure::BadInput, error.Message());
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        Fail(TSessionFailure::Connection, error.Message());
    }
    FLastStop.Variables = BuildVariables(0);
    return StartValues();
}

void TDebugSession::SetTriggerOperation(TTriggerOperation operation)
{
    RequireStartValues();
    if (!FIsTrigger)
        Fail(TSessionFailure::Refused,
             QStringLiteral("%1 is a procedure: it has no operation.").arg(RoutineName()));
    try {
        SetTriggerValues(*FDebugger, operation, {});
    } catch (const EInputValueError& error) {
        Fail(TSessionFailure::BadInput, error.Message());
    }
    FOperation = operation;
    FFromHistory.clear();
    FLastStop.Variables = BuildVariables(0);
}

void TDebugSession::SetInputLiteral(const QString& name, const QString& literal)
{
    RequireStartValues();
    TDebugVariable* variable = FDebugger->InitialValues()->FindOwnVariable(
        name, {DebugVariableKind::Input, DebugVariableKind::InputOutput});
    if (!variable || variable->IsContextField)
        Fail(TSessionFailure::BadInput,
             QStringLiteral("Procedure %1 has no input parameter %2.").arg(RoutineName(), name));
    AssignLiteralToInput(FDebugger->OuterProcedure, variable, literal);
}

void TDebugSession::SetTriggerLiteral(bool oldValue, const QString& column, const QString& literal)
{
    RequireStartValues();
    auto* source = dynamic_cast<IDebugTriggerSource*>(FSource);
    if (!FIsTrigger || !source)
        Fail(TSessionFailure::BadInput, QStringLiteral("%1 is no trigger.").arg(RoutineName()));
    const QString prefix = (oldValue ? source->OldPrefix() : source->NewPrefix()) + u'.';
    TDebugVariable* variable = nullptr;
    // The column as written, then as an exact name in double quotes, then in
    // back quotes, as the context variables may be named either way.
    for (const QString& candidate : {column, u'"' + column + u'"', u'`' + column + u'`'}) {
        variable = FDebugger->InitialValues()->FindOwnVariable(prefix + candidate);
        if (variable)
            break;
    }
    if (!variable)
        Fail(TSessionFailure::BadInput, QStringLiteral("Trigger %1 has no %2 value for column %3.")
                                            .arg(RoutineName(), prefix.chopped(1), column));
    AssignLiteralToInput(FDebugger->OuterProcedure, variable, literal);
}

TStartValues TDebugSession::StartValues() const
{
    TStartValues values;
    values.Routine = RoutineName();
    values.Trigger = FIsTrigger;
    values.Operation = FOperation;
    values.FromHistory = FFromHistory;
    if (FDebugger)
        for (const auto& variable : FDebugger->InitialValues()->Variables())
            if (variable->Kind == DebugVariableKind::Input ||
                variable->Kind == DebugVariableKind::InputOutput)
                values.Inputs.push_back(SessionValueOf(*variable, variable->Name));
    return values;
}

QString TDebugSession::DeclaredDefault(const QString& parameter)
{
    RequireDebugging();
    try {
        return DeclaredDefaultText(FDebugger->OuterProcedure, parameter);
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        Fail(TSessionFailure::Connection, error.Message());
    }
}

// --- moving -------------------------------------------------------------------------

void TDebugSession::Start()
{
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
    RequireDebugging();
    const TSessionState state = State();
    if (state == TSessionState::Finished && move != TMove::RunToEndTrace &&
        move != TMove::RunToEndRun)
        Fail(TSessionFailure::Refused,
             QStringLiteral("%1 has finished; reset to debug it again, or stop.")
                 .arg(RoutineName()));
    if (state == TSessionState::Paused && move == TMove::Start)
        Fail(TSessionFailure::Refused, QStringLiteral("%1 is running already.").arg(RoutineName()));
    // After a reset the first move only starts the routine and shows where
    // execution begins; a run to the end goes on from there.
    const bool startsOnly = FFirstMoveStartsOnly && state == TSessionState::Idle &&
                            move != TMove::RunToEndTrace && move != TMove::RunToEndRun;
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
    if (move == TMove::RunToLine)
        target = RoutineNamed(routine, true);

    FOpenRoutines = OpenRoutineNames();
    // A pause asked for before this move is no request to pause it.
    FDebugger->ClearPauseRequest();
    FRunningDebugger.store(FDebugger.get());
    SetState(TSessionState::Running);
    FWorker->Post([this, move, target, line, start = state == TSessionState::Idle] {
        TStopSnapshot stop;
        if (start && move != TMove::Start)
            stop = ExecuteMove(TMove::Start, nullptr, -1);
        if (!stop.Failed)
            stop = ExecuteMove(move, target, line);
        TEndSnapshot end;
        bool routineEnded = false;
        QString lost;
        if (stop.Failed && stop.Failure == TSessionFailure::Connection) {
            lost = stop.Error;
        } else if (FDebugger->Running && FDebugger->IsFinished() && !FEnded) {
            routineEnded = true;
            end = BuildEnd();
            if (end.Exception) {
                // What the routine did before the exception is undone, as
                // the server undoes the work of a failed call.
                FTransaction->RollbackQuietly();
                FDebugger->Evaluation().Release();
                end.RolledBack = true;
            }
        } else if (stop.Failed && (move == TMove::RunToEndTrace || move == TMove::RunToEndRun)) {
            // A run to the end that cannot go on leaves nothing behind.
            FTransaction->RollbackQuietly();
            FDebugger->Evaluation().Release();
        }
        FRunningDebugger.store(nullptr);
        Deliver([this, stop, end, routineEnded, lost] { Stopped(stop, end, routineEnded, lost); });
    });
}

TStopSnapshot TDebugSession::ExecuteMove(TMove move, TDebugProcedure* targetRoutine, int line)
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

    if (const TRaisedException raised = debugger.LastRaised(); raised.Raised) {
        stop.Raise.Raised = true;
        stop.Raise.User = raised.User;
        stop.Raise.Routine = raised.Routine ? raised.Routine->RoutineName : QString();
        stop.Raise.Line = raised.Line;
        stop.Raise.Exception = {raised.Info.ExceptionName, raised.Info.SQLCODE, raised.Info.GDSCODE,
                                raised.Info.Message};
    }
    if (!stop.Failed && debugger.Running) {
        const bool stepped =
            move == TMove::Start || move == TMove::StepOver || move == TMove::TraceInto;
        if (debugger.IsFinished()) {
            stop.Reason = TStopReason::End;
        } else if (!stepped && debugger.PauseRequested()) {
            stop.Reason = TStopReason::Pause;
        } else if (debugger.StoppedForException()) {
            stop.Reason = TStopReason::Exception;
        } else if (!stepped) {
            if (const int id = BreakpointIdAtCurrentStatement())
                stop.Reason = TStopReason::Breakpoint, stop.BreakpointId = id;
        }
    }
    try {
        stop.Position = BuildPosition();
        stop.Frames = BuildFrames();
        stop.Variables = BuildVariables(0);
        stop.Breakpoints = BuildBreakpoints();
        stop.Watches = FWatches;
        // Evaluated here, on the worker, so that a front end never waits for
        // the server to show them.
        if (!stop.Failed || stop.Failure != TSessionFailure::Connection)
            EvaluateWatches(stop.Watches);
    } catch (const EDebuggerConnectionLost& error) {
        stop.Failed = true;
        stop.Failure = TSessionFailure::Connection;
        stop.Error = error.Message();
    }
    stop.State = stop.Position.Finished ? TSessionState::Finished : TSessionState::Paused;
    return stop;
}

void TDebugSession::ClassifyFailure(const std::exception& error, TStopSnapshot& stop)
{
    stop.Failed = true;
    stop.Error = ErrorMessageText(error);
    if (dynamic_cast<const EDebuggerConnectionLost*>(&error)) {
        stop.Failure = TSessionFailure::Connection;
        return;
    }
    stop.Failure = TSessionFailure::Debugger;
    // Trace Into refuses to enter a called routine with parser errors.
    for (const auto& routine : FDebugger->OpenObjects()) {
        auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine.get());
        if (routine.get() == FDebugger->OuterProcedure || !interpreted ||
            !interpreted->HasMessages({2}))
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
    if (!connectionLost.isEmpty()) {
        FLastStop = stop;
        ConnectionLost(connectionLost);
        return;
    }
    FLastStop = stop;
    FOpenRoutines = OpenRoutineNames();
    FTransactionOpen = !(routineEnded && end.RolledBack);
    FWatches = stop.Watches;
    FBreakpointSnapshots = stop.Breakpoints;
    if (routineEnded) {
        FEnded = true;
        FEnd = end;
        FCanEndTransaction = !end.Exception;
    }
    SetState(stop.State);
    emit stopped(stop);
    if (routineEnded)
        emit ended(end);
    emit breakpointsChanged(FBreakpointSnapshots);
    emit watchesChanged(FWatches);
}

void TDebugSession::SetExceptionStops(TExceptionStops stops)
{
    RequireNotRunning();
    FExceptionStops = stops;
    if (FDebugger)
        FDebugger->StopOnExceptions = stops;
}

void TDebugSession::SetTraceCalls(bool traceCalls)
{
    RequireNotRunning();
    FTraceCalls = traceCalls;
    if (FDebugger)
        FDebugger->TraceCalls = traceCalls;
}

void TDebugSession::SetEvaluationMode(TEvaluationMode mode)
{
    RequireNotRunning();
    FEvaluationMode = mode;
}

bool TDebugSession::Pause()
{
    // Only a lock-free store: callable from any thread and from a signal
    // handler.
    TIBDebugger* debugger = FRunningDebugger.load();
    if (!debugger)
        return false;
    debugger->Pause();
    return true;
}

TStopSnapshot TDebugSession::WaitForStop()
{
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
    FDebugger->ResetExecute();
    FTransactionOpen = false;
    FMessages.clear();
    FLast = TLastStatement();
    FEnded = false;
    FEnd = TEndSnapshot();
    FCanEndTransaction = false;
    FLastStop = TStopSnapshot();
    FLastStop.Reason = TStopReason::Start;
    FLastStop.State = TSessionState::Idle;
    FLastStop.Position = BuildPosition();
    FLastStop.Variables = BuildVariables(0);
    FLastStop.Watches = FWatches;
    FLastStop.Breakpoints = BuildBreakpoints();
    SetState(TSessionState::Idle);
    emit wasReset(RoutineName());
}

bool TDebugSession::Stop()
{
    if (!FDebugger)
        return false;
    RequireNotRunning();
    const QString routine = RoutineName();
    const bool rolledBack = FTransactionOpen;
    EndDebugging();
    ClearDebugging();
    SetState(TSessionState::NotDebugging);
    emit debuggingStopped(routine, rolledBack);
    emit watchesChanged(FWatches);
    emit breakpointsChanged(FBreakpointSnapshots);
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
    FBreakpointIds.clear();
    FTransactionOpen = false;
}

void TDebugSession::ClearDebugging()
{
    FIsTrigger = false;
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
    FCanEndTransaction = false;
    FWatches.clear();
    FBreakpointSnapshots.clear();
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
    FCanEndTransaction = false;
    SetState(TSessionState::NotDebugging);
    emit connectionLost(message);
}

// --- the debug transaction ------------------------------------------------------------

bool TDebugSession::CanEndTransaction() const
{
    if (!FDebugger || !FTransaction || FSqlRunning.load())
        return false;
    const TSessionState state = State();
    return (state == TSessionState::Finished || state == TSessionState::Idle) &&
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
    FCanEndTransaction = false;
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

// --- SQL in the debug transaction ----------------------------------------------------

void TDebugSession::ExecuteSql(const TSqlRequest& request)
{
    RequireDebugging();
    // One thing at a time on the worker: a statement never waits behind a
    // run, nor a second statement behind the first.
    RequireNotRunning();
    if (!FConnected)
        Fail(TSessionFailure::Refused, QStringLiteral("No database is connected."));
    FSqlRunning.store(true);
    emit sqlRunningChanged(true);
    TDBW_Connection* connection = FConnected->Connection();
    TDBW_Transaction* transaction = FTransaction.get();
    FWorker->Post([this, connection, transaction, request] {
        const TSqlResult result = ExecuteSqlRequest(*connection, *transaction, request);
        Deliver([this, result] {
            FLastSql = result;
            FSqlRunning.store(false);
            emit sqlRunningChanged(false);
            emit sqlExecuted(result);
        });
    });
}

TSqlResult TDebugSession::WaitForSql()
{
    if (FSqlRunning.load()) {
        QEventLoop loop;
        const QMetaObject::Connection connection =
            connect(this, &TDebugSession::sqlRunningChanged, &loop, [&loop](bool running) {
                if (!running)
                    loop.quit();
            });
        loop.exec();
        disconnect(connection);
    }
    return FLastSql;
}

// --- routines -------------------------------------------------------------------------

QString TDebugSession::RoutineName() const
{
    return FSource ? FSource->Name() : QString();
}

QStringList TDebugSession::OpenRoutines() const
{
    // Trace Into opens routines on the worker; during a move the list of
    // the last stop stands.
    if (State() == TSessionState::Running)
        return FOpenRoutines;
    return OpenRoutineNames();
}

QStringList TDebugSession::OpenRoutineNames() const
{
    QStringList names;
    if (FDebugger)
        for (const auto& routine : FDebugger->OpenObjects())
            names << routine->RoutineName;
    return names;
}

TDebugProcedure* TDebugSession::RoutineNamed(const QString& name, bool open)
{
    TIBDebugger& debugger = *FDebugger;
    if (name.isEmpty()) {
        // The design routine of the current call, or the debugged one.
        if (debugger.Running && debugger.CurrentProcedure)
            return debugger.CurrentProcedure;
        return debugger.OuterProcedure;
    }
    if (VariableNameMatches(debugger.OuterProcedure->RoutineName, name))
        return debugger.OuterProcedure;
    if (TDebugProcedure* found = debugger.FindOpenRoutine(name, QString(), QString()))
        return found;
    if (!open)
        Fail(TSessionFailure::Refused, QStringLiteral("%1 is not open; open it first.").arg(name));
    TDebugProcedure* routine = nullptr;
    try {
        routine = debugger.FindOrOpenRoutine(name, QString(), 0);
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        Fail(TSessionFailure::Connection, error.Message());
    }
    if (!routine)
        Fail(TSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no procedure %1.").arg(name));
    return routine;
}

TOpenedRoutine TDebugSession::OpenRoutine(const QString& name)
{
    RequireDebugging();
    TIBDebugger& debugger = *FDebugger;
    TOpenedRoutine opened;
    opened.AlreadyOpen = VariableNameMatches(debugger.OuterProcedure->RoutineName, name) ||
                         debugger.FindOpenRoutine(name, QString(), QString()) != nullptr;
    TDebugProcedure* routine = RoutineNamed(name, true);
    opened.Routine = routine->RoutineName;
    // A routine the parser could not read opens, but cannot be debugged.
    if (auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine)) {
        opened.Messages = ParserMessagesOf(*interpreted, routine->RoutineName);
        opened.ParserErrors = interpreted->HasMessages({2});
    }
    if (!opened.AlreadyOpen)
        emit routineOpened(opened);
    return opened;
}

TRoutineSource TDebugSession::Source(const QString& name)
{
    RequireDebugging();
    return SourceOf(RoutineNamed(name, true));
}

TRoutineSource TDebugSession::SourceOf(TDebugProcedure* routine) const
{
    TIBDebugger& debugger = *FDebugger;
    TRoutineSource source;
    source.Routine = routine->RoutineName;
    TDebugProcedure* current = debugger.Running ? debugger.CurrentProcedure : nullptr;
    if (current == routine && debugger.CurrentStatement)
        source.CurrentLine = debugger.CurrentStatement->Line();
    const QStringList lines = routine->GetDebugSource().split(u'\n');
    for (int line = 0; line < lines.size(); ++line) {
        TSourceLine item;
        item.Text = lines[line];
        item.Statement = routine->FindStatementAtLine(line) != nullptr;
        if (const TBreakPointInfo* breakpoint = routine->FindBreakpoint(line)) {
            const auto id = FBreakpointIds.find(breakpoint);
            item.BreakpointId = id == FBreakpointIds.end() ? 0 : id->second;
        }
        source.Lines.push_back(item);
    }
    return source;
}

// --- breakpoints ----------------------------------------------------------------------

TBreakPointInfo* TDebugSession::BreakpointById(int id) const
{
    for (const auto& [breakpoint, breakpointId] : FBreakpointIds)
        if (breakpointId == id)
            return const_cast<TBreakPointInfo*>(breakpoint);
    Fail(TSessionFailure::BadInput, FBreakpointIds.empty()
                                        ? QStringLiteral("There are no breakpoints.")
                                        : QStringLiteral("There is no breakpoint %1.").arg(id));
}

int TDebugSession::StatementLineFrom(TDebugProcedure* routine, int line) const
{
    if (line < 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("A line number is 1 or more."));
    const int lines = static_cast<int>(routine->GetDebugSource().count(u'\n')) + 1;
    for (int candidate = line; candidate < lines; ++candidate)
        if (routine->FindStatementAtLine(candidate))
            return candidate;
    Fail(TSessionFailure::BadInput, QStringLiteral("No statement begins on or after line %1 of %2.")
                                        .arg(line + 1)
                                        .arg(routine->RoutineName));
}

TBreakpointSnapshot TDebugSession::SnapshotOf(const TBreakPointInfo* breakpoint,
                                              int requestedLine) const
{
    const int id = FBreakpointIds.at(breakpoint);
    for (TBreakpointSnapshot snapshot : FBreakpointSnapshots)
        if (snapshot.Id == id) {
            snapshot.RequestedLine = requestedLine;
            if (snapshot.Line != requestedLine)
                snapshot.Note = QStringLiteral("No statement begins on line %1; the breakpoint "
                                               "is on line %2, where the next one does.")
                                    .arg(requestedLine + 1)
                                    .arg(snapshot.Line + 1);
            return snapshot;
        }
    return {};
}

TBreakpointSnapshot TDebugSession::SetBreakpoint(const QString& routineName, int requestedLine,
                                                 int passCount, const QString& condition,
                                                 bool* changed)
{
    RequireDebugging();
    if (passCount < 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("A pass count is 0 or more."));
    TDebugProcedure* routine = RoutineNamed(routineName, true);
    const int line = StatementLineFrom(routine, requestedLine);
    TBreakPointInfo* breakpoint = routine->FindBreakpoint(line);
    const bool existed = breakpoint != nullptr;
    if (!breakpoint)
        breakpoint = FDebugger->ToggleBreakpoint(routine, line);
    breakpoint->PassCount = passCount;
    breakpoint->Condition = condition.trimmed();
    if (breakpoint->Disabled)
        FDebugger->SetBreakpointEnabled(breakpoint, true);
    if (changed)
        *changed = existed;
    PublishBreakpoints();
    return SnapshotOf(breakpoint, requestedLine);
}

TBreakpointSnapshot TDebugSession::ToggleBreakpoint(const QString& routineName, int requestedLine)
{
    RequireDebugging();
    TDebugProcedure* routine = RoutineNamed(routineName, true);
    const TBreakPointInfo* breakpoint =
        FDebugger->ToggleBreakpoint(routine, StatementLineFrom(routine, requestedLine));
    PublishBreakpoints();
    if (!breakpoint)
        return {};
    return SnapshotOf(breakpoint, requestedLine);
}

void TDebugSession::RemoveBreakpoint(int id)
{
    RequireDebugging();
    FDebugger->RemoveBreakpoint(BreakpointById(id));
    PublishBreakpoints();
}

void TDebugSession::RemoveAllBreakpoints()
{
    RequireDebugging();
    FDebugger->RemoveAllBreakpoints();
    PublishBreakpoints();
}

void TDebugSession::EnableBreakpoint(int id, bool enabled)
{
    RequireDebugging();
    FDebugger->SetBreakpointEnabled(BreakpointById(id), enabled);
    PublishBreakpoints();
}

void TDebugSession::ChangeBreakpoint(int id, int passCount, const QString& condition)
{
    RequireDebugging();
    if (passCount < 0)
        Fail(TSessionFailure::BadInput, QStringLiteral("A pass count is 0 or more."));
    TBreakPointInfo* breakpoint = BreakpointById(id);
    breakpoint->PassCount = passCount;
    breakpoint->Condition = condition.trimmed();
    PublishBreakpoints();
}

TBreakpointSnapshots TDebugSession::Breakpoints() const
{
    // During a move the worker counts arrivals; the last snapshot stands.
    if (State() == TSessionState::Running || !FDebugger)
        return FBreakpointSnapshots;
    return BuildBreakpoints();
}

void TDebugSession::PublishBreakpoints()
{
    FBreakpointSnapshots = BuildBreakpoints();
    FLastStop.Breakpoints = FBreakpointSnapshots;
    emit breakpointsChanged(FBreakpointSnapshots);
}

TBreakpointSnapshots TDebugSession::BuildBreakpoints() const
{
    TBreakpointSnapshots result;
    if (!FDebugger)
        return result;
    for (const auto& routine : FDebugger->OpenObjects())
        for (const auto& breakpoint : routine->Breakpoints()) {
            TBreakpointSnapshot snapshot;
            const auto id = FBreakpointIds.find(breakpoint.get());
            snapshot.Id = id == FBreakpointIds.end() ? 0 : id->second;
            snapshot.Routine = routine->RoutineName;
            snapshot.Line = breakpoint->Line;
            snapshot.Enabled = !breakpoint->Disabled;
            snapshot.Condition = breakpoint->Condition.trimmed();
            snapshot.PassCount = breakpoint->PassCount;
            snapshot.Hits = breakpoint->Hits;
            if (breakpoint->Statement)
                snapshot.Statement = OneLine(breakpoint->Statement->DisplayText());
            result.push_back(snapshot);
        }
    return result;
}

int TDebugSession::BreakpointIdAtCurrentStatement() const
{
    TIBDebugger& debugger = *FDebugger;
    if (!debugger.CurrentStatement || !debugger.CurrentProcedure)
        return 0;
    const TBreakPointInfo* breakpoint =
        debugger.CurrentProcedure->FindBreakpoint(debugger.CurrentStatement->Line());
    if (!breakpoint || breakpoint->Disabled)
        return 0;
    const auto id = FBreakpointIds.find(breakpoint);
    return id == FBreakpointIds.end() ? 0 : id->second;
}

// --- watches --------------------------------------------------------------------------

int TDebugSession::AddWatch(const QString& expression)
{
    RequireDebugging();
    if (expression.trimmed().isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A watch needs an expression."));
    TWatchSnapshot watch;
    watch.Id = FNextWatchId++;
    watch.Expression = expression.trimmed();
    FWatches.push_back(watch);
    RefreshWatches();
    return watch.Id;
}

TWatchSnapshot& TDebugSession::WatchById(int id)
{
    for (TWatchSnapshot& watch : FWatches)
        if (watch.Id == id)
            return watch;
    Fail(TSessionFailure::BadInput, QStringLiteral("There is no watch %1.").arg(id));
}

void TDebugSession::ChangeWatch(int id, const QString& expression)
{
    RequireDebugging();
    if (expression.trimmed().isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A watch needs an expression."));
    TWatchSnapshot& watch = WatchById(id);
    watch.Expression = expression.trimmed();
    watch.Evaluated = false;
    watch.Failed = false;
    watch.Value.clear();
    watch.Error.clear();
    RefreshWatches();
}

void TDebugSession::RemoveWatch(int id)
{
    RequireDebugging();
    WatchById(id);
    std::erase_if(FWatches, [id](const TWatchSnapshot& watch) { return watch.Id == id; });
    emit watchesChanged(FWatches);
}

void TDebugSession::RemoveAllWatches()
{
    RequireDebugging();
    FWatches.clear();
    emit watchesChanged(FWatches);
}

void TDebugSession::EnableWatch(int id, bool enabled)
{
    RequireDebugging();
    WatchById(id).Enabled = enabled;
    RefreshWatches();
}

void TDebugSession::EnableAllWatches(bool enabled)
{
    RequireDebugging();
    for (TWatchSnapshot& watch : FWatches)
        watch.Enabled = enabled;
    RefreshWatches();
}

void TDebugSession::RefreshWatches()
{
    RequireDebugging();
    try {
        EvaluateWatches(FWatches);
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        Fail(TSessionFailure::Connection, error.Message());
    }
    FLastStop.Watches = FWatches;
    emit watchesChanged(FWatches);
}

void TDebugSession::EvaluateWatches(TWatchSnapshots& watches)
{
    if (watches.empty() || !FDebugger)
        return;
    TDebugProcedure* routine = EvaluationRoutine();
    // A disabled watch keeps the value it showed last.
    for (TWatchSnapshot& watch : watches) {
        if (!watch.Enabled)
            continue;
        try {
            Variant value;
            int status = 0;
            routine->EvaluateUserExpression(watch.Expression, value, 0, status);
            if (status > 0)
                continue;
            watch.Value = value.IsEmpty() ? QStringLiteral("<null>") : value.AsString();
            watch.Failed = false;
            watch.Error.clear();
        } catch (const EDebuggerConnectionLost&) {
            throw;
        } catch (const std::exception& error) {
            watch.Value = QStringLiteral("Invalid Expression: %1").arg(watch.Expression);
            watch.Failed = true;
            watch.Error = ErrorMessageText(error);
        }
        watch.Evaluated = true;
    }
}

// --- looking --------------------------------------------------------------------------

TDebugProcedure* TDebugSession::EvaluationRoutine() const
{
    TIBDebugger& debugger = *FDebugger;
    if (debugger.CallStack().Count() > 0 && debugger.CallStack().CurrentStackItem()->RuntimeRoutine)
        return debugger.CallStack().CurrentStackItem()->RuntimeRoutine;
    return debugger.GetCurrentRoutine() ? debugger.GetCurrentRoutine() : debugger.OuterProcedure;
}

TVariableSnapshots TDebugSession::Variables(int frame) const
{
    if (State() == TSessionState::Running || !FDebugger)
        return frame == 0 ? FLastStop.Variables : TVariableSnapshots();
    if (frame < 0 || (frame > 0 && frame >= FDebugger->CallStack().Count()))
        Fail(TSessionFailure::BadInput,
             QStringLiteral("There is no call %1 on the stack.").arg(frame));
    return BuildVariables(frame);
}

TVariableSnapshot TDebugSession::AddVariable(const QString& routineName, const QString& name)
{
    RequireDebugging();
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A variable needs a name."));
    TDebugProcedure* routine = RoutineNamed(routineName, true);
    TDebugVariable* variable = nullptr;
    try {
        variable = FDebugger->AddVariable(routine, trimmed);
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        Fail(TSessionFailure::Connection, error.Message());
    } catch (const EDebuggerError& error) {
        Fail(TSessionFailure::BadInput, error.Message());
    }
    FLastStop.Variables = BuildVariables(0);
    emit variablesChanged(FLastStop.Variables);
    return {VariableKindOf(*variable), SessionValueOf(*variable, variable->Name)};
}

bool TDebugSession::SpecialVariable(int frame, const QString& name, std::int64_t& value) const
{
    if (State() == TSessionState::Running || !FDebugger || frame < 0 ||
        frame >= FDebugger->CallStack().Count())
        return false;
    const TDebugProcedure* routine = FDebugger->CallStack().Items(frame)->RuntimeRoutine;
    if (!routine || !routine->HasSpecialVariable(name))
        return false;
    value = routine->GetSpecialVariable(name);
    return true;
}

TVariableSnapshots TDebugSession::BuildVariables(int frame) const
{
    TVariableSnapshots result;
    if (!FDebugger)
        return result;
    TIBDebugger& debugger = *FDebugger;
    TCallStackItem* item = frame < debugger.CallStack().Count()
                               ? debugger.CallStack().Items(frame)
                               : debugger.GetCurrentCallStackItem();
    if (!item)
        return result;
    const TDebugVariableList& variables =
        item->RuntimeRoutine ? item->RuntimeRoutine->Variables() : item->Variables();
    for (const auto& variable : variables)
        result.push_back({VariableKindOf(*variable), SessionValueOf(*variable, variable->Name)});
    return result;
}

TFrameSnapshots TDebugSession::BuildFrames() const
{
    TFrameSnapshots frames;
    TIBDebugger& debugger = *FDebugger;
    TCallStack& stack = debugger.CallStack();
    for (int i = 0; i < stack.Count(); ++i) {
        TCallStackItem* item = stack.Items(i);
        int line = item->PausedLine >= 0 ? item->PausedLine : item->CallLine;
        if (i == 0)
            line = debugger.CurrentStatement ? debugger.CurrentStatement->Line() : -1;
        frames.push_back({item->GetDisplayName(), item->GetCaption(), line});
    }
    return frames;
}

TPosition TDebugSession::BuildPosition() const
{
    TPosition position;
    position.Routine = RoutineName();
    if (!FDebugger || !FDebugger->Running)
        return position;
    TIBDebugger& debugger = *FDebugger;
    position.Executing = true;
    if (TDebugProcedure* routine = debugger.GetCurrentRoutine())
        position.Routine = routine->RoutineName;
    position.Line = debugger.CurrentStatement ? debugger.CurrentStatement->Line() : -1;
    position.AtEnd = debugger.CurrentStatement == nullptr;
    position.Finished = debugger.IsFinished();
    position.Depth = debugger.CallStack().Count();
    return position;
}

TSessionValues TDebugSession::ContextValues(bool old) const
{
    TSessionValues values;
    auto* source = dynamic_cast<IDebugTriggerSource*>(FSource);
    if (!FDebugger || !FIsTrigger || !source || !FDebugger->OutermostRuntime)
        return values;
    const QString prefix = (old ? source->OldPrefix() : source->NewPrefix()) + u'.';
    for (const auto& variable : FDebugger->OutermostRuntime->Variables())
        if (variable->IsContextField && variable->Name.startsWith(prefix, Qt::CaseInsensitive))
            values.push_back(SessionValueOf(*variable, variable->Name.mid(prefix.size())));
    return values;
}

TEndSnapshot TDebugSession::BuildEnd() const
{
    TIBDebugger& debugger = *FDebugger;
    TEndSnapshot end;
    end.Routine = RoutineName();
    end.Trigger = FIsTrigger;
    end.Exception = debugger.OutermostRuntime && debugger.EndedWithException();
    if (end.Exception) {
        const TExceptionInfo info = debugger.GetExceptionInfo();
        end.ExceptionInfo = {info.ExceptionName, info.SQLCODE, info.GDSCODE, info.Message};
    }
    if (!FIsTrigger && debugger.OutermostRuntime)
        end.Outputs = OutputValuesOf(*debugger.OutermostRuntime);
    end.New = ContextValues(false);
    end.Old = ContextValues(true);
    return end;
}

TEvaluation TDebugSession::Evaluate(const QString& expression)
{
    RequireDebugging();
    TEvaluation result;
    result.Expression = expression;
    if (expression.trimmed().isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("Evaluation needs an expression."));
    TCallStackItem* item = FDebugger->GetCurrentCallStackItem();
    TDebugVariableList* variables = !item                  ? nullptr
                                    : item->RuntimeRoutine ? &item->RuntimeRoutine->Variables()
                                                           : &item->Variables();
    // A variable of the current call shows its own value.
    if (TDebugVariable* variable = variables ? FindVariableIn(*variables, expression) : nullptr) {
        result.IsVariable = true;
        result.Value = SessionValueOf(*variable, variable->Name);
        result.Text = result.Value.Text;
        return result;
    }
    Variant value;
    int status = 0;
    try {
        EvaluationRoutine()->EvaluateUserExpression(expression, value, 0, status);
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        Fail(TSessionFailure::Connection, error.Message());
    } catch (const std::exception& error) {
        result.Failed = true;
        result.Error = QStringLiteral("Invalid Expression: %1").arg(expression);
        result.Reason = ErrorMessageText(error);
        return result;
    }
    result.Value = ExpressionValue(expression, value);
    result.Text = result.Value.Text;
    // A text that reads like a NULL is shown as it is, not as a quoted text.
    if (const QString* string = value.IfString())
        if (*string == QLatin1String("NULL") || *string == QLatin1String("<null>"))
            result.Text = *string;
    return result;
}

TSessionValue TDebugSession::Modify(const QString& name, const QString& expression)
{
    RequireDebugging();
    TCallStackItem* item = FDebugger->GetCurrentCallStackItem();
    TDebugVariableList* variables = !item                  ? nullptr
                                    : item->RuntimeRoutine ? &item->RuntimeRoutine->Variables()
                                                           : &item->Variables();
    TDebugVariable* variable = variables ? FindVariableIn(*variables, name.trimmed()) : nullptr;
    if (!variable)
        Fail(TSessionFailure::BadInput,
             QStringLiteral("Undeclared identifier: %1").arg(name.trimmed()));
    QString newValue = expression.trimmed();
    if (newValue.isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A new value is needed for %1.").arg(name));
    // A date or time typed as such is a string literal for the server.
    if (IsDateTimeText(newValue) && !newValue.startsWith(u'\''))
        newValue = u'\'' + QString(newValue).replace(u'\'', QStringLiteral("''")) + u'\'';
    const QString invalid = QStringLiteral("Invalid Expression: %1").arg(newValue);
    try {
        Variant value;
        int status = 0;
        EvaluationRoutine()->EvaluateUserExpression(newValue, value, variable->DataType, status);
        if (status >= 1)
            Fail(TSessionFailure::BadInput, invalid);
        // Before the start this is the value the routine starts with; either
        // way it is converted to the variable's type as an assignment is.
        AssignVariable(EvaluationRoutine(), variable->Name, value, variable, true);
    } catch (const ESessionError&) {
        throw;
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionLost(error.Message());
        Fail(TSessionFailure::Connection, error.Message());
    } catch (const std::exception& error) {
        Fail(TSessionFailure::BadInput, invalid + QStringLiteral(": ") + ErrorMessageText(error));
    }
    const TSessionValue stored = SessionValueOf(*variable, variable->Name);
    FLastStop.Variables = BuildVariables(0);
    emit variablesChanged(FLastStop.Variables);
    // Watches that read the variable show its new value.
    RefreshWatches();
    return stored;
}
