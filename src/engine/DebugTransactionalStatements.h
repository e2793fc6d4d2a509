#pragma once

// SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO SAVEPOINT. Text() is the
// savepoint's name as written. They trace the routine's flow in the messages
// and send nothing to the server: the debug transaction is not affected.
// IN AUTONOMOUS TRANSACTION DO runs its statement in a transaction of its own.

#include "engine/DebugBaseInterpreted.h"

#include <cstddef>
#include <memory>

class TDBW_Transaction;

class TDebugSavepointBaseStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
};

class TDebugCreateSavepointStatement : public TDebugSavepointBaseStatement
{
public:
    using TDebugSavepointBaseStatement::TDebugSavepointBaseStatement;
    void Execute() override;
    void Reset() override;

    bool Created = false;
};

class TDebugReleaseSavepointStatement : public TDebugSavepointBaseStatement
{
public:
    using TDebugSavepointBaseStatement::TDebugSavepointBaseStatement;
    void Execute() override;
};

class TDebugRollbackSavepointStatement : public TDebugSavepointBaseStatement
{
public:
    using TDebugSavepointBaseStatement::TDebugSavepointBaseStatement;
    void Execute() override;
};

// IN AUTONOMOUS TRANSACTION DO statement. The statement (its single child)
// runs in a transaction of its own on the routine's attachment, started with
// the isolation of the transaction it leaves: every expression, data
// statement, call and nested block inside uses it. It is committed when the
// statement ends, also by LEAVE, CONTINUE or EXIT, and rolled back when an
// error leaves it; the error then goes on as an error of this statement,
// which (like a data statement) undoes nothing of the enclosing block.
class TDebugAutonomousTransactionStatement : public TDebugCompoundStatement
{
public:
    using TDebugCompoundStatement::TDebugCompoundStatement;
    ~TDebugAutonomousTransactionStatement() override;

    TInterpretedDebugStatement* Step() override;
    void Reset() override;
    bool HasOwnSavepoint() const override { return true; }
    void LeftByError() override;
    void LeftByJump() override;
    TInterpretedDebugStatement*
    AddStatement(std::unique_ptr<TInterpretedDebugStatement> child) override;

    // Whether the statement's transaction is running.
    bool Active() const { return FRunning; }

private:
    void Begin();
    // Commits (which may fail) or rolls back (which does not), and puts the
    // transaction the statement left back in place.
    void End(bool commit, bool report);

    std::unique_ptr<TDBW_Transaction> FTransaction;
    bool FRunning = false;
    TDBW_Transaction* FOuter = nullptr; // the routine's autonomous transaction before
    std::size_t FUndoMark = 0;
};
