#pragma once

// The debugger: the object through which the shell debugs one stored routine.
// TDebugger holds the control that does not depend on how statements run
// (open routines, breakpoints, options, events, states); TInterpretedDebugger
// executes by walking the execution trees of runtime copies, one per call.

#include "engine/DebugBase.h"
#include "engine/DebugProcedure.h"
#include "engine/FunctionCalls.h"

#include "support/StringList.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

class TDBW_Transaction;
class TEvaluationCache;
class TSubRoutineSource;
class TDebugCallSite;
class TInterpretedDebugStatement;
class TDebugSuspendStatement;

inline constexpr const char* DebuggerUnit = "Classes/uDebugger";

// The routines of the schema, as far as the debugger looks them up: the
// schema model answers; tests answer from a table.
class IDebugRoutineCatalog
{
public:
    virtual ~IDebugRoutineCatalog() = default;
    // kind is DebugObjectKind::StoredProcedure, StoredFunction or Module;
    // name may be schema-qualified. Null when there is none.
    virtual IDebugRoutineSource* FindRoutine(const QString& name, int kind) const = 0;
};

// Where a run stops for an exception, before any handler runs.
enum class TExceptionStops
{
    None,
    UserExceptions, // exceptions of the database (EXCEPTION name, SQLCODE -836)
    AllErrors,      // those and every other error
};

// The exception the last step raised.
struct TRaisedException
{
    bool Raised = false;
    bool User = false;                  // an exception of the database
    TDebugProcedure* Routine = nullptr; // the runtime copy that raised it
    int Line = -1;                      // of the statement that raised it; -1 unknown
    TExceptionInfo Info;
};

// Where a run stops when no breakpoint, pause or exception stops it first.
enum class TRunMode
{
    ToEnd,   // the routine's end
    StepOut, // back in the caller
    ToLine,  // a statement on Line (of Routine, when one is given)
};

struct TRunTarget
{
    TRunMode Mode = TRunMode::ToEnd;
    int Line = -1; // 0-based; only for ToLine
    const TDebugProcedure* Routine = nullptr;
};

namespace RunTarget {
inline constexpr TRunTarget Run{TRunMode::ToEnd};
inline constexpr TRunTarget StepOut{TRunMode::StepOut};
} // namespace RunTarget

class TDebugger
{
public:
    using TMessageEvent = TDebugProcedure::TMessageEvent;
    using TExecuteDMLEvent = TDebugProcedure::TExecuteDMLEvent;
    using TOutputResultsEvent = std::function<void(
        TDebugProcedure* procedure, TDebugProcedure* routine, const QStringList& values)>;
    using TRoutineEvent = std::function<void(TDebugProcedure* procedure, TDebugProcedure* runtime)>;
    using TBreakpointEvent = std::function<void(TBreakPointInfo* breakpoint)>;

    TDebugger();
    virtual ~TDebugger();
    TDebugger(const TDebugger&) = delete;
    TDebugger& operator=(const TDebugger&) = delete;

    // Setting up.
    void SetDebuggedRoutine(IDebugRoutineSource* routine);
    void SetDebuggedModuleRoutine(IDebugRoutineSource* routine);
    void SetDebuggedTrigger(IDebugRoutineSource* trigger);
    IDebugRoutineSource* GetDebuggedRoutine() const;
    IDebugRoutineSource* GetDebuggedTrigger() const { return FDebuggedTrigger; }
    IDebugRoutineSource* GetDebuggedObject() const;
    IDebugRoutineCatalog* Catalog = nullptr; // the schema's routines, not owned
    TDBW_Transaction* Transaction = nullptr; // not owned

    bool HasOption(const QString& name) const;
    void AddOption(const QString& name, const QString& value = QString());
    const TStringList& Options() const { return FOptions; }
    virtual bool HasFeature(int) const { return true; }

    // Session control.
    virtual void PrepareInternals();
    virtual void StartExecute();
    void StepOver();
    void TraceInto();
    virtual bool Run(const TRunTarget& target) = 0;
    virtual void Pause() {}
    bool StepOut() { return Run(RunTarget::StepOut); }
    virtual void ResetExecute();
    virtual void StopDebugger();

    // Queries.
    virtual bool IsFinished() const = 0;
    virtual bool CanTraceInto() const = 0;
    virtual TDebugProcedure* GetCurrentRoutine() const { return CurrentProcedure; }
    virtual bool EndedWithException() const;
    virtual TExceptionInfo GetExceptionInfo() const;
    TCallStackItem* GetCurrentCallStackItem() const;
    TCallStackItem* FindCallStackItem(const TDebugProcedure* routine) const;

