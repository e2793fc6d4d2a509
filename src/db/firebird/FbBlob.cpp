/*
 * Moves blob contents between a QByteArray and the server in segments of at most 32768 bytes,
 * inside an active transaction. TBlobHandle owns the open blob handle. FbReadBlob and FbWriteBlob
 * open or create the blob, loop over isc_get_segment or isc_put_segment, then call Close. An
 * exception before Close leaves the handle non-zero, so the destructor cancels the blob instead of
 * storing it.
 */
#include "db/firebird/FbBlob.h"

#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"
#include "db/firebird/FbTrace.h"

namespace {

// The largest segment a call moves; a segment length is an unsigned short.
constexpr unsigned short SegmentSize = 32768;

// An open blob: closed when done, cancelled when left by an exception (a
// half-written blob is never stored).
class TBlobHandle
{
public:
    // Api() runs in the member initialiser, so an attachment that is not attached raises there,
    // before the transaction is checked.
    explicit TBlobHandle(const TFbTransactionState& transaction)
        : FAttachment(*transaction.Attachment), FApi(FAttachment.Api())
    {
        if (!transaction.Active())
            throw EFbError(QStringLiteral("The transaction is not active"));
    }
    ~TBlobHandle()
    {
        if (FHandle == 0)
            return;
        TFbTrace::Call("isc_cancel_blob");
        TFbStatus ignored;
        FApi.isc_cancel_blob(ignored.Get(), &FHandle);
    }
    TBlobHandle(const TBlobHandle&) = delete;
    TBlobHandle& operator=(const TBlobHandle&) = delete;

    isc_blob_handle* Get() { return &FHandle; }
    const TFbClientLibrary& Api() const { return FApi; }
    void Check(const TFbStatus& status) const { FAttachment.Check(status); }

    void Close()
    {
        TFbTrace::Call("isc_close_blob");
        TFbStatus status;
        FApi.isc_close_blob(status.Get(), &FHandle);
        Check(status);
        // Cleared only after Check succeeds: a failed close keeps the handle, so the destructor
        // still cancels it.
        FHandle = 0;
    }

private:
    const TFbAttachmentState& FAttachment;
    const TFbClientLibrary& FApi;
    isc_blob_handle FHandle = 0;
};

} // namespace

QByteArray FbReadBlob(const TFbTransactionState& transaction, const ISC_QUAD& id)
{
    TBlobHandle blob(transaction);
    // The ISC calls take pointers to handles, so local copies are passed rather than the shared
    // state's fields.
    isc_db_handle database = transaction.Attachment->Handle;
    isc_tr_handle handle = transaction.Handle;
    ISC_QUAD blobId = id;
    TFbTrace::Call("isc_open_blob2");
    TFbStatus status;
    blob.Api().isc_open_blob2(status.Get(), &database, &handle, blob.Get(), &blobId, 0, nullptr);
    blob.Check(status);

    QByteArray contents;
    // One buffer is reused for every call; each call fills up to SegmentSize bytes, and only
    // length of them are appended.
    QByteArray segment(SegmentSize, '\0');
    for (;;) {
        unsigned short length = 0;
        TFbTrace::Call("isc_get_segment");
        const ISC_STATUS result = blob.Api().isc_get_segment(status.Get(), blob.Get(), &length,
                                                             SegmentSize, segment.data());
        // isc_segment: the segment was longer than the buffer, the rest
        // comes with the next call.
        if (result == isc_segstr_eof)
            break;
        // Any other non-zero result is an error, and Check raises it from the status vector.
        if (result != 0 && result != isc_segment)
            blob.Check(status);
        contents.append(segment.constData(), length);
    }
    blob.Close();
    return contents;
}

ISC_QUAD FbWriteBlob(const TFbTransactionState& transaction, const QByteArray& contents)
{
    TBlobHandle blob(transaction);
    isc_db_handle database = transaction.Attachment->Handle;
    isc_tr_handle handle = transaction.Handle;
    ISC_QUAD id{};
    TFbTrace::Call("isc_create_blob2");
    TFbStatus status;
    blob.Api().isc_create_blob2(status.Get(), &database, &handle, blob.Get(), &id, 0, nullptr);
    blob.Check(status);
    // 70000 bytes go out as segments of 32768, 32768 and 4464. Empty contents skip the loop and
    // store an empty blob.
    for (qsizetype pos = 0; pos < contents.size(); pos += SegmentSize) {
        const auto length =
            static_cast<unsigned short>(std::min<qsizetype>(SegmentSize, contents.size() - pos));
        TFbTrace::Call("isc_put_segment");
        blob.Api().isc_put_segment(status.Get(), blob.Get(), length, contents.constData() + pos);
        blob.Check(status);
    }
    blob.Close();
    return id;
}
