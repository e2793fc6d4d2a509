/*
 * Drives a debugging session. The debugger holds the routine, module routine or trigger being
 * debugged, the open design routines and their breakpoints; TInterpretedDebugger also runs runtime
 * copies of those routines statement by statement. PrepareInternals builds the outermost design
 * routine and its initial values, and StartExecute makes its runtime copy and pushes it on the
 * call stack. StepOver, TraceInto, RunToLine and Run then move CurrentStatement, CurrentRuntime
 * and CurrentProcedure together. Calls are entered by TraceCall, or run within one step by
 * InterpretCall and CallSubFunction, and they come back through ReturnToCaller or HandOverRow.
 * ResetExecute rolls back and discards the runtime state, and StopDebugger then forgets the
 * debugged objects.
 */
#include "engine/Debugger.h"

#include "db/DB.h"
#include "engine/DebugCallStatements.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugSuspendExitStatements.h"
#include "engine/DebugTrigger.h"
#include "engine/DebugValues.h"
#include "engine/EvaluationCache.h"
#include "engine/FunctionCalls.h"
#include "engine/SubRoutines.h"
#include "support/ServerClock.h"
#include "tokenizer/SQLTokenizer.h"

#include <algorithm>
#include <chrono>
#include <typeinfo>

namespace {

// The server runs one procedure at most this many times at once in an
// attachment, however the calls nest; the next call fails.
constexpr int MaxExecutionsOfARoutine = 1001;

// Names are compared without regard to case.
bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A variable whose value a call hands back to its caller.
bool IsOutput(const TDebugVariable& variable)
{
    return variable.Kind == DebugVariableKind::Output ||
           variable.Kind == DebugVariableKind::InputOutput ||
           variable.Kind == DebugVariableKind::Result;
}

} // namespace

// ---------------------------------------------------------------------------
// TDebugger: setting up

TDebugger::TDebugger() : FEvaluation(std::make_shared<TEvaluationCache>()) {}
TDebugger::~TDebugger() = default;

// Only stored procedures and functions are accepted here; a module routine and a trigger have
// their own setters.
void TDebugger::SetDebuggedRoutine(IDebugRoutineSource* routine)
{
    if (!routine || (routine->ObjectKind() != DebugObjectKind::StoredProcedure &&
                     routine->ObjectKind() != DebugObjectKind::StoredFunction))
        throw EDebuggerError(QStringLiteral("Unknown routine type in SetDebuggedRoutine"));
    FDebuggedRoutine = routine;
}

void TDebugger::SetDebuggedModuleRoutine(IDebugRoutineSource* routine)
{
    if (!routine)
        throw EDebuggerError(QStringLiteral("Unknown routine type in SetDebuggedModuleRoutine"));
    FDebuggedModuleRoutine = routine;
}

void TDebugger::SetDebuggedTrigger(IDebugRoutineSource* trigger)
{
    FDebuggedTrigger = trigger;
}

IDebugRoutineSource* TDebugger::GetDebuggedRoutine() const
{
    if (!FDebuggedRoutine)
        throw EDebuggerError(QStringLiteral("Unknown routine type in GetDebuggedRoutine"));
    return FDebuggedRoutine;
}

// The routine is checked first, then the module routine, then the trigger; the first one set is
// the object PrepareInternals opens.
IDebugRoutineSource* TDebugger::GetDebuggedObject() const
{
    if (FDebuggedRoutine)
        return FDebuggedRoutine;
    if (FDebuggedModuleRoutine)
        return FDebuggedModuleRoutine;
    if (FDebuggedTrigger)
        return FDebuggedTrigger;
    throw EDebuggerInternalError(QStringLiteral("No debugged object?"));
}

bool TDebugger::HasOption(const QString& name) const
{
    // An option counts as present whether it was added as name=value or as the bare name.
    return FOptions.IndexOfName(name) >= 0 || FOptions.IndexOf(name) >= 0;
}

void TDebugger::AddOption(const QString& name, const QString& value)
{
    // AddOption for a name already present is ignored, so the first value stays.
    if (!HasOption(name))
        FOptions.Add(value.isEmpty() ? name : name + QLatin1Char('=') + value);
}

// ---------------------------------------------------------------------------
// TDebugger: session control

std::unique_ptr<TDebugProcedure> TDebugger::CreateDebugProcedure(IDebugRoutineSource* object)
{
    // The trigger flag lets DoCreateDebugProcedure choose a trigger class. The handlers below
    // forward nothing from a routine run unseen, but raised exceptions are noted for every
    // routine.
    std::unique_ptr<TDebugProcedure> routine =
        DoCreateDebugProcedure(object->ObjectKind() == DebugObjectKind::Trigger);
    Assert(routine != nullptr, DebuggerUnit);
    routine->Debugger = this;
    // Routed through the debugger's handlers of the moment, so a run thread
    // can replace them while it runs.
    routine->OnMessage = [this](TDebugProcedure* sender, TDebugStatement* statement,
                                const QString& category, const QString& text) {
        if (OnMessage && !sender->RunsUnseen)
            OnMessage(sender, statement, category, text);
    };
    routine->OnExecuteDML = [this](TDebugProcedure* sender, TDebugStatement* statement) {
        if (OnExecuteDML && !sender->RunsUnseen)
            OnExecuteDML(sender, statement);
    };
    // Output rows are reported for the debugger's current procedure and current routine, not for
    // the sender.
    routine->OnOutputResults = [this](TDebugProcedure* sender, const QStringList& values) {
        if (OnOutputResults && !sender->RunsUnseen)
            OnOutputResults(CurrentProcedure, GetCurrentRoutine(), values);
    };
    routine->OnExceptionRaised = [this](TDebugProcedure* sender, TDebugStatement* statement) {
        NoteExceptionRaised(sender, statement);
    };
    return routine;
}

// Must be called once, after Transaction is assigned and before StartExecute, which needs the
// execution tree built here.
void TDebugger::PrepareInternals()
{
    Assert(Transaction != nullptr, DebuggerUnit,
           QStringLiteral("Cannot prepare debugger internals, no Transaction assigned."));
    Assert(OuterProcedure == nullptr, DebuggerUnit,
           QStringLiteral("OuterProcedure assigned, has PrepareInternals already been called?"));
    IDebugRoutineSource* object = GetDebuggedObject();
    FOpenObjects.push_back(CreateDebugProcedure(object));
    OuterProcedure = FOpenObjects.back().get();
    OuterProcedure->SetSourceObject(object);
    OuterProcedure->SchemaName = object->SchemaName();
    OuterProcedure->RoutineName = object->Name();
    // A trigger gets OLD and NEW context variables from its relation's columns. A module routine
    // loads no variables, and any other routine loads its own.
    if (object == FDebuggedTrigger) {
        auto* trigger = dynamic_cast<TDebugTrigger*>(OuterProcedure);
        auto* columns = dynamic_cast<IDebugTriggerSource*>(object);
        Assert(trigger != nullptr && columns != nullptr, DebuggerUnit);
        trigger->CreateContextVariables(*columns);
    } else if (object != FDebuggedModuleRoutine) {
        OuterProcedure->LoadRoutineVariables(object);
    }
    OuterProcedure->Transaction = Transaction;
    // The design routine's variables are copied as they are now. StartExecute restores them into
    // each new runtime copy, so that every run starts from the same values.
    FInitialValues = std::make_unique<TCallStackItem>();
    FInitialValues->CopyVariablesFrom(OuterProcedure->Variables());
    FInitialValues->OwnsValues = true;
    FInitialValues->DesignRoutine = OuterProcedure;
    DoPrepareInternals();
    if (!OuterProcedure->TreeGenerated)
        OuterProcedure->GenerateExecutionTree();
    CurrentProcedure = OuterProcedure;
}

