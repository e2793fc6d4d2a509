/*
 * Tables and views share TIBSRelation, which holds the lazily loaded columns, the primary-key
 * columns and a trigger list; the subclasses only fix the object type and IsView, and add the
 * table's storage kind and external file or the view's source.
 */
#pragma once

// Tables and views with their columns and triggers.

#include "schema/interbase/IBSField.h"

class TIBSRelation : public TIBSGrantable, public virtual IDBW_Relation
{
public:
    TIBSRelation(TDBW_ObjectType type, IDBW_SchemaEx* schema);

    // Loaded on first use for a relation read from the database.
    TDBW_InterfaceList& GetColumns() override;
    // Same list as GetColumns, typed as TIBSFieldList; it loads on first call unless the relation
    // is new.
    TIBSFieldList& Columns();
    bool ColumnsLoaded() const { return FColumnsLoaded; }
    TDBW_InterfaceList& GetTriggers() override { return FTriggers; }
    QString GetOwner() const override { return Owner; }
    int GetSystemFlag() const override { return SystemFlag; }
    QStringList GetPrimaryKeyColumns() override;
    void Unload() override;

    QString Owner;
    int SystemFlag = 0;
    // Empty means no primary key: GetPrimaryKeyColumns then returns an empty list without a query.
    QString PrimaryKeyName;

private:
    friend class TIBSSchema;
    std::unique_ptr<TIBSFieldList> FColumns;
    bool FColumnsLoaded = false;
    QStringList FPrimaryKeyColumns;
    bool FPrimaryKeyLoaded = false;
    // Created with ObjectTypes::Trigger; Unload leaves it untouched.
    TDBW_InterfaceList FTriggers;
};

enum class TIBSTableKind : std::uint8_t
{
    Regular = 0,
    External = 1,
    GlobalTemporaryDelete = 2,
    GlobalTemporaryPreserve = 3,
};

class TIBSTable : public TIBSRelation
{
public:
    explicit TIBSTable(IDBW_SchemaEx* schema) : TIBSRelation(ObjectTypes::Table, schema) {}
    bool IsView() const override { return false; }

    QString ExternalFile;
    TIBSTableKind TableKind = TIBSTableKind::Regular;
};

class TIBSView : public TIBSRelation
{
public:
    explicit TIBSView(IDBW_SchemaEx* schema) : TIBSRelation(ObjectTypes::View, schema) {}
    bool IsView() const override { return true; }

    QString ViewSource;
};
