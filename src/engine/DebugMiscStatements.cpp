#include "engine/DebugMiscStatements.h"

#include "engine/DebugDMLStatements.h"
#include "engine/DebugLoopStatements.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

// ---------------------------------------------------------------------------
// TDebugAssignmentStatement

void TDebugAssignmentStatement::Execute()
{
    TDebugSingleStatement::Execute();
    Assert(Variable != nullptr, DebugMiscStatementsUnit);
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

// ---------------------------------------------------------------------------
// TDebugSuspendStatement

namespace {

// Leaves the routine from statement, as EXIT does. After an error only
// handlers run, so an exception still pending here is the one a handler's
// body is handling: leaving ends the routine normally, as on the server.
TInterpretedDebugStatement* LeaveRoutine(TInterpretedDebugStatement& statement)
{
    if (statement.Routine()->HasPendingException())
        statement.Routine()->ClearException();
    for (TDebugMultiStatement* node = statement.Parent(); node; node = node->Parent())
        node->LeftByJump();
    return nullptr;
}

} // namespace

void TDebugSuspendStatement::Execute()
{
    TDebugProcedure* routine = Routine();
    if (LoopReading(*routine)) {
        routine->ReportMessage(this, QStringLiteral("Suspend"),
                               QStringLiteral("Returning output parameters to the FOR SELECT "
                                              "of the caller."));
        routine->Suspended();
        return;
    }
    if (TDebugSelectIntoDMLStatement* select = SelectReading(*routine)) {
        // The server reads on after the first row to make sure there is no
        // other.
        if (select->RowRead(OutputRow(*routine)))
            routine->ReportMessage(this, QStringLiteral("Suspend"),
                                   QStringLiteral("First row for the SELECT of the caller; the "
                                                  "procedure goes on to show there is no other."));
        else
            routine->ReportMessage(this, QStringLiteral("Suspend"),
                                   QStringLiteral("A second row: the SELECT of the caller fails."));
        // The select is one statement: when it fails, all the procedure did
        // for it is undone.
        return;
    }
    if (routine->Caller) {
        routine->ReportMessage(this, QStringLiteral("Suspend"),
                               QStringLiteral("Called with EXECUTE PROCEDURE: the procedure "
                                              "ends here, returning its output parameters."));
        return;
    }
    routine->ReportMessage(this, QStringLiteral("Suspend"),
                           QStringLiteral("Returning output parameters to the client."));
    routine->Suspended();
    routine->Resumed();
}

TInterpretedDebugStatement* TDebugSuspendStatement::Step()
{
    // A routine a caller's loop reads waits here for the loop's next fetch.
    if (LoopReading(*Routine()))
        return ExecuteHandlingErrors() ? this : FindHandlerForError();
    // A routine a caller's singleton SELECT reads goes on after its first row
    // and stops at a second one, which fails the select.
    if (TDebugSelectIntoDMLStatement* select = SelectReading(*Routine())) {
        const bool first = !select->FirstRow;
        if (!ExecuteHandlingErrors())
            return FindHandlerForError();
        return first ? Resume() : this;
    }
    TInterpretedDebugStatement* next = TDebugSingleStatement::Step();
    if (!Routine()->Caller || Routine()->HasPendingException())
        return next;
    return LeaveRoutine(*this);
}

// ---------------------------------------------------------------------------
// TDebugExitStatement

TInterpretedDebugStatement* TDebugSuspendStatement::Resume()
{
    return Parent() ? Parent()->Step() : nullptr;
}

TInterpretedDebugStatement* TDebugExitStatement::Step()
{
    return LeaveRoutine(*this);
}