void TDebugger::StartExecute()
{
    Running = true;
}

void TDebugger::StepOver()
{
    DoStepOver();
    AfterStepOver();
}

void TDebugger::TraceInto()
{
    DoTraceInto();
    AfterTraceInto();
}

void TDebugger::ResetExecute()
{
    // The open routines and their breakpoints stay, so the same session can start again.
    CurrentStatement = nullptr;
    CurrentProcedure = OuterProcedure;
    FCallStack.Clear();
    Running = false;
    FEvaluation->Release();
}

void TDebugger::StopDebugger()
{
    // StopDebugger must come after ResetExecute. It drops the open routines, the subroutine
    // sources and the debugged objects, so a new session needs the setters and PrepareInternals
    // again.
    Assert(!Running, DebuggerUnit,
           QStringLiteral("Cannot call \"StopDebugger\" before calling ResetExecute or before it "
                          "has finished the current routine."));
    FAllBreakpoints.clear();
    FInitialValues.reset();
    CurrentProcedure = nullptr;
    OuterProcedure = nullptr;
    FOpenObjects.clear();
    FSubRoutines.clear();
    FEvaluation->Release();
    FDebuggedRoutine = nullptr;
    FDebuggedModuleRoutine = nullptr;
    FDebuggedTrigger = nullptr;
    Transaction = nullptr;
}

bool TDebugger::EndedWithException() const
{
    return CurrentProcedure && CurrentProcedure->HasPendingException();
}

TExceptionInfo TDebugger::GetExceptionInfo() const
{
    return CurrentProcedure ? CurrentProcedure->PendingException() : TExceptionInfo{};
}

TCallStackItem* TDebugger::GetCurrentCallStackItem() const
{
    // Before StartExecute, or after a reset, the call stack is empty and the initial values stand
    // in for the current frame.
    return FCallStack.Count() > 0 ? FCallStack.CurrentStackItem() : FInitialValues.get();
}

TCallStackItem* TDebugger::FindCallStackItem(const TDebugProcedure* routine) const
{
    return FCallStack.FindByRoutine(routine);
}

// ---------------------------------------------------------------------------
// TDebugger: open routines

TDebugProcedure* TDebugger::OpenObject(IDebugRoutineSource* object)
{
    Assert(object != nullptr, DebuggerUnit);
    const int kind = object->ObjectKind();
    const bool isRoutine =
        kind == DebugObjectKind::StoredProcedure || kind == DebugObjectKind::StoredFunction;
    // Procedures and functions are matched by routine name, and other objects by module name, each
    // within its schema.
    TDebugProcedure* open = isRoutine
                                ? FindOpenRoutine(object->Name(), object->SchemaName(), QString())
                                : FindOpenRoutine(QString(), object->SchemaName(), object->Name());
    // Opening an object twice is an error that carries the open routine; OpenRoutine turns that
    // error into a lookup.
    if (open)
        throw EDebuggerObjectAlreadyOpenError(QStringLiteral("Object is already opened."), open);
    std::unique_ptr<TDebugProcedure> routine = CreateDebugProcedure(object);
    routine->SetSourceObject(object);
    // A module routine is known by MODULE.NAME, as its callers outside the
    // module name it.
    if (kind == DebugObjectKind::Module)
        routine->ModuleName = object->Name();
    else
        routine->RoutineName = object->Name();
    routine->SchemaName = object->SchemaName();
    if (isRoutine)
        routine->LoadRoutineVariables(object);
    if (!routine->TreeGenerated)
        routine->GenerateExecutionTree();
    FOpenObjects.push_back(std::move(routine));
    return FOpenObjects.back().get();
}

TDebugProcedure* TDebugger::FindOpenRoutine(const QString& name, const QString& schemaName,
                                            const QString& moduleName) const
{
    for (const auto& routine : FOpenObjects) {
        bool matches;
        // With schema-qualified names, a given module name makes the module alone decide the
        // match. Without them, module and routine name must both match, and an empty module
        // matches only an empty one.
        if (routine->UsesSchemaQualifiedNames()) {
            matches = SameText(routine->SchemaName, schemaName) &&
                      (moduleName.isEmpty() ? SameText(routine->RoutineName, name)
                                            : SameText(routine->ModuleName, moduleName));
        } else {
            matches =
                SameText(routine->ModuleName, moduleName) && SameText(routine->RoutineName, name);
        }
        if (matches)
            return routine.get();
    }
    return nullptr;
}

TDebugProcedure* TDebugger::FindOrOpenRoutine(const QString& name, const QString& schemaName,
                                              int kind)
{
    // Without a catalog nothing can be looked up, and null is returned.
    if (!Catalog)
        return nullptr;
    // kind 0 searches procedures and then functions; a specific kind searches only that kind.
    // Modules are always tried last.
    const QString searchName = schemaName.isEmpty() ? name : schemaName + QLatin1Char('.') + name;
    IDebugRoutineSource* found = nullptr;
    if (kind == 0 || kind == DebugObjectKind::StoredProcedure)
        found = Catalog->FindRoutine(searchName, DebugObjectKind::StoredProcedure);
    if (!found && (kind == 0 || kind == DebugObjectKind::StoredFunction))
        found = Catalog->FindRoutine(searchName, DebugObjectKind::StoredFunction);
    if (!found)
        found = Catalog->FindRoutine(searchName, DebugObjectKind::Module);
    if (!found)
        return nullptr;
    return OpenRoutine(found);
}

TDebugProcedure* TDebugger::OpenRoutine(IDebugRoutineSource* source)
{
    try {
        return OpenObject(source);
    } catch (const EDebuggerObjectAlreadyOpenError& open) {
        // The name as written may be quoted; the open routine is known.
        return open.OpenRoutine();
    }
}

IDebugRoutineSource* TDebugger::FindCallee(const TDebugProcedure& caller, const QString& name,
                                           int kind) const
{
    // A subroutine the caller declares shadows a catalog routine of the same name. Its source is
    // keyed by parent, kind and stored name and is made once, so repeated calls share one source
    // object. The parent is the caller's source, or that source's own parent when the caller is
    // itself a subroutine.
    const std::vector<TSubRoutineDeclaration>& declared = VisibleSubRoutines(caller);
    const TSubRoutineDeclaration* declaration =
        FindSubRoutine(declared, name, kind == DebugObjectKind::StoredFunction);
    const IDebugRoutineSource* parent =
        caller.HasSourceObject() ? caller.GetSourceObject() : nullptr;
    if (const auto* sub = dynamic_cast<const TSubRoutineSource*>(parent))
        parent = &sub->Parent();
    // One only declared ahead and never defined is no routine to run.
    if (declaration && parent && !declaration->Source.isEmpty()) {
        std::unique_ptr<TSubRoutineSource>& source =
            FSubRoutines[std::make_tuple(parent, kind, StoredNameOf(declaration->Name))];
        if (!source)
            source = std::make_unique<TSubRoutineSource>(
                *parent, declared, static_cast<std::size_t>(declaration - declared.data()));
        return source.get();
    }
    return Catalog ? Catalog->FindRoutine(name, kind) : nullptr;
}

TDebugVariable TDebugger::CallSubFunction(TDebugProcedure&, IDebugRoutineSource& source,
                                          const std::vector<QString>&)
{
    // The base debugger cannot run a function itself; TInterpretedDebugger overrides this method.
    throw EDebuggerError(
        QStringLiteral("The function %1 can only be run interpreted.").arg(source.Name()));
}

void TDebugger::CheckObjectOpen(const TDebugProcedure* routine) const
{
    for (const auto& open : FOpenObjects)
        if (open.get() == routine)
            return;
    throw EDebuggerError(QStringLiteral("Object not found in list of open objects."));
}

// ---------------------------------------------------------------------------
// TDebugger: breakpoints

