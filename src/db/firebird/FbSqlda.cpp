/*
 * Describes, sizes and converts the variables of XSQLDA descriptor areas. TFbSqlda owns the
 * calloc'ed area and, after Bind, one block of 8-byte words that every bound variable's sqldata
 * points into, plus one indicator per variable. Resize drops those buffers, so Bind must run again
 * after it before values are read or written. FbReadValue turns a bound output variable into a
 * Variant according to its base type. FbWriteValue and FbBlobContents go the other way, raising
 * EFbError with the parameter's label, type and a short preview of the value when it cannot be
 * stored.
 */
#include "db/firebird/FbSqlda.h"

#include "db/firebird/FbCharsets.h"
#include "db/firebird/FbError.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Dates count days from 17 November 1858 (the modified Julian day 0).
constexpr qint64 JulianDayOfZero = 2400001;
// The number of time fractions in one day; a TIME value must stay below it.
constexpr std::uint32_t FractionsPerDay = 24u * 3600u * TSqlTime::PerSecond;
// The blob sub type that marks a text blob; blobs of any other sub type are read and written as
// bytes.
constexpr int TextBlob = 1;

QString VarName(const char* text, short length)
{
    // The length is clamped to the 32 bytes of the name fields, and a negative length gives an
    // empty name; blanks around the name are trimmed.
    return QString::fromUtf8(text, std::clamp<short>(length, 0, 32)).trimmed();
}

int BaseType(const XSQLVAR& var)
{
    // Bit 0 of sqltype is the nullable flag, and clearing it leaves the type: SQL_VARYING + 1
    // gives SQL_VARYING.
    return var.sqltype & ~1;
}

qsizetype BufferSize(const XSQLVAR& var)
{
    switch (BaseType(var)) {
    case SQL_VARYING:
        // Two extra bytes in front of the text hold the VARCHAR's current length.
        return var.sqllen + 2;
    case SQL_TEXT:
        return var.sqllen;
    case SQL_NULL:
        // A NULL-typed variable carries no data but still gets a non-empty buffer.
        return 1;
    default:
        // Numbers, dates, times and blob ids get at least 8 bytes, even when sqllen is smaller.
        return std::max<qsizetype>(var.sqllen, 8);
    }
}

template <class T> T Load(const XSQLVAR& var)
{
    T value;
    // Copying through memcpy means the read does not depend on how sqldata is typed or aligned.
    std::memcpy(&value, var.sqldata, sizeof value);
    return value;
}

template <class T> void Store(XSQLVAR& var, T value)
{
    std::memcpy(var.sqldata, &value, sizeof value);
}

int BytesPerChar(int charsetId)
{
    const TFbCharset* charset = FbFindCharset(charsetId);
    // An unknown set counts as one byte per character, which turns off the character-count checks
    // below.
    return charset != nullptr ? charset->BytesPerChar : 1;
}

int CharsetOf(const XSQLVAR& var)
{
    const int type = BaseType(var);
    if (type == SQL_TEXT || type == SQL_VARYING)
        return var.sqlsubtype & 0xFF;
    if (type == SQL_BLOB && var.sqlsubtype == TextBlob)
        return var.sqlscale & 0xFF;
    return 0;
}

QString CharsetName(int charsetId)
{
    const TFbCharset* charset = FbFindCharset(charsetId);
    // An unknown id is shown as its number.
    return charset != nullptr ? QString::fromLatin1(charset->Name) : QString::number(charsetId);
}

QString ReadText(const QByteArray& bytes, int charsetId, int declaredBytes, bool fixed,
                 const TFbValueRules& rules)
{
    QString text = FbDecodeText(charsetId, bytes, rules.ConnectionCharsetId);
    if (!fixed)
        return text;
    // The server pads CHAR to its length in bytes; in a multi-byte set that
    // is more blanks than the declared number of characters.
    const int bytesPerChar = BytesPerChar(charsetId);
    if (bytesPerChar > 1) {
        // Example: CHAR(3) in a 4-byte set has declaredBytes 12, so 3 characters. The value 'ab'
        // arrives as 12 bytes and decodes to 12 characters, so excess is 9 and nine blanks are
        // chopped, leaving 'ab '.
        const qsizetype characters = declaredBytes / bytesPerChar;
        qsizetype excess = FbCharacterCount(text) - characters;
        while (excess-- > 0 && text.endsWith(u' '))
            text.chop(1);
    }
    // Removes every trailing blank, including the blanks that fill the declared length.
    if (rules.TrimChar) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        text.truncate(end);
    }
    return text;
}

