#pragma once

// What the conversion of values and the rewriting of expressions share
// inside the engine: the kinds of data type, and the texts of values as the
// server reads them.

#include "engine/DebugBase.h"

#include "support/Variant.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>

class TDebugProcedure;

namespace DebugValueTexts {

bool IsCharType(std::uint8_t dataType);
bool IsIntegerStorage(std::uint8_t dataType);
// The numeric codes that are neither exact decimals nor integers.
bool IsFloatType(std::uint8_t dataType);
bool IsDecimalType(const TDebugVariable& variable);
bool IsDateTimeType(std::uint8_t dataType);
// The schema may give scales the way the server stores them (negative).
int DecimalScale(const TDebugVariable& variable);
bool IsDialect3(TDebugProcedure* routine);
void AssertInterpreted(TDebugProcedure* routine);

// yyyy/mm/dd
QString DateText(const QDate& date);
// hh:nn:ss, with the fraction of the second when there is one.
QString TimeText(const TSqlTime& time);
QString TimestampText(const TSqlTimestamp& timestamp);
bool IsDateTimeValue(const Variant& value);
QString Quoted(const QString& text);
QString BinaryLiteral(const QByteArray& bytes);
// The plain text of a number or Boolean as the server reads it.
QString PlainText(const Variant& value);

} // namespace DebugValueTexts
