#pragma once

// The type description of a column or a domain.

#include "schema/interbase/IBSObject.h"

class TIBSFieldDef : public TIBSTypedObject
{
public:
    using TIBSTypedObject::TIBSTypedObject;

    int CollationId = -1;
    QString CollationName;
    bool NotNull = false;
    QString DefaultSource;
    // The domain's CHECK clause.
    QString CheckSource;
};
