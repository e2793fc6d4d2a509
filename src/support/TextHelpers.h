#pragma once

// Small helpers on texts and bytes that several layers use.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cstdint>

// The integer whose big-endian bytes are bytes (at most 8).
std::int64_t BytesToInt64(const QByteArray& bytes);
// text without the ch that encloses it on both ends; text itself when it
// is not so enclosed.
QString StripEnclosing(const QString& text, QChar ch);
// Whether text, two characters long at least, starts and ends with ch.
bool StartsAndEndsWith(const QString& text, QChar ch);
int CountChar(QChar ch, const QString& text);
