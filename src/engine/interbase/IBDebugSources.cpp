/*
 * Adapts schema procedures, functions and triggers to the debugger's source interface and finds
 * them by name. Each source keeps a reference to one schema object and answers from it: names,
 * source text, parameters or table columns, and the connection and dialect read through the
 * object's schema. TIBDebugRoutineCatalog resolves a written name (plain, quoted or
 * package-qualified) to a schema object. It creates one source per object on first request and
 * keeps it in FSources, so later lookups return the same pointer. Recursion and called procedures
 * are found by matching patterns against the source text.
 */
#include "engine/interbase/IBDebugSources.h"

#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBUtil.h"
#include "tokenizer/SQLTokenizer.h"

#include <QRegularExpression>

namespace {

TDBW_Connection* SchemaConnection(const IDBW_SchemaObject& object)
{
    IDBW_SchemaEx* schema = object.GetSchema();
    // Null when the object has no schema.
    return schema ? schema->GetConnection() : nullptr;
}

bool SchemaDialectFlag(const IDBW_SchemaObject& object)
{
    IDBW_SchemaEx* schema = object.GetSchema();
    // With no schema, the flag defaults to true, which the debugger treats as dialect 3.
    return schema ? schema->DialectFlag() : true;
}

TDebugParameterInfo ParameterInfo(const IDBW_RoutineParameter& parameter,
                                  TDebugParameterDirection direction)
{
    // Scale is narrowed to 16 bits to fit TDebugParameterInfo, and the default value is derived
    // from the parameter's default source text.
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

TIBDebugProcedureSource::TIBDebugProcedureSource(IDBW_Routine& procedure) : FProcedure(procedure) {}

int TIBDebugProcedureSource::ObjectKind() const
{
    // Any IDBW_Function counts as a function; every other routine is reported as a procedure.
    return dynamic_cast<IDBW_Function*>(&FProcedure) ? DebugObjectKind::StoredFunction
                                                     : DebugObjectKind::StoredProcedure;
}

QString TIBDebugProcedureSource::Name() const
{
    const QString module = ModuleName();
    // A package routine is named package.routine, with each part written as an SQL identifier; any
    // other routine keeps its bare name.
    return module.isEmpty() ? FProcedure.GetName()
                            : SQLIdentifier(module) + u'.' + SQLIdentifier(FProcedure.GetName());
}

QString TIBDebugProcedureSource::ModuleName() const
{
    const auto* routine = dynamic_cast<IDBW_ModuleRoutine*>(&FProcedure);
    return routine && routine->GetModule() ? routine->GetModule()->GetName() : QString();
}

bool TIBDebugProcedureSource::IsPrivate() const
{
    const auto* routine = dynamic_cast<IDBW_ModuleRoutine*>(&FProcedure);
    // Only package routines can be private.
    return routine && routine->IsPrivate();
}

std::vector<TDebugParameterInfo> TIBDebugProcedureSource::Parameters() const
{
    // Inputs come first and then outputs, each in the schema's order.
    std::vector<TDebugParameterInfo> result;
    TDBW_InterfaceList& inputs = FProcedure.GetInputParameters();
    for (int i = 0; i < inputs.Count(); ++i)
        result.push_back(ParameterInfo(*inputs.ItemAs<IDBW_RoutineParameter>(i),
                                       TDebugParameterDirection::Input));
    // A function's one output is the value it returns.
    const TDebugParameterDirection outputDirection = ObjectKind() == DebugObjectKind::StoredFunction
                                                         ? TDebugParameterDirection::Result
                                                         : TDebugParameterDirection::Output;
    TDBW_InterfaceList& outputs = FProcedure.GetOutputParameters();
    for (int i = 0; i < outputs.Count(); ++i)
        result.push_back(ParameterInfo(*outputs.ItemAs<IDBW_RoutineParameter>(i), outputDirection));
    return result;
}

bool TIBDebugProcedureSource::CallsItself() const
{
    // The schema keeps no dependency lists: a call of the procedure by its
    // own name in its source is what makes it recursive (a function's, its
    // name before an argument list); a package's routine may leave out the
    // package's name.
    const QString name = QRegularExpression::escape(FProcedure.GetName());
    const QString module = ModuleName();
    // written matches the name with optional double quotes and, for a package routine, an optional
    // package prefix. For example, procedure P in package K matches P, "P", K.P and "K"."P".
    const QString written = module.isEmpty() ? QStringLiteral(R"("?%1"?)").arg(name)
                                             : QStringLiteral(R"((?:"?%1"?\.)?"?%2"?)")
                                                   .arg(QRegularExpression::escape(module), name);
    // A function counts as called when its name, not preceded by a word character, $ or a dot, is
    // followed by '('. A procedure counts when it follows EXECUTE PROCEDURE as a whole word, or
    // follows FROM with '('. Case is ignored.
    const QRegularExpression call(
        ObjectKind() == DebugObjectKind::StoredFunction
            ? QStringLiteral(R"((?<![\w$.])%1\s*\()").arg(written)
            : QStringLiteral(R"(\bEXECUTE\s+PROCEDURE\s+%1(?![\w$])|\bFROM\s+%1\s*\()")
                  .arg(written),
        QRegularExpression::CaseInsensitiveOption);
    return call.match(FProcedure.GetSource()).hasMatch();
}

QStringList TIBDebugProcedureSource::CalledProcedures() const
{
    // Group 1 is an optional qualifier with its dot and group 2 the procedure name; either may be
    // a quoted identifier with doubled quotes inside.
    static const QRegularExpression call(
        QStringLiteral(
            R"re(\bEXECUTE\s+PROCEDURE\s+((?:(?:"(?:[^"]|"")+"|[A-Za-z][A-Za-z0-9_$]*)\.)?))re"
            R"re(("(?:[^"]|"")+"|[A-Za-z][A-Za-z0-9_$]*))re"),
        QRegularExpression::CaseInsensitiveOption);
    // A package's routine calls the package's own by their bare names.
    const auto* routine = dynamic_cast<IDBW_ModuleRoutine*>(&FProcedure);
    IDBW_Module* module = routine ? routine->GetModule() : nullptr;
    QStringList names;
    for (QRegularExpressionMatchIterator it = call.globalMatch(FProcedure.GetSource());
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString written = match.captured(1) + match.captured(2);
        // An unqualified name gets the package prefix only when the package has a procedure with
        // that stored name; otherwise it stays as written.
        if (module && match.captured(1).isEmpty() &&
            module->GetProcedures().FindByName(StoredNameOf(written)))
            written = SQLIdentifier(module->GetName()) + u'.' + written;
        names << written;
    }
    // Identical texts are listed once, in order of first appearance.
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
    // A trigger without a relation has no columns.
    if (!relation)
        return result;
    TDBW_InterfaceList& columns = relation->GetColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        const auto* column = columns.ItemAs<IDBW_Column>(i);
        // Each column's type data is copied, with scale narrowed to 16 bits, along with its
        // computed flag and text type.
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
    // For example, "My""Proc" becomes My"Proc and is matched exactly, while a plain my_proc is
    // matched ignoring case.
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
    const bool function = kind == DebugObjectKind::StoredFunction;
    // Kind 0 means either and is searched as a procedure; any other kind finds nothing.
    if (kind != 0 && kind != DebugObjectKind::StoredProcedure && !function)
        return nullptr;
    QString module;
    QString routineName;
    SplitQualifiedName(name, module, routineName);
    IDBW_Routine* routine = nullptr;
    // An unqualified name is passed whole, so FindSchemaObject handles its quotes. A qualified one
    // finds the package first, then routineName among its functions or procedures.
    if (module.isEmpty()) {
        routine =
            function
                ? static_cast<IDBW_Routine*>(
                      FindSchemaObject<IDBW_StoredFunction>(FSchema, ObjectTypes::Function, name))
                : FindSchemaObject<IDBW_StoredProcedure>(FSchema, ObjectTypes::Procedure, name);
    } else if (auto* package = dynamic_cast<IDBW_Module*>(
                   FSchema.GetObjectList(ObjectTypes::Module).FindByName(module))) {
        TDBW_InterfaceList& list = function ? package->GetFunctions() : package->GetProcedures();
        routine = dynamic_cast<IDBW_Routine*>(list.FindByName(routineName));
    }
    if (!routine)
        return nullptr;
    // Sources are cached per schema object: the first lookup creates one, and later lookups return
    // the same pointer, owned by the catalog.
    std::unique_ptr<IDebugRoutineSource>& source = FSources[routine];
    if (!source)
        source = std::make_unique<TIBDebugProcedureSource>(*routine);
    return source.get();
}

IDebugRoutineSource* TIBDebugRoutineCatalog::FindTrigger(const QString& name) const
{
    auto* trigger = FindSchemaObject<IDBW_Trigger>(FSchema, ObjectTypes::Trigger, name);
    if (!trigger)
        return nullptr;
    // Triggers share the same cache, keyed by the trigger object.
    std::unique_ptr<IDebugRoutineSource>& source = FSources[trigger];
    if (!source)
        source = std::make_unique<TIBDebugTriggerSource>(*trigger);
    return source.get();
}
