#pragma once

// IF (condition) THEN ... [ELSE ...]. Text() is "?" followed by the condition.

#include "engine/DebugBaseInterpreted.h"

inline constexpr const char* DebugConditionalStatementsUnit = "Classes/uDebugConditionalStatements";

class TDebugConditionalStatement : public TDebugMultiStatement
{
public:
    using TDebugMultiStatement::TDebugMultiStatement;
};

class TDebugIfThenStatement : public TDebugConditionalStatement
{
public:
    using TDebugConditionalStatement::TDebugConditionalStatement;

    void Reset() override;
    TInterpretedDebugStatement* Step() override;
    QString EvaluatedExpression() const override { return Evaluated ? QString() : Text(); }
    // The first child is the THEN branch, the second the ELSE branch.
    TInterpretedDebugStatement*
    AddStatement(std::unique_ptr<TInterpretedDebugStatement> child) override;

    TInterpretedDebugStatement* ThenStatement = nullptr;
    TInterpretedDebugStatement* ElseStatement = nullptr;
    bool Evaluated = false;
};