TBreakPointInfo* TDebugger::ToggleBreakpoint(TDebugProcedure* routine, int line)
{
    Assert(routine != nullptr, DebuggerUnit);
    // A line with no statement cannot take a breakpoint. Toggling a line that already has one
    // removes it and returns null.
    if (!routine->FindStatementAtLine(line))
        return nullptr;
    if (TBreakPointInfo* existing = routine->FindBreakpoint(line)) {
        RemoveBreakpoint(existing);
        return nullptr;
    }
    TBreakPointInfo* added = routine->AddBreakpoint(line);
    if (added && OnBreakpointAdded)
        OnBreakpointAdded(added);
    return added;
}

void TDebugger::RemoveBreakpoint(TBreakPointInfo* breakpoint)
{
    Assert(breakpoint != nullptr && breakpoint->Statement != nullptr, DebuggerUnit);
    TDebugProcedure* routine = breakpoint->Statement->Routine();
    const std::size_t before = routine->Breakpoints().size();
    // The routine hands the breakpoint back, so it is still alive for OnBreakpointDeleted and is
    // freed when this method ends.
    std::unique_ptr<TBreakPointInfo> removed = routine->RemoveBreakpointFromList(breakpoint);
    Assert(removed != nullptr && routine->Breakpoints().size() + 1 == before, DebuggerUnit,
           QStringLiteral("Breakpoint hasn't been removed from TDebugProcedure.Breakpoints, no "
                          "inherited call?"));
    if (OnBreakpointDeleted)
        OnBreakpointDeleted(removed.get());
}

void TDebugger::RemoveAllBreakpoints()
{
    // The loop works on a snapshot, from the end, because each removal changes the routine's own
    // list.
    const std::vector<TBreakPointInfo*> all = GetAllBreakpoints();
    for (auto breakpoint = all.rbegin(); breakpoint != all.rend(); ++breakpoint)
        RemoveBreakpoint(*breakpoint);
    FAllBreakpoints.clear();
}

void TDebugger::SetBreakpointEnabled(TBreakPointInfo* breakpoint, bool enabled)
{
    Assert(breakpoint != nullptr && breakpoint->Statement != nullptr, DebuggerUnit);
    breakpoint->Disabled = !enabled;
    breakpoint->Statement->Routine()->BreakpointEnabledChanged(breakpoint, enabled);
    if (OnBreakpointChanged)
        OnBreakpointChanged(breakpoint);
}

// The list is rebuilt from the open routines on every call; the returned reference holds only
// until the next call.
const std::vector<TBreakPointInfo*>& TDebugger::GetAllBreakpoints()
{
    FAllBreakpoints.clear();
    for (const auto& routine : FOpenObjects)
        for (const auto& breakpoint : routine->Breakpoints())
            FAllBreakpoints.push_back(breakpoint.get());
    return FAllBreakpoints;
}

TBreakPointInfo* TDebugger::BreakpointAtCurrentStatement() const
{
    if (!CurrentStatement || !CurrentProcedure)
        return nullptr;
    return CurrentProcedure->FindBreakpoint(CurrentStatement->Line());
}

void TDebugger::CountArrival()
{
    // Arrivals in a routine run unseen do not count toward any pass count.
    if (const TDebugProcedure* runtime = GetCurrentRoutine(); runtime && runtime->RunsUnseen)
        return;
    if (TBreakPointInfo* breakpoint = BreakpointAtCurrentStatement())
        ++breakpoint->Hits;
}

void TDebugger::RaiseRoutineFinished(TDebugProcedure* runtime)
{
    if (runtime && runtime->RunsUnseen)
        return;
    if (OnRoutineFinished)
        OnRoutineFinished(CurrentProcedure, runtime);
}

TDebugVariable* TDebugger::AddVariable(TDebugProcedure* routine, const QString& name)
{
    Assert(routine != nullptr, DebuggerUnit);
    if (routine->FindVariable(name))
        throw EDebuggerError(
            QStringLiteral("Variable with name \"%1\" already exists in this routine.").arg(name));
    // The block's AddVariable is called by its qualified name to get a new blank variable of the
    // routine.
    TDebugVariable* variable = routine->TDebugBeginEndBlock::AddVariable();
    variable->Name = name;
    variable->Kind = DebugVariableKind::Local;
    // A name the server cannot evaluate (what a name the routine does not
    // declare usually is) leaves the new variable NULL: it is added all the
    // same, to the running calls of the routine too, rather than half added
    // behind an error.
    variable->Value = Variant::Null();
    // Any error other than a lost connection is absorbed and leaves the value NULL; a lost
    // connection still propagates.
    try {
        int status = 0;
        routine->EvaluateExpression(name, variable->Value, 0, status);
    } catch (const EDebuggerConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        variable->Value = Variant::Null();
    }
    return variable;
}

// ---------------------------------------------------------------------------
// TInterpretedDebugger

void TInterpretedDebugger::DoPrepareInternals()
{
    // Only the two interpreted classes are accepted as the outer routine; any other class is
    // reported by name.
    if (auto* procedure = dynamic_cast<TInterpretedDebugProcedure*>(OuterProcedure))
        procedure->SetPrepared(true);
    else if (auto* trigger = dynamic_cast<TInterpretedDebugTrigger*>(OuterProcedure))
        trigger->SetPrepared(true);
    else
        throw EDebuggerError(
            QStringLiteral(
                "Unknown debugging class: %1 in TInterpretedDebugger.DoPrepareInternals.")
                .arg(PlainClassName(typeid(*OuterProcedure))));
}

TDebugProcedure* TInterpretedDebugger::OpenObject(IDebugRoutineSource* object)
{
    // A routine opened later runs in the outer routine's transaction, or in the debugger's own
    // when PrepareInternals has not run.
    Assert(object != nullptr && object->ObjectKind() != DebugObjectKind::Trigger, DebuggerUnit,
           QStringLiteral("Additional objects should be routines, no triggers."));
    TDebugProcedure* routine = TDebugger::OpenObject(object);
    auto* interpreted = dynamic_cast<TInterpretedDebugProcedure*>(routine);
    Assert(interpreted != nullptr, DebuggerUnit,
           QStringLiteral("Additional objects should be routines, no triggers."));
    routine->Transaction = OuterProcedure ? OuterProcedure->Transaction : Transaction;
    interpreted->SetPrepared(true);
    return routine;
}

void TInterpretedDebugger::NoteExceptionRaised(TDebugProcedure* routine, TDebugStatement* statement)
{
    FLastRaised.Raised = true;
    FLastRaised.Routine = routine;
    FLastRaised.Line = statement ? statement->Line() : -1;
}

TRaisedException TInterpretedDebugger::LastRaised() const
{
    TRaisedException raised = FLastRaised;
    if (raised.Raised && raised.Routine) {
        // The routine keeps the exception pending until a handler has done
        // with it, which is after the step.
        raised.Info = raised.Routine->PendingException();
        // The exception counts as the user's when either its SQLCODE or its GDSCODE is the one
        // tested here.
        raised.User = raised.Info.SQLCODE == QLatin1String("-836") ||
                      raised.Info.GDSCODE == QLatin1String("335544517");
    }
    return raised;
}

bool TInterpretedDebugger::StoppedForException() const
{
    if (!FLastRaised.Raised)
        return false;
    // StopOnExceptions decides: no exception stops the run, only user exceptions stop it, or every
    // error does.
    switch (StopOnExceptions) {
    case TExceptionStops::None:
        return false;
    case TExceptionStops::UserExceptions:
        return LastRaised().User;
    case TExceptionStops::AllErrors:
        return true;
    }
    return false;
}

bool TInterpretedDebugger::IsFinished() const
{
    // The run is finished once no statement remains and the outermost runtime is current, so the
    // end of a callee does not count.
    return CurrentStatement == nullptr && CurrentRuntime == OutermostRuntime;
}

