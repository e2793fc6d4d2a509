#pragma once

// The native state one attachment shares with its transactions and
// statements. Each of those objects holds the state, never the wrapper that
// made it, so that wrappers may be destroyed in any order: once the
// attachment is detached its handle is 0 and its generation has moved on,
// and the statements and transactions made under it know their own handles
// are gone with it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TFbClientLibrary;
struct TFbStatus;
struct TFbTransactionState;

struct TFbAttachmentState
{
    std::shared_ptr<const TFbClientLibrary> Library;
    std::uint32_t Handle = 0; // isc_db_handle, 0 when not attached
    // Counts detaches: a handle made under an earlier generation is dead.
    std::uint64_t Generation = 0;
    int Dialect = 3;         // the dialect statements are prepared in
    int DatabaseDialect = 3; // the database's own, as the server reports it
    int CharsetId = 0;       // the connection character set (NONE when none given)
    // The transactions running on this attachment, rolled back before it
    // detaches.
    std::vector<TFbTransactionState*> Transactions;

    // Mirrors of Handle and Library for the one call that comes from another
    // thread: cancelling the running operation.
    std::atomic<std::uint32_t> CancelHandle{0};
    std::atomic<const TFbClientLibrary*> CancelLibrary{nullptr};

    bool Attached() const { return Handle != 0; }
    // The library of the current attachment; raises EFbError when there is
    // none.
    const TFbClientLibrary& Api() const;
    // Raises EIBCError when the call failed, its texts read in the
    // connection's character set.
    void Check(const TFbStatus& status) const;
};

struct TFbTransactionState
{
    std::shared_ptr<TFbAttachmentState> Attachment;
    std::uint32_t Handle = 0; // isc_tr_handle, 0 when not active
    // Counts the ends of the transaction (commit and rollback, not their
    // retaining forms): a cursor opened under an earlier generation was
    // closed by the server.
    std::uint64_t Generation = 0;

    bool Active() const { return Handle != 0; }
};
