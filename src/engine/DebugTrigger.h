#pragma once

// Triggers debugged like procedures. A trigger has no parameters; its body
// sees the row being changed through the context variables OLD.column and
// NEW.column, made here from the columns of the trigger's table or view.

#include "engine/DebugProcedure.h"

#include <vector>

inline constexpr const char* DebugTriggerUnit = "Classes/uDebugTrigger";

// One column of the trigger's relation as the schema model describes it.
struct TDebugColumnInfo
{
    QString Name;
    std::uint8_t DataType = 0;
    std::int32_t Size = 0; // 0 for types without a length
    std::int16_t Scale = 0;
    QString TypeText;
    bool Computed = false; // a computed column has no NEW value
    TDebugTextType TextType = {};
};

// What the engine needs of a trigger beyond IDebugRoutineSource; a trigger's
// source object offers both.
class IDebugTriggerSource
{
public:
    virtual ~IDebugTriggerSource() = default;
    virtual std::vector<TDebugColumnInfo> Columns() const = 0; // in column order
    virtual QString OldPrefix() const = 0;                     // "OLD" for InterBase
    virtual QString NewPrefix() const = 0;                     // "NEW" for InterBase
};

enum class TTriggerOperation : std::uint8_t
{
    Insert,
    Update,
    Delete
};

class TDebugTrigger : public TDebugProcedure
{
public:
    using TDebugProcedure::TDebugProcedure;

    // OLD.column for every column, NEW.column for those not computed.
    void CreateContextVariables(const IDebugTriggerSource& trigger);

    // The operation the trigger is debugged for, which its body reads as
    // INSERTING, UPDATING and DELETING (1 for the operation, 0 for the
    // others); runtime copies inherit them.
    void SetOperation(TTriggerOperation operation);

protected:
    void AssignStateTo(TDebugProcedure& copy) const override;
};

class TInterpretedDebugTrigger : public TInterpretedRoutineOf<TDebugTrigger>
{
public:
    using TInterpretedRoutineOf<TDebugTrigger>::TInterpretedRoutineOf;
};