TDebugCallSite* TInterpretedDebugger::CallSiteAt(TInterpretedDebugStatement* statement)
{
    // Only a procedure call site can be traced or interpreted here; a call statement whose callee
    // name is still empty and that is not running is passed over.
    TDebugCallSite* site = statement ? statement->CallSite() : nullptr;
    // A loop reading a procedure's rows, before the server has opened its
    // cursor or while the debugger runs the procedure.
    if (site && (site->Running() || !site->CalleeName().isEmpty()))
        return site;
    return nullptr;
}

bool TInterpretedDebugger::CanTraceInto() const
{
    return CallSiteAt(CurrentStatement) != nullptr;
}

TDebugProcedure* TInterpretedDebugger::AddRuntimeCopy(TDebugProcedure* design)
{
    // Runtime copies are kept in creation order; CallSubFunction trims the list back to its
    // earlier length after a call.
    FRuntimeRoutines.push_back(design->CreateRuntimeCopy());
    return FRuntimeRoutines.back().get();
}

void TInterpretedDebugger::CheckParsed(TDebugProcedure* routine)
{
    // A tree the parser could not build completely would run something
    // other than the routine.
    const auto* interpreted = dynamic_cast<const IInterpretedDebugRoutine*>(routine);
    if (interpreted && interpreted->HasMessages({TMessageLevel::Error}))
        throw EDebuggerError(
            QStringLiteral("Parser found errors, this routine cannot be debugged."));
}

void TInterpretedDebugger::StartExecute()
{
    // The run fails before it starts when no tree was generated or when the parser reported
    // errors.
    Assert(OuterProcedure != nullptr && OuterProcedure->TreeGenerated, DebuggerUnit,
           QStringLiteral("No Execution Tree generated."));
    CheckParsed(OuterProcedure);
    TDebugger::StartExecute();
    FProfileOf.clear();
    FProfile.clear();
    OutermostRuntime = AddRuntimeCopy(OuterProcedure);
    CurrentStatement = OutermostRuntime;
    CurrentRuntime = OutermostRuntime;
    CurrentProcedure = OuterProcedure;
    // The first call stack item is the outer design routine together with its runtime copy. Any of
    // the item's variables with a matching name and kind in the initial values takes that value.
    TCallStackItem* item = CallStack().Push(OuterProcedure);
    item->RuntimeRoutine = OutermostRuntime;
    InitialValues()->RestoreInto(OutermostRuntime->Variables());
    for (const auto& variable : item->Variables())
        if (const TDebugVariable* initial =
                InitialValues()->FindOwnVariable(variable->Name, {variable->Kind}))
            CopyVariable(*initial, *variable);
    // Autocommit is turned off, so the run's changes stay uncommitted until ResetExecute rolls
    // them back.
    if (Transaction) {
        Transaction->SetAutoCommit(false);
        if (!Transaction->GetActive())
            Transaction->StartTransaction();
    }
}

void TInterpretedDebugger::DoStepOver()
{
    // Each step starts with no exception noted. A routine held on its raising statement ends
    // first, as a step of its own.
    FLastRaised = TRaisedException();
    if (EndKeptRaise())
        return;
    // With TraceCalls set, a step at a call enters it, but functions inside the call are not
    // entered.
    if (TraceCalls && CanTraceInto()) {
        TraceCall(false);
        return;
    }
    if (IsFinished())
        return;
    // A call the debugger must run itself runs to its end within this step; any other statement
    // steps once.
    if (CurrentStatement && MustInterpret(CurrentStatement))
        InterpretCall();
    else
        StepStatement();
}

void TInterpretedDebugger::StepStatement()
{
    // No current statement means the callee has ended, so this step returns to its caller.
    if (!CurrentStatement) {
        ReturnToCaller();
        return;
    }
    if (CurrentStatement->Suspends() && OnSuspend && !CurrentRuntime->RunsUnseen)
        OnSuspend(CurrentProcedure, CurrentRuntime);
    TInterpretedDebugStatement* const stepped = CurrentStatement;
    // The routine's own first step (its variables taking their initial
    // values) is no line's; an entered call has none either.
    TLineProfile unlined;
    TLineProfile* counted = &unlined;
    if (stepped != CurrentRuntime) {
        // The profile entry for a statement is looked up once and then cached by the statement's
        // pointer.
        TLineProfile*& line = FProfileOf[stepped];
        if (!line)
            line = &FProfile[CurrentProcedure][stepped->Line()];
        counted = line;
    }
    TLineProfile& profile = *counted;
    ++profile.Hits;
    const auto started = std::chrono::steady_clock::now();
    // Time spent in nested steps is tracked in FInnerNanoseconds and charged to those lines
    // instead of this one. If this step took 10 ms and an inner step 7 ms, this line gets 3 ms,
    // and the enclosing step counts all 10 ms as inner time.
    const std::int64_t serverBefore = ServerClock::Elapsed();
    const std::int64_t outerInner = FInnerNanoseconds;
    const std::int64_t outerInnerServer = FInnerServerNanoseconds;
    FInnerNanoseconds = 0;
    FInnerServerNanoseconds = 0;
    struct TTimed
    {
        TInterpretedDebugger& Debugger;
        TLineProfile& Profile;
        std::chrono::steady_clock::time_point Started;
        std::int64_t ServerBefore;
        std::int64_t OuterInner;
        std::int64_t OuterInnerServer;
        // Runs on every way out of the step, an exception included, so the profile and the outer
        // totals stay consistent either way.
        ~TTimed()
        {
            const std::int64_t spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - Started)
                                           .count();
            const std::int64_t server = ServerClock::Elapsed() - ServerBefore;
            Profile.Nanoseconds += spent - Debugger.FInnerNanoseconds;
            Profile.ServerNanoseconds += server - Debugger.FInnerServerNanoseconds;
            Debugger.FInnerNanoseconds = OuterInner + spent;
            Debugger.FInnerServerNanoseconds = OuterInnerServer + server;
        }
    } timed{*this, profile, started, serverBefore, outerInner, outerInnerServer};
    // Step runs the statement and returns the next one to run, or null at the routine's end.
    TInterpretedDebugStatement* const next = stepped->Step();
    // The results of the functions entered from the statement went into
    // its expression, or the statement failed: they are spent either way.
    stepped->Routine()->FunctionResults.clear();
    // A procedure stays at the SUSPEND its call site waits for: the caller
    // takes the row.
    TDebugCallSite* site = CallSiteOf(*CurrentRuntime);
    // When Step returns the very SUSPEND the call site waits at, the row goes to the caller and
    // the routine does not move on.
    if (next == stepped && site && site->WaitingAt() &&
        static_cast<TInterpretedDebugStatement*>(site->WaitingAt()) == stepped)
        HandOverRow(*site);
    else
        ContinueAt(next);
    CountArrival();
}

const std::set<const IDebugRoutineSource*>&
TInterpretedDebugger::Reachable(const IDebugRoutineSource* source)
{
    const auto known = FReachable.find(source);
    if (known != FReachable.end())
        return known->second;
    // A depth-first walk of procedure calls by name through the catalog, visiting each procedure
    // once. The result is cached per source.
    std::set<const IDebugRoutineSource*> reached{source};
    std::vector<const IDebugRoutineSource*> pending{source};
    while (!pending.empty()) {
        const IDebugRoutineSource* next = pending.back();
        pending.pop_back();
        for (const QString& name : next->CalledProcedures())
            if (const IDebugRoutineSource* called =
                    Catalog->FindRoutine(name, DebugObjectKind::StoredProcedure))
                if (reached.insert(called).second)
                    pending.push_back(called);
    }
    return FReachable[source] = std::move(reached);
}

