#pragma once

// Dates and times as users type them: the formats accepted, and whether a
// text is one.

#include "support/Variant.h"

#include <QDateTime>
#include <QString>

// A date with an optional time in one of the formats StrToDateTimeMultiFormat
// names; false when text is none of them.
bool ParseMultiFormat(const QString& input, TSqlTimestamp& result);
// A time of day alone: hh:mm[:ss[.ffff]].
bool ParseTimeOnly(const QString& input, TSqlTime& result);
// A date-time from one of yyyy.mm.dd, yyyy-mm-dd, yyyy/mm/dd, mm/dd/yyyy,
// mm-dd-yyyy, dd.mm.yyyy, each optionally followed by a time; enclosing
// quotes are removed first. ok tells whether one matched.
QDateTime StrToDateTimeMultiFormat(const QString& text, bool& ok);
bool IsDateTimeText(const QString& text);
