#pragma once

// A transaction on one attachment. A transaction that is still active when
// it is destroyed, or when its attachment detaches, is rolled back: work is
// never committed by accident, and never left for the server to decide.

#include "db/firebird/FbHandles.h"

#include <memory>

class TFbAttachment;

enum class TFbIsolation
{
    Snapshot,              // concurrency, read-write
    ReadCommitted,         // read committed, record versions, read-write
    ReadOnlyReadCommitted, // read committed, record versions, read-only
};

class TFbTransaction
{
public:
    explicit TFbTransaction(TFbAttachment& attachment,
                            TFbIsolation isolation = TFbIsolation::Snapshot);
    ~TFbTransaction();
    TFbTransaction(const TFbTransaction&) = delete;
    TFbTransaction& operator=(const TFbTransaction&) = delete;

    // Takes effect at the next Start.
    void SetIsolation(TFbIsolation isolation) { FIsolation = isolation; }
    TFbIsolation Isolation() const { return FIsolation; }
    // Whether the transaction waits for locks held by others (the default)
    // or fails at once. Takes effect at the next Start.
    void SetWait(bool wait) { FWait = wait; }
    bool Wait() const { return FWait; }

    void Start();
    void Commit();
    void CommitRetaining();
    void Rollback();
    void RollbackRetaining();
    bool Active() const { return FState->Active(); }

    const std::shared_ptr<TFbTransactionState>& State() const { return FState; }

private:
    std::shared_ptr<TFbTransactionState> FState;
    TFbIsolation FIsolation;
    bool FWait = true;
};

// Rolls the transaction back and forgets its handle whatever happens; when
// the rollback fails (the connection is gone), the client's handle is
// released without ending the transaction, which the server then does.
void FbRollbackQuietly(TFbTransactionState& state);
