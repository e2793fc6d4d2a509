#pragma once

// The one value type of the program: a variable's value, a parameter, a field
// of a result row. Null is SQL NULL; Unassigned is "no value given yet" and
// is not the same thing. NUMERIC/DECIMAL values keep their exact scale, and
// times keep the server's precision of 1/10000 second.

#include "support/Exceptions.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <variant>

// An exact decimal: Value × 10^-Scale, as NUMERIC(p, s) stores it.
struct TDecimal
{
    std::int64_t Value = 0;
    int Scale = 0;  // digits after the point, 0..18

    double ToDouble() const;
    QString ToString() const;  // "13.35", "-0.05", "7"
    bool operator==(const TDecimal& other) const;
};

// Time of day in units of 1/10000 second since midnight.
struct TSqlTime
{
    std::uint32_t Fractions = 0;

    static constexpr std::uint32_t PerSecond = 10000;
    static TSqlTime FromQTime(const QTime& time);
    static TSqlTime FromParts(int hour, int minute, int second, int fractions = 0);
    QTime ToQTime() const;  // loses the last digit of the fraction
    int Hour() const { return static_cast<int>(Fractions / (3600u * PerSecond)); }
    int Minute() const { return static_cast<int>(Fractions / (60u * PerSecond) % 60u); }
    int Second() const { return static_cast<int>(Fractions / PerSecond % 60u); }
    int Fraction() const { return static_cast<int>(Fractions % PerSecond); }
    QString ToString() const;  // "HH:MM:SS.ffff"
    bool operator==(const TSqlTime&) const = default;
};

struct TSqlTimestamp
{
    QDate Date;
    TSqlTime Time;

    static TSqlTimestamp FromQDateTime(const QDateTime& dateTime);
    QDateTime ToQDateTime() const;
    QString ToString() const;  // "YYYY-MM-DD HH:MM:SS.ffff"
    bool operator==(const TSqlTimestamp&) const = default;
};

class EVariantError : public Exception
{
public:
    using Exception::Exception;
};

class Variant
{
public:
    enum class Type {
        Unassigned,
        Null,
        Boolean,
        Integer,  // any integer up to 64 bits
        Float,
        Decimal,
        String,
        Bytes,  // binary data: octets, binary blobs
        Date,
        Time,
        Timestamp,
    };

    Variant() = default;
    static Variant Null();
    Variant(bool value) : FValue(value) {}
    Variant(int value) : FValue(static_cast<std::int64_t>(value)) {}
    Variant(std::int64_t value) : FValue(value) {}
    Variant(double value) : FValue(value) {}
    Variant(TDecimal value) : FValue(value) {}
    Variant(const QString& value) : FValue(value) {}
    Variant(const char* value) : FValue(QString::fromUtf8(value)) {}
    Variant(const QByteArray& value) : FValue(value) {}
    Variant(const QDate& value) : FValue(value) {}
    Variant(TSqlTime value) : FValue(value) {}
    Variant(TSqlTimestamp value) : FValue(value) {}

    Type GetType() const { return static_cast<Type>(FValue.index()); }
    bool IsNull() const { return GetType() == Type::Null; }
    bool IsUnassigned() const { return GetType() == Type::Unassigned; }
    // Null or unassigned: there is no value to read.
    bool IsEmpty() const { return IsNull() || IsUnassigned(); }
    bool IsNumeric() const;

    // Conversions raise EVariantError when the value cannot be converted
    // (a text that is no number, an empty value read as a number).
    QString AsString() const;  // Null and Unassigned give the empty text
    std::int64_t AsInt64() const;
    int AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDecimal AsDecimal(int scale) const;
    QByteArray AsBytes() const;
    QDate AsDate() const;
    TSqlTime AsTime() const;
    TSqlTimestamp AsTimestamp() const;

    const bool* IfBoolean() const { return std::get_if<bool>(&FValue); }
    const std::int64_t* IfInteger() const { return std::get_if<std::int64_t>(&FValue); }
    const double* IfFloat() const { return std::get_if<double>(&FValue); }
    const TDecimal* IfDecimal() const { return std::get_if<TDecimal>(&FValue); }
    const QString* IfString() const { return std::get_if<QString>(&FValue); }
    const QByteArray* IfBytes() const { return std::get_if<QByteArray>(&FValue); }

    static QString TypeName(Type type);

    // Same type and same value; Null equals Null.
    bool operator==(const Variant& other) const { return FValue == other.FValue; }

private:
    struct NullTag
    {
        bool operator==(const NullTag&) const = default;
    };
    using Storage = std::variant<std::monostate, NullTag, bool, std::int64_t, double, TDecimal,
                                 QString, QByteArray, QDate, TSqlTime, TSqlTimestamp>;
    explicit Variant(NullTag tag) : FValue(tag) {}
    [[noreturn]] void CannotConvert(const char* target) const;

    Storage FValue;
};

// Locale-independent parse of a decimal text ("-12.50", "3", ".5") into an
// exact decimal with the given scale, rounding half away from zero; false
// when the text is no number or does not fit.
bool ParseDecimal(const QString& text, int scale, TDecimal& result);
