/*
 * A generator, the sequence object, adds nothing to a schema object.
 */
#pragma once

#include "schema/interbase/IBSObject.h"

class TIBSGenerator : public TIBSDBObject, public virtual IDBW_Sequence
{
public:
    explicit TIBSGenerator(IDBW_SchemaEx* schema) : TIBSDBObject(ObjectTypes::Sequence, schema) {}
};
