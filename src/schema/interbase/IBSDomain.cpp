/*
 * Reloads the domain through the schema that loaded it, if there is one.
 */
#include "schema/interbase/IBSDomain.h"

void TIBSDomain::Refresh()
{
    if (OwnerSchema())
        OwnerSchema()->LoadSchemaObject(GetName(), GetObjectType());
}
