/*
 * Starts, commits and rolls back one Firebird transaction through the client library, keeping a
 * shared state record that the attachment lists while the transaction runs. Start builds a
 * parameter block from the isolation and wait settings and registers the state; Commit and
 * Rollback end and unregister it, while the retaining forms keep it running. Every operation but
 * Start goes through ActiveApi and so needs a started transaction.
 */
#include "db/firebird/FbTransaction.h"

#include "db/firebird/FbAttachment.h"
#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"
#include "db/firebird/FbTrace.h"

#include <algorithm>

namespace {

// The transaction existence block isc_start_multiple reads; ibase.h does not
// declare it. The length is an int in the client, which lays out the same as
// the long of older headers on every 64-bit ABI we build for.
struct TFbTeb
{
    isc_db_handle* Database;
    int TpbLength;
    const char* Tpb;
};

// Ends the state's membership in its attachment: every copy of the pointer leaves the running
// list, the handle is zeroed, and Generation advances so a value read before differs from one read
// after.
void Forget(TFbTransactionState& state)
{
    auto& running = state.Attachment->Transactions;
    running.erase(std::remove(running.begin(), running.end(), &state), running.end());
    state.Handle = 0;
    ++state.Generation;
}

const TFbClientLibrary& ActiveApi(const TFbTransactionState& state)
{
    if (!state.Active())
        throw EFbError(QStringLiteral("The transaction is not active"));
    return state.Attachment->Api();
}

} // namespace

void FbRollbackQuietly(TFbTransactionState& state)
{
    if (!state.Active())
        return;
    const TFbClientLibrary& api = *state.Attachment->Library;
    // A copy of the handle is passed, so the state's Handle stays as it is until Forget clears it.
    isc_tr_handle handle = state.Handle;
    TFbTrace::Call("isc_rollback_transaction");
    TFbStatus status;
    // When the rollback fails and the client kept the handle, disconnecting releases it; that
    // second status is discarded.
    if (api.isc_rollback_transaction(status.Get(), &handle) != 0 && handle != 0) {
        TFbTrace::Call("fb_disconnect_transaction");
        TFbStatus ignored;
        api.fb_disconnect_transaction(ignored.Get(), &handle);
    }
    Forget(state);
}

TFbTransaction::TFbTransaction(TFbAttachment& attachment, TFbIsolation isolation)
    : FState(std::make_shared<TFbTransactionState>()), FIsolation(isolation)
{
    FState->Attachment = attachment.State();
}

TFbTransaction::~TFbTransaction()
{
    FbRollbackQuietly(*FState);
}

void TFbTransaction::Start()
{
    if (Active())
        throw EFbError(QStringLiteral("The transaction is already active"));
    TFbAttachmentState& attachment = *FState->Attachment;
    const TFbClientLibrary& api = attachment.Api();

    // Version byte first, then access mode and isolation, then the wait mode: ReadCommitted with
    // waiting gives five bytes, version3, write, read_committed, rec_version, wait.
    std::vector<char> tpb{isc_tpb_version3};
    switch (FIsolation) {
    case TFbIsolation::Snapshot:
        tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_concurrency});
        break;
    case TFbIsolation::ReadCommitted:
        tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version});
        break;
    case TFbIsolation::ReadOnlyReadCommitted:
        tpb.insert(tpb.end(), {isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version});
        break;
    }
    tpb.push_back(FWait ? isc_tpb_wait : isc_tpb_nowait);

    // The block holds a pointer to the database handle, so a local copy is given rather than the
    // attachment's field.
    isc_db_handle database = attachment.Handle;
    TFbTeb teb{&database, static_cast<int>(tpb.size()), tpb.data()};
    isc_tr_handle handle = 0;
    TFbTrace::Call("isc_start_multiple");
    TFbStatus status;
    api.isc_start_multiple(status.Get(), &handle, 1, &teb);
    // The handle is stored and registered only after Check; if Check throws, the state stays
    // inactive.
    attachment.Check(status);
    FState->Handle = handle;
    attachment.Transactions.push_back(FState.get());
}

void TFbTransaction::Commit()
{
    const TFbClientLibrary& api = ActiveApi(*FState);
    isc_tr_handle handle = FState->Handle;
    TFbTrace::Call("isc_commit_transaction");
    TFbStatus status;
    api.isc_commit_transaction(status.Get(), &handle);
    FState->Attachment->Check(status);
    // If Check throws, Forget is skipped and the transaction stays registered and active, so a
    // rollback can still end it.
    Forget(*FState);
}

void TFbTransaction::CommitRetaining()
{
    const TFbClientLibrary& api = ActiveApi(*FState);
    // The retaining forms end the work but keep the same handle, so the state is not forgotten and
    // stays active.
    isc_tr_handle handle = FState->Handle;
    TFbTrace::Call("isc_commit_retaining");
    TFbStatus status;
    api.isc_commit_retaining(status.Get(), &handle);
    FState->Attachment->Check(status);
}

void TFbTransaction::Rollback()
{
    const TFbClientLibrary& api = ActiveApi(*FState);
    isc_tr_handle handle = FState->Handle;
    TFbTrace::Call("isc_rollback_transaction");
    TFbStatus status;
    api.isc_rollback_transaction(status.Get(), &handle);
    FState->Attachment->Check(status);
    Forget(*FState);
}

void TFbTransaction::RollbackRetaining()
{
    const TFbClientLibrary& api = ActiveApi(*FState);
    isc_tr_handle handle = FState->Handle;
    TFbTrace::Call("isc_rollback_retaining");
    TFbStatus status;
    api.isc_rollback_retaining(status.Get(), &handle);
    FState->Attachment->Check(status);
}
