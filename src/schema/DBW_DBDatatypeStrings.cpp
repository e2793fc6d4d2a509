/*
 * Maps the generic data type codes to display and DDL names and back, and builds the declaration
 * text of a whole type description. DataTypeName and DataTypeOfName first ask an optional
 * IDBW_TypeNaming schema and fall back to the Names table, indexed by code. GetTypeText starts
 * from DataTypeName and adds a BLOB subtype, NUMERIC or DECIMAL precision and scale, a CHAR or
 * VARCHAR length and array dimensions.
 */
#include "schema/DBW_DBDatatypeStrings.h"

#include <QStringList>

#include <array>

namespace {

// The name shown to users and the name used in declarations; only the DDL name is matched by
// DataTypeOfName.
struct TNames
{
    const char* Display;
    const char* DDL;
};

// Indexed by the code itself, so the rows must keep the order of the codes: row 17 is Decimal, 40
// Char and 50 BLOB, matching DataTypes. There are Last + 1 = 63 rows, so a new code needs both a
// new row and a larger Last.
constexpr std::array<TNames, DataTypes::Last + 1> Names = {{
    {"Unknown", "UNKNOWN"},
    {"Bit", "BIT"},
    {"Boolean", "BOOLEAN"},
    {"Uniqueidentifier", "UNIQUEIDENTIFIER"},
    {"SQL_Variant", "SQL_VARIANT"},
    {"Set", "SET"},
    {"Enum", "ENUM"},
    {"FilePointer", "FILEPOINTER"},
    {"Timestamp", "TIMESTAMP"},
    {"Inet", "INET"},
    {"Cidr", "CIDR"},
    {"MacAddr", "MACADDR"},
    {"XML", "XML"},
    {"COMPLEX", "COMPLEX"},
    {"Cursor", "CURSOR"},
    {"Table", "TABLE"},
    {"Record", "RECORD"},
    {"Decimal", "DECIMAL"},
    {"Numeric", "NUMERIC"},
    {"TinyInt", "TINYINT"},
    {"SmallInt", "SMALLINT"},
    {"MediumInt", "MEDIUMINT"},
    {"Integer", "INTEGER"},
    {"BigInt", "BIGINT"},
    {"Byte", "BYTE"},
    {"Word", "WORD"},
    {"DWord", "DWORD"},
    {"Unsigned Bigint", "UNSIGNED BIGINT"},
    {"Float", "FLOAT"},
    {"Double Precision", "DOUBLE PRECISION"},
    {"Extended", "EXTENDED"},
    {"Date", "DATE"},
    {"Time", "TIME"},
    {"DateTime", "DATETIME"},
    {"Interval", "INTERVAL"},
    {"SmallDateTime", "SMALLDATETIME"},
    {"MediumDateTime", "MEDIUMDATETIME"},
    {"DateTimeWithTimezone", "DATETIMEWITHTIMEZONE"},
    {"Time With Time Zone", "TIMEWITHTIMEZONE"},
    {"Year", "YEAR"},
    {"Char", "CHAR"},
    {"VarChar", "VARCHAR"},
    {"CString", "CSTRING"},
    {"NChar", "NCHAR"},
    {"NVarChar", "NVARCHAR"},
    {"SingleChar", "SINGLECHAR"},
    {"NSingleChar", "NSINGLECHAR"},
    {"BitString", "BITSTRING"},
    {"VarBitString", "VARBITSTRING"},
    {"TinyBLOB", "TINYBLOB"},
    {"BLOB", "BLOB"},
    {"MediumBLOB", "MEDIUMBLOB"},
    {"LongBLOB", "LONGBLOB"},
    {"Binary", "BINARY"},
    {"Binary Varying", "BINARY VARYING"},
    {"Image", "IMAGE"},
    {"TinyText", "TINYTEXT"},
    {"Text", "TEXT"},
    {"MediumText", "MEDIUMTEXT"},
    {"LongText", "LONGTEXT"},
    {"NText", "NTEXT"},
    {"Money", "MONEY"},
    {"SmallMoney", "SMALLMONEY"},
}};

// What NUMERIC or DECIMAL of a storage type can hold when no precision was
// declared or read.
QString ImpliedPrecision(const TDBW_TypeDescription& type)
{
    // Switches on StorageType, not DataType, because the digits follow from what the value is
    // stored in: a NUMERIC stored as Integer gives "9", as BigInt or DoublePrecision "18".
    switch (type.StorageType) {
    case DataTypes::SmallInt:
        return QStringLiteral("5");
    case DataTypes::Integer:
        return QStringLiteral("9");
    case DataTypes::BigInt:
    case DataTypes::DoublePrecision:
        return QStringLiteral("18");
    default:
        // Any other storage type falls back to Length when it is known, otherwise 18; for example,
        // Length 4 gives "4".
        return type.Length > 0 ? QString::number(type.Length) : QStringLiteral("18");
    }
}

// Each dimension becomes "lower:upper", joined by ", ": bounds 1..4 and 0..2 give "1:4, 0:2".
QString DimensionText(const std::vector<TDBW_ArrayDimension>& dimensions)
{
    QStringList parts;
    for (const TDBW_ArrayDimension& d : dimensions)
        parts << QStringLiteral("%1:%2").arg(d.LowerBound).arg(d.UpperBound);
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString DataTypeName(TDBW_DataType code, bool display, const IDBW_TypeNaming* naming)
{
    // A name from the schema wins, even for codes above Last; the table answers only when the
    // schema returns nothing.
    if (naming)
        if (std::optional<QString> name = naming->SchemaDataTypeName(code, display))
            return *name;
    // Codes above Last (63 to 255 fit in the uint8_t) read as Unknown, which keeps the table index
    // in range.
    if (code > DataTypes::Last)
        code = DataTypes::Unknown;
    return QString::fromLatin1(display ? Names[code].Display : Names[code].DDL);
}

TDBW_DataType DataTypeOfName(const QString& name, const IDBW_TypeNaming* naming)
{
    // Trimmed and upper-cased before either lookup, so the schema receives the upper form and "
    // varchar " finds code 41; inner spaces are kept, so "DOUBLE  PRECISION" with two spaces
    // matches no row.
    const QString upper = name.trimmed().toUpper();
    if (naming)
        if (std::optional<TDBW_DataType> code = naming->SchemaDataTypeOfName(upper))
            return *code;
    // A linear scan of the DDL column; the first row whose name is equal gives the code.
    for (std::size_t code = 0; code < Names.size(); ++code)
        if (upper == QLatin1String(Names[code].DDL))
            return static_cast<TDBW_DataType>(code);
    return DataTypes::Unknown;
}

QString GetTypeText(const TDBW_TypeDescription& type, const IDBW_TypeNaming* naming)
{
    QString text = DataTypeName(type.DataType, false, naming);
    // Subtype 0 gives "BLOB(binary)", subtype 1 "BLOB(text)", and any other, such as 5, "BLOB
    // subtype 5".
    if (type.DataType == DataTypes::Blob) {
        if (type.SubType == 0)
            text += QStringLiteral("(binary)");
        else if (type.SubType == 1)
            text += QStringLiteral("(text)");
        else
            text += QStringLiteral(" subtype ") + QString::number(type.SubType);
    } else if (type.DataType == DataTypes::Numeric || type.DataType == DataTypes::Decimal) {
        // Without a naming schema, the dialect flag counts as set.
        const bool dialectFlag = naming == nullptr || naming->DialectFlag();
        // The stored precision is used only when the type is not new, the flag is set and the
        // precision is nonzero. Precision 15 with scale 2 gives "NUMERIC(15, 2)"; the same type
        // with IsNew and StorageType BigInt gives "NUMERIC(18, 2)".
        const QString precision = !type.IsNew && dialectFlag && type.Precision != 0
                                      ? QString::number(type.Precision)
                                      : ImpliedPrecision(type);
        // Replaces the whole text, with the type name as the first argument; scale 0 is printed as
        // well, as in "(9, 0)".
        text = QStringLiteral("%1(%2, %3)").arg(text, precision, QString::number(type.Scale));
    } else if ((type.DataType == DataTypes::Char || type.DataType == DataTypes::VarChar) &&
               type.Length > 0) {
        // A Length of 0 leaves a bare "VARCHAR"; other character codes, such as CString, never get
        // a length.
        text = QStringLiteral("%1(%2)").arg(text, QString::number(type.Length));
    }
    // The array wrapper goes around whatever text was built above: INTEGER with bounds 1..4
    // becomes "array[1:4] of INTEGER".
    if (!type.Dimensions.empty())
        text = QStringLiteral("array[") + DimensionText(type.Dimensions) + QStringLiteral("] of ") +
               text;
    return text;
}
