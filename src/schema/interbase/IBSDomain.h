/*
 * A domain is a type description rather than a generic schema object. It therefore reports as its
 * schema the one that loaded it and reloads through that schema.
 */
#pragma once

#include "schema/interbase/IBSFieldDef.h"

class TIBSDomain : public TIBSFieldDef, public virtual IDBW_SchemaObject, public virtual IDBW_Domain
{
public:
    explicit TIBSDomain(IDBW_SchemaEx* schema) : TIBSFieldDef(ObjectTypes::Domain, schema) {}
    IDBW_SchemaEx* GetSchema() const override { return OwnerSchema(); }
    bool GetNotNull() const override { return NotNull; }
    QString GetDefaultSource() const override { return DefaultSource; }
    QString GetCollationName() const override { return CollationName; }
    void Refresh() override;
};
