/*
 * Converts a value given for a debugged variable into that variable's type, and raises errors
 * shaped like the server's when the value does not fit. Stored values are also turned back into
 * SQL literals and display texts. AssignVariable is the entry point: it picks ToBoolean, ToNumber,
 * ToDateTime or ToText by the variable's DataType, and those use the range and length checks
 * CheckIntegerRange and FitText. A date or time that is not already typed as one is read by the
 * server through the routine's evaluation query.
 */
#include "engine/DebugValues.h"

#include "db/DB.h"
#include "engine/DebugDates.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugValueTexts.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "support/TextHelpers.h"
#include "tokenizer/SQLTokenizer.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

using namespace DebugValueTexts;

namespace {

// ---------------------------------------------------------------------------
// Numbers

// A number in '.' notation, exactly as decimal digits; false for anything
// that is not one.
bool IsDotNumber(const QString& text)
{
    // Accepts 12, -3.5, .5, 5. and 1e10, with blanks around them; rejects 1,5, 1.2.3 and empty
    // text.
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return number.match(text).hasMatch();
}

// text in the user's locale turned into '.' notation; empty when the
// locale does not read it as a number.
QString FromLocaleNumber(const QString& text)
{
    const QLocale locale = QLocale::system();
    bool ok = false;
    // The locale must accept the text before anything is rewritten; the replacements below only
    // change the notation, and IsDotNumber checks the result again.
    locale.toDouble(text.trimmed(), &ok);
    if (!ok)
        return QString();
    QString normal = text.trimmed();
    // With '.' as the group separator and ',' as the decimal point, 1.234,5 becomes 1234,5 and
    // then 1234.5.
    normal.remove(locale.groupSeparator());
    normal.replace(locale.decimalPoint(), QStringLiteral("."));
    normal.replace(locale.negativeSign(), QStringLiteral("-"));
    normal.replace(locale.positiveSign(), QStringLiteral("+"));
    normal.replace(locale.exponential(), QStringLiteral("e"), Qt::CaseInsensitive);
    return IsDotNumber(normal) ? normal : QString();
}

// The number a text stands for in '.' notation: as written, without
// enclosing quotes, or in the user's locale.
QString NumberText(const QString& text)
{
    // The readings are tried in order: the text as it stands, then with its enclosing quotes
    // removed ('3.5' gives 3.5), then in the user's locale. An empty result means that none of
    // them worked.
    if (IsDotNumber(text))
        return text.trimmed();
    const QString unquoted = StripEnclosing(text.trimmed(), u'\'');
    if (IsDotNumber(unquoted))
        return unquoted.trimmed();
    return FromLocaleNumber(unquoted);
}

[[noreturn]] void CannotAssign(const QString& text, const TDebugVariable& variable)
{
    throw EConvertError(
        QStringLiteral("Cannot assign \"%1\" to variable \"%2\"").arg(text, variable.Name));
}

void Overflow(const QString& text, const TDebugVariable& variable)
{
    RaiseNumericOverflow(text, variable);
}

// This is the largest value the storage holds; CheckIntegerRange takes -limit - 1 as the smallest.
// Codes other than SmallInt and Integer get the 64-bit limit.
std::int64_t StorageLimit(std::uint8_t dataType)
{
    switch (dataType) {
    case DataTypes::SmallInt:
        return std::numeric_limits<std::int16_t>::max();
    case DataTypes::Integer:
        return std::numeric_limits<std::int32_t>::max();
    default:
        return std::numeric_limits<std::int64_t>::max();
    }
}

// The integer type a NUMERIC or DECIMAL is stored as, from the precision of
// its type text ("NUMERIC(9,2)"): the server refuses a value its storage
// cannot hold. BIGINT when the text names no precision.
std::uint8_t DecimalStorage(const TDebugVariable& variable)
{
    // The first number after an opening parenthesis is the precision. NUMERIC(9,2) gives 9 and so
    // INTEGER, and NUMERIC(4,1) gives SMALLINT. DECIMAL(4,1) gives INTEGER, because only NUMERIC
    // drops to SMALLINT.
    static const QRegularExpression precision(QStringLiteral(R"(\(\s*(\d+))"));
    const QRegularExpressionMatch match = precision.match(variable.TypeText);
    if (!match.hasMatch())
        return DataTypes::BigInt;
    const int digits = match.captured(1).toInt();
    if (variable.DataType == DataTypes::Numeric && digits <= 4)
        return DataTypes::SmallInt;
    return digits <= 9 ? DataTypes::Integer : DataTypes::BigInt;
}

Variant ToNumber(const Variant& value, const TDebugVariable& variable)
{
    // scale is 0 for integers and floats; for a decimal it is the absolute Scale capped at 18, and
    // ParseDecimal scales the text by it.
    const bool isFloat = IsFloatType(variable.DataType);
    const int scale = IsDecimalType(variable) ? DecimalScale(variable) : 0;

    // The source as an exact decimal text, or the double itself.
    QString text;
    if (const double* number = value.IfFloat()) {
        // A double going into a float variable is kept as it is. Going into an exact type, it
        // passes through its SQL text, and an infinite or NaN double is an overflow rather than a
        // conversion error.
        if (isFloat)
            return *number;
        if (!std::isfinite(*number))
            Overflow(value.AsString(), variable);
        text = FormatFloatForSQL(*number);
    } else if (const bool* flag = value.IfBoolean()) {
        // true becomes 1 and false becomes 0, so a Boolean can be assigned to a number.
        text = *flag ? QStringLiteral("1") : QStringLiteral("0");
    } else if (value.IfInteger() || value.IfDecimal()) {
        text = value.AsString();
    } else {
        // Any other value is read from its text, which may be quoted or written in the user's
        // locale; text with no reading is a conversion error.
        text = NumberText(value.AsString());
        if (text.isEmpty())
            CannotAssign(value.AsString(), variable);
    }

    if (isFloat) {
        double number = 0;
        const QByteArray latin = text.toLatin1();
        const char* begin = latin.constData();
        // from_chars does not take a leading '+', so the sign is skipped; -1.5e3 goes through
        // unchanged.
        if (*begin == '+')
            ++begin;
        const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), number);
        // A result out of range, such as 1e400 read into a double, raises the overflow error. A
        // failed parse or characters left over raise a conversion error.
        if (error == std::errc::result_out_of_range)
            Overflow(text, variable);
        if (error != std::errc() || end != latin.constData() + latin.size())
            CannotAssign(value.AsString(), variable);
        return number;
    }

    TDecimal decimal;
    // The range check runs on decimal.Value, the stored integer, so it is the scaled value that
    // must fit the storage.
    if (!ParseDecimal(text, scale, decimal))
        Overflow(text, variable); // a number that does not fit 64 bits
    CheckIntegerRange(decimal.Value, text, variable);
    // A decimal variable keeps the TDecimal with its scale; an integer variable keeps only the
    // 64-bit value.
    if (IsDecimalType(variable))
        return decimal;
    return decimal.Value;
}

