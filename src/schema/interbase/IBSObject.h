#pragma once

// The bases of the InterBase metadata classes.

#include "schema/DBW_DBObjectsImpl.h"

// An object that is neither schema- nor database-level: a type description,
// a parameter, a character set or collation. It knows the schema it was
// loaded by, for lookups and type names.
class TIBSObject : public TDBW_BaseObject
{
public:
    TIBSObject(TDBW_ObjectType type, IDBW_SchemaEx* schema) : TDBW_BaseObject(type), FSchema(schema)
    {}
    IDBW_SchemaEx* OwnerSchema() const { return FSchema; }

private:
    IDBW_SchemaEx* FSchema;
};

class TIBSSchemaObject : public TDBW_GenericSchemaObject
{
public:
    using TDBW_GenericSchemaObject::TDBW_GenericSchemaObject;
};

class TIBSDBObject : public TIBSSchemaObject
{
public:
    using TIBSSchemaObject::TIBSSchemaObject;
};

// Objects that privileges can be granted on. Privileges are not read.
class TIBSGrantable : public TIBSDBObject
{
public:
    using TIBSDBObject::TIBSDBObject;
};

// A typed object: what columns, domains and parameters share.
class TIBSTypedObject : public TIBSObject, public virtual IDBW_Parameter
{
public:
    using TIBSObject::TIBSObject;

    const TDBW_TypeDescription& GetTypeDescription() const override { return FType; }
    TDBW_TypeDescription& TypeDescription() { return FType; }
    TDBW_DataType GetDataType() const override { return FType.DataType; }
    int GetLength() const override { return FType.Length; }
    int GetScale() const override { return FType.Scale; }
    int GetPrecision() const override { return FType.Precision; }
    QString GetTypeText() const override;
    int GetCharacterSetId() const override { return FCharacterSetId; }
    QString GetCharacterSetName() const override { return FCharacterSetName; }
    void SetCharacterSet(int id, const QString& name);

private:
    TDBW_TypeDescription FType;
    int FCharacterSetId = -1;
    QString FCharacterSetName;
};
