#include "engine/DebugTransactionalStatements.h"

#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugLoopStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

namespace {

// A loop above node is between iterations: it is restarting its body, not
// starting afresh.
bool InRunningLoop(const TInterpretedDebugStatement* node)
{
    for (const TDebugMultiStatement* parent = node->Parent(); parent; parent = parent->Parent())
        if (const auto* loop = dynamic_cast<const TDebugLoopingStatement*>(parent))
            if (loop->State > 0)
                return true;
    return false;
}

} // namespace

void TDebugCreateSavepointStatement::Execute()
{
    TDebugSavepointBaseStatement::Execute();
    Routine()->ReportMessage(this, QStringLiteral("Savepoint"),
                             (Created ? QStringLiteral("Savepoint %1 released and recreated.")
                                      : QStringLiteral("Savepoint %1 created."))
                                 .arg(Text()));
    Created = true;
}

void TDebugCreateSavepointStatement::Reset()
{
    TDebugSavepointBaseStatement::Reset();
    // A savepoint lives as long as the transaction it was made in: a loop
    // that runs its body again finds it still there, and SAVEPOINT then
    // releases and recreates it. Only a fresh run starts without it.
    if (!InRunningLoop(this))
        Created = false;
}

void TDebugReleaseSavepointStatement::Execute()
{
    TDebugSavepointBaseStatement::Execute();
    Routine()->ReportMessage(this, QStringLiteral("Savepoint"),
                             QStringLiteral("Savepoint %1 released.").arg(Text()));
}

void TDebugRollbackSavepointStatement::Execute()
{
    TDebugSavepointBaseStatement::Execute();
    Routine()->ReportMessage(this, QStringLiteral("Savepoint"),
                             QStringLiteral("Work rolled back to savepoint %1.").arg(Text()));
}

// ---------------------------------------------------------------------------
// TDebugAutonomousTransactionStatement

TDebugAutonomousTransactionStatement::~TDebugAutonomousTransactionStatement()
{
    // A transaction still running when the tree goes (a reset, a stop) is
    // rolled back by its own destructor; the routine goes with the tree.
    // Statements of the body that ran in it are freed after it, without
    // using it.
}

TInterpretedDebugStatement* TDebugAutonomousTransactionStatement::AddStatement(
    std::unique_ptr<TInterpretedDebugStatement> child)
{
    if (StatementCount() > 0)
        throw EDebuggerInternalError(
            QStringLiteral("IN AUTONOMOUS TRANSACTION can only have a single (DO) statement."));
    return TDebugCompoundStatement::AddStatement(std::move(child));
}

void TDebugAutonomousTransactionStatement::Begin()
{
    TDebugProcedure* routine = Routine();
    TDBW_Transaction* outer = routine->RunningTransaction();
    Assert(outer != nullptr, DebugDMLStatementsUnit,
           QStringLiteral("No transaction assigned to the routine, cannot run a statement"));
    // One transaction object serves every run of the statement: what the
    // body's statements keep may still refer to it after it has ended.
    if (!FTransaction)
        FTransaction = DebugDML::RoutineConnection(routine).CreateTransaction();
    // The server gives an autonomous transaction the isolation of the one
    // it leaves.
    FTransaction->SetIsolation(outer->GetIsolation());
    FTransaction->SetAutoCommit(false);
    FTransaction->StartTransaction();
    FRunning = true;
    FOuter = routine->AutonomousTransaction;
    FUndoMark = routine->UndoMark();
    routine->AutonomousTransaction = FTransaction.get();
    routine->ReportMessage(this, QStringLiteral("Message"),
                           QStringLiteral("Autonomous transaction started."));
}

void TDebugAutonomousTransactionStatement::End(bool commit, bool report)
{
    if (!FRunning)
        return;
    FRunning = false;
    TDebugProcedure* routine = Routine();
    routine->AutonomousTransaction = FOuter;
    FOuter = nullptr;
    // The undo points made inside end with the transaction they were made in.
    routine->DropUndoPoints(FUndoMark);
    if (!commit) {
        FTransaction->RollbackQuietly();
        if (report)
            routine->ReportMessage(this, QStringLiteral("Message"),
                                   QStringLiteral("Autonomous transaction rolled back."));
        return;
    }
    try {
        FTransaction->Commit();
    } catch (...) {
        FTransaction->RollbackQuietly();
        throw;
    }
    if (report)
        routine->ReportMessage(
            this, QStringLiteral("Message"),
            QStringLiteral("Autonomous transaction committed: its work stays in the database "
                           "even when the debug transaction is rolled back."));
}

TInterpretedDebugStatement* TDebugAutonomousTransactionStatement::Step()
{
    TDebugProcedure* routine = Routine();
    try {
        if (!FRunning && !CurrentChild) {
            Begin();
            if (StatementCount() > 0) {
                CurrentChild = Statements(0);
                CurrentChild->Reset();
                // Starting the transaction is a step of its own.
                return CurrentChild;
            }
        }
        // The statement has run to its end.
        CurrentChild = nullptr;
        End(true, true);
    } catch (const std::exception& error) {
        CurrentChild = nullptr;
        End(false, false);
        routine->HandleException(error, this);
        return FindHandlerForError();
    }
    return Parent() ? Parent()->Step() : nullptr;
}

void TDebugAutonomousTransactionStatement::Reset()
{
    // The body lets go of what it holds first, while the transaction runs.
    TDebugCompoundStatement::Reset();
    End(false, false);
}

void TDebugAutonomousTransactionStatement::LeftByError()
{
    if (!FRunning)
        return;
    CurrentChild = nullptr;
    // For the handlers further out the error is one of this statement.
    Routine()->PendingException().Statement = this;
    End(false, true);
}

void TDebugAutonomousTransactionStatement::LeftByJump()
{
    if (!FRunning)
        return;
    CurrentChild = nullptr;
    try {
        End(true, true);
    } catch (const std::exception& error) {
        Routine()->ReportMessage(this, QStringLiteral("Error"),
                                 QStringLiteral("Autonomous transaction could not be committed, "
                                                "its work is undone: %1")
                                     .arg(ErrorMessageText(error)));
    }
}