Variant ScaledInteger(std::int64_t value, int scale)
{
    // A negative scale makes the integer the unscaled digits of a decimal: 12345 with scale -2
    // becomes a TDecimal with 2 digits after the point, 123.45.
    if (scale < 0)
        return Variant(TDecimal{value, -scale});
    // A positive scale multiplies by ten per step: 7 with scale 2 reads as 700.
    for (int i = 0; i < scale; ++i)
        value *= 10;
    return Variant(value);
}

[[noreturn]] void Unsupported(const QString& what, const QString& label)
{
    throw EFbError(QStringLiteral("%1 %2 is an array; arrays are not supported").arg(what, label));
}

// A value as error messages show it: a long text would bury the message.
QString Preview(const Variant& value)
{
    // Example: a 100-character text is shown as its first 40 characters followed by "...".
    constexpr qsizetype Shown = 40;
    const QString text = value.AsString();
    return text.size() <= Shown ? text : text.left(Shown) + QStringLiteral("...");
}

[[noreturn]] void CannotAssign(const Variant& value, const XSQLVAR& var, const QString& label,
                               const QString& reason)
{
    throw EFbError(QStringLiteral("Cannot assign %1 \"%2\" to parameter %3 (%4): %5")
                       .arg(Variant::TypeName(value.GetType()), Preview(value), label,
                            TFbFieldInfo::FromVar(var).TypeName(), reason));
}

[[noreturn]] void OutOfRange(const Variant& value, const XSQLVAR& var, const QString& label)
{
    CannotAssign(value, var, label, QStringLiteral("out of range"));
}

template <class TConvert>
auto Convert(const Variant& value, const XSQLVAR& var, const QString& label, TConvert&& convert)
{
    try {
        // An EVariantError from the conversion becomes an EFbError that names the parameter; other
        // exceptions pass through unchanged.
        return convert();
    } catch (const EVariantError&) {
        CannotAssign(value, var, label, QStringLiteral("not convertible"));
    }
}

template <class T>
void StoreInteger(XSQLVAR& var, std::int64_t number, const Variant& value, const QString& label)
{
    // The number is checked against T's range before narrowing, so 40000 for a SMALLINT is
    // reported as out of range rather than wrapped.
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
        OutOfRange(value, var, label);
    Store<T>(var, static_cast<T>(number));
}

void WriteText(XSQLVAR& var, const Variant& value, const TFbValueRules& rules, const QString& label)
{
    const int charsetId = CharsetOf(var);
    QByteArray bytes;
    // Byte values are stored as they are, without encoding and without the character-count check.
    if (const QByteArray* raw = value.IfBytes()) {
        bytes = *raw;
    } else if (charsetId == FbCharsets::Octets) {
        bytes = value.AsBytes();
    } else {
        const QString text = value.AsString();
        // A NONE variable is encoded in the connection's character set, so the error names that
        // set.
        if (!FbEncodeText(charsetId, text, rules.ConnectionCharsetId, bytes))
            CannotAssign(
                value, var, label,
                QStringLiteral("characters that %1 cannot represent")
                    .arg(CharsetName(charsetId == FbCharsets::None ? rules.ConnectionCharsetId
                                                                   : charsetId)));
        const int bytesPerChar = BytesPerChar(charsetId);
        // In a multi-byte set the byte limit alone would let too many narrow characters through.
        // VARCHAR(2) in a 4-byte set has sqllen 8, and 'abcd' is only 4 bytes but 4 characters,
        // more than the 2 that fit.
        if (bytesPerChar > 1 && FbCharacterCount(text) > var.sqllen / bytesPerChar)
            CannotAssign(value, var, label,
                         QStringLiteral("%1 characters, at most %2 fit")
                             .arg(FbCharacterCount(text))
                             .arg(var.sqllen / bytesPerChar));
    }
    // The byte limit applies on every path, including raw bytes.
    if (bytes.size() > var.sqllen)
        CannotAssign(value, var, label,
                     QStringLiteral("%1 bytes, at most %2 fit").arg(bytes.size()).arg(var.sqllen));
    if (BaseType(var) == SQL_VARYING) {
        // For VARCHAR, the length goes in the first two bytes and the text follows them.
        Store<short>(var, static_cast<short>(bytes.size()));
        std::memcpy(var.sqldata + 2, bytes.constData(), static_cast<size_t>(bytes.size()));
    } else {
        std::memcpy(var.sqldata, bytes.constData(), static_cast<size_t>(bytes.size()));
        // CHAR is padded to its full length: with zero bytes for OCTETS, with blanks otherwise.
        const char pad = charsetId == FbCharsets::Octets ? '\0' : ' ';
        std::memset(var.sqldata + bytes.size(), pad,
                    static_cast<size_t>(var.sqllen - bytes.size()));
    }
}

} // namespace