    TDebugProcedure* OuterProcedure = nullptr;
    TDebugProcedure* CurrentProcedure = nullptr;
    TInterpretedDebugStatement* CurrentStatement = nullptr;
    bool Running = false;
    TCallStack& CallStack() { return FCallStack; }
    const TCallStack& CallStack() const { return FCallStack; }
    TCallStackItem* InitialValues() const { return FInitialValues.get(); }
    const std::vector<std::unique_ptr<TDebugProcedure>>& OpenObjects() const
    {
        return FOpenObjects;
    }

    // Open routines.
    virtual TDebugProcedure* OpenObject(IDebugRoutineSource* object);
    TDebugProcedure* FindOpenRoutine(const QString& name, const QString& schemaName,
                                     const QString& moduleName) const;
    TDebugProcedure* FindOrOpenRoutine(const QString& name, const QString& schemaName, int kind);
    // The open routine of source, opened first when it is not open yet.
    TDebugProcedure* OpenRoutine(IDebugRoutineSource* source);
    // The routine a call made in caller names: first a sub-routine caller
    // can see, then the catalog's routine of kind (StoredProcedure or
    // StoredFunction). Null when there is none.
    IDebugRoutineSource* FindCallee(const TDebugProcedure& caller, const QString& name,
                                    int kind) const;
    // Runs the sub-function source for caller, interpreted and unseen, with
    // arguments (texts caller evaluates, missing ones by their defaults),
    // and gives its result. An error it ends with is raised.
    virtual TDebugVariable CallSubFunction(TDebugProcedure& caller, IDebugRoutineSource& source,
                                           const std::vector<QString>& arguments);
    // Whether the move under way enters a function statement's expression
    // calls (Trace Into does, Step Over never).
    virtual bool EntersFunctionIn(TInterpretedDebugStatement& statement)
    {
        (void)statement;
        return false;
    }
    void CheckObjectOpen(const TDebugProcedure* routine) const;

    // Breakpoints.
    TBreakPointInfo* ToggleBreakpoint(TDebugProcedure* routine, int line);
    void RemoveBreakpoint(TBreakPointInfo* breakpoint);
    void RemoveAllBreakpoints();
    void SetBreakpointEnabled(TBreakPointInfo* breakpoint, bool enabled);
    const std::vector<TBreakPointInfo*>& GetAllBreakpoints();

    virtual TDebugVariable* AddVariable(TDebugProcedure* routine, const QString& name);

    // How the server evaluates (the mode), and the statements it has
    // prepared for this debugging, let go at a reset and a stop.
    TEvaluationCache& Evaluation() { return *FEvaluation; }
    const std::shared_ptr<TEvaluationCache>& SharedEvaluation() const { return FEvaluation; }

    // Events; empty ones are skipped. Routine objects reach them only through
    // the debugger, so replacing a handler takes effect at the next event.
    TMessageEvent OnMessage;
    TExecuteDMLEvent OnExecuteDML;
    TOutputResultsEvent OnOutputResults;
    TRoutineEvent OnSuspend;
    TRoutineEvent OnRoutineFinished;
    TBreakpointEvent OnBreakpointAdded;
    TBreakpointEvent OnBreakpointDeleted;
    TBreakpointEvent OnBreakpointChanged;
    // Called on the thread that runs, between two statements of a run: the
    // place to make changes (breakpoints, exception stops) asked for while
    // it runs. True when it changed any breakpoint.
    std::function<bool()> OnBetweenStatements;

protected:
    virtual std::unique_ptr<TDebugProcedure> DoCreateDebugProcedure(bool isTrigger) = 0;
    virtual void DoStepOver() = 0;
    virtual void DoTraceInto() = 0;
    virtual void AfterStepOver() {}
    virtual void AfterTraceInto() {}
    virtual void DoPrepareInternals() {}