// The server's reading of text as a timestamp.
TSqlTimestamp NormaliseByServer(TDebugProcedure* routine, const QString& text)
{
    // The evaluation query is shared with the routine's other evaluations, so an open query is
    // closed before its SQL is replaced.
    TDBW_Dataset& query = routine->GetEvalQuery();
    if (query.GetActive())
        query.Close();
    query.SetSQLText(QStringLiteral("select cast(") + Quoted(text) +
                     QStringLiteral(" as timestamp) as datetime_value from rdb$database "));
    query.Open();
    // The closer shuts the query on every way out of the function, after the value has been read.
    // An error from Close is swallowed, so it cannot replace the result or an exception already in
    // flight.
    struct TCloser
    {
        TDBW_Dataset& Query;
        ~TCloser()
        {
            try {
                Query.Close();
            } catch (...) {
            }
        }
    } closer{query};
    return query.FieldValueByName(QStringLiteral("datetime_value")).AsTimestamp();
}

Variant ToDateTime(TDebugProcedure* routine, const Variant& value, const TDebugVariable& variable)
{
    // Outside dialect 3 a DATE holds a time as well, so a Date variable then keeps the whole
    // timestamp.
    const bool dateHasTime = !IsDialect3(routine);
    if (IsDateTimeValue(value)) {
        // Already a date or time: the conversion needs no server.
        switch (variable.DataType) {
        case DataTypes::Date:
            if (dateHasTime)
                return value.AsTimestamp();
            return value.AsDate();
        case DataTypes::Time:
            return value.AsTime();
        default:
            // A time alone, assigned to a timestamp variable, takes today's date.
            if (value.GetType() == Variant::Type::Time)
                return TSqlTimestamp{QDate::currentDate(), value.AsTime()};
            return value.AsTimestamp();
        }
    }

    const QString text = value.AsString();
    TSqlTimestamp parsed;
    QString serverText = text;
    // Text that ParseMultiFormat reads is rewritten in the yyyy/mm/dd hh:nn:ss form before it goes
    // to the server. Any other text longer than two characters loses its enclosing quotes; shorter
    // text goes as typed.
    if (ParseMultiFormat(text, parsed)) {
        serverText = TimestampText(parsed);
    } else {
        TSqlTime time;
        if (variable.DataType == DataTypes::Time && ParseTimeOnly(text, time))
            // The server reads no time without a date as a timestamp.
            serverText = QStringLiteral("2000/01/01 ") + TimeText(time);
        else if (text.size() > 2)
            serverText = StripEnclosing(text.trimmed(), u'\'');
    }
    // What the text means is decided by the server's reading, whichever form reached it.
    const TSqlTimestamp normal = NormaliseByServer(routine, serverText);
    switch (variable.DataType) {
    case DataTypes::Date:
        if (dateHasTime)
            return normal;
        return normal.Date;
    case DataTypes::Time:
        return normal.Time;
    default:
        return normal;
    }
}

