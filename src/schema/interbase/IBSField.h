/*
 * Columns carry their relation, position, domain and computed source on top of the shared type
 * description. The field list hands them out by index.
 */
#pragma once

// A column of a table or view.

#include "schema/interbase/IBSFieldDef.h"

class TIBSField : public TIBSFieldDef, public virtual IDBW_IBColumn
{
public:
    // The relation is held by a plain pointer and is not owned.
    TIBSField(IDBW_SchemaEx* schema, IDBW_Relation* relation)
        : TIBSFieldDef(ObjectTypes::Column, schema), FRelation(relation)
    {}

    IDBW_Relation* GetRelation() const override { return FRelation; }
    int GetPosition() const override { return Position; }
    // Any non-empty computed source makes the column computed.
    bool IsComputed() const override { return !ComputedSource.isEmpty(); }
    QString GetComputedSource() const override { return ComputedSource; }
    bool GetNotNull() const override { return NotNull; }
    QString GetDefaultSource() const override { return DefaultSource; }
    QString GetDomainName() const override { return DomainName; }
    QString GetCollationName() const override { return CollationName; }
    int GetCollationId() const override { return CollationId; }
    const std::vector<TDBW_ArrayDimension>& GetDimensions() const override
    {
        // The array bounds live in the type description, not in the column.
        return GetTypeDescription().Dimensions;
    }
    int GetEncryptionId() const override { return EncryptionId; }

    int Position = 0;
    QString DomainName;
    QString ComputedSource;
    int EncryptionId = 0;
    QString DecryptDefaultSource;

private:
    IDBW_Relation* FRelation;
};

// The columns of a relation in position order.
class TIBSFieldList : public TDBW_InterfaceList
{
public:
    TIBSFieldList() : TDBW_InterfaceList(ObjectTypes::Column) {}
    // Returns null for an item that is not a TIBSField.
    TIBSField* Field(int index) const { return dynamic_cast<TIBSField*>(GetObject(index)); }
};
