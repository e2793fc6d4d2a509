/*
 * Requests database information and unpacks the answer. The answer is a run of clusters, each a
 * one-byte tag, a two-byte little-endian length and that many data bytes, ended by isc_info_end.
 * FbDatabaseInfo calls isc_database_info through FbReadInfo, which grows the buffer until ScanInfo
 * finds a complete answer. FbParseInfo then splits the answer into TFbInfoItem entries, and the
 * FbInfo readers pick out and decode one item. FbChangedRows builds on these to sum the insert,
 * update and delete counters.
 */
#include "db/firebird/FbInfoBuffer.h"

#include "db/firebird/FbCharsets.h"
#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"
#include "db/firebird/FbTrace.h"

namespace {

// The information calls take the buffer length as a short.
constexpr qsizetype MaxInfoBuffer = 32767;

enum class TScan
{
    Complete,
    Truncated
};

// Walks the clusters, copying them only when items is given. Reaching the end of the bytes without
// isc_info_end, or finding a cluster whose length runs past the end, means the buffer was too
// small, and the result is Truncated.
TScan ScanInfo(const QByteArray& answer, std::vector<TFbInfoItem>* items, int item)
{
    qsizetype pos = 0;
    while (pos < answer.size()) {
        const int tag = static_cast<unsigned char>(answer.at(pos));
        if (tag == isc_info_end)
            return TScan::Complete;
        if (tag == isc_info_truncated)
            return TScan::Truncated;
        if (pos + 3 > answer.size())
            return TScan::Truncated;
        const auto length =
            static_cast<qsizetype>(FbInfoNumber(answer.constData() + pos + 1, 2) & 0xFFFF);
        if (pos + 3 + length > answer.size())
            return TScan::Truncated;
        // Checked only once the cluster is known to fit, so an error tag in a cut-off answer reads
        // as Truncated and a larger buffer is tried first.
        if (tag == isc_info_error)
            throw EFbError(
                QStringLiteral("The server does not know information item %1").arg(item));
        if (items != nullptr)
            items->push_back(TFbInfoItem{tag, answer.mid(pos + 3, length)});
        pos += 3 + length;
    }
    return TScan::Truncated;
}

const TFbInfoItem& FindItem(const std::vector<TFbInfoItem>& items, int item)
{
    for (const TFbInfoItem& candidate : items)
        if (candidate.Tag == item)
            return candidate;
    throw EFbError(QStringLiteral("The server did not answer information item %1").arg(item));
}

} // namespace

QByteArray FbDatabaseInfo(const TFbAttachmentState& attachment, const QByteArray& items)
{
    const TFbClientLibrary& api = attachment.Api();
    isc_db_handle handle = attachment.Handle;
    // The first requested item only names the request in error messages.
    const int first = items.isEmpty() ? 0 : static_cast<unsigned char>(items.front());
    return FbReadInfo(first, [&](QByteArray& buffer) {
        TFbTrace::Call("isc_database_info", [&] {
            QStringList numbers;
            for (const char item : items)
                if (item != isc_info_end)
                    numbers << QString::number(static_cast<unsigned char>(item));
            return numbers.join(u',');
        });
        TFbStatus status;
        // Both lengths are shorts; FbReadInfo keeps the buffer at 32767 bytes or fewer.
        api.isc_database_info(status.Get(), &handle, static_cast<short>(items.size()),
                              items.constData(), static_cast<short>(buffer.size()), buffer.data());
        attachment.Check(status);
    });
}

std::int64_t FbChangedRows(const TFbAttachmentState& attachment)
{
    const char items[] = {FbInfo::InsertCount, FbInfo::UpdateCount, FbInfo::DeleteCount,
                          isc_info_end};
    const QByteArray answer = FbDatabaseInfo(attachment, QByteArray(items, sizeof items));
    std::int64_t changed = 0;
    // Sums over every table this attachment touched; an item the server left out adds nothing.
    for (const int item : {FbInfo::InsertCount, FbInfo::UpdateCount, FbInfo::DeleteCount})
        for (const TFbTableCount& entry : FbInfoTableCounts(answer, item))
            changed += entry.Count;
    return changed;
}

