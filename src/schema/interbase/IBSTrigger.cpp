/*
 * Decodes rdb$trigger_type numbers into timing and operation bit sets, and renders those sets as
 * display text. TIBSTrigger stores the decoded values and reaches its relation through a pointer
 * given at construction.
 */
#include "schema/interbase/IBSTrigger.h"

#include "schema/interbase/IBSTable.h"

#include <QStringList>

namespace {

// Firebird keeps DML triggers below these bits; database-level (connect,
// transaction) and DDL triggers set one of them.
constexpr int NonDmlTriggerMask = 0x6000;

} // namespace

std::optional<TIBSTriggerType> DecodeTriggerType(int triggerType)
{
    // Zero, negatives and any value with a database-level or DDL bit are rejected before decoding.
    if (triggerType <= 0 || (triggerType & NonDmlTriggerMask) != 0)
        return std::nullopt;
    // type + 1: bit 0 is the timing (0 before, 1 after), then three slots of
    // two bits, each 0 (empty), 1 insert, 2 update or 3 delete.
    const int value = triggerType + 1;
    TIBSTriggerType decoded;
    decoded.Timing = (value & 1) == 0 ? TriggerTiming::Before : TriggerTiming::After;
    // Type 3 gives value 4 (binary 100): bit 0 is 0 so Before, slot 0 holds 2 so Update. Type 114
    // gives 115 (binary 1110011): After, slots hold 1, 2 and 3, so Insert, Update and Delete.
    for (int slot = 0; slot < 3; ++slot) {
        switch ((value >> (1 + 2 * slot)) & 3) {
        case 1:
            decoded.Operations |= TriggerOperation::Insert;
            break;
        case 2:
            decoded.Operations |= TriggerOperation::Update;
            break;
        case 3:
            decoded.Operations |= TriggerOperation::Delete;
            break;
        default:
            break;
        }
    }
    // No decoded operation, or bits past the third slot (value 128 and up), means an unknown type.
    if (decoded.Operations == 0 || (value >> 7) != 0)
        return std::nullopt;
    return decoded;
}

QString TriggerTypeText(unsigned timing, unsigned operations)
{
    QString text;
    // Only the first set timing bit is named; an empty operation set yields just the timing word
    // with its trailing space.
    if (timing & TriggerTiming::Before)
        text = QStringLiteral("Before ");
    else if (timing & TriggerTiming::After)
        text = QStringLiteral("After ");
    else if (timing & TriggerTiming::InsteadOf)
        text = QStringLiteral("Instead Of ");
    QStringList names;
    if (operations & TriggerOperation::Insert)
        names << QStringLiteral("Insert");
    if (operations & TriggerOperation::Update)
        names << QStringLiteral("Update");
    if (operations & TriggerOperation::Delete)
        names << QStringLiteral("Delete");
    // After with Insert and Delete gives "After Insert Or Delete".
    return text + names.join(QStringLiteral(" Or "));
}

TIBSTrigger::TIBSTrigger(IDBW_SchemaEx* schema, TIBSRelation* relation)
    : TIBSDBObject(ObjectTypes::Trigger, schema), FRelation(relation)
{}

IDBW_Relation* TIBSTrigger::GetRelation() const
{
    return FRelation;
}
