#pragma once

// A trigger of a table or view.

#include "schema/interbase/IBSObject.h"

#include <optional>

class TIBSRelation;

// Timing and operations of an rdb$trigger_type value.
struct TIBSTriggerType
{
    unsigned Timing = 0;
    unsigned Operations = 0;
};

// Types 1 to 6 and Firebird's multi-action types (up to three operations in
// one trigger). Nothing for database-level triggers and unknown values.
std::optional<TIBSTriggerType> DecodeTriggerType(int triggerType);
// "Before Insert", "After Insert Or Update Or Delete".
QString TriggerTypeText(unsigned timing, unsigned operations);

class TIBSTrigger : public TIBSDBObject, public virtual IDBW_IBTrigger
{
public:
    TIBSTrigger(IDBW_SchemaEx* schema, TIBSRelation* relation);

    QString GetRelationName() const override { return RelationName; }
    IDBW_Relation* GetRelation() const override;
    bool GetActive() const override { return Active; }
    unsigned GetTiming() const override { return Timing; }
    unsigned GetOperations() const override { return Operations; }
    int GetPosition() const override { return Position; }
    QString GetSource() const override { return Source; }
    QString GetTriggerTypeText() const override { return TriggerTypeText(Timing, Operations); }
    int GetTriggerTypeNumber() const override { return TriggerTypeNumber; }

    QString RelationName;
    bool Active = true;
    unsigned Timing = 0;
    unsigned Operations = 0;
    int Position = 0;
    QString Source;
    int TriggerTypeNumber = 0;

private:
    TIBSRelation* FRelation;
};
