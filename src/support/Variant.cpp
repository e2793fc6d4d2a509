/*
 * Converts between the kinds of value a Variant holds, with TDecimal as an exact fixed-point
 * number (an int64 Value over 10 to the power Scale) and TSqlTime counting ten-thousandths of a
 * second from midnight. Decimal work goes through Rescale, which multiplies with an overflow check
 * or divides with rounding half away from zero. Text becomes a decimal through ParseDecimal, and a
 * date or time through two anchored patterns. Each As* accessor switches on the held type,
 * converts what it can and otherwise raises EVariantError through CannotConvert.
 */
#include "support/Variant.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Powers of ten from 10^0 to 10^18, the largest that fits an int64; MaxScale is the last index.
constexpr std::int64_t Pow10[] = {1LL,
                                  10LL,
                                  100LL,
                                  1000LL,
                                  10000LL,
                                  100000LL,
                                  1000000LL,
                                  10000000LL,
                                  100000000LL,
                                  1000000000LL,
                                  10000000000LL,
                                  100000000000LL,
                                  1000000000000LL,
                                  10000000000000LL,
                                  100000000000000LL,
                                  1000000000000000LL,
                                  10000000000000000LL,
                                  100000000000000000LL,
                                  1000000000000000000LL};
constexpr int MaxScale = 18;

// The GCC/Clang builtin reports overflow; on false, result must not be used.
bool CheckedMul(std::int64_t a, std::int64_t b, std::int64_t& result)
{
    return !__builtin_mul_overflow(a, b, &result);
}

// Rescales an exact decimal, rounding half away from zero when digits go.
bool Rescale(const TDecimal& value, int scale, TDecimal& result)
{
    // Scales outside 0..18 would index past Pow10.
    if (scale < 0 || scale > MaxScale || value.Scale < 0 || value.Scale > MaxScale)
        return false;
    result.Scale = scale;
    if (scale >= value.Scale)
        return CheckedMul(value.Value, Pow10[scale - value.Scale], result.Value);
    const std::int64_t divisor = Pow10[value.Scale - scale];
    std::int64_t quotient = value.Value / divisor;
    const std::int64_t remainder = value.Value % divisor;
    // Division truncates toward zero and the remainder takes the dividend's sign, so the magnitude
    // decides: {-125, 2} at scale 1 gives quotient -12 and remainder -5, and 5 * 2 >= 10 moves it
    // to -13.
    if (std::abs(remainder) * 2 >= divisor)
        quotient += value.Value < 0 ? -1 : 1;
    result.Value = quotient;
    return true;
}

bool DecimalFromDouble(double value, int scale, TDecimal& result)
{
    if (!std::isfinite(value) || scale < 0 || scale > MaxScale)
        return false;
    // Through the shortest text of the double, so 0.1 stays 0.1 and does
    // not become 0.1000000000000000055...
    return ParseDecimal(QString::number(value, 'g', QLocale::FloatingPointShortest), scale, result);
}

const QRegularExpression& DateTimePattern()
{
    // A date with an optional time after a space or 'T', optional seconds and a fraction of one to
    // four digits; blanks around it are allowed. Compiled once, on first use.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,4}))?)?)?\s*$)"));
    return pattern;
}

const QRegularExpression& TimePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,4}))?)?\s*$)"));
    return pattern;
}

// "5" of ".5" means 5000 ten-thousandths.
int FractionDigits(const QString& digits)
{
    // A missing fraction is zero; otherwise the digits are right-padded to four, "12" giving 1200.
    if (digits.isEmpty())
        return 0;
    return digits.leftJustified(4, u'0').toInt();
}

bool MakeTime(int hour, int minute, int second, int fraction, TSqlTime& result)
{
    // Only upper bounds need checking, because the patterns admit digits only and no part can be
    // negative.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    result = TSqlTime::FromParts(hour, minute, second, fraction);
    return true;
}

bool ParseTimestampText(const QString& text, TSqlTimestamp& result, bool& hasTime)
{
    const QRegularExpressionMatch m = DateTimePattern().match(text);
    if (!m.hasMatch())
        return false;
    // QDate rejects impossible dates such as month 13 or day 30 of February, which the pattern
    // lets through.
    result.Date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!result.Date.isValid())
        return false;
    hasTime = m.hasCaptured(4);
    // A date alone yields midnight.
    result.Time = TSqlTime();
    if (!hasTime)
        return true;
    // hasTime is already set when a time part is out of range, but the false return fails the
    // whole parse.
    return MakeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                    FractionDigits(m.captured(7)), result.Time);
}

} // namespace

