/*
 * Type text is built from a copy of the description flagged with the object's new state.
 */
#include "schema/interbase/IBSObject.h"

QString TIBSTypedObject::GetTypeText() const
{
    TDBW_TypeDescription type = FType;
    type.IsNew = IsNew();
    return ::GetTypeText(type, OwnerSchema());
}

void TIBSTypedObject::SetCharacterSet(int id, const QString& name)
{
    FCharacterSetId = id;
    FCharacterSetName = name;
}
