/*
 * Builds a trigger routine's context variables, one input variable for each column under each
 * prefix, and sets INSERTING, UPDATING and DELETING from the operation. A copy made through
 * AssignStateTo has its context variables built again from the trigger source.
 */
#include "engine/DebugTrigger.h"

void TDebugTrigger::CreateContextVariables(const IDebugTriggerSource& trigger)
{
    // Each variable is named prefix, dot, column; a prefix NEW and a column PRICE give NEW.PRICE,
    // which is marked as a context field and takes the column's type.
    const auto add = [this](const QString& prefix, const TDebugColumnInfo& column) {
        TDebugVariable* variable = AddVariable();
        variable->Name = prefix + QLatin1Char('.') + column.Name;
        variable->Kind = DebugVariableKind::Input;
        variable->IsContextField = true;
        variable->DataType = column.DataType;
        variable->Size = column.Size;
        variable->Scale = column.Scale;
        variable->TypeText = column.TypeText;
        variable->TextType = column.TextType;
    };
    for (const TDebugColumnInfo& column : trigger.Columns()) {
        add(trigger.OldPrefix(), column);
        // A computed column gets only the prefix from OldPrefix, with no variable from NewPrefix.
        if (!column.Computed)
            add(trigger.NewPrefix(), column);
    }
}

void TDebugTrigger::SetOperation(TTriggerOperation operation)
{
    // Each flag is true only for its own operation: Insert, Update or Delete.
    SetSpecialVariable(QStringLiteral("INSERTING"), operation == TTriggerOperation::Insert);
    SetSpecialVariable(QStringLiteral("UPDATING"), operation == TTriggerOperation::Update);
    SetSpecialVariable(QStringLiteral("DELETING"), operation == TTriggerOperation::Delete);
}

void TDebugTrigger::AssignStateTo(TDebugProcedure& copy) const
{
    TDebugProcedure::AssignStateTo(copy);
    // A copy whose source is missing or is not a trigger keeps just the base state.
    if (!HasSourceObject() || GetSourceObject()->ObjectKind() != DebugObjectKind::Trigger)
        return;
    auto* trigger = dynamic_cast<const IDebugTriggerSource*>(GetSourceObject());
    auto* target = dynamic_cast<TDebugTrigger*>(&copy);
    Assert(trigger != nullptr && target != nullptr, DebugTriggerUnit);
    // The copy gets context variables built from the source's columns.
    target->CreateContextVariables(*trigger);
}
