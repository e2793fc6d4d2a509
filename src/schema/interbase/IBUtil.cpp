/*
 * Maps system-table field type numbers to generic data type codes, fills a type description from
 * them, and quotes names, trims padded name columns and strips the keyword from default sources.
 * Unknown field types raise EUnknownDataType from DataTypeFromFieldType, which SetTypeFromField
 * calls twice.
 */
#include "schema/interbase/IBUtil.h"

#include <QRegularExpression>

EUnknownDataType::EUnknownDataType(int fieldType)
    : EDBW(QStringLiteral("Unknown datatype: %1").arg(fieldType)), FFieldType(fieldType)
{}

namespace {

// Integer and double types: plain, NUMERIC or DECIMAL by sub type.
TDBW_DataType ExactNumeric(TDBW_DataType plain, int subType)
{
    // Sub type 0 keeps the plain code; any value other than 0, 1 or 2 yields Unknown rather than
    // an exception.
    switch (subType) {
    case 0:
        return plain;
    case 1:
        return DataTypes::Numeric;
    case 2:
        return DataTypes::Decimal;
    default:
        return DataTypes::Unknown;
    }
}

} // namespace

TDBW_DataType DataTypeFromFieldType(int fieldType, int subType)
{
    switch (fieldType) {
    case 7:
        return ExactNumeric(DataTypes::SmallInt, subType);
    case 8:
        return ExactNumeric(DataTypes::Integer, subType);
    case 16:
        return ExactNumeric(DataTypes::BigInt, subType);
    case 27:
        return ExactNumeric(DataTypes::DoublePrecision, subType);
    case 10:
        return DataTypes::Float;
    case 12:
        return DataTypes::Date;
    case 13:
        return DataTypes::Time;
    case 14:
        return DataTypes::Char;
    case 17:
    case 23:
        return DataTypes::Boolean;
    case 35:
        return DataTypes::DateTime;
    case 37:
        return DataTypes::VarChar;
    case 40:
        return DataTypes::CString;
    case 261:
        return DataTypes::Blob;
    default:
        throw EUnknownDataType(fieldType);
    }
}

void SetTypeFromField(TDBW_TypeDescription& type, int fieldType, int subType, int precision,
                      int storedScale)
{
    type.DataType = DataTypeFromFieldType(fieldType, subType);
    // Storage is read with sub type 0, so it is the plain code: fieldType 8 with subType 1 gives
    // DataType Numeric and StorageType Integer.
    type.StorageType = DataTypeFromFieldType(fieldType, 0);
    // fieldType 7, subType 0 and precision 4 give Numeric with storage SmallInt.
    if (precision > 0 && type.DataType != DataTypes::Numeric && type.DataType != DataTypes::Decimal)
        type.DataType = DataTypes::Numeric;
    type.Precision = precision;
    // Stored scale -2 becomes Scale 2.
    type.Scale = -storedScale;
    // The sub type is kept only for blobs; numeric sub types were already folded into DataType.
    type.SubType = type.StorageType == DataTypes::Blob ? subType : 0;
}

QString QuotedName(const QString& name)
{
    QString text = name;
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

QString NameOf(TDBW_Cursor& q, int column)
{
    QString name = q.FieldAsString(column);
    // Only trailing blanks are removed; leading blanks stay.
    while (name.endsWith(u' '))
        name.chop(1);
    return name;
}

QString DefaultValueOf(const QString& defaultSource)
{
    // Static so the pattern compiles once; it removes one leading DEFAULT word or "=" with the
    // whitespace before it, in any case.
    static const QRegularExpression keyword(QStringLiteral("^\\s*(DEFAULT\\b|=)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return QString(defaultSource).remove(keyword).trimmed();
}