QString TFbFieldInfo::TypeName() const
{
    // An integer type with a negative scale or a NUMERIC/DECIMAL sub type is named by that type
    // and its scale. For example, a BIGINT with sub type 1 and scale -2 gives "NUMERIC with scale
    // 2".
    const bool exact = SqlType == SQL_SHORT || SqlType == SQL_LONG || SqlType == SQL_INT64;
    // The descriptor carries the scale but not the declared precision.
    if (exact && (Scale < 0 || SubType == 1 || SubType == 2))
        return QStringLiteral("%1 with scale %2")
            .arg(SubType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
            .arg(-Scale);
    switch (SqlType) {
    case SQL_TEXT:
        return QStringLiteral("CHAR");
    case SQL_VARYING:
        return QStringLiteral("VARCHAR");
    case SQL_SHORT:
        return QStringLiteral("SMALLINT");
    case SQL_LONG:
        return QStringLiteral("INTEGER");
    case SQL_INT64:
        return QStringLiteral("BIGINT");
    case SQL_FLOAT:
        return QStringLiteral("FLOAT");
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QStringLiteral("DOUBLE PRECISION");
    case SQL_TIMESTAMP:
        return QStringLiteral("TIMESTAMP");
    case SQL_TYPE_DATE:
        return QStringLiteral("DATE");
    case SQL_TYPE_TIME:
        return QStringLiteral("TIME");
    case SQL_BLOB:
        return QStringLiteral("BLOB");
    case SQL_ARRAY:
        return QStringLiteral("ARRAY");
    case SQL_BOOLEAN:
        return QStringLiteral("BOOLEAN");
    case SQL_NULL:
        return QStringLiteral("NULL");
    default:
        return QStringLiteral("type %1").arg(SqlType);
    }
}

TFbFieldInfo TFbFieldInfo::FromVar(const XSQLVAR& var)
{
    TFbFieldInfo info;
    info.Name = VarName(var.sqlname, var.sqlname_length);
    info.Alias = VarName(var.aliasname, var.aliasname_length);
    info.Relation = VarName(var.relname, var.relname_length);
    info.Owner = VarName(var.ownname, var.ownname_length);
    info.SqlType = BaseType(var);
    info.SubType = var.sqlsubtype;
    info.Scale = var.sqlscale;
    info.Length = var.sqllen;
    info.CharsetId = CharsetOf(var);
    // The nullable flag comes from bit 0 of sqltype; SqlType has that bit cleared.
    info.Nullable = (var.sqltype & 1) != 0;
    return info;
}

TFbSqlda::TFbSqlda()
{
    // Starts with room for one variable, so the area pointer is set from construction on.
    Resize(1);
}

void TFbSqlda::Resize(int capacity)
{
    capacity = std::max(capacity, 1);
    // calloc zeroes the area, so sqld and every variable's fields start at 0; TFree releases the
    // area with free.
    auto* area = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(capacity)));
    if (area == nullptr)
        throw std::bad_alloc();
    FArea.reset(area);
    FArea->version = SQLDA_VERSION1;
    FArea->sqln = static_cast<ISC_SHORT>(capacity);
    // The old buffers are dropped here, so sqldata and sqlind point nowhere valid until Bind runs
    // again.
    FData.clear();
    FNulls.clear();
}

void TFbSqlda::Bind(bool input)
{
    // Only variables that both were reported and fit are bound. When the server reported more than
    // Capacity, the rest stay unbound until Resize to Count and a new Bind.
    const int count = std::min(Count(), Capacity());
    std::vector<qsizetype> offsets(static_cast<size_t>(count));
    qsizetype words = 0;
    for (int i = 0; i < count; ++i) {
        offsets[static_cast<size_t>(i)] = words;
        // Each buffer is rounded up to whole 8-byte words so that every variable starts aligned: a
        // VARCHAR(10) needs 12 bytes and takes 2 words.
        words += (BufferSize(Var(i)) + 7) / 8;
    }
    // At least one word and one indicator are kept, so the buffers are never empty even with no
    // variables.
    FData.assign(static_cast<size_t>(std::max<qsizetype>(words, 1)), 0);
    // Input indicators start at -1 (NULL); output indicators start at 0.
    FNulls.assign(static_cast<size_t>(std::max(count, 1)), input ? -1 : 0);
    for (int i = 0; i < count; ++i) {
        XSQLVAR& var = Var(i);
        var.sqldata = reinterpret_cast<ISC_SCHAR*>(FData.data() + offsets[static_cast<size_t>(i)]);
        var.sqlind = &FNulls[static_cast<size_t>(i)];
        if (input)
            var.sqltype |= 1;
    }
}

