#pragma once

// Statements that need nothing of the server beyond evaluating an expression:
// assignment, RETURN, POST_EVENT and EXCEPTION (also re-raised).

#include "engine/DebugBaseInterpreted.h"

inline constexpr const char* DebugExpressionStatementsUnit = "Classes/uDebugExpressionStatements";

// variable = expression; Text() is the expression.
class TDebugAssignmentStatement : public TDebugSingleStatement
{
public:
    TDebugAssignmentStatement(TDebugMultiStatement* parent, QString name, QString text,
                              SourcePosition* position, TDebugVariable* variable = nullptr)
        : TDebugSingleStatement(parent, std::move(name), std::move(text), position),
          Variable(variable)
    {}
    void Execute() override;
    QString EvaluatedExpression() const override { return Text(); }

    TDebugVariable* Variable; // the target, not owned; null when undeclared
};

// RETURN expression in a function: the value goes into the function's
// result variable, converted as an assignment converts it, and the function
// ends.
class TDebugReturnStatement : public TDebugAssignmentStatement
{
public:
    using TDebugAssignmentStatement::TDebugAssignmentStatement;
    TInterpretedDebugStatement* Step() override;
};

// POST_EVENT expression; reported, not sent to the server.
class TDebugPostEventStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    void Execute() override;
};

class TDebugBaseExceptionStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    bool HasOwnSavepoint() const override { return true; }
};

// EXCEPTION name; Text() is the exception's name without quotes.
class TDebugRaiseExceptionStatement : public TDebugBaseExceptionStatement
{
public:
    using TDebugBaseExceptionStatement::TDebugBaseExceptionStatement;
    void Execute() override;
    TInterpretedDebugStatement* Step() override;

    // The name the server stores, which is the name the server reports;
    // when not given, Text().
    QString ExceptionName;
    QString ExceptionMessage = QStringLiteral("user-defined exception");
    QString MessageExpression; // evaluated for the message when not empty
};

// EXCEPTION without a name, inside a WHEN handler: the error the handler is
// handling goes on to the handlers further out, with its codes and name.
class TDebugReraiseExceptionStatement : public TDebugBaseExceptionStatement
{
public:
    using TDebugBaseExceptionStatement::TDebugBaseExceptionStatement;
    TInterpretedDebugStatement* Step() override;
};