bool TInterpretedDebugger::MustInterpret(TInterpretedDebugStatement* statement)
{
    // Only a statement with a procedure call site can be one the debugger runs within the step.
    TDebugCallSite* site = CallSiteAt(statement);
    if (!site)
        return false;
    // The procedure a loop reads goes on where the debugger left it.
    if (site->Running())
        return true;
    const QString name = site->CalleeName();
    IDebugRoutineSource* callee =
        FindCallee(*statement->Routine(), name, DebugObjectKind::StoredProcedure);
    // A procedure that cannot be found is left to the server.
    if (!callee)
        return false;
    // The debugger runs the procedure a select reads itself. For a loop the
    // server would run it ahead (the client fetches rows in batches), so
    // work it does between its rows would come before the loop's; a
    // singleton select the client finds a second row for fails after the
    // server has done the procedure's work, which would stay. A private
    // routine too: the server calls it only from inside its package or
    // routine, which the debug transaction is not.
    if (site->Wants() == TCallWants::Rows || site->Wants() == TCallWants::Row ||
        callee->IsPrivate()) {
        // The callee is interpreted only when it opens and its parse has no errors; otherwise the
        // server runs it.
        const auto* routine = dynamic_cast<const IInterpretedDebugRoutine*>(OpenRoutine(callee));
        return routine && !routine->HasMessages({TMessageLevel::Error});
    }
    // Otherwise the procedure is interpreted only when its calls reach some routine now on the
    // call stack. With A on the stack, a call to B that calls A is interpreted, and a call to C
    // that reaches no such routine is left to the server.
    const std::set<const IDebugRoutineSource*>& reachable = Reachable(callee);
    bool reachesInterpreted = false;
    for (int i = 0; i < CallStack().Count() && !reachesInterpreted; ++i) {
        const TDebugProcedure* running = CallStack().Items(i)->DesignRoutine;
        reachesInterpreted = running && running->HasSourceObject() &&
                             reachable.count(running->GetSourceObject()) > 0;
    }
    if (!reachesInterpreted)
        return false;
    // A procedure the debugger cannot interpret still runs on the server.
    const auto* routine =
        dynamic_cast<const IInterpretedDebugRoutine*>(FindOrOpenRoutine(name, QString(), 0));
    return routine && !routine->HasMessages({TMessageLevel::Error});
}

void TInterpretedDebugger::InterpretCall()
{
    // The call stack depth before the call; the loop below steps until the entered routine has
    // returned below it.
    const int depth = CallStack().Count();
    FInterpretingUnseen = true;
    // Both flags are restored on every way out, and FInterpretingUnseen always ends false here.
    struct TSeenAgain
    {
        bool& Flag;
        bool& Entering;
        bool WasEntering;
        ~TSeenAgain()
        {
            Flag = false;
            Entering = WasEntering;
        }
    } seenAgain{FInterpretingUnseen, FEnteringFunctions, FEnteringFunctions};
    // A call stepped over runs to its end: nothing in it is entered.
    FEnteringFunctions = false;
    // TraceCall enters the call with FInterpretingUnseen set, so the copy it makes runs unseen.
    TraceCall(false);
    // A call that failed before it started has come back already.
    if (CallStack().Count() <= depth)
        return;
    // Nested calls are traced as they come, adding to the stack, and the loop keeps stepping until
    // they have returned too.
    while (CallStack().Count() > depth) {
        if (CurrentStatement && MustInterpret(CurrentStatement))
            TraceCall(false);
        else
            StepStatement();
    }
    CountArrival();
}

TDebugVariable TInterpretedDebugger::CallSubFunction(TDebugProcedure& caller,
                                                     IDebugRoutineSource& source,
                                                     const std::vector<QString>& arguments)
{
    TDebugProcedure* routine = OpenRoutine(&source);
    Assert(routine != nullptr, DebuggerUnit, QStringLiteral("Cannot find/open routine."));
    CheckParsed(routine);
    // Checked against the call stack before any copy is made; at the limit the call fails.
    if (ExecutionsOf(routine) >= MaxExecutionsOfARoutine)
        throw TooManyExecutions();
    const std::size_t copies = FRuntimeRoutines.size();
    TDebugProcedure* copy = AddCallCopy(routine, caller, nullptr);
    // The copy runs unseen: no messages, suspends, breakpoint passes or finish events reach the
    // user.
    copy->RunsUnseen = true;

    // The function runs inside the caller's step: the debugger's position
    // is the caller's again afterwards, and what the function raised and
    // handled itself is no exception of that step. Its runtime copies go
    // when it returns, as nothing refers to them then.
    const int depth = CallStack().Count();
    // The restorer puts back the debugger's position, its flags, the last raised exception and the
    // runtime list on every exit, a thrown error included. It also pops any items the function
    // left on the call stack.
    struct TRestore
    {
        TInterpretedDebugger& Debugger;
        int Depth;
        std::size_t Copies;
        TInterpretedDebugStatement* Statement;
        TDebugProcedure* Runtime;
        TDebugProcedure* Procedure;
        bool Unseen;
        bool Entering;
        TRaisedException Raised;
        ~TRestore()
        {
            Debugger.FEnteringFunctions = Entering;
            while (Debugger.CallStack().Count() > Depth)
                Debugger.CallStack().Pop();
            Debugger.CurrentStatement = Statement;
            Debugger.CurrentRuntime = Runtime;
            Debugger.CurrentProcedure = Procedure;
            Debugger.FInterpretingUnseen = Unseen;
            Debugger.FLastRaised = Raised;
            Debugger.FRuntimeRoutines.resize(Copies);
        }
    } restore{*this,
              depth,
              copies,
              CurrentStatement,
              CurrentRuntime,
              CurrentProcedure,
              FInterpretingUnseen,
              FEnteringFunctions,
              FLastRaised};
    // Functions nested inside this one are run, not entered.
    FEnteringFunctions = false;

    // The arguments as a call passes them, the missing ones by their
    // defaults, each converted to its parameter's type.
    std::size_t given = 0;
    for (const auto& parameter : copy->Variables()) {
        if (parameter->Kind != DebugVariableKind::Input)
            continue;
        QString expression;
        if (given < arguments.size())
            expression = arguments[given].trimmed();
        else
            expression = parameter->DefaultValue;
        // An argument list that runs out, with no default for the parameter, stops the loop; the
        // count check below then fails.
        if (expression.isEmpty())
            break;
        ++given;
        PassArgument(caller, *copy, *parameter, expression);
    }
    const auto inputs =
        std::count_if(copy->Variables().begin(), copy->Variables().end(), [](const auto& variable) {
            return variable->Kind == DebugVariableKind::Input;
        });
    // Fails both when parameters are left without a value and when more arguments were given than
    // inputs: for example two arguments for one input, or one argument and no default for a second
    // input.
    if (given != static_cast<std::size_t>(inputs) || given < arguments.size())
        throw EDebuggerInternalError(
            QStringLiteral("Count of parameter list and input expression list do not match."));

    FInterpretingUnseen = true;
    // The current line is recorded as the call line; -1 when there is no current statement.
    EnterCall(routine, copy, CurrentStatement ? CurrentStatement->Line() : -1);
    // Steps until the copy itself is current with no statement left, that is, until the function
    // has ended. FInterpretingUnseen is set again each round because InterpretCall clears it.
    while (CurrentRuntime != copy || CurrentStatement) {
        FInterpretingUnseen = true;
        if (CurrentStatement && MustInterpret(CurrentStatement))
            InterpretCall();
        else
            StepStatement();
    }
    // An exception the function did not handle surfaces in the caller's expression as a server
    // error with the same message, codes and exception name.
    if (copy->HasPendingException()) {
        const TExceptionInfo& info = copy->PendingException();
        EDebuggerServerRuntimeError error(info.Message, info.SQLCODE, info.GDSCODE);
        error.ExceptionName = info.ExceptionName;
        throw error;
    }
    // The Result variable is returned by value, before the restorer discards the copy it lives in.
    for (const auto& variable : copy->Variables())
        if (variable->Kind == DebugVariableKind::Result)
            return *variable;
    throw EDebuggerInternalError(
        QStringLiteral("The function %1 has no result.").arg(source.Name()));
}