QByteArray FbReadInfo(int item, const std::function<void(QByteArray&)>& fill)
{
    // Sizes run 1024, 4096, 16384, then 32767, where the loop stops. Each try calls fill again
    // with a fresh zeroed buffer.
    for (qsizetype size = 1024;; size = std::min(size * 4, MaxInfoBuffer)) {
        QByteArray buffer(size, '\0');
        fill(buffer);
        if (ScanInfo(buffer, nullptr, item) == TScan::Complete)
            return buffer;
        if (size == MaxInfoBuffer)
            throw EFbError(
                QStringLiteral("The answer to information item %1 does not fit its buffer")
                    .arg(item));
    }
}

std::vector<TFbInfoItem> FbParseInfo(const QByteArray& answer, int item)
{
    std::vector<TFbInfoItem> items;
    if (ScanInfo(answer, &items, item) == TScan::Truncated)
        throw EFbError(QStringLiteral("The answer to information item %1 is truncated").arg(item));
    return items;
}

std::int64_t FbInfoNumber(const char* data, qsizetype length)
{
    if (length <= 0 || length > 8)
        return 0;
    std::uint64_t value = 0;
    for (qsizetype i = 0; i < length; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    // Sign-extend from the top byte.
    const int unused = static_cast<int>(64 - 8 * length);
    // Shifting the top byte into bit 63 and back extends its sign: bytes FF FF with length 2 give
    // -1. With length 8 no bits are unused, and the value is taken as it is.
    if (unused > 0)
        return static_cast<std::int64_t>(value << unused) >> unused;
    return static_cast<std::int64_t>(value);
}

std::int64_t FbInfoInteger(const QByteArray& answer, int item)
{
    const auto items = FbParseInfo(answer, item);
    const TFbInfoItem& found = FindItem(items, item);
    return FbInfoNumber(found.Data.constData(), found.Data.size());
}

QStringList FbInfoStrings(const QByteArray& answer, int item, int charsetId)
{
    const auto items = FbParseInfo(answer, item);
    const QByteArray& data = FindItem(items, item).Data;
    QStringList texts;
    if (data.isEmpty())
        return texts;
    // The data is a count byte followed by length-prefixed texts: 02 03 'a' 'b' 'c' 01 'x' gives
    // "abc" and "x". A count larger than the data stops at its end.
    const int count = static_cast<unsigned char>(data.at(0));
    qsizetype pos = 1;
    for (int i = 0; i < count && pos < data.size(); ++i) {
        const int length = static_cast<unsigned char>(data.at(pos));
        texts << FbDecodeText(FbCharsets::None, data.mid(pos + 1, length), charsetId);
        pos += 1 + length;
    }
    return texts;
}

QStringList FbInfoUserNames(const QByteArray& answer, int charsetId)
{
    QStringList names;
    // Each name comes as its own cluster with tag 53, made of a length byte and then the name.
    // Clusters with other tags or with no data are skipped.
    for (const TFbInfoItem& entry : FbParseInfo(answer, FbInfo::UserNames)) {
        if (entry.Tag != FbInfo::UserNames || entry.Data.isEmpty())
            continue;
        const int length = static_cast<unsigned char>(entry.Data.at(0));
        names << FbDecodeText(FbCharsets::None, entry.Data.mid(1, length), charsetId);
    }
    return names;
}

std::vector<TFbTableCount> FbInfoTableCounts(const QByteArray& answer, int item)
{
    // Each entry: a two-byte relation id and a four-byte count.
    constexpr qsizetype EntrySize = 6;
    std::vector<TFbTableCount> counts;
    QByteArray data;
    // An attachment that has not touched any table yet gets no item at all.
    for (const TFbInfoItem& entry : FbParseInfo(answer, item))
        if (entry.Tag == item)
            data = entry.Data;
    for (qsizetype pos = 0; pos + EntrySize <= data.size(); pos += EntrySize) {
        const char* entry = data.constData() + pos;
        counts.push_back(TFbTableCount{static_cast<int>(FbInfoNumber(entry, 2) & 0xFFFF),
                                       FbInfoNumber(entry + 2, 4) & 0xFFFFFFFF});
    }
    return counts;
}
