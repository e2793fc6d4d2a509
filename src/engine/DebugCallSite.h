#pragma once

// The place a routine calls another. Whatever the kind of call (EXECUTE
// PROCEDURE, a FOR SELECT or singleton SELECT reading a procedure's rows, a
// function met in an expression), the debugger runs the callee the same way
// and asks the call site what the caller makes of it: the arguments going
// in, a row the callee returns with SUSPEND, its end with its outputs or an
// error, and the caller letting go of it.

#include "engine/DebugBase.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TDebugProcedure;
class TDebugSuspendStatement;
class TInterpretedDebugStatement;
struct TDebugParameterInfo;

// A row a procedure returned, its outputs in declaration order by name.
using TProcedureRow = std::vector<std::pair<QString, Variant>>;

// The outputs of routine, a procedure's runtime copy, as it returns them.
TProcedureRow OutputRow(const TDebugProcedure& routine);

// What the caller wants from the routine it calls.
enum class TCallWants
{
    Outputs, // EXECUTE PROCEDURE: the outputs at its end
    Row,     // a singleton SELECT: exactly one row
    Rows,    // FOR SELECT: a stream of rows
    Result,  // a function in an expression: its result
};

// What becomes of a row the callee returns with SUSPEND.
enum class TRowHandOver
{
    CalleeEnds,   // the call wants no rows: the callee ends there, as with EXIT
    CalleeGoesOn, // the call site keeps the row and the callee runs on
    CallerTakes,  // the callee waits at its SUSPEND while the caller takes the row
};

class TDebugCallSite
{
public:
    virtual ~TDebugCallSite() = default;

    // The statement of the caller that makes the call.
    virtual TInterpretedDebugStatement& CallStatement() = 0;
    virtual TCallWants Wants() const = 0;
    // The routine called, as written, while the debugger may run it; empty
    // when there is none to run (the server has taken the call).
    virtual QString CalleeName() const = 0;
    // The argument expressions for the callee's inputs, in order: those the
    // call gives, then the defaults of the trailing inputs it leaves out.
    // Raises an error of the call when it gives more arguments than there
    // are inputs or leaves out one without a default.
    virtual QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const = 0;
    // Raises an error of the call unless the caller can take outputs values.
    virtual void CheckOutputCount(int outputs) const { (void)outputs; }

    // The runtime copy of the callee the debugger runs for this call; null
    // when it runs none.
    TDebugProcedure* Running() const { return FRunning; }
    // The SUSPEND the callee waits at for the caller; null when it does not.
    TDebugSuspendStatement* WaitingAt() const { return FWaitingAt; }

    // The debugger is about to run routine for the call, before the
    // arguments are passed.
    virtual void CallStarting(const QString& routine) { (void)routine; }
    // callee runs for the call from now on.
    void CallStarted(TDebugProcedure& callee);
    // The callee returned row with SUSPEND at suspend.
    virtual TRowHandOver RowReturned(const TProcedureRow& row, TDebugSuspendStatement& suspend);
    // The caller takes row, the one the callee waits with: where the caller
    // goes on. Raises an error of the call when it cannot take it.
    virtual TInterpretedDebugStatement* TakeRow(const TProcedureRow& row);
    // callee ended without an error: where the caller goes on. Raises an
    // error of the call when what the callee gives does not fit.
    virtual TInterpretedDebugStatement* CallEnded(TDebugProcedure& callee) = 0;
    // The call failed or was left: the call site lets go of the callee,
    // whose work stays as that of a closed cursor does.
    virtual void LetGo();

protected:
    void WaitAt(TDebugSuspendStatement& suspend) { FWaitingAt = &suspend; }
    // Where the caller goes on after the call statement.
    TInterpretedDebugStatement* AfterCall();

private:
    TDebugProcedure* FRunning = nullptr;
    TDebugSuspendStatement* FWaitingAt = nullptr;
};

// A result a function Trace Into entered gave, for the statement whose
// expression calls it: it goes into that expression once, in place of the
// call.
struct TFunctionResult
{
    const TInterpretedDebugStatement* Statement = nullptr;
    QString CallText;
    TDebugVariable Result;
    bool Used = false;
};

// The call site routine, a runtime copy, runs for; null when it runs for
// none (the outermost routine, or a function run unseen).
TDebugCallSite* CallSiteOf(const TDebugProcedure& routine);
