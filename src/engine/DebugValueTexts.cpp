/*
 * Classifies the engine's data type codes and writes dates, times, timestamps, binary data,
 * numbers and Booleans as the texts the server reads in SQL. The type tests feed the conversion of
 * values and the building of literals. The text helpers build on each other: TimestampText joins
 * DateText and TimeText, and both pad their parts through TwoDigits. IsDialect3 and
 * AssertInterpreted look at the routine being debugged rather than at a value.
 */
#include "engine/DebugValueTexts.h"

#include "db/DB.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "support/TextHelpers.h"
#include "tokenizer/SQLTokenizer.h"

namespace DebugValueTexts {

// ---------------------------------------------------------------------------
// Data types

bool IsCharType(std::uint8_t dataType)
{
    return dataType == DataTypes::Char || dataType == DataTypes::VarChar ||
           dataType == DataTypes::CString;
}

bool IsIntegerStorage(std::uint8_t dataType)
{
    return dataType == DataTypes::SmallInt || dataType == DataTypes::Integer ||
           dataType == DataTypes::BigInt;
}

bool IsFloatType(std::uint8_t dataType)
{
    // The numeric codes that are neither exact decimals nor integers.
    return IsNumericDataType(dataType) && dataType != DataTypes::Decimal &&
           dataType != DataTypes::Numeric && !IsIntegerStorage(dataType);
}

// An integer storage code with a nonzero Scale counts as decimal too: SMALLINT with Scale -2 is
// decimal, SMALLINT with Scale 0 is not.
bool IsDecimalType(const TDebugVariable& variable)
{
    return variable.DataType == DataTypes::Decimal || variable.DataType == DataTypes::Numeric ||
           (IsIntegerStorage(variable.DataType) && variable.Scale != 0);
}

bool IsDateTimeType(std::uint8_t dataType)
{
    return dataType == DataTypes::Date || dataType == DataTypes::Time ||
           dataType == DataTypes::DateTime || dataType == DataTypes::Timestamp;
}

// The schema may give scales the way the server stores them (negative).
int DecimalScale(const TDebugVariable& variable)
{
    // Scale -2 and Scale 2 both give 2; the result is capped at 18, so Scale -20 gives 18.
    return std::min(18, std::abs(static_cast<int>(variable.Scale)));
}

bool IsDialect3(TDebugProcedure* routine)
{
    // A routine without a source object is treated as dialect 3; otherwise the source object's
    // DialectFlag decides.
    return !routine->HasSourceObject() || routine->GetSourceObject()->DialectFlag();
}

void AssertInterpreted(TDebugProcedure* routine)
{
    Assert(routine != nullptr && dynamic_cast<IInterpretedDebugRoutine*>(routine) != nullptr,
           DebugRoutinesUnit);
}

// ---------------------------------------------------------------------------
// Literals

QString TwoDigits(int value)
{
    // Zero-padded to two digits: 5 gives 05 and 12 stays 12.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString DateText(const QDate& date)
{
    // The year is padded to four digits, so year 987 is written as 0987; the month and day are
    // padded to two digits.
    return QStringLiteral("%1/%2/%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(date.month()), TwoDigits(date.day()));
}

// hh:nn:ss, with the fraction of the second when there is one: a debugger
// must not lose what the server keeps.
QString TimeText(const TSqlTime& time)
{
    QString text =
        TwoDigits(time.Hour()) + u':' + TwoDigits(time.Minute()) + u':' + TwoDigits(time.Second());
    // The fraction is padded to four digits, so a fraction of 50 is written as .0050.
    if (time.Fraction() != 0)
        text += QStringLiteral(".%1").arg(time.Fraction(), 4, 10, QLatin1Char('0'));
    return text;
}

QString TimestampText(const TSqlTimestamp& timestamp)
{
    return DateText(timestamp.Date) + u' ' + TimeText(timestamp.Time);
}

bool IsDateTimeValue(const Variant& value)
{
    const Variant::Type type = value.GetType();
    return type == Variant::Type::Date || type == Variant::Type::Time ||
           type == Variant::Type::Timestamp;
}

QString Quoted(const QString& text)
{
    return QuoteText(text);
}

QString BinaryLiteral(const QByteArray& bytes)
{
    // Uppercase hexadecimal inside x'...': the bytes 0A and FF give x'0AFF'.
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
}

// The plain text of a number or Boolean as the server reads it.
QString PlainText(const Variant& value)
{
    // A double is formatted by FormatFloatForSQL and a Boolean becomes TRUE or FALSE; integers,
    // decimals and all other values fall back to AsString.
    if (const double* number = value.IfFloat())
        return FormatFloatForSQL(*number);
    if (const bool* flag = value.IfBoolean())
        return *flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return value.AsString();
}

} // namespace DebugValueTexts
