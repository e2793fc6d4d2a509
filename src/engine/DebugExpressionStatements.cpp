#include "engine/DebugExpressionStatements.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugValues.h"

// ---------------------------------------------------------------------------
// TDebugAssignmentStatement

void TDebugAssignmentStatement::Execute()
{
    TDebugSingleStatement::Execute();
    Assert(Variable != nullptr, DebugExpressionStatementsUnit);
    Variant value;
    int status = 0;
    Routine()->EvaluateExpression(Text(), value, Variable->DataType, status);
    AssignVariable(Routine(), Variable->Name, value, Variable, true);
}

// ---------------------------------------------------------------------------
// TDebugReturnStatement

TInterpretedDebugStatement* TDebugReturnStatement::Step()
{
    if (!ExecuteHandlingErrors())
        return FindHandlerForError();
    // Returning from a handler's body ends the function normally, as EXIT
    // does.
    if (Routine()->HasPendingException())
        Routine()->ClearException();
    return nullptr;
}

// ---------------------------------------------------------------------------
// TDebugPostEventStatement

void TDebugPostEventStatement::Execute()
{
    TDebugSingleStatement::Execute();
    Variant value;
    int status = 0;
    Routine()->EvaluateExpression(Text(), value, 0, status);
    Routine()->ReportMessage(this, QStringLiteral("Event"),
                             QStringLiteral("Event posted: %1").arg(value.AsString()));
}

// ---------------------------------------------------------------------------
// TDebugRaiseExceptionStatement

namespace {
constexpr std::int64_t UserExceptionSQLCODE = -836;
constexpr std::int64_t UserExceptionGDSCODE = 335544517; // isc_except
} // namespace

void TDebugRaiseExceptionStatement::Execute()
{
    TDebugSingleStatement::Execute();
    QString message = ExceptionMessage;
    if (!MessageExpression.isEmpty()) {
        Variant value;
        int status = 0;
        Routine()->EvaluateExpression(MessageExpression, value, 0, status);
        message = value.AsString();
    }
    TDebugProcedure* routine = Routine();
    // Named as the server names it: by its stored name, whatever the
    // spelling in the source.
    const QString name = ExceptionName.isEmpty() ? Text() : ExceptionName;
    routine->ReportMessage(this, QStringLiteral("Exception"),
                           QStringLiteral("Exception %1 raised: %2").arg(name, message));
    routine->ClearException();
    // The codes the server gives a user exception, so that SQLCODE and
    // GDSCODE read in a WHEN handler and WHEN SQLCODE -836 behave as they
    // do when the routine runs on the server.
    routine->PendingException().SQLCODE = QString::number(UserExceptionSQLCODE);
    routine->PendingException().GDSCODE = QString::number(UserExceptionGDSCODE);
    routine->SetSpecialVariable(QStringLiteral("SQLCODE"), UserExceptionSQLCODE);
    routine->SetSpecialVariable(QStringLiteral("GDSCODE"), UserExceptionGDSCODE);
    routine->SetException(name, message, this);
}

TInterpretedDebugStatement* TDebugRaiseExceptionStatement::Step()
{
    // When evaluating the message fails, that error is raised instead.
    ExecuteHandlingErrors();
    // A raise inside a WHEN handler is not caught by the handlers of the
    // handler's own block: the search skips that block.
    return FindHandlerForError();
}

// ---------------------------------------------------------------------------
// TDebugReraiseExceptionStatement

TInterpretedDebugStatement* TDebugReraiseExceptionStatement::Step()
{
    TDebugProcedure* routine = Routine();
    // After a handler with codes, a later WHEN ANY runs with the error
    // already cleared: there is nothing left to raise again.
    if (!routine->HasPendingException()) {
        routine->ReportMessage(this, QStringLiteral("Exception"),
                               QStringLiteral("No exception to raise again."));
        return Parent() ? Parent()->Step() : nullptr;
    }
    const TExceptionInfo& pending = routine->PendingException();
    routine->ReportMessage(
        this, QStringLiteral("Exception"),
        QStringLiteral("Exception %1 raised again: %2")
            .arg(pending.ExceptionName.isEmpty() ? pending.SQLCODE : pending.ExceptionName,
                 pending.Message));
    // As a raise inside a handler: the handlers of the handler's own block
    // are not tried.
    return FindHandlerForError();
}
