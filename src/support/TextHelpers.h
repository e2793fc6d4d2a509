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

// The text of a double with '.' as decimal separator: the shortest text that
// reads back as the same double, with an exponent where that is shorter
// (1e-15). A fixed number of decimals would turn small values into 0.
QString FormatFloatForSQL(double value);

// One complete quoted literal, '...' or "...", inner quotes doubled.
bool IsStringLiteral(const QString& text);
