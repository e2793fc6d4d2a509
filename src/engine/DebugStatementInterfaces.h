#pragma once

// Optional capabilities of statement nodes. The parser fills the argument and
// target lists through them, the debugger reads them on trace into, and the
// last-statement view asks for the SQL that was sent. Callers ask a node for
// one with dynamic_cast; the tree owns the nodes.

#include "engine/DebugBase.h"

#include <QString>
#include <QStringList>

#include <vector>

using TDebugVariableRefs = std::vector<TDebugVariable*>; // not owned

// The variables a statement stores its results in (INTO, RETURNING_VALUES).
class IDebugStatementOutputVariables
{
public:
    virtual ~IDebugStatementOutputVariables() = default;
    virtual TDebugVariableRefs& GetOutputVariables() = 0;
    virtual void AddOutputVariable(TDebugVariable* variable) = 0;
};

// The argument expressions of a procedure call, in parameter order.
class IDebugStatementInputParams
{
public:
    virtual ~IDebugStatementInputParams() = default;
    virtual QStringList& GetInputParams() = 0;
    virtual void AddInputParam(const QString& text) = 0;
};

// The variables used in the arguments of a procedure call.
class IDebugStatementInputVariables
{
public:
    virtual ~IDebugStatementInputVariables() = default;
    virtual void AddInputVariable(TDebugVariable* variable) = 0;
};

// What a statement sent to the server, for the last-statement view.
class IDebugStatementInfo
{
public:
    virtual ~IDebugStatementInfo() = default;
    virtual void GetStatementSQL(QString& text) = 0;
    // Empty when no plan was captured.
    virtual void GetStatementPlan(QString& text) = 0;
};
