#pragma once

// Expressions the client computes itself, where its answer is certain to be
// the server's: integer arithmetic (+, - and * on SMALLINT, INTEGER and
// BIGINT values and integer literals, with the server's overflow error),
// comparisons of such integers, AND, OR and NOT over them with the SQL rules
// for NULL, IS [NOT] NULL of any variable, a trigger's INSERTING, UPDATING
// and DELETING, and a variable of a type whose value the server hands back
// unchanged. Nothing else: whatever else an expression holds, or a value
// that is not of its variable's type, goes to the server. A test compares
// every rule with the server over a generated table of values.
//
// Only dialect 3 databases: in dialect 1 integer arithmetic has other types.

#include "support/Variant.h"

#include <QString>

#include <memory>

class TDebugProcedure;

class TClientExpression
{
public:
    // The rule for text (a condition when condition is set) of routine's
    // variables; null when the client cannot be certain of the server's
    // answer. routine must be interpreted.
    static std::unique_ptr<TClientExpression> Compile(TDebugProcedure* routine, const QString& text,
                                                      bool condition);
    virtual ~TClientExpression();

    // The value with the variables' current values: a condition's 1 or 0,
    // as the server's count gives it; raises the server's error where the
    // server would. False when a value at hand is not one the rule was made
    // for; the server answers then.
    virtual bool Evaluate(Variant& value) const = 0;
};