// ---------------------------------------------------------------------------
// Other types

Variant ToBoolean(const Variant& value, const TDebugVariable& variable)
{
    // The readings are tried in order: a Boolean as it is, then an integer by whether it is
    // nonzero. Then come the words TRUE and FALSE in any case, or the texts 1 and 0, quoted or
    // not. Last, a decimal or double goes through AsBoolean.
    if (value.IfBoolean())
        return value;
    if (const std::int64_t* number = value.IfInteger())
        return *number != 0;
    const QString text = StripEnclosing(value.AsString().trimmed(), u'\'');
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text == u"1")
        return true;
    if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || text == u"0")
        return false;
    if (value.IfDecimal() || value.IfFloat())
        return value.AsBoolean();
    // A value that is no Boolean would only fail later, where the server
    // reads it; say so where it is assigned.
    CannotAssign(value.AsString(), variable);
}

void WarnTruncation(TDebugProcedure* routine, qsizetype length, int size)
{
    // The warning goes out through the routine's OnMessage, which the debugger passes on only for
    // a routine that is not run unseen.
    routine->ReportMessage(
        nullptr, QStringLiteral("Warning"),
        QStringLiteral("String truncation, value of length %1 doesn't fit into length %2.")
            .arg(length)
            .arg(size));
}

