#pragma once

// Helpers shared by the InterBase loaders: field types of the system tables
// as generic codes, and names as SQL literals.

#include "db/DB.h"
#include "schema/DBW_DBDatatypeStrings.h"

#include <QString>

// Raised for a field type the model does not know.
class EUnknownDataType : public EDBW
{
public:
    explicit EUnknownDataType(int fieldType);
    int FieldType() const { return FFieldType; }

private:
    int FFieldType;
};

// rdb$field_type and rdb$field_sub_type as a generic code. Field type 23 is
// Firebird's BOOLEAN. Raises "Unknown datatype: n" for a type not in the
// table.
TDBW_DataType DataTypeFromFieldType(int fieldType, int subType);

// The code, storage code, scale and precision of a loaded column or
// parameter. A precision above 0 makes NUMERIC of a plain integer type, as
// the server declares NUMERIC without a sub type in old databases.
void SetTypeFromField(TDBW_TypeDescription& type, int fieldType, int subType, int precision,
                      int storedScale);

// The name as an SQL string literal: in single quotes, inner quotes doubled.
QString QuotedName(const QString& name);

// A name column as the object name: without the blanks the server pads it with.
QString NameOf(TDBW_Cursor& q, int column);

// The value expression of a default as the server stores its source:
// "DEFAULT 12.5" and "= 12.5" give "12.5"; an empty source gives "".
QString DefaultValueOf(const QString& defaultSource);
