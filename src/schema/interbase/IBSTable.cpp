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
    if (!FColumnsLoaded && !IsNew()) {
        if (auto* schema = dynamic_cast<TIBSSchema*>(GetSchema()))
            schema->LoadColumns(*this);
    }
    return *FColumns;
}

void TIBSRelation::Unload()
{
    FColumns = std::make_unique<TIBSFieldList>();
    FColumnsLoaded = false;
}
