#pragma once

// The answers of the ISC information calls (database, statement): a list of
// items, each a tag byte, a two-byte little-endian length and the data,
// ended by isc_info_end. A buffer too small for the answer ends with
// isc_info_truncated instead, and the call is repeated with a larger one.

#include "db/firebird/FbAttachment.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

struct TFbInfoItem
{
    int Tag = 0;
    QByteArray Data;
};

// Asks the database for the information items.
QByteArray FbDatabaseInfo(const TFbAttachmentState& attachment, const QByteArray& items);

// The rows the attachment has inserted, updated and deleted so far, in every
// table together.
std::int64_t FbChangedRows(const TFbAttachmentState& attachment);

// Calls fill with buffers of growing size until the answer fits. item names
// the request in error messages.
QByteArray FbReadInfo(int item, const std::function<void(QByteArray&)>& fill);

// The items of an answer. Raises EFbError when the server did not know an
// item (isc_info_error).
std::vector<TFbInfoItem> FbParseInfo(const QByteArray& answer, int item);

// A little-endian signed integer of 1 to 8 bytes.
std::int64_t FbInfoNumber(const char* data, qsizetype length);

// The first occurrence of item as an integer.
std::int64_t FbInfoInteger(const QByteArray& answer, int item);
// A counted list of counted texts (the version item).
QStringList FbInfoStrings(const QByteArray& answer, int item, int charsetId);
// One counted text per occurrence of the user names item.
QStringList FbInfoUserNames(const QByteArray& answer, int charsetId);
// (relation id, count) pairs of a per-table counter item.
std::vector<TFbTableCount> FbInfoTableCounts(const QByteArray& answer, int item);
