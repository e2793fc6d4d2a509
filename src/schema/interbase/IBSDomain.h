#pragma once

#include "schema/interbase/IBSFieldDef.h"

class TIBSDomain : public TIBSFieldDef, public virtual IDBW_SchemaObject
{
public:
    explicit TIBSDomain(IDBW_SchemaEx* schema) : TIBSFieldDef(ObjectTypes::Domain, schema) {}
    IDBW_SchemaEx* GetSchema() const override { return OwnerSchema(); }
    void Refresh() override;
};
