#pragma once

// Blob contents, read and written through segments in a transaction.

#include "db/firebird/FbHandles.h"

#include <ibase.h>

#include <QByteArray>

QByteArray FbReadBlob(const TFbTransactionState& transaction, const ISC_QUAD& id);
// Creates a blob holding contents and returns its id.
ISC_QUAD FbWriteBlob(const TFbTransactionState& transaction, const QByteArray& contents);