// --- TDecimal -------------------------------------------------------------

double TDecimal::ToDouble() const
{
    // Going through the text gives the double nearest the decimal even when Value has more digits
    // than a double holds.
    return ToString().toDouble();
}

QString TDecimal::ToString() const
{
    const bool negative = Value < 0;
    // The magnitude of INT64_MIN does not fit an int64.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(Value + 1)) + 1u : static_cast<std::uint64_t>(Value);
    QString digits = QString::number(magnitude);
    if (Scale > 0) {
        // For {-5, 2}: magnitude 5 is padded to "005", and the point goes before the last two
        // digits, giving "-0.05".
        if (digits.size() <= Scale)
            digits = QString(Scale - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - Scale, u'.');
    }
    return negative ? u'-' + digits : digits;
}

bool TDecimal::operator==(const TDecimal& other) const
{
    if (Scale == other.Scale)
        return Value == other.Value;
    // Differing scales are compared at the larger one, so {5, 1} equals {50, 2}; when rescaling
    // overflows the values count as unequal.
    TDecimal a;
    TDecimal b;
    const int scale = std::max(Scale, other.Scale);
    return Rescale(*this, scale, a) && Rescale(other, scale, b) && a.Value == b.Value;
}

bool ParseDecimal(const QString& text, int scale, TDecimal& result)
{
    // Optional sign, digits with an optional point and an exponent of up to three digits; "5.",
    // ".5" and "1e3" all match, and a lone "." is rejected below.
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d{1,3}))?\s*$)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || scale < 0 || scale > MaxScale)
        return false;
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    // Digits as written, with the exponent moving the point.
    QString digits = whole + fraction;
    // pointShift counts the digits after the point: "1.5e2" has one fraction digit and exponent 2,
    // so -1, and the zero appended below gives 150 at shift 0.
    int pointShift = static_cast<int>(fraction.size()) - m.captured(4).toInt();
    // Leading zeros go so they do not count toward the digit limit; "000" keeps one "0".
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (pointShift < 0) {
        digits += QString(-pointShift, u'0');
        pointShift = 0;
    }
    // Keep one digit beyond the scale for rounding, drop the rest.
    if (pointShift > scale + 1) {
        const int drop = pointShift - (scale + 1);
        digits.chop(std::min<qsizetype>(drop, digits.size()));
        pointShift = scale + 1;
        // All digits dropped means the value rounds to zero.
        if (digits.isEmpty())
            digits = QStringLiteral("0");
    }
    // More than 19 digits cannot fit an int64; 19-digit numbers are checked against the limit
    // below.
    if (digits.size() > 19)
        return false;
    bool ok = false;
    const std::uint64_t magnitude = digits.toULongLong(&ok);
    const bool negative = m.captured(1) == QLatin1String("-");
    // A negative magnitude may reach 2^63, one more than INT64_MAX.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1u : 0u);
    if (!ok || magnitude > limit)
        return false;
    // Negate in unsigned arithmetic: the magnitude of INT64_MIN has no
    // positive int64.
    const std::int64_t value = negative ? static_cast<std::int64_t>(0u - magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    // Rescale rounds or pads to the requested scale: "12.345" at scale 2 is {12345, 3} and becomes
    // {1235, 2}.
    return Rescale(TDecimal{value, pointShift}, scale, result);
}

// --- times ----------------------------------------------------------------

TSqlTime TSqlTime::FromQTime(const QTime& time)
{
    // Milliseconds times 10 give ten-thousandths of a second.
    return FromParts(time.hour(), time.minute(), time.second(), time.msec() * 10);
}

TSqlTime TSqlTime::FromParts(int hour, int minute, int second, int fractions)
{
    // Packs the time of day into one count: 00:00:01.5000 is PerSecond + 5000.
    return TSqlTime{static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second)) * PerSecond +
                    static_cast<std::uint32_t>(fractions)};
}

QTime TSqlTime::ToQTime() const
{
    // Dividing by 10 drops the last fraction digit, since QTime holds milliseconds.
    return QTime(Hour(), Minute(), Second(), Fraction() / 10);
}

QString TSqlTime::ToString() const
{
    // Always four fraction digits: 9:05 with no seconds or fraction prints "09:05:00.0000".
    return QStringLiteral("%1:%2:%3.%4")
        .arg(Hour(), 2, 10, QLatin1Char('0'))
        .arg(Minute(), 2, 10, QLatin1Char('0'))
        .arg(Second(), 2, 10, QLatin1Char('0'))
        .arg(Fraction(), 4, 10, QLatin1Char('0'));
}