bool FbIsNull(const XSQLVAR& var)
{
    // SQL_NULL always counts as NULL. Otherwise only a nullable variable whose indicator is -1 is
    // NULL, and the indicator of a non-nullable variable is not read.
    return BaseType(var) == SQL_NULL || ((var.sqltype & 1) != 0 && *var.sqlind == -1);
}

void FbSetNull(XSQLVAR& var, bool isNull)
{
    *var.sqlind = isNull ? -1 : 0;
}

void FbSetBlobId(XSQLVAR& var, const ISC_QUAD& id)
{
    // Storing the id also clears the NULL indicator, so the parameter sends this blob.
    Store<ISC_QUAD>(var, id);
    FbSetNull(var, false);
}

Variant FbReadValue(const XSQLVAR& var, const TFbValueRules& rules, const TFbBlobReader& readBlob,
                    const QString& label)
{
    if (FbIsNull(var))
        return Variant::Null();
    switch (BaseType(var)) {
    case SQL_TEXT: {
        // CHAR data always fills sqllen bytes and has no length prefix.
        const QByteArray bytes(var.sqldata, var.sqllen);
        if (CharsetOf(var) == FbCharsets::Octets)
            return Variant(bytes);
        return Variant(ReadText(bytes, CharsetOf(var), var.sqllen, true, rules));
    }
    case SQL_VARYING: {
        // A stored length below 0 or above sqllen is clamped into that range before the bytes are
        // copied.
        const auto length = std::clamp<short>(Load<short>(var), 0, var.sqllen);
        const QByteArray bytes(var.sqldata + 2, length);
        if (CharsetOf(var) == FbCharsets::Octets)
            return Variant(bytes);
        return Variant(ReadText(bytes, CharsetOf(var), var.sqllen, false, rules));
    }
    case SQL_SHORT:
        return ScaledInteger(Load<std::int16_t>(var), var.sqlscale);
    case SQL_LONG:
        return ScaledInteger(Load<std::int32_t>(var), var.sqlscale);
    case SQL_INT64:
        return ScaledInteger(Load<std::int64_t>(var), var.sqlscale);
    case SQL_FLOAT:
        return Variant(static_cast<double>(Load<float>(var)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Variant(Load<double>(var));
    case SQL_TYPE_DATE:
        // Example: an ISC_DATE of 1 reads as 18 November 1858.
        return Variant(QDate::fromJulianDay(JulianDayOfZero + Load<ISC_DATE>(var)));
    case SQL_TYPE_TIME:
        return Variant(TSqlTime{Load<ISC_TIME>(var)});
    case SQL_TIMESTAMP: {
        const auto stamp = Load<ISC_TIMESTAMP>(var);
        return Variant(TSqlTimestamp{QDate::fromJulianDay(JulianDayOfZero + stamp.timestamp_date),
                                     TSqlTime{stamp.timestamp_time}});
    }
    case SQL_BOOLEAN:
        // Any non-zero byte reads as true.
        return Variant(Load<unsigned char>(var) != 0);
    case SQL_BLOB: {
        // The variable holds only the blob id; the contents come through the caller's reader.
        const QByteArray contents = readBlob(Load<ISC_QUAD>(var));
        const int charsetId = CharsetOf(var);
        // Binary blobs and OCTETS text blobs come back as bytes; other text blobs are decoded.
        if (var.sqlsubtype != TextBlob || charsetId == FbCharsets::Octets)
            return Variant(contents);
        return Variant(FbDecodeText(charsetId, contents, rules.ConnectionCharsetId));
    }
    case SQL_ARRAY:
        // Unsupported always throws, so control never falls into default.
        Unsupported(QStringLiteral("Column"), label);
    default:
        throw EFbError(QStringLiteral("Column %1 has the data type %2, which is not supported")
                           .arg(label)
                           .arg(BaseType(var)));
    }
}

void FbWriteValue(XSQLVAR& var, const Variant& value, const TFbValueRules& rules,
                  const QString& label)
{
    // An empty Variant means NULL, and the data buffer is left as it was.
    if (value.IsEmpty()) {
        FbSetNull(var, true);
        return;
    }
    switch (BaseType(var)) {
    case SQL_TEXT:
    case SQL_VARYING:
        WriteText(var, value, rules, label);
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const std::int64_t number = Convert(value, var, label, [&] {
            // With a negative scale, the value is taken as a decimal with that many digits and its
            // unscaled integer is stored: 1.5 for NUMERIC with scale 2 stores 150.
            return var.sqlscale < 0 ? value.AsDecimal(-var.sqlscale).Value : value.AsInt64();
        });
        // The 64-bit target needs no range check; the two narrower targets do.
        if (BaseType(var) == SQL_SHORT)
            StoreInteger<std::int16_t>(var, number, value, label);
        else if (BaseType(var) == SQL_LONG)
            StoreInteger<std::int32_t>(var, number, value, label);
        else
            Store<std::int64_t>(var, number);
        break;
    }
    case SQL_FLOAT: {
        const double number = Convert(value, var, label, [&] { return value.AsFloat(); });
        // Finite doubles beyond the float range are rejected; infinities and NaN pass and are
        // stored as float.
        if (std::isfinite(number) && std::fabs(number) > FLT_MAX)
            OutOfRange(value, var, label);
        Store<float>(var, static_cast<float>(number));
        break;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        Store<double>(var, Convert(value, var, label, [&] { return value.AsFloat(); }));
        break;
    case SQL_TYPE_DATE: {
        const QDate date = Convert(value, var, label, [&] { return value.AsDate(); });
        if (!date.isValid())
            CannotAssign(value, var, label, QStringLiteral("no valid date"));
        // The Julian day is turned back into days counted from 17 November 1858: 18 November 1858
        // is stored as 1.
        Store<ISC_DATE>(var, static_cast<ISC_DATE>(date.toJulianDay() - JulianDayOfZero));
        break;
    }
    case SQL_TYPE_TIME: {
        const TSqlTime time = Convert(value, var, label, [&] { return value.AsTime(); });
        // A time must fall within one day; FractionsPerDay or more is out of range.
        if (time.Fractions >= FractionsPerDay)
            OutOfRange(value, var, label);
        Store<ISC_TIME>(var, time.Fractions);
        break;
    }
    case SQL_TIMESTAMP: {
        const TSqlTimestamp stamp = Convert(value, var, label, [&] { return value.AsTimestamp(); });
        if (!stamp.Date.isValid())
            CannotAssign(value, var, label, QStringLiteral("no valid date"));
        if (stamp.Time.Fractions >= FractionsPerDay)
            OutOfRange(value, var, label);
        Store<ISC_TIMESTAMP>(
            var, ISC_TIMESTAMP{static_cast<ISC_DATE>(stamp.Date.toJulianDay() - JulianDayOfZero),
                               stamp.Time.Fractions});
        break;
    }
    case SQL_BOOLEAN:
        Store<unsigned char>(var,
                             Convert(value, var, label, [&] { return value.AsBoolean(); }) ? 1 : 0);
        break;
    // There is no data to write for this type.
    case SQL_NULL:
        break;
    case SQL_ARRAY:
        Unsupported(QStringLiteral("Parameter"), label);
    default:
        throw EFbError(QStringLiteral("Parameter %1 has the data type %2, which is not supported")
                           .arg(label)
                           .arg(BaseType(var)));
    }
    // Reached only when nothing threw, so a failed write leaves the indicator as it was, which is
    // NULL right after Bind.
    FbSetNull(var, false);
}

QByteArray FbBlobContents(const XSQLVAR& var, const Variant& value, const TFbValueRules& rules,
                          const QString& label)
{
    // Bytes go in unchanged, whatever the blob's sub type.
    if (const QByteArray* bytes = value.IfBytes())
        return *bytes;
    const int charsetId = CharsetOf(var);
    // A binary blob, or a text blob in OCTETS, takes the value's bytes without encoding.
    if (var.sqlsubtype != TextBlob || charsetId == FbCharsets::Octets)
        return value.AsBytes();
    QByteArray bytes;
    // A text blob has no length limit here; only characters its set cannot represent are refused.
    if (!FbEncodeText(charsetId, value.AsString(), rules.ConnectionCharsetId, bytes))
        CannotAssign(value, var, label,
                     QStringLiteral("characters that %1 cannot represent")
                         .arg(CharsetName(charsetId == FbCharsets::None ? rules.ConnectionCharsetId
                                                                        : charsetId)));
    return bytes;
}