    std::unique_ptr<TDebugProcedure> CreateDebugProcedure(IDebugRoutineSource* object);
    // Counts an arrival at CurrentStatement's line.
    void CountArrival();
    virtual TBreakPointInfo* BreakpointAtCurrentStatement() const;
    void RaiseRoutineFinished(TDebugProcedure* runtime);
    // A routine's statement raised an exception; the interpreting debugger
    // keeps it to stop there.
    virtual void NoteExceptionRaised(TDebugProcedure*, TDebugStatement*) {}

private:
    IDebugRoutineSource* FDebuggedRoutine = nullptr;
    IDebugRoutineSource* FDebuggedModuleRoutine = nullptr;
    IDebugRoutineSource* FDebuggedTrigger = nullptr;
    TStringList FOptions;
    TCallStack FCallStack;
    std::unique_ptr<TCallStackItem> FInitialValues;
    // The sources of the sub-routines met, by the routine declaring them,
    // kind and stored name; they outlive the routines opened on them.
    mutable std::map<std::tuple<const IDebugRoutineSource*, int, QString>,
                     std::unique_ptr<TSubRoutineSource>>
        FSubRoutines;
    std::vector<std::unique_ptr<TDebugProcedure>> FOpenObjects;
    std::vector<TBreakPointInfo*> FAllBreakpoints;
    std::shared_ptr<TEvaluationCache> FEvaluation;
};

// What the statements beginning on one line of a routine cost since the
// debugging started: how often they ran, and their own time (without that
// of the statements they made run, such as a called routine's) in
// nanoseconds on the client's clock, of which ServerNanoseconds waiting for
// the server.
struct TLineProfile
{
    int Hits = 0;
    std::int64_t Nanoseconds = 0;
    std::int64_t ServerNanoseconds = 0;
};
// A routine's lines (0-based) that ran.
using TRoutineProfile = std::map<int, TLineProfile>;

class TInterpretedDebugger : public TDebugger
{
public:
    TDebugProcedure* GetCurrentRoutine() const override { return CurrentRuntime; }
    bool IsFinished() const override;
    bool CanTraceInto() const override;
    void StartExecute() override;
    void ResetExecute() override;
    // May be called from another thread while Run works. The request stays
    // until ClearPauseRequest: one made just before a run starts is not
    // lost.
    void Pause() override { FPauseRequested.store(true); }
    void ClearPauseRequest() { FPauseRequested.store(false); }
    bool Run(const TRunTarget& target) override;
    TDebugVariable CallSubFunction(TDebugProcedure& caller, IDebugRoutineSource& source,
                                   const std::vector<QString>& arguments) override;
    bool EntersFunctionIn(TInterpretedDebugStatement& statement) override;
    // Runs until a statement on line (0-based) of routine, a design routine,
    // is reached; routines called on the way are entered to find it. A line
    // where no statement begins is never reached: the run goes to a
    // breakpoint or the end.
    bool RunToLine(TDebugProcedure* routine, int line);
    TDebugProcedure* OpenObject(IDebugRoutineSource* object) override;
    TDebugVariable* AddVariable(TDebugProcedure* routine, const QString& name) override;
    bool EndedWithException() const override;
    TExceptionInfo GetExceptionInfo() const override;

    bool PauseRequested() const { return FPauseRequested.load(); }
    // Runs stop where an exception of these is raised, before any handler
    // runs: the step that raised it is the last one. One that no handler of
    // its routine catches keeps the routine on the statement that raised it,
    // so that its variables can still be seen; the next step ends the
    // routine with it.
    TExceptionStops StopOnExceptions = TExceptionStops::None;
    // Every run and Step Over interprets called routines too, as Trace Into
    // does, instead of letting the server run them.
    bool TraceCalls = false;
    // The exception the last step raised, if it raised one; read once the
    // step is over, when the routine has named it.
    TRaisedException LastRaised() const;
    bool StoppedForException() const;
    TDebugProcedure* OutermostRuntime = nullptr;
    TDebugProcedure* CurrentRuntime = nullptr;
    const std::vector<std::unique_ptr<TDebugProcedure>>& RuntimeRoutines() const
    {
        return FRuntimeRoutines;
    }
    // The lines of every routine that ran (called ones too, seen or not),
    // by design routine; started again by StartExecute and ResetExecute.
    const std::map<const TDebugProcedure*, TRoutineProfile>& Profile() const { return FProfile; }

protected:
    void DoStepOver() override;
    void DoTraceInto() override;
    void AfterStepOver() override;
    void AfterTraceInto() override { AfterStepOver(); }
    void DoPrepareInternals() override;