TSqlTimestamp TSqlTimestamp::FromQDateTime(const QDateTime& dateTime)
{
    return TSqlTimestamp{dateTime.date(), TSqlTime::FromQTime(dateTime.time())};
}

QDateTime TSqlTimestamp::ToQDateTime() const
{
    return QDateTime(Date, Time.ToQTime());
}

QString TSqlTimestamp::ToString() const
{
    // Date and time joined by a space, a form DateTimePattern reads back.
    return Date.toString(Qt::ISODate) + u' ' + Time.ToString();
}

// --- Variant --------------------------------------------------------------

Variant Variant::Null()
{
    return Variant(NullTag{});
}

bool Variant::IsNumeric() const
{
    switch (GetType()) {
    case Type::Integer:
    case Type::Float:
    case Type::Decimal:
        return true;
    default:
        return false;
    }
}

QString Variant::TypeName(Type type)
{
    // Indexed by the numeric value of type, so the entries must stay in the order of Type's
    // values.
    static const char* const names[] = {"Unassigned", "Null",   "Boolean", "Integer",
                                        "Float",      "Decimal", "String",  "Bytes",
                                        "Date",       "Time",    "Timestamp"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

void Variant::CannotConvert(const char* target) const
{
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(TypeName(GetType()), QString::fromLatin1(target)));
}

QString Variant::AsString() const
{
    switch (GetType()) {
    case Type::Unassigned:
    case Type::Null:
        return QString();
    case Type::Boolean:
        // AsBoolean reads these words back, ignoring case.
        return std::get<bool>(FValue) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Integer:
        return QString::number(std::get<std::int64_t>(FValue));
    case Type::Float:
        return QString::number(std::get<double>(FValue), 'g', QLocale::FloatingPointShortest);
    case Type::Decimal:
        return std::get<TDecimal>(FValue).ToString();
    case Type::String:
        return std::get<QString>(FValue);
    case Type::Bytes:
        // Each byte becomes one character, so no byte content fails to convert.
        return QString::fromLatin1(std::get<QByteArray>(FValue));
    case Type::Date:
        return std::get<QDate>(FValue).toString(Qt::ISODate);
    case Type::Time:
        return std::get<TSqlTime>(FValue).ToString();
    case Type::Timestamp:
        return std::get<TSqlTimestamp>(FValue).ToString();
    }
    return QString();
}

std::int64_t Variant::AsInt64() const
{
    switch (GetType()) {
    case Type::Boolean:
        return std::get<bool>(FValue) ? 1 : 0;
    case Type::Integer:
        return std::get<std::int64_t>(FValue);
    case Type::Float: {
        // Rounds half away from zero before the range check, so 2.5 gives 3, as Decimal and String
        // do through Rescale.
        const double value = std::round(std::get<double>(FValue));
        // 9.2233720368547758e18 is 2^63; the upper test uses >= because 2^63 is above INT64_MAX,
        // while -2^63 itself passes.
        if (!std::isfinite(value) || value < -9.2233720368547758e18 || value >= 9.2233720368547758e18)
            CannotConvert("Integer");
        return static_cast<std::int64_t>(value);
    }
    case Type::Decimal: {
        TDecimal whole;
        // Rescale to scale 0 rounds: {25, 1} gives 3.
        if (!Rescale(std::get<TDecimal>(FValue), 0, whole))
            CannotConvert("Integer");
        return whole.Value;
    }
    case Type::String: {
        TDecimal whole;
        // Parsed at scale 0, so "2.5" gives 3 and "1e3" gives 1000.
        if (!ParseDecimal(std::get<QString>(FValue), 0, whole))
            CannotConvert("Integer");
        return whole.Value;
    }
    default:
        CannotConvert("Integer");
    }
}

int Variant::AsInteger() const
{
    const std::int64_t value = AsInt64();
    // Narrowed only after the 64-bit conversion, so values outside int raise instead of wrapping.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        CannotConvert("Integer");
    return static_cast<int>(value);
}

double Variant::AsFloat() const
{
    switch (GetType()) {
    case Type::Boolean:
        return std::get<bool>(FValue) ? 1.0 : 0.0;
    case Type::Integer:
        // Integers beyond 2^53 may come back as the nearest double.
        return static_cast<double>(std::get<std::int64_t>(FValue));
    case Type::Float:
        return std::get<double>(FValue);
    case Type::Decimal:
        return std::get<TDecimal>(FValue).ToDouble();
    case Type::String: {
        bool ok = false;
        const double value = std::get<QString>(FValue).trimmed().toDouble(&ok);
        if (!ok)
            CannotConvert("Float");
        return value;
    }
    default:
        CannotConvert("Float");
    }
}

bool Variant::AsBoolean() const
{
    switch (GetType()) {
    case Type::Boolean:
        return std::get<bool>(FValue);
    case Type::Integer:
        return std::get<std::int64_t>(FValue) != 0;
    case Type::Float:
        return std::get<double>(FValue) != 0.0;
    case Type::Decimal:
        return std::get<TDecimal>(FValue).Value != 0;
    case Type::String: {
        // "true" and "false" in any case come first, then any number, rounded to an integer first:
        // "0.4" gives false, "0.5" true.
        const QString text = std::get<QString>(FValue).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        TDecimal number;
        if (ParseDecimal(text, 0, number))
            return number.Value != 0;
        CannotConvert("Boolean");
    }
    default:
        CannotConvert("Boolean");
    }
}

TDecimal Variant::AsDecimal(int scale) const
{
    TDecimal result;
    bool ok = false;
    switch (GetType()) {
    case Type::Boolean:
        ok = Rescale(TDecimal{std::get<bool>(FValue) ? 1 : 0, 0}, scale, result);
        break;
    case Type::Integer:
        ok = Rescale(TDecimal{std::get<std::int64_t>(FValue), 0}, scale, result);
        break;
    case Type::Float:
        // Through the double's shortest text, so 0.1 at scale 2 becomes 10 with no binary error.
        ok = DecimalFromDouble(std::get<double>(FValue), scale, result);
        break;
    case Type::Decimal:
        ok = Rescale(std::get<TDecimal>(FValue), scale, result);
        break;
    case Type::String:
        ok = ParseDecimal(std::get<QString>(FValue), scale, result);
        break;
    default:
        break;
    }
    // Unassigned, Null, bytes, dates and times all end here.
    if (!ok)
        CannotConvert("Decimal");
    return result;
}

QByteArray Variant::AsBytes() const
{
    // Bytes come back unchanged; other values that pass the IsEmpty test give their AsString text
    // in UTF-8.
    if (const QByteArray* bytes = IfBytes())
        return *bytes;
    if (IsEmpty())
        CannotConvert("Bytes");
    return AsString().toUtf8();
}

QDate Variant::AsDate() const
{
    switch (GetType()) {
    case Type::Date:
        return std::get<QDate>(FValue);
    case Type::Timestamp:
        return std::get<TSqlTimestamp>(FValue).Date;
    case Type::String: {
        TSqlTimestamp timestamp;
        bool hasTime = false;
        // A timestamp text is accepted too, and its time is dropped.
        if (!ParseTimestampText(std::get<QString>(FValue), timestamp, hasTime))
            CannotConvert("Date");
        return timestamp.Date;
    }
    default:
        CannotConvert("Date");
    }
}

TSqlTime Variant::AsTime() const
{
    switch (GetType()) {
    case Type::Time:
        return std::get<TSqlTime>(FValue);
    case Type::Timestamp:
        return std::get<TSqlTimestamp>(FValue).Time;
    case Type::String: {
        const QString& text = std::get<QString>(FValue);
        // Pure time text first, then a timestamp text that carries a time; a date alone fails
        // rather than giving midnight.
        const QRegularExpressionMatch m = TimePattern().match(text);
        TSqlTime time;
        if (m.hasMatch() && MakeTime(m.captured(1).toInt(), m.captured(2).toInt(),
                                     m.captured(3).toInt(), FractionDigits(m.captured(4)), time))
            return time;
        TSqlTimestamp timestamp;
        bool hasTime = false;
        if (ParseTimestampText(text, timestamp, hasTime) && hasTime)
            return timestamp.Time;
        CannotConvert("Time");
    }
    default:
        CannotConvert("Time");
    }
}

TSqlTimestamp Variant::AsTimestamp() const
{
    switch (GetType()) {
    case Type::Timestamp:
        return std::get<TSqlTimestamp>(FValue);
    case Type::Date:
        // A date becomes midnight of that day.
        return TSqlTimestamp{std::get<QDate>(FValue), TSqlTime()};
    case Type::String: {
        TSqlTimestamp timestamp;
        bool hasTime = false;
        // Date-only text gives midnight as well.
        if (!ParseTimestampText(std::get<QString>(FValue), timestamp, hasTime))
            CannotConvert("Timestamp");
        return timestamp;
    }
    default:
        CannotConvert("Timestamp");
    }
}