int TInterpretedDebugger::ExecutionsOf(const TDebugProcedure* routine) const
{
    int executions = 0;
    // Every call stack item of this design routine counts, so recursion and nested calls both add
    // up.
    for (int i = 0; i < CallStack().Count(); ++i)
        if (CallStack().Items(i)->DesignRoutine == routine)
            ++executions;
    return executions;
}

void TInterpretedDebugger::ContinueAt(TInterpretedDebugStatement* next)
{
    // Every move clears FBackAtCall; ReturnToCaller sets it again after its own ContinueAt.
    FBackAtCall = false;
    CurrentStatement = next;
    // The routine ends, unless the run first stops on the statement that raised its exception.
    if (!next && !KeepOnRaise())
        EndRoutine();
}

void TInterpretedDebugger::EndRoutine()
{
    CurrentStatement = nullptr;
    CurrentRuntime->RoutineEnded();
    // A called routine is reported finished when it returns to its caller.
    if (CurrentRuntime == OutermostRuntime)
        RaiseRoutineFinished(OutermostRuntime);
}

// The routine is held on the raising statement only when the run stops for this kind of exception,
// and when that statement is known and is not the routine itself.
bool TInterpretedDebugger::KeepOnRaise()
{
    // A routine run unseen has no place to be seen in: the exception shows
    // where it reaches a routine that is seen, at the call.
    if (!CurrentRuntime || CurrentRuntime->RunsUnseen || !CurrentRuntime->HasPendingException() ||
        !StoppedForException())
        return false;
    // The pending exception records the statement that raised it.
    auto* raising =
        dynamic_cast<TInterpretedDebugStatement*>(CurrentRuntime->PendingException().Statement);
    if (!raising || raising == CurrentRuntime)
        return false;
    CurrentStatement = raising;
    FKeptOnRaise = true;
    return true;
}

bool TInterpretedDebugger::EndKeptRaise()
{
    if (!FKeptOnRaise)
        return false;
    // The step after stopping on a raise ends the routine that KeepOnRaise held open.
    FKeptOnRaise = false;
    EndRoutine();
    return true;
}

TBreakPointInfo* TInterpretedDebugger::BreakpointAtCurrentStatement() const
{
    return FKeptOnRaise || FBackAtCall ? nullptr : TDebugger::BreakpointAtCurrentStatement();
}

void TInterpretedDebugger::FailCall(TInterpretedDebugStatement* call, const std::exception& error)
{
    // The error goes to the calling routine as an error of the call statement; its handler, or the
    // lack of one, decides where to go on.
    call->Routine()->HandleException(error, call);
    ContinueAt(call->FindHandlerForError());
}

void TInterpretedDebugger::SwitchToCaller(TDebugProcedure* callee)
{
    TDebugProcedure* caller = callee->Caller;
    // The caller's design routine is found by name among the open routines; the runtime copy to
    // continue is the caller itself.
    CurrentProcedure = FindOpenRoutine(caller->RoutineName, caller->SchemaName, caller->ModuleName);
    Assert(CurrentProcedure != nullptr, DebuggerUnit,
           QStringLiteral("Cannot find procedure in list of open routines."));
    CurrentRuntime = caller;
}

void TInterpretedDebugger::HandOverRow(TDebugCallSite& site)
{
    TDebugProcedure* callee = CurrentRuntime;
    Assert(callee->Caller != nullptr, DebuggerUnit);
    // The row is read from the callee before switching, and the callee's item is popped once the
    // caller has taken it. The call site keeps the copy, which ReadNextRow later resumes at its
    // SUSPEND.
    const TProcedureRow row = OutputRow(*callee);
    SwitchToCaller(callee);
    TInterpretedDebugStatement& call = site.CallStatement();
    TInterpretedDebugStatement* next = nullptr;
    try {
        next = site.TakeRow(row);
    } catch (const std::exception& error) {
        // A row the caller cannot take (one that does not fit the INTO
        // variables, a singleton select's second row) fails the call.
        site.LetGo();
        // The failed row is handled as an error of the call statement in the caller.
        call.Routine()->HandleException(error, &call);
        next = call.FindHandlerForError();
    }
    CallStack().Pop();
    ContinueAt(next);
}

void TInterpretedDebugger::ReturnToCaller()
{
    TDebugProcedure* callee = CurrentRuntime;
    TDebugProcedure* caller = callee->Caller;
    TDebugCallSite* site = CallSiteOf(*callee);
    Assert(caller != nullptr && site != nullptr, DebuggerUnit);
    TInterpretedDebugStatement& call = site->CallStatement();
    TInterpretedDebugStatement* next = nullptr;
    // A failed callee's exception is copied into the caller, with the call as its statement, so
    // that FindHandlerForError below searches the caller's handlers.
    bool failed = callee->HasPendingException();
    if (failed) {
        // The call failed as a statement of the caller: the codes the
        // caller's handlers read are those of the callee's error.
        caller->PendingException() = callee->PendingException();
        caller->PendingException().Statement = &call;
        for (const QString& code : {QStringLiteral("SQLCODE"), QStringLiteral("GDSCODE")})
            caller->SetSpecialVariable(code, callee->GetSpecialVariable(code));
    }
    // The finish is reported while the callee is still current, before switching to the caller.
    RaiseRoutineFinished(callee);
    SwitchToCaller(callee);
    // After a failure, the function results gathered for the call line are dropped; after a
    // success they stay for the line's own step.
    if (failed)
        call.Routine()->FunctionResults.clear();
    if (!failed) {
        // What the callee gives goes where the call site puts it; what does
        // not fit there fails the call.
        try {
            // CallEnded places the callee's outputs as the call site wants them and returns where
            // the caller goes on.
            next = site->CallEnded(*callee);
        } catch (const std::exception& error) {
            caller->HandleException(error, &call);
            failed = true;
        }
    }
    // A failed call is a failed statement of the caller: its handlers decide.
    if (failed)
        next = call.FindHandlerForError();
    // The call site lets go of the callee whether it succeeded or failed, and the callee's item is
    // popped before the caller continues.
    site->LetGo();
    CallStack().Pop();
    ContinueAt(next);
    // Back on the line that called a function: no new arrival there, and
    // no breakpoint of its hit again.
    FBackAtCall = !failed && site->Wants() == TCallWants::Result;
}

void TInterpretedDebugger::DoTraceInto()
{
    TraceCall(true);
}

bool TInterpretedDebugger::EntersFunctionIn(TInterpretedDebugStatement& statement)
{
    return NextFunctionCall(&statement).has_value();
}

TFunctionCallSite* TInterpretedDebugger::FunctionCallAt(TInterpretedDebugStatement* statement)
{
    std::optional<TCallInText> call = NextFunctionCall(statement);
    if (!call)
        return nullptr;
    // The site lives in FFunctionCalls until ResetExecute, so the pointer stays valid while the
    // call runs.
    const QString callText =
        statement->EvaluatedExpression().mid(call->Start, call->End - call->Start);
    FFunctionCalls.push_back(
        std::make_unique<TFunctionCallSite>(*statement, std::move(*call), callText));
    return FFunctionCalls.back().get();
}

