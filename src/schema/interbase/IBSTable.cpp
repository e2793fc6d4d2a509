/*
 * Lazy loading of a relation's columns and primary-key columns through the owning TIBSSchema, and
 * Unload to drop both so the next access reads them again.
 */
#include "schema/interbase/IBSTable.h"

#include "schema/interbase/IBSSchema.h"

TIBSRelation::TIBSRelation(TDBW_ObjectType type, IDBW_SchemaEx* schema)
    : TIBSGrantable(type, schema), FColumns(std::make_unique<TIBSFieldList>()),
      FTriggers(ObjectTypes::Trigger)
{}

TDBW_InterfaceList& TIBSRelation::GetColumns()
{
    return Columns();
}

TIBSFieldList& TIBSRelation::Columns()
{
    // A new relation, or one whose schema is not a TIBSSchema, returns its list as it stands
    // without loading.
    if (!FColumnsLoaded && !IsNew()) {
        if (auto* schema = dynamic_cast<TIBSSchema*>(GetSchema()))
            schema->LoadColumns(*this);
    }
    return *FColumns;
}

QStringList TIBSRelation::GetPrimaryKeyColumns()
{
    if (!FPrimaryKeyLoaded && !IsNew() && !PrimaryKeyName.isEmpty()) {
        if (auto* schema = dynamic_cast<TIBSSchema*>(GetSchema()))
            FPrimaryKeyColumns = schema->LoadPrimaryKeyColumns(*this);
        // Marked loaded even when the schema cast fails, so the lookup is tried once until Unload.
        FPrimaryKeyLoaded = true;
    }
    return FPrimaryKeyColumns;
}

void TIBSRelation::Unload()
{
    FColumns = std::make_unique<TIBSFieldList>();
    FColumnsLoaded = false;
    FPrimaryKeyColumns.clear();
    FPrimaryKeyLoaded = false;
}
