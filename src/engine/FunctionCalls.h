#pragma once

// Functions called in expressions. The debugger runs some of them itself: a
// sub-function or private package function the server cannot run from the
// debug transaction (unseen, inside the evaluation), and any function Trace
// Into enters (seen, as a call of its own). Either way its result goes into
// the expression as a typed literal before the expression goes to the
// server.

#include "engine/DebugCallSite.h"

#include <QString>

#include <vector>

class TInterpretedDebugStatement;

// A call name(arguments) written in an expression.
struct TCallInText
{
    QString Name;                   // as written; a package's with the package's name
    qsizetype Start = 0;            // where the name begins
    qsizetype End = 0;              // just after the closing parenthesis
    std::vector<QString> Arguments; // the argument texts, split at the top-level commas
    // The server may skip it: it stands inside CASE, IIF, COALESCE or
    // DECODE, or the expression has AND or OR, whose other side may decide.
    bool Conditional = false;
    // It stands in the arguments of another call written around it.
    bool Nested = false;
};

// Every call in text, in order of where the name begins.
std::vector<TCallInText> CallsInText(const QString& text);

// The calls Trace Into enters, in the order the server evaluates them: the
// calls that always run (not conditional), innermost first.
std::vector<TCallInText> CallsToEnter(const QString& text);

// The call site of a function Trace Into entered from statement's
// expression: its result is kept for the caller, which stays at the
// statement, so that the next Trace Into enters the next call, or runs the
// statement with the results in place.
class TFunctionCallSite : public TDebugCallSite
{
public:
    TFunctionCallSite(TInterpretedDebugStatement& statement, TCallInText call, QString callText);

    TInterpretedDebugStatement& CallStatement() override { return FStatement; }
    TCallWants Wants() const override { return TCallWants::Result; }
    QString CalleeName() const override { return FCall.Name; }
    QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const override;
    TInterpretedDebugStatement* CallEnded(TDebugProcedure& callee) override;

private:
    TInterpretedDebugStatement& FStatement;
    TCallInText FCall;
    QString FCallText;
};
