#pragma once

// Loops: WHILE, FOR SELECT (and FOR EXECUTE STATEMENT, which builds on FOR
// SELECT). A loop keeps its body as its only child and counts its iterations
// in State; between iterations the debugger pauses at the body, not at the
// loop, because the body hands back to the loop when it has run.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugCallStatements.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/EvaluationCache.h"

#include <memory>

class TDBW_Dataset;
class TDebugForSelectDoStatement;
class TDebugSuspendStatement;

inline constexpr const char* DebugLoopStatementsUnit = "Classes/uDebugLoopStatements";

class TDebugLoopingStatement : public TDebugCompoundStatement
{
public:
    using TDebugCompoundStatement::TDebugCompoundStatement;

    void Reset() override;
    TInterpretedDebugStatement* Step() override;
    // A loop accepts its body only.
    TInterpretedDebugStatement*
    AddStatement(std::unique_ptr<TInterpretedDebugStatement> child) override;

    // Ends the loop from within its body (LEAVE, BREAK): the blocks between
    // from and the loop are left, the loop's cursor closed. Returns where
    // execution goes on.
    TInterpretedDebugStatement* Leave(TInterpretedDebugStatement* from);
    // Goes on with the loop's next iteration from within its body
    // (CONTINUE): the blocks between from and the loop are left.
    TInterpretedDebugStatement* Continue(TInterpretedDebugStatement* from);

    QString Label; // "L1" of "L1: WHILE ..."; empty without a label

protected:
    virtual bool IsLoopFinished() = 0;
};

// LEAVE [label] and BREAK: the innermost loop around, or the one with the
// label, ends; with Continue set (CONTINUE [label]) it goes on with its next
// iteration instead.
class TDebugLeaveStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    TInterpretedDebugStatement* Step() override;

    QString Label; // empty for the innermost loop
    bool Continue = false;
};

// The loop statement would end: the innermost loop around statement, or
// the one labelled label; null when there is none.
TDebugLoopingStatement* FindEnclosingLoop(TInterpretedDebugStatement* statement,
                                          const QString& label);

// WHILE (condition) DO; Text() is "?" followed by the condition.
class TDebugWhileDoStatement : public TDebugLoopingStatement
{
public:
    using TDebugLoopingStatement::TDebugLoopingStatement;

    // When Trace Into enters the functions the condition calls, the loop
    // stops at its own line before each test after the first, so that they
    // can be entered at every pass.
    TInterpretedDebugStatement* Step() override;
    void Reset() override;
    QString EvaluatedExpression() const override { return Text(); }

protected:
    bool IsLoopFinished() override;

private:
    // The loop has stopped at its line: the next step tests the condition.
    bool FTestDue = false;
};
