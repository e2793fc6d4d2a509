/*
 * Steps an IF ... THEN ... ELSE statement. The first Step evaluates the condition, reports it and
 * moves into a branch. A later Step, made when that branch finishes and asks its parent for what
 * comes next, passes on past the IF. The Evaluated flag carries this between the two calls, and
 * Reset clears it.
 */
#include "engine/DebugConditionalStatements.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

void TDebugIfThenStatement::Reset()
{
    TDebugConditionalStatement::Reset();
    Evaluated = false;
}

TInterpretedDebugStatement*
TDebugIfThenStatement::AddStatement(std::unique_ptr<TInterpretedDebugStatement> child)
{
    // The check runs before adding, so a refused third child is never attached to the statement.
    if (ThenStatement && ElseStatement)
        throw EDebuggerInternalError(
            QStringLiteral("Cannot add a third statement to an IF...THEN[...ELSE] statement"));
    TInterpretedDebugStatement* added = TDebugConditionalStatement::AddStatement(std::move(child));
    if (!ThenStatement)
        ThenStatement = added;
    else
        ElseStatement = added;
    return added;
}

TInterpretedDebugStatement* TDebugIfThenStatement::Step()
{
    // A branch has finished and asks for what comes after the IF.
    if (Evaluated)
        return Parent() ? Parent()->Step() : nullptr;

    TDebugProcedure* routine = Routine();
    try {
        Variant value;
        const bool condition = EvaluateCondition(Routine(), Text(), value);
        Evaluated = true;
        routine->ReportMessage(this, QStringLiteral("Message"),
                               QStringLiteral("Value expression \"%1\" evaluated to value %2.")
                                   .arg(DisplayText(), ConditionValueText(value)));
        if (condition) {
            routine->ReportMessage(this, QStringLiteral("Message"),
                                   QStringLiteral("Branching to IF."));
            // A true condition with no THEN statement falls through to whatever follows the IF.
            if (ThenStatement)
                return ThenStatement;
        } else if (ElseStatement) {
            routine->ReportMessage(this, QStringLiteral("Message"),
                                   QStringLiteral("Branching to ELSE."));
            return ElseStatement;
        } else {
            routine->ReportMessage(this, QStringLiteral("Message"),
                                   QStringLiteral("Leaving branching statement."));
        }
    } catch (const std::exception& error) {
        routine->ReportMessage(this, QStringLiteral("Error"), ErrorMessageText(error));
        routine->HandleException(error, this);
        // The error is reported and handed to the routine first, and stepping then goes on at
        // whatever statement FindHandlerForError returns.
        return FindHandlerForError();
    }
    return Parent() ? Parent()->Step() : nullptr;
}
