#include "engine/interbase/IBDebugSources.h"

#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBUtil.h"

#include <QRegularExpression>

namespace {

TDBW_Connection* SchemaConnection(const IDBW_SchemaObject& object)
{
    IDBW_SchemaEx* schema = object.GetSchema();
    return schema ? schema->GetConnection() : nullptr;
}

bool SchemaDialectFlag(const IDBW_SchemaObject& object)
{
    IDBW_SchemaEx* schema = object.GetSchema();
    return schema ? schema->DialectFlag() : true;
}

TDebugParameterInfo ParameterInfo(const IDBW_RoutineParameter& parameter,
                                  TDebugParameterDirection direction)
{
    return TDebugParameterInfo{parameter.GetName(),
                               direction,
                               parameter.GetDataType(),
                               parameter.GetLength(),
                               static_cast<std::int16_t>(parameter.GetScale()),
                               parameter.GetTypeText(),
                               DefaultValueOf(parameter.GetDefaultSource()),
                               TextTypeOf(parameter)};
}

} // namespace

TDebugTextType TextTypeOf(const IDBW_Parameter& typed)
{
    return TDebugTextType{typed.GetCharacterSetName(), typed.GetCollationName(),
                          typed.GetTypeDescription().SubType};
}

TIBDebugProcedureSource::TIBDebugProcedureSource(IDBW_StoredProcedure& procedure)
    : FProcedure(procedure)
{}

QString TIBDebugProcedureSource::Name() const
{
    return FProcedure.GetName();
}

std::vector<TDebugParameterInfo> TIBDebugProcedureSource::Parameters() const
{
    std::vector<TDebugParameterInfo> result;
    TDBW_InterfaceList& inputs = FProcedure.GetInputParameters();
    for (int i = 0; i < inputs.Count(); ++i)
        result.push_back(ParameterInfo(*inputs.ItemAs<IDBW_RoutineParameter>(i),
                                       TDebugParameterDirection::Input));
    TDBW_InterfaceList& outputs = FProcedure.GetOutputParameters();
    for (int i = 0; i < outputs.Count(); ++i)
        result.push_back(ParameterInfo(*outputs.ItemAs<IDBW_RoutineParameter>(i),
                                       TDebugParameterDirection::Output));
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

QStringList TIBDebugProcedureSource::CalledProcedures() const
{
    static const QRegularExpression call(
        QStringLiteral(R"(\bEXECUTE\s+PROCEDURE\s+("(?:[^"]|"")+"|[A-Za-z][A-Za-z0-9_$]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (QRegularExpressionMatchIterator it = call.globalMatch(FProcedure.GetSource());
         it.hasNext();)
        names << it.next().captured(1);
    names.removeDuplicates();
    return names;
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
        result.push_back(
            TDebugColumnInfo{column->GetName(), column->GetDataType(), column->GetLength(),
                             static_cast<std::int16_t>(column->GetScale()), column->GetTypeText(),
                             column->IsComputed(), TextTypeOf(*column)});
    }
    return result;
}

IDBW_SchemaEx* TIBDebugProcedureSource::Schema() const
{
    return FProcedure.GetSchema();
}

bool TIBDebugProcedureSource::DialectFlag() const
{
    return SchemaDialectFlag(FProcedure);
}

IDBW_SchemaEx* TIBDebugTriggerSource::Schema() const
{
    return FTrigger.GetSchema();
}

bool TIBDebugTriggerSource::DialectFlag() const
{
    return SchemaDialectFlag(FTrigger);
}

namespace {

// A name as written in SQL: "Name" exactly, a plain name in any case.
template <class T>
T* FindSchemaObject(IDBW_SchemaEx& schema, TDBW_ObjectType type, const QString& name)
{
    const QString trimmed = name.trimmed();
    const bool quoted = trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('"')) &&
                        trimmed.endsWith(QLatin1Char('"'));
    const QString bare = quoted ? trimmed.mid(1, trimmed.size() - 2)
                                      .replace(QStringLiteral("\"\""), QStringLiteral("\""))
                                : trimmed;
    TDBW_InterfaceList& list = schema.GetObjectList(type);
    return dynamic_cast<T*>(list.FindByName(bare, QString(), !quoted));
}

} // namespace

IDebugRoutineSource* TIBDebugRoutineCatalog::FindRoutine(const QString& name, int kind) const
{
    if (kind != 0 && kind != DebugObjectKind::StoredProcedure)
        return nullptr;
    auto* procedure = FindSchemaObject<IDBW_StoredProcedure>(FSchema, ObjectTypes::Procedure, name);
    if (!procedure)
        return nullptr;
    std::unique_ptr<IDebugRoutineSource>& source = FSources[procedure];
    if (!source)
        source = std::make_unique<TIBDebugProcedureSource>(*procedure);
    return source.get();
}

IDebugRoutineSource* TIBDebugRoutineCatalog::FindTrigger(const QString& name) const
{
    auto* trigger = FindSchemaObject<IDBW_Trigger>(FSchema, ObjectTypes::Trigger, name);
    if (!trigger)
        return nullptr;
    std::unique_ptr<IDebugRoutineSource>& source = FSources[trigger];
    if (!source)
        source = std::make_unique<TIBDebugTriggerSource>(*trigger);
    return source.get();
}