    bool BreakpointHit(TBreakPointInfo* breakpoint);
    // Nothing is arrived at while the routine is kept on the statement that
    // raised: that statement's arrival was counted before it ran.
    TBreakPointInfo* BreakpointAtCurrentStatement() const override;

private:
    // Raises when routine's source has parser errors.
    static void CheckParsed(TDebugProcedure* routine);
    // A step of the current statement; a call runs on the server.
    void StepStatement();
    // Whether statement is a call the server cannot run as the routine would
    // run it natively: one that can reach a procedure with executions
    // interpreted now, which the server would not count towards its limit
    // of nested executions.
    bool MustInterpret(TInterpretedDebugStatement* statement);
    // The procedures source can reach through its calls, itself included.
    const std::set<const IDebugRoutineSource*>& Reachable(const IDebugRoutineSource* source);
    // The call statement makes that the debugger can run now, or go on
    // running (a loop reading a procedure's rows); null when there is none.
    static TDebugCallSite* CallSiteAt(TInterpretedDebugStatement* statement);
    // The next function statement's expression calls that Trace Into
    // enters: one that always runs, that the debugger can interpret, and
    // whose result is not in yet. Null when there is none, or the move
    // under way enters none.
    TFunctionCallSite* FunctionCallAt(TInterpretedDebugStatement* statement);
    // The call FunctionCallAt makes the site of.
    std::optional<TCallInText> NextFunctionCall(TInterpretedDebugStatement* statement);
    // Trace Into the current statement; enterFunctions for the user's own
    // Trace Into and runs that trace, not for the calls a Step Over
    // interprets.
    void TraceCall(bool enterFunctions);
    // Steps over the current statement, a call, by interpreting it unseen
    // to its end.
    void InterpretCall();
    // The executions of routine interpreted now.
    int ExecutionsOf(const TDebugProcedure* routine) const;
    void ReturnToCaller();
    // The current routine waits at a SUSPEND with a row for the caller:
    // back to the caller, which takes the row (a loop runs its body with
    // it, a singleton select fails on a second row).
    void HandOverRow(TDebugCallSite& site);
    // Enters the procedure site reads, where it returned its last row.
    void ReadNextRow(TDebugCallSite& site);
    // The caller of callee is the current routine again.
    void SwitchToCaller(TDebugProcedure* callee);
    // Goes on at next, or ends the current routine when it is null (unless
    // it is kept on a raise).
    void ContinueAt(TInterpretedDebugStatement* next);
    void EndRoutine();
    // The current routine ends with an exception this step raised, no
    // handler of its own catches it and runs stop for it: it stays on the
    // statement that raised it instead. False when it ends now.
    bool KeepOnRaise();
    // Ends the routine kept on its raise, as that step would have; false
    // when none is kept.
    bool EndKeptRaise();
    // The call raised error as a statement of the calling routine.
    void FailCall(TInterpretedDebugStatement* call, const std::exception& error);
    TDebugProcedure* AddRuntimeCopy(TDebugProcedure* design);
    static EDebuggerServerRuntimeError TooManyExecutions();
    // A runtime copy of routine for a call that caller makes at site (null
    // for a function run unseen in an expression).
    TDebugProcedure* AddCallCopy(TDebugProcedure* routine, TDebugProcedure& caller,
                                 TDebugCallSite* site);
    // Passes the argument caller gives (a variable's value, or what the
    // expression evaluates to) to parameter of the call's copy.
    static void PassArgument(TDebugProcedure& caller, TDebugProcedure& copy,
                             TDebugVariable& parameter, const QString& argument);
    // Puts copy, a call of routine made at callLine, on the call stack and
    // enters it: at its start, or after the SUSPEND resumeAt.
    void EnterCall(TDebugProcedure* routine, TDebugProcedure* copy, int callLine,
                   TDebugSuspendStatement* resumeAt = nullptr);

    std::vector<std::unique_ptr<TDebugProcedure>> FRuntimeRoutines;
    // The sites of the functions entered from expressions, for as long as
    // their runtime copies last.
    std::vector<std::unique_ptr<TFunctionCallSite>> FFunctionCalls;
    bool FEnteringFunctions = false;
    // The current statement called a function that has returned: the
    // statement is where it was, not arrived at again.
    bool FBackAtCall = false;
    std::map<const TDebugProcedure*, TRoutineProfile> FProfile;
    // Where each statement stepped counts, found once.
    std::unordered_map<const TInterpretedDebugStatement*, TLineProfile*> FProfileOf;
    // The time of the steps made inside the step under way, which is not
    // its own; and the server's share of it.
    std::int64_t FInnerNanoseconds = 0;
    std::int64_t FInnerServerNanoseconds = 0;
    std::atomic<bool> FPauseRequested{false};
    // A call stepped over is being interpreted unseen.
    bool FInterpretingUnseen = false;
    std::map<const IDebugRoutineSource*, std::set<const IDebugRoutineSource*>> FReachable;
    TRaisedException FLastRaised;
    bool FKeptOnRaise = false;

protected:
    void NoteExceptionRaised(TDebugProcedure* routine, TDebugStatement* statement) override;
};