std::optional<TCallInText>
TInterpretedDebugger::NextFunctionCall(TInterpretedDebugStatement* statement)
{
    // Functions are entered only while FEnteringFunctions is set, and never from an expression
    // without a parenthesis.
    if (!FEnteringFunctions || !statement)
        return std::nullopt;
    const QString text = statement->EvaluatedExpression();
    if (text.isEmpty() || !text.contains(QLatin1Char('(')))
        return std::nullopt;
    TDebugProcedure& caller = *statement->Routine();
    // Each function this statement has already entered left a result in FunctionResults, and that
    // many enterable calls are skipped. So with two results already in, the third enterable call
    // is the next one.
    const auto entered = static_cast<std::size_t>(std::count_if(
        caller.FunctionResults.begin(), caller.FunctionResults.end(),
        [statement](const TFunctionResult& result) { return result.Statement == statement; }));
    std::size_t enterable = 0;
    for (TCallInText& call : CallsToEnter(text)) {
        IDebugRoutineSource* source =
            FindCallee(caller, call.Name, DebugObjectKind::StoredFunction);
        if (!source)
            continue;
        // A function the debugger cannot interpret stays the server's.
        const TDebugProcedure* routine = nullptr;
        // A function that fails to open is skipped; it is not an error of the step.
        try {
            routine = OpenRoutine(source);
        } catch (const std::exception&) {
            continue;
        }
        const auto* interpreted = dynamic_cast<const IInterpretedDebugRoutine*>(routine);
        if (!interpreted || interpreted->HasMessages({TMessageLevel::Error}))
            continue;
        // Only calls that passed the checks above count toward the skipped ones.
        if (enterable++ < entered)
            continue;
        return std::move(call);
    }
    return std::nullopt;
}

void TInterpretedDebugger::TraceCall(bool enterFunctions)
{
    FLastRaised = TRaisedException();
    if (EndKeptRaise())
        return;
    // FEnteringFunctions is restored on every exit, so enterFunctions holds only for this call.
    struct TRestore
    {
        bool& Flag;
        bool Was;
        ~TRestore() { Flag = Was; }
    } restore{FEnteringFunctions, FEnteringFunctions};
    FEnteringFunctions = enterFunctions;
    TDebugCallSite* site = CallSiteAt(CurrentStatement);
    if (!site)
        site = FunctionCallAt(CurrentStatement);
    // With no procedure or function call at the statement, this is an ordinary step.
    if (!site) {
        DoStepOver();
        return;
    }
    // A loop already reading a procedure fetches its next row by resuming that procedure.
    if (site->Running()) {
        ReadNextRow(*site);
        CountArrival();
        return;
    }
    TInterpretedDebugStatement& call = site->CallStatement();
    const QString name = site->CalleeName();
    // A call site wanting a result is a function call; any other is a procedure call.
    const int kind = site->Wants() == TCallWants::Result ? DebugObjectKind::StoredFunction
                                                         : DebugObjectKind::StoredProcedure;
    IDebugRoutineSource* callee = FindCallee(*call.Routine(), name, kind);
    // A name found neither as a subroutine nor in the catalog under its kind goes to
    // FindOrOpenRoutine, which also looks for modules.
    TDebugProcedure* routine = callee ? OpenRoutine(callee) : FindOrOpenRoutine(name, QString(), 0);
    Assert(routine != nullptr, DebuggerUnit, QStringLiteral("Cannot find/open routine."));
    CheckParsed(routine);
    // A loop starts as a loop whose cursor the server opens would.
    site->CallStarting(routine->RoutineName);
    // Over the limit the call fails in the caller, whose handlers decide, and no copy is entered.
    if (ExecutionsOf(routine) >= MaxExecutionsOfARoutine) {
        FailCall(&call, TooManyExecutions());
        CountArrival();
        return;
    }
    // The caller's item is taken now, before EnterCall pushes the callee's.
    TCallStackItem* callerItem = CallStack().CurrentStackItem();
    TDebugProcedure* copy = AddCallCopy(routine, *call.Routine(), site);

    // The arguments are passed as the server passes them on the call: an
    // error on the way fails the call in the caller.
    try {
        std::vector<TDebugVariable*> inputs;
        std::vector<TDebugParameterInfo> declared;
        int outputs = 0;
        // Outputs are counted for the call site's check. Inputs and input-outputs carry their
        // default expressions, so that the site can fill in arguments left out.
        for (const auto& variable : copy->Variables()) {
            if (IsOutput(*variable))
                ++outputs;
            if (variable->Kind != DebugVariableKind::Input &&
                variable->Kind != DebugVariableKind::InputOutput)
                continue;
            inputs.push_back(variable.get());
            declared.emplace_back();
            declared.back().DefaultValue = variable->DefaultValue;
        }
        const QStringList expressions = site->ArgumentsFor(declared);
        site->CheckOutputCount(outputs);
        // Each argument is evaluated in the caller and assigned to the copy's parameter; a
        // conversion error fails the call.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            PassArgument(*call.Routine(), *copy, *inputs[i],
                         expressions[static_cast<qsizetype>(i)]);
    } catch (const std::exception& error) {
        FailCall(&call, error);
        CountArrival();
        return;
    }

    // The call site is told the copy now runs, so a loop's later steps read its rows.
    site->CallStarted(*copy);
    // The call statement ran, as one stepped over does; a line calling a
    // function runs at its own step, when its results are in.
    if (site->Wants() != TCallWants::Result)
        ++FProfile[CurrentProcedure][call.Line()].Hits;
    // The caller's item shows the call line while the callee runs; AfterStepOver clears it again.
    callerItem->PausedLine = call.Line();
    EnterCall(routine, copy, call.Line());
    CountArrival();
}

void TInterpretedDebugger::ReadNextRow(TDebugCallSite& site)
{
    TDebugProcedure* copy = site.Running();
    TDebugSuspendStatement* suspended = site.WaitingAt();
    Assert(suspended != nullptr, DebuggerUnit);
    TDebugProcedure* routine =
        FindOpenRoutine(copy->RoutineName, copy->SchemaName, copy->ModuleName);
    Assert(routine != nullptr, DebuggerUnit, QStringLiteral("Cannot find/open routine."));
    const int line = site.CallStatement().Line();
    CallStack().CurrentStackItem()->PausedLine = line;
    // Seen or not as this fetch is, whatever the earlier ones were.
    copy->RunsUnseen = FInterpretingUnseen;
    // The copy is told it resumes and is then entered again at the SUSPEND it waits at, under a
    // new call stack item.
    copy->Resumed();
    EnterCall(routine, copy, line, suspended);
}

EDebuggerServerRuntimeError TInterpretedDebugger::TooManyExecutions()
{
    return EDebuggerServerRuntimeError(
        QStringLiteral("Too many concurrent executions of the same request"),
        QStringLiteral("-693"), QStringLiteral("335544663"));
}

TDebugProcedure* TInterpretedDebugger::AddCallCopy(TDebugProcedure* routine,
                                                   TDebugProcedure& caller, TDebugCallSite* site)
{
    TDebugProcedure* copy = AddRuntimeCopy(routine);
    // Caller is what ReturnToCaller and HandOverRow switch back to.
    copy->Caller = &caller;
    // A call made inside IN AUTONOMOUS TRANSACTION runs in that transaction.
    copy->AutonomousTransaction = caller.AutonomousTransaction;
    copy->CallSite = site;
    copy->RunsUnseen = FInterpretingUnseen;
    return copy;
}

void TInterpretedDebugger::PassArgument(TDebugProcedure& caller, TDebugProcedure& copy,
                                        TDebugVariable& parameter, const QString& argument)
{
    const QString expression = argument.trimmed();
    const QString bare = expression.startsWith(QLatin1Char(':')) ? expression.mid(1) : expression;
    Variant value = Variant::Null();
    // An argument naming a caller variable, with or without ':', takes that variable's value
    // directly; so :x and x both read x. Any other text is evaluated in the caller with the
    // parameter's data type.
    if (TDebugVariable* source = FindVariableIn(caller.Variables(), bare)) {
        value = source->Value;
    } else {
        int status = 0;
        caller.EvaluateExpression(expression, value, parameter.DataType, status);
    }
    // Converted to the parameter's type with its length and overflow checks.
    AssignVariable(&copy, parameter.Name, value, &parameter, true);
}

