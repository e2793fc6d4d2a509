#pragma once

// The statement kinds the debugger itself recognises. Their execution on the
// server belongs to the statement units; here is what the debugger needs of
// them to raise OnSuspend and to trace into a called procedure.

#include "engine/DebugBaseInterpreted.h"

#include <QStringList>

// SUSPEND: the debugger raises OnSuspend before the statement runs.
class TDebugSuspendStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    void Execute() override = 0;
};

// A call whose arguments the debugger can pass itself on trace into.
class IDebugProcedureCall
{
public:
    virtual ~IDebugProcedureCall() = default;
    // The argument expressions, in parameter order, as written.
    virtual QStringList GetInputExpressions() const = 0;
};

// A call whose results go into variables of the caller.
class IDebugProcedureCallResults
{
public:
    virtual ~IDebugProcedureCallResults() = default;
    // The variables named after RETURNING_VALUES, as written.
    virtual QStringList GetOutputTargets() const = 0;
};

// EXECUTE PROCEDURE name [args] [RETURNING_VALUES targets]. Name() is the
// called procedure's name. Stepping over it runs the call in one statement
// (Execute); tracing into it makes the debugger enter the callee.
class TDebugExecuteProcedureStatement : public TDebugRowCountStatement,
                                        public IDebugProcedureCall,
                                        public IDebugProcedureCallResults
{
public:
    using TDebugRowCountStatement::TDebugRowCountStatement;
    void Execute() override = 0;

    QStringList GetInputExpressions() const override { return InputExpressions; }
    QStringList GetOutputTargets() const override { return OutputTargets; }

    QStringList InputExpressions;
    QStringList OutputTargets;
};
