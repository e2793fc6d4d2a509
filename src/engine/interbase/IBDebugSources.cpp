#include "engine/interbase/IBDebugSources.h"

#include "schema/DBW_DBObjects.h"

#include <QRegularExpression>

namespace {

TDBW_Connection* SchemaConnection(const IDBW_SchemaObject& object)
{
    IDBW_SchemaEx* schema = object.GetSchema();
    return schema ? schema->GetConnection() : nullptr;
}

TDebugParameterInfo ParameterInfo(const IDBW_Parameter& parameter, TDebugParameterDirection direction)
{
    return TDebugParameterInfo{parameter.GetName(), direction, parameter.GetDataType(),
                               parameter.GetLength(), static_cast<std::int16_t>(parameter.GetScale()),
                               parameter.GetTypeText()};
}

} // namespace

TIBDebugProcedureSource::TIBDebugProcedureSource(IDBW_StoredProcedure& procedure)
    : FProcedure(procedure)
{
}

QString TIBDebugProcedureSource::Name() const
{
    return FProcedure.GetName();
}

std::vector<TDebugParameterInfo> TIBDebugProcedureSource::Parameters() const
{
    std::vector<TDebugParameterInfo> result;
    TDBW_InterfaceList& inputs = FProcedure.GetInputParameters();
    for (int i = 0; i < inputs.Count(); ++i)
        result.push_back(ParameterInfo(*inputs.ItemAs<IDBW_Parameter>(i), TDebugParameterDirection::Input));
    TDBW_InterfaceList& outputs = FProcedure.GetOutputParameters();
    for (int i = 0; i < outputs.Count(); ++i)
        result.push_back(ParameterInfo(*outputs.ItemAs<IDBW_Parameter>(i), TDebugParameterDirection::Output));
    return result;
}

bool TIBDebugProcedureSource::CallsItself() const
{
    // The schema keeps no dependency lists: a call of the procedure by its
    // own name in its source is what makes it recursive.
    const QRegularExpression call(
        QStringLiteral(R"(\bEXECUTE\s+PROCEDURE\s+"?%1"?\b|\bFROM\s+"?%1"?\s*\()")
            .arg(QRegularExpression::escape(FProcedure.GetName())),
        QRegularExpression::CaseInsensitiveOption);
    return call.match(FProcedure.GetSource()).hasMatch();
}

QString TIBDebugProcedureSource::DebugSource() const
{
    return FProcedure.GetSource();
}

TDBW_Connection* TIBDebugProcedureSource::Connection() const
{
    return SchemaConnection(FProcedure);
}

TIBDebugTriggerSource::TIBDebugTriggerSource(IDBW_Trigger& trigger) : FTrigger(trigger) {}

QString TIBDebugTriggerSource::Name() const
{
    return FTrigger.GetName();
}

QString TIBDebugTriggerSource::DebugSource() const
{
    return FTrigger.GetSource();
}

TDBW_Connection* TIBDebugTriggerSource::Connection() const
{
    return SchemaConnection(FTrigger);
}

std::vector<TDebugColumnInfo> TIBDebugTriggerSource::Columns() const
{
    std::vector<TDebugColumnInfo> result;
    IDBW_Relation* relation = FTrigger.GetRelation();
    if (!relation)
        return result;
    TDBW_InterfaceList& columns = relation->GetColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        const auto* column = columns.ItemAs<IDBW_Column>(i);
        result.push_back(TDebugColumnInfo{column->GetName(), column->GetDataType(), column->GetLength(),
                                          static_cast<std::int16_t>(column->GetScale()),
                                          column->GetTypeText(), column->IsComputed()});
    }
    return result;
}