void TInterpretedDebugger::EnterCall(TDebugProcedure* routine, TDebugProcedure* copy, int callLine,
                                     TDebugSuspendStatement* resumeAt)
{
    // The new item's variables are replaced by the copy's and filled with its values. With
    // resumeAt the routine goes on after its SUSPEND; otherwise it starts from its first step.
    TCallStackItem* item = CallStack().Push(routine);
    item->RuntimeRoutine = copy;
    item->CallLine = callLine;
    item->Variables().clear();
    item->CopyVariablesFrom(copy->Variables());
    item->StoreFrom(copy->Variables());
    CurrentProcedure = routine;
    CurrentRuntime = copy;
    ContinueAt(resumeAt ? resumeAt->Resume() : copy->Step());
}

void TInterpretedDebugger::AfterStepOver()
{
    // A breakpoint whose pass count has been reached starts counting from 0 again.
    if (TBreakPointInfo* breakpoint = BreakpointAtCurrentStatement())
        if (breakpoint->Hits >= breakpoint->PassCount)
            breakpoint->Hits = 0;
    if (CallStack().Count() > 0)
        CallStack().CurrentStackItem()->PausedLine = -1;
}

bool TInterpretedDebugger::BreakpointHit(TBreakPointInfo* breakpoint)
{
    if (breakpoint->Disabled)
        return false;
    // With PassCount 3, the first two arrivals pass, the third stops, and counting restarts;
    // PassCount 0 stops at every arrival. A condition must also give exactly 1, so NULL or any
    // other value does not stop the run.
    const bool due = breakpoint->PassCount == 0 || breakpoint->Hits >= breakpoint->PassCount;
    bool result = due;
    const QString condition = breakpoint->Condition.trimmed();
    if (!condition.isEmpty()) {
        Variant value = Variant::Null();
        int status = 0;
        // The condition is evaluated in the current runtime copy, so it sees the variables of the
        // call being run.
        CurrentRuntime->EvaluateUserExpression(QLatin1Char('?') + condition, value, 0, status);
        result = due && !value.IsEmpty() && value.AsInt64() == 1;
    }
    if (breakpoint->Hits >= breakpoint->PassCount)
        breakpoint->Hits = 0;
    return result;
}

bool TInterpretedDebugger::RunToLine(TDebugProcedure* routine, int line)
{
    Assert(routine != nullptr && line >= 0, DebuggerUnit);
    // A negative line is refused by the assertion.
    return Run(TRunTarget{TRunMode::ToLine, line, routine});
}

bool TInterpretedDebugger::Run(const TRunTarget& target)
{
    const TDebugProcedure* const routine = target.Routine;
    const int startDepth = CallStack().Count();
    TBreakPointInfo* breakpoint = nullptr;
    // The cursor line is only tested once this run has moved: a run to a
    // line before the current one must not stop where it starts.
    bool moved = false;

    // Called routines are interpreted when one of them (or a recursive call
    // of this one) has a breakpoint, or holds the line sought.
    const auto needsTrace = [&] {
        // A breakpoint in a recursive current routine needs its recursive calls entered.
        if (CurrentProcedure && CurrentProcedure->IsRecursive &&
            !CurrentProcedure->Breakpoints().empty())
            return true;
        for (const auto& open : OpenObjects())
            if (open.get() != OuterProcedure && !open->Breakpoints().empty())
                return true;
        // A target in another routine needs calls entered to be reached.
        return routine != nullptr && routine != OuterProcedure;
    };
    bool useTrace = needsTrace();

    FLastRaised = TRaisedException();
    const auto stop = [&]() {
        // Finishing, an enabled breakpoint that is due, a pause request or a stopping exception
        // ends any run; only after these does the mode decide.
        if (IsFinished() || (breakpoint && BreakpointHit(breakpoint)) || FPauseRequested.load() ||
            StoppedForException())
            return true;
        switch (target.Mode) {
        case TRunMode::ToLine:
            if (routine)
                return moved && CurrentStatement != nullptr && CurrentProcedure == routine &&
                       CurrentStatement->Line() == target.Line;
            // Without a routine, any line at or past the target, in whichever routine is current,
            // stops the run.
            return moved && CurrentStatement != nullptr && CurrentStatement->Line() >= target.Line;
        // In the caller where a Step Over of the call would have stopped;
        // a procedure a loop reads returns to it at a SUSPEND as well, with
        // the row. The outermost routine has no caller: it runs to its end.
        case TRunMode::StepOut:
            // Stops once the call stack is shallower than where the run began.
            return moved && CallStack().Count() < startDepth;
        case TRunMode::ToEnd:
            return false;
        }
        return false;
    };

    // stop is tested before the first step with no breakpoint set, so a run that starts on a
    // breakpoint leaves it.
    while (!stop()) {
        if (useTrace)
            DoTraceInto();
        else
            DoStepOver();
        moved = true;
        // When OnBetweenStatements returns true, needsTrace is evaluated again, so breakpoints
        // changed during the run take effect.
        if (OnBetweenStatements && OnBetweenStatements())
            useTrace = needsTrace();
        breakpoint = BreakpointAtCurrentStatement();
    }
    return true;
}

void TInterpretedDebugger::ResetExecute()
{
    if (OutermostRuntime) {
        if (OutermostRuntime->Transaction) {
            try {
                OutermostRuntime->Transaction->Rollback();
            } catch (const std::exception&) {
                // Resetting must succeed whatever state the transaction is in.
            }
        }
        // The runtime copy's own state is reset after its transaction has been rolled back.
        OutermostRuntime->Reset();
    }
    CurrentRuntime = nullptr;
    OutermostRuntime = nullptr;
    FRuntimeRoutines.clear();
    FFunctionCalls.clear();
    FProfileOf.clear();
    FProfile.clear();
    FKeptOnRaise = false;
    FBackAtCall = false;
    // The breakpoints belong to the open routines, not to the runtime copy
    // reset above: their passes count from 0 again as well, so that the
    // next start stops where the first did.
    for (TBreakPointInfo* breakpoint : GetAllBreakpoints())
        breakpoint->Hits = 0;
    TDebugger::ResetExecute();
}

TDebugVariable* TInterpretedDebugger::AddVariable(TDebugProcedure* routine, const QString& name)
{
    // The variable goes into the design routine first, then into each runtime copy of that routine
    // on the call stack that lacks a variable of the same name and kind.
    TDebugVariable* variable = TDebugger::AddVariable(routine, name);
    for (int i = 0; i < CallStack().Count(); ++i) {
        TCallStackItem* item = CallStack().Items(i);
        if (item->DesignRoutine != routine || !item->RuntimeRoutine)
            continue;
        TDebugProcedure* runtime = item->RuntimeRoutine;
        if (FindVariableIn(runtime->Variables(), name, {variable->Kind}))
            continue;
        TDebugVariable* copy = runtime->TDebugBeginEndBlock::AddVariable();
        CopyVariable(*variable, *copy);
        copy->Kind = variable->Kind;
    }
    return variable;
}

bool TInterpretedDebugger::EndedWithException() const
{
    // The exception is read from the runtime copy, where the run keeps it, and not from the design
    // routine.
    return CurrentRuntime && CurrentRuntime->HasPendingException();
}

TExceptionInfo TInterpretedDebugger::GetExceptionInfo() const
{
    return CurrentRuntime ? CurrentRuntime->PendingException() : TExceptionInfo{};
}
