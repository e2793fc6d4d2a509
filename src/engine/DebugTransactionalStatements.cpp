#include "engine/DebugTransactionalStatements.h"

#include "engine/DebugLoopStatements.h"
#include "engine/DebugProcedure.h"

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
