#pragma once

// One generic data type code describes every column, parameter and variable
// type, whatever the server. The codes, their display and DDL names and the
// text of a whole type description live here.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

using TDBW_DataType = std::uint8_t;

// The codes the InterBase schema uses; the table holds 63 codes (0 to 62).
namespace DataTypes {
inline constexpr TDBW_DataType Unknown = 0;
inline constexpr TDBW_DataType Boolean = 2;
inline constexpr TDBW_DataType Timestamp = 8;
inline constexpr TDBW_DataType Decimal = 17;
inline constexpr TDBW_DataType Numeric = 18;
inline constexpr TDBW_DataType SmallInt = 20;
inline constexpr TDBW_DataType Integer = 22;
inline constexpr TDBW_DataType BigInt = 23;
inline constexpr TDBW_DataType Float = 28;
inline constexpr TDBW_DataType DoublePrecision = 29;
inline constexpr TDBW_DataType Date = 31;
inline constexpr TDBW_DataType Time = 32;
inline constexpr TDBW_DataType DateTime = 33;
inline constexpr TDBW_DataType Char = 40;
inline constexpr TDBW_DataType VarChar = 41;
inline constexpr TDBW_DataType CString = 42;
inline constexpr TDBW_DataType Blob = 50;
inline constexpr TDBW_DataType Last = 62;
} // namespace DataTypes

struct TDBW_ArrayDimension
{
    int LowerBound = 1;
    int UpperBound = 1;
    bool operator==(const TDBW_ArrayDimension&) const = default;
};

// The type of a column, domain or parameter.
struct TDBW_TypeDescription
{
    TDBW_DataType DataType = DataTypes::Unknown;
    // The code before NUMERIC or DECIMAL took its place: what the value is
    // stored as.
    TDBW_DataType StorageType = DataTypes::Unknown;
    // Characters for CHAR and VARCHAR, the segment length for a BLOB, bytes
    // otherwise; 0 when unknown.
    int Length = 0;
    // A positive number of decimals.
    int Scale = 0;
    // 0 when the server did not give one.
    int Precision = 0;
    int SubType = 0;
    std::vector<TDBW_ArrayDimension> Dimensions;
    // Declared by the program and not yet in a database.
    bool IsNew = false;
};

// A schema may name some codes itself (the InterBase schema names code 33 by
// the dialect) and tells whether its database has the dialect flag set.
class IDBW_TypeNaming
{
public:
    virtual ~IDBW_TypeNaming() = default;
    virtual std::optional<QString> SchemaDataTypeName(TDBW_DataType code, bool display) const = 0;
    virtual std::optional<TDBW_DataType> SchemaDataTypeOfName(const QString& upperName) const = 0;
    virtual bool DialectFlag() const = 0;
};

// The display or DDL name; the naming schema answers first.
QString DataTypeName(TDBW_DataType code, bool display, const IDBW_TypeNaming* naming = nullptr);
// The code of a DDL type name (any case); 0 when no code has that name.
TDBW_DataType DataTypeOfName(const QString& name, const IDBW_TypeNaming* naming = nullptr);
// The type as a declaration shows it: "NUMERIC(15, 2)", "VARCHAR(10)",
// "BLOB(text)", "array[1:4] of INTEGER".
QString GetTypeText(const TDBW_TypeDescription& type, const IDBW_TypeNaming* naming = nullptr);
