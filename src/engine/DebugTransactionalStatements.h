#pragma once

// SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO SAVEPOINT. Text() is the
// savepoint's name as written. They trace the routine's flow in the messages
// and send nothing to the server: the debug transaction is not affected.

#include "engine/DebugBaseInterpreted.h"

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