Variant ToText(TDebugProcedure* routine, const Variant& value, const TDebugVariable& variable)
{
    if (value.IfBytes())
        return value; // binary data stays as it is
    const bool isString = value.IfString() != nullptr;
    QString text = value.AsString();
    bool quoted = false;
    // Only a string value can be a typed literal: 'abc' becomes abc. IsStringLiteral decides
    // whether DequoteText undoes the quoting or the outer quotes are just stripped.
    if (isString && text.size() >= 2 && StartsAndEndsWith(text, u'\'')) {
        // Typed as a literal: the quotes are not part of the value.
        quoted = true;
        text = IsStringLiteral(text) ? DequoteText(text) : StripEnclosing(text, u'\'');
    }
    // Take VARCHAR(3) and the typed literal 'abcd': the warning names lengths 4 and 3, and abc is
    // kept. The same text computed by the routine reaches FitText whole and raises the truncation
    // error instead.
    if (IsCharType(variable.DataType) && variable.Size > 0 && text.size() > variable.Size &&
        quoted) {
        // A literal the user typed for the variable is cut to fit, with a
        // warning; a value the routine computes is refused as the server
        // refuses it.
        WarnTruncation(routine, text.size(), variable.Size);
        text.truncate(variable.Size);
    }
    // Non-character types, and character types without a positive Size, keep the text unchecked.
    if (IsCharType(variable.DataType) && variable.Size > 0)
        return FitText(text, variable);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Checks

QString ServerTypeText(const TDebugVariable& variable)
{
    // An empty TypeText, an array type or an unknown type gives empty text. A character type gets
    // CHARACTER SET when one is known. A BLOB is rebuilt from its sub type, and only sub type 1
    // carries the character set, as in BLOB SUB_TYPE 1 CHARACTER SET UTF8.
    const QString& type = variable.TypeText;
    if (type.isEmpty() || type.startsWith(QLatin1String("array"), Qt::CaseInsensitive) ||
        variable.DataType == DataTypes::Unknown)
        return QString();
    const QString& set = variable.TextType.CharacterSet;
    const QString characterSet =
        set.isEmpty() ? QString() : QStringLiteral(" CHARACTER SET ") + set;
    if (IsCharType(variable.DataType))
        return type + characterSet;
    if (variable.DataType != DataTypes::Blob)
        return type;
    const int subType = variable.TextType.BlobSubType;
    return QStringLiteral("BLOB SUB_TYPE %1").arg(subType) +
           (subType == 1 ? characterSet : QString());
}

void RaiseNumericOverflow(const QString& value, const TDebugVariable& variable)
{
    throw EDebuggerServerRuntimeError(
        QStringLiteral("Arithmetic exception, numerical overflow, or string truncation (numeric "
                       "value %1 is out of range for \"%2\").")
            .arg(value, variable.Name),
        QStringLiteral("-802"), QStringLiteral("335544321"));
}

void RaiseStringTruncation(const TDebugVariable& variable, qsizetype length)
{
    throw EDebuggerServerRuntimeError(
        QStringLiteral("Arithmetic exception, numerical overflow, or string truncation (new value "
                       "for \"%1\" has a length of %2).")
            .arg(variable.Name)
            .arg(length),
        QStringLiteral("-802"), QStringLiteral("335544321"));
}

void CheckNotNull(const TDebugVariable& variable, const Variant& value)
{
    if (variable.NotNull && value.IsEmpty())
        throw EDebuggerServerRuntimeError(
            QStringLiteral("validation error for variable %1, value \"*** null ***\"")
                .arg(variable.Name),
            QStringLiteral("-625"), QStringLiteral("335544879"));
}

void CheckIntegerRange(std::int64_t stored, const QString& text, const TDebugVariable& variable)
{
    std::uint8_t storage = variable.DataType;
    // NUMERIC and DECIMAL are checked against the storage their type text implies. Types that are
    // neither integers nor exact decimals are not range-checked here.
    if (variable.DataType == DataTypes::Numeric || variable.DataType == DataTypes::Decimal)
        storage = DecimalStorage(variable);
    else if (!IsIntegerStorage(variable.DataType))
        return;
    const std::int64_t limit = StorageLimit(storage);
    // For SMALLINT storage the range is -32768 to 32767: 32768 overflows, while -32768 does not.
    if (stored > limit || stored < -limit - 1)
        RaiseNumericOverflow(text, variable);
}

QString FitText(const QString& text, const TDebugVariable& variable)
{
    const int size = variable.Size;
    if (size <= 0)
        return text;
    QString fitted = text;
    if (fitted.size() > size) {
        // Only trailing blanks may be cut. With size 3, 'ab   ' drops blanks until it fits and
        // keeps 'ab '. 'abcd' ends in d, so it raises the truncation error with the full length 4.
        qsizetype used = fitted.size();
        while (used > size && fitted[used - 1] == QLatin1Char(' '))
            --used;
        if (used > size)
            RaiseStringTruncation(variable, text.size());
        fitted.truncate(size);
    }
    QString formatted;
    FormatValueForType(fitted, variable, formatted);
    return formatted;
}

// ---------------------------------------------------------------------------
// Values

TDebugVariable* AssignVariable(TDebugProcedure* routine, const QString& name, Variant& value,
                               TDebugVariable* variable, bool assign)
{
    // The routine must be an interpreted one; the assertion fails for any other kind.
    AssertInterpreted(routine);
    if (!variable)
        variable = routine->FindVariable(name);
    if (!variable)
        return nullptr;

    if (!assign) {
        const Variant& current = variable->Value;
        // A string value that reads <null> is returned as NULL, the same as an unassigned value.
        if (current.IsEmpty() || (current.IfString() && *current.IfString() == u"<null>"))
            value = QStringLiteral("NULL");
        else
            value = current;
        return variable;
    }

    // An empty value means NULL: it goes only through the NOT NULL check and is not converted to
    // the type.
    if (value.IsEmpty()) {
        CheckNotNull(*variable, value);
        variable->Value = Variant::Null();
        return variable;
    }
    // Boolean is tested before the numeric codes. Date and time types are read through the server,
    // and every other type is treated as text.
    if (variable->DataType == DataTypes::Boolean)
        variable->Value = ToBoolean(value, *variable);
    else if (IsNumericDataType(variable->DataType))
        variable->Value = ToNumber(value, *variable);
    else if (IsDateTimeType(variable->DataType))
        variable->Value = ToDateTime(routine, value, *variable);
    else
        variable->Value = ToText(routine, value, *variable);
    return variable;
}

QString ValueToSQLLiteral(const TDebugVariable& variable)
{
    const Variant& value = variable.Value;
    if (value.IsEmpty())
        return QStringLiteral("NULL");
    switch (value.GetType()) {
    case Variant::Type::String:
        return Quoted(*value.IfString());
    case Variant::Type::Bytes:
        return BinaryLiteral(*value.IfBytes());
    case Variant::Type::Date:
        return Quoted(DateText(value.AsDate()));
    case Variant::Type::Time:
        return Quoted(TimeText(value.AsTime()));
    case Variant::Type::Timestamp:
        // A dialect 3 server refuses a time part in a DATE literal.
        if (variable.DataType == DataTypes::Date && value.AsTimestamp().Time.Fractions == 0)
            return Quoted(DateText(value.AsDate()));
        return Quoted(TimestampText(value.AsTimestamp()));
    default:
        // A value of another type held by a character variable, such as a number assigned to a
        // VARCHAR, is quoted so that the server reads it as text.
        if (IsCharType(variable.DataType))
            return Quoted(value.AsString());
        return PlainText(value);
    }
}

QString ValueToTypedSQLLiteral(const TDebugVariable& variable)
{
    // With no type text the plain literal is returned. The character set is appended only when
    // TypeText does not name one already: VARCHAR(10) with set UTF8 gives CAST('x' AS VARCHAR(10)
    // CHARACTER SET UTF8).
    QString type = variable.TypeText.trimmed();
    if (type.isEmpty())
        return ValueToSQLLiteral(variable);
    if (IsCharType(variable.DataType) && !variable.TextType.CharacterSet.isEmpty() &&
        !type.contains(QLatin1String("CHARACTER SET"), Qt::CaseInsensitive))
        type += QStringLiteral(" CHARACTER SET ") + variable.TextType.CharacterSet;
    return QStringLiteral("CAST(%1 AS %2)").arg(ValueToSQLLiteral(variable), type);
}

QString ValueToDisplayText(const Variant& value)
{
    if (value.IsEmpty())
        return QStringLiteral("<null>");
    if (const QString* text = value.IfString())
        return u'\'' + *text + u'\'';
    return value.AsString();
}
