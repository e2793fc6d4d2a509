#pragma once

// The schema model's procedures and triggers as the engine sees them: their
// parameters or context columns, source text and connection.

#include "engine/DebugProcedure.h"
#include "engine/DebugTrigger.h"

class IDBW_StoredProcedure;
class IDBW_Trigger;
class IDBW_Parameter;

class TIBDebugProcedureSource : public IDebugRoutineSource
{
public:
    // The procedure belongs to the schema model, which keeps it alive.
    explicit TIBDebugProcedureSource(IDBW_StoredProcedure& procedure);

    int ObjectKind() const override { return DebugObjectKind::StoredProcedure; }
    QString Name() const override;
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override;
    bool CallsItself() const override;
    QString DebugSource() const override;
    TDBW_Connection* Connection() const override;

private:
    IDBW_StoredProcedure& FProcedure;
};

class TIBDebugTriggerSource : public IDebugRoutineSource, public IDebugTriggerSource
{
public:
    explicit TIBDebugTriggerSource(IDBW_Trigger& trigger);

    int ObjectKind() const override { return DebugObjectKind::Trigger; }
    QString Name() const override;
    QString SchemaName() const override { return QString(); }
    std::vector<TDebugParameterInfo> Parameters() const override { return {}; }
    bool CallsItself() const override { return false; }
    QString DebugSource() const override;
    TDBW_Connection* Connection() const override;

    // The columns of the trigger's table or view, in column order.
    std::vector<TDebugColumnInfo> Columns() const override;
    QString OldPrefix() const override { return QStringLiteral("OLD"); }
    QString NewPrefix() const override { return QStringLiteral("NEW"); }

private:
    IDBW_Trigger& FTrigger;
};
