#pragma once

// A user exception; its number is the object's number, so that the
// exception list finds it by the number a server error names.

#include "schema/interbase/IBSObject.h"

class TIBSException : public TIBSDBObject, public virtual IDBW_Exception
{
public:
    explicit TIBSException(IDBW_SchemaEx* schema) : TIBSDBObject(ObjectTypes::Exception, schema) {}
    QString GetMessage() const override { return Message; }

    QString Message;
};
