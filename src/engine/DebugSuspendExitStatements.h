#pragma once

// The statements that end a routine's run or hand a row out of it: SUSPEND,
// whose row goes where the routine's call site wants it, and EXIT.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugCallSite.h"

// SUSPEND: the debugger raises OnSuspend before the statement runs. It is
// a row for the routine's caller. A routine called with EXECUTE
// PROCEDURE ends at its first SUSPEND, with its outputs as they stand.
class TDebugSuspendStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    void Execute() override;
    // The call site the routine runs for decides what becomes of the row.
    TInterpretedDebugStatement* Step() override;
    bool Suspends() const override { return true; }
    // Where the routine goes on after this SUSPEND, when the loop reading it
    // fetches its next row.
    TInterpretedDebugStatement* Resume();

private:
    TRowHandOver FHandOver = TRowHandOver::CalleeGoesOn;
};

// EXIT: the routine ends at once.
class TDebugExitStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    TInterpretedDebugStatement* Step() override;
};
