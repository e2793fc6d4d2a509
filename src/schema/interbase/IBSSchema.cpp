/*
 * Reads InterBase and Firebird metadata from the system tables into schema objects: character sets
 * and collations, tables and views with their columns, domains, generators, procedures, functions,
 * packages, triggers, exceptions, and plain name lists. Each loader builds its SQL as a list of
 * lines and passes it to RunMetadataQuery with a callback that runs once per row and reads columns
 * by name through TFields. An empty name means a full load into a list the caller supplies or a
 * fresh one that is then installed. A given name reloads that object into the list already
 * installed, finding and updating it in place. The server's version record decides which columns a
 * query may name. Objects are marked loading before they are filled and clean after. Because the
 * metadata cursor runs one query at a time, nested loads run only after the outer query has
 * finished: the routines of each package, and the table and view lists before triggers.
 */
#include "schema/interbase/IBSSchema.h"

#include "schema/DBW_SchemaFactory.h"
#include "schema/interbase/IBDatabase.h"
#include "schema/interbase/IBSDomain.h"
#include "schema/interbase/IBSException.h"
#include "schema/interbase/IBSGenerator.h"
#include "schema/interbase/IBSProcedure.h"
#include "schema/interbase/IBSTable.h"
#include "schema/interbase/IBSTrigger.h"
#include "schema/interbase/IBUtil.h"

#include <QHash>

namespace {

// Columns of the current query by name, looked up once per query.
class TFields
{
public:
    // Holds the cursor by reference, so the cursor must outlive this object. One TFields serves
    // every row of a load, and the cached indexes assume that every row has the same columns.
    explicit TFields(TDBW_Cursor& q) : FQ(q) {}

    // On the first lookup of a name, the cursor's FieldIndex result is stored under it; later
    // lookups of that name read the stored index. The key is matched exactly as written.
    int Index(const char* name)
    {
        const QString key = QString::fromLatin1(name);
        auto found = FIndex.constFind(key);
        if (found == FIndex.constEnd())
            found = FIndex.insert(key, FQ.FieldIndex(key));
        return found.value();
    }
    // All readers resolve the name through Index, so each column is looked up on the cursor at
    // most once per TFields.
    bool IsNull(const char* name) { return FQ.FieldIsNull(Index(name)); }
    QString Text(const char* name) { return FQ.FieldAsString(Index(name)); }
    QString Name(const char* name) { return NameOf(FQ, Index(name)); }
    // A NULL column yields fallback. For example, Int("RDB$BYTES_PER_CHARACTER", 1) gives 1 for a
    // character set whose byte width is NULL, and Int("RDB$LOWER_BOUND", 1) gives 1 for a missing
    // bound.
    int Int(const char* name, int fallback = 0)
    {
        const int index = Index(name);
        return FQ.FieldIsNull(index) ? fallback : FQ.FieldAsInteger(index);
    }
    // A NULL column reads as 0; unlike Int, this reader has no fallback parameter.
    std::int64_t Int64(const char* name)
    {
        const int index = Index(name);
        return FQ.FieldIsNull(index) ? 0 : FQ.FieldAsInt64(index);
    }

private:
    TDBW_Cursor& FQ;
    QHash<QString, int> FIndex;
};

// Marks a newly made object as loading and hands it back, so it can be created and marked in one
// expression. Every caller here later calls SetClean once the object is filled.
template <class T> std::shared_ptr<T> Loading(std::shared_ptr<T> object)
{
    object->SetLoading();
    return object;
}

// The length a loaded type reports: characters for CHAR and VARCHAR (the
// byte length when the server has no character length), the segment length
// of a BLOB, bytes otherwise.
int LoadedLength(const TDBW_TypeDescription& type, TFields& f)
{
    // CHAR and VARCHAR prefer the character count. A column with RDB$FIELD_LENGTH 40 and
    // RDB$CHARACTER_LENGTH 10 reports 10. When RDB$CHARACTER_LENGTH is NULL, it reports the byte
    // length, 40.
    if (type.StorageType == DataTypes::Char || type.StorageType == DataTypes::VarChar)
        return f.IsNull("RDB$CHARACTER_LENGTH") ? f.Int("RDB$FIELD_LENGTH")
                                                : f.Int("RDB$CHARACTER_LENGTH");
    // A BLOB whose segment length is NULL or 0 (both read as 0 here) falls through to the field
    // length.
    if (type.StorageType == DataTypes::Blob && f.Int("RDB$SEGMENT_LENGTH") >= 1)
        return f.Int("RDB$SEGMENT_LENGTH");
    return f.Int("RDB$FIELD_LENGTH");
}

// With what set to `Column "A" of "T"`, the result reads `Column "A" of "T": <error message>; the
// type is shown as Unknown.`
QString TypeMessage(const EUnknownDataType& error, const QString& what)
{
    return QStringLiteral("%1: %2; the type is shown as Unknown.").arg(what, error.Message());
}

// Extra WHERE lines for the trigger query. They drop triggers whose names appear in
// rdb$check_constraints for any constraint other than NOT NULL. Each line is appended as it
// stands, and the first begins with "and", so these lines must follow a WHERE clause.
const QString CheckTriggerFilter[] = {
    QStringLiteral("  and rdb$trigger_name not in "),
    QStringLiteral("     (select cc.rdb$trigger_name"),
    QStringLiteral("        from rdb$check_constraints cc,"),
    QStringLiteral("             rdb$relation_constraints rc"),
    QStringLiteral("       where rc.rdb$constraint_type <> 'NOT NULL'"),
    QStringLiteral("         and rc.rdb$constraint_name = cc.rdb$constraint_name)"),
};

// One parameter row of a routine query (columns named as the procedures'
// query names them) into routine's lists. Returns what could not be read
// exactly, empty when all was.
QString ReadRoutineParameter(TFields& f, const TIBSCharacterSetList& sets, IDBW_SchemaEx* schema,
                             TIBSRoutine& routine, const QString& name, int position,
                             TDBW_ParameterDirection direction, bool readsPrecision,
                             bool readsDefaults, const QString& routineText)
{
    // Stays empty unless the field type cannot be mapped. The caller passes the result to
    // AddMessageIfAny.
    QString message;
    // The parameter keeps a raw pointer back to routine; the routine's parameter list holds the
    // shared pointer.
    auto parameter = Loading(std::make_shared<TIBSProcedureParameter>(schema, &routine));
    parameter->SetName(name);
    parameter->Position = position;
    parameter->Direction = direction;
    // Character set and collation are read only for rows that have a character set. The
    // PARAMETER_COLLATION and DOMAIN_COLLATION columns exist in the query only when readsDefaults
    // is set, so both are checked only then.
    if (!f.IsNull("RDB$CHARACTER_SET_ID")) {
        const int characterSet = f.Int("RDB$CHARACTER_SET_ID");
        parameter->SetCharacterSet(characterSet, sets.NameOf(characterSet));
        // A collation set on the parameter itself wins over its domain's. With neither set,
        // CollationName is left unchanged.
        const bool own = readsDefaults && !f.IsNull("PARAMETER_COLLATION");
        if (own || (readsDefaults && !f.IsNull("DOMAIN_COLLATION")))
            parameter->CollationName = sets.CollationName(
                characterSet, own ? f.Int("PARAMETER_COLLATION") : f.Int("DOMAIN_COLLATION"));
    }
    TDBW_TypeDescription& type = parameter->TypeDescription();
    try {
        // When readsPrecision is false, the precision column was not selected, so 0 is passed
        // instead of looking up a column the cursor lacks.
        SetTypeFromField(type, f.Int("RDB$FIELD_TYPE"), f.Int("RDB$FIELD_SUB_TYPE"),
                         readsPrecision ? f.Int("RDB$FIELD_PRECISION") : 0,
                         f.Int("RDB$FIELD_SCALE"));
    } catch (const EUnknownDataType& error) {
        // An unknown type does not stop the load. The parameter is kept with both type codes set
        // to Unknown, its length is still set below, and the message is returned to the caller.
        type.DataType = type.StorageType = DataTypes::Unknown;
        message = TypeMessage(
            error, QStringLiteral("Parameter \"%1\" of %2").arg(parameter->GetName(), routineText));
    }
    // Runs after SetTypeFromField, because LoadedLength branches on the StorageType that call has
    // just set.
    type.Length = LoadedLength(type, f);
    // Only an input reads PARAMETER_DEFAULT; an output ignores it.
    if (readsDefaults) {
        // An output takes its domain's default, unless declared TYPE OF
        // (mechanism 1), which takes the type alone.
        if (direction == TDBW_ParameterDirection::Input)
            parameter->DefaultSource = f.Text("PARAMETER_DEFAULT");
        else if (f.Int("RDB$PARAMETER_MECHANISM") != 1)
            parameter->DefaultSource = f.Text("DOMAIN_DEFAULT");
    }
    // The parameter is marked clean before it joins a list, so it is never listed while still
    // loading.
    parameter->SetClean();
    (direction == TDBW_ParameterDirection::Input ? routine.GetInputParameters()
                                                 : routine.GetOutputParameters())
        .Add(parameter);
    // The parameter has been added to exactly one list, chosen by direction.
    return message;
}

// The object called name of list on a reload, else a new one added to it.
template <class T>
T* FoundOrAdded(IDBW_SchemaEx* schema, TDBW_InterfaceList& list, const QString& name, bool reload)
{
    // With reload false, the list is never searched, so every call adds a new object. A full load
    // relies on the list starting empty.
    if (T* found = reload ? dynamic_cast<T*>(list.FindByName(name)) : nullptr)
        return found;
    // T must be constructible from the schema alone; TIBSPackage and TIBSException are the types
    // used here.
    auto created = Loading(std::make_shared<T>(schema));
    created->SetName(name);
    list.Add(created);
    return created.get();
}

// The routine called name that a routine query's row belongs to: one met
// before in this load (seen), else on a reload the one in list with its
// parameters emptied, else a new one, a module's when package is given.
template <class TRoutine, class TModuleRoutine>
TRoutine* LoadedRoutine(IDBW_SchemaEx* schema, TDBW_InterfaceList& list,
                        QHash<QString, TRoutine*>& seen, const QString& name, bool all,
                        TIBSPackage* package)
{
    // A name already met in this load returns the same object. Its parameters are then not cleared
    // again and it is not added a second time.
    if (TRoutine* known = seen.value(name))
        return known;
    // A full load fills an empty list; only a reload finds one.
    TRoutine* routine = all ? nullptr : dynamic_cast<TRoutine*>(list.FindByName(name));
    // A reloaded routine keeps its identity in the list but loses its old parameters, so the rows
    // that follow do not append duplicates.
    if (routine) {
        routine->ClearParameters();
    } else {
        std::shared_ptr<TRoutine> created;
        // When a package is given, the module subclass is made, tied to the package; otherwise a
        // stand-alone routine is made from the schema alone.
        if (package)
            created = Loading(std::make_shared<TModuleRoutine>(schema, package));
        else
            created = Loading(std::make_shared<TRoutine>(schema));
        created->SetName(name);
        list.Add(created);
        routine = created.get();
    }
    // Records both found and created routines, so later rows with this name, adjacent or not,
    // resolve to the same object.
    seen.insert(name, routine);
    return routine;
}

} // namespace

// Registers, under type id 1, one factory that makes a TIBSSchema and one that makes a
// TIBDatabase.
void RegisterInterBaseSchema()
{
    TDBW_SchemaFactory::RegisterSchemaType(
        1, [] { return std::make_shared<TIBSSchema>(); },
        [] { return std::make_shared<TIBDatabase>(); });
}

// --- options ----------------------------------------------------------------

bool TIBSSchemaOptions::SupportsFeature(TSchemaFeature feature) const
{
    // Read once per call; with no database attached, VersionRecord gives a default-constructed
    // record.
    const TIBVersionRecord version = FSchema.VersionRecord();
    // Firebird has had EXECUTE STATEMENT and savepoints since 1.5 and BOOLEAN
    // since 3.0, whatever InterBase release its build stamp names.
    const bool firebird = version.IsFirebird();
    // For InterBase servers: BOOLEAN needs ODS level 3 or more and a V7-or-later server;
    // savepoints need V71 or later; EXECUTE STATEMENT needs ODS 7 or more and a server of exactly
    // V10. Dialect 3 depends only on the dialect flag, for either server.
    switch (feature) {
    case TSchemaFeature::Boolean:
        return firebird ? version.FirebirdAtLeast(3, 0)
                        : version.ODSLevel >= 3 && version.ServerVersion >= ServerVersions::V7;
    case TSchemaFeature::Savepoints:
        return firebird ? version.FirebirdAtLeast(1, 5)
                        : version.ServerVersion >= ServerVersions::V71;
    case TSchemaFeature::ExecuteStatement:
        return firebird ? version.FirebirdAtLeast(1, 5)
                        : version.ODSLevel >= 7 && version.ServerVersion == ServerVersions::V10;
    case TSchemaFeature::Dialect3:
        return version.DialectFlag != 0;
    }
    // Reached only by a feature value outside the cases above. The message carries its integer
    // value.
    throw EDBW(QStringLiteral("unknown feature ID: %1").arg(static_cast<int>(feature)));
}

// --- schema -----------------------------------------------------------------

TIBSSchema::TIBSSchema() : FOptions(*this) {}

// Null when no database is attached or it is not a TIBDatabase. Every caller checks for this,
// directly or through VersionRecord.
TIBDatabase* TIBSSchema::IBDatabase() const
{
    return dynamic_cast<TIBDatabase*>(GetDatabaseEx());
}

// A default-constructed record stands in when there is no InterBase database, so the version
// checks in the loaders run without a null test.
TIBVersionRecord TIBSSchema::VersionRecord() const
{
    const TIBDatabase* database = IBDatabase();
    return database ? database->GetVersionRecord() : TIBVersionRecord();
}

// Only DateTime gets a name specific to this schema; every other code returns nullopt. With the
// dialect flag set, it is TIMESTAMP, or "Timestamp" for display; without it, DATE, or "Date".
std::optional<QString> TIBSSchema::SchemaDataTypeName(TDBW_DataType code, bool display) const
{
    if (code != DataTypes::DateTime)
        return std::nullopt;
    if (DialectFlag())
        return display ? QStringLiteral("Timestamp") : QStringLiteral("TIMESTAMP");
    return display ? QStringLiteral("Date") : QStringLiteral("DATE");
}

// The inverse of SchemaDataTypeName. It expects an upper-case name and maps "TIMESTAMP" only when
// the dialect flag is set and "DATE" only when it is not. Any other name, or the other dialect,
// gives nullopt.
std::optional<TDBW_DataType> TIBSSchema::SchemaDataTypeOfName(const QString& upperName) const
{
    if (upperName == QLatin1String("TIMESTAMP") && DialectFlag())
        return DataTypes::DateTime;
    if (upperName == QLatin1String("DATE") && !DialectFlag())
        return DataTypes::DateTime;
    return std::nullopt;
}

// The three relation types are loaded together by LoadRelations, which installs all three lists
// itself and returns early.
void TIBSSchema::DoLoadObjectList(TDBW_ObjectType type)
{
    switch (type) {
    case ObjectTypes::Table:
    case ObjectTypes::View:
    case ObjectTypes::Relation:
        LoadRelations(QString());
        return;
    default:
        break;
    }
    // A fresh list is filled and then installed. A type with no loader in the switch still gets an
    // empty list of its type installed.
    auto list = std::make_unique<TDBW_InterfaceList>(type);
    switch (type) {
    case ObjectTypes::Procedure:
        LoadProcedures(*list, QString());
        break;
    case ObjectTypes::Function:
        LoadFunctions(*list, QString());
        break;
    case ObjectTypes::Module:
        LoadPackages(*list, QString());
        break;
    case ObjectTypes::Trigger:
        LoadTriggers(*list, QString());
        break;
    case ObjectTypes::Exception:
        LoadExceptions(*list, QString());
        break;
    case ObjectTypes::Domain:
        LoadDomains(*list, QString());
        break;
    case ObjectTypes::Sequence:
        LoadGenerators(*list, QString());
        break;
    default:
        break;
    }
    InstallList(std::move(list));
}

// Reloads a single object into the list already installed for its type. It returns false only for
// types it has no loader for.
bool TIBSSchema::DoLoadSchemaObject(const QString& name, TDBW_ObjectType type)
{
    switch (type) {
    case ObjectTypes::Table:
    case ObjectTypes::View:
    case ObjectTypes::Relation:
        LoadRelations(name);
        return true;
    case ObjectTypes::Procedure:
        LoadProcedures(GetObjectList(type), name);
        return true;
    case ObjectTypes::Function:
        LoadFunctions(GetObjectList(type), name);
        return true;
    case ObjectTypes::Module:
        LoadPackages(GetObjectList(type), name);
        return true;
    case ObjectTypes::Trigger:
        LoadTriggers(GetObjectList(type), name);
        return true;
    case ObjectTypes::Exception:
        LoadExceptions(GetObjectList(type), name);
        return true;
    case ObjectTypes::Domain:
        LoadDomains(GetObjectList(type), name);
        return true;
    case ObjectTypes::Sequence:
        LoadGenerators(GetObjectList(type), name);
        return true;
    default:
        return false;
    }
}

// Loaded on first use and cached, so every loader that needs set or collation names shares one
// query.
const TIBSCharacterSetList& TIBSSchema::CharacterSets()
{
    if (!FCharacterSets)
        LoadCharacterSets();
    return *FCharacterSets;
}

void TIBSSchema::LoadCharacterSets()
{
    auto sets = std::make_unique<TIBSCharacterSetList>();
    const QStringList sql = {
        QStringLiteral("select cs.rdb$character_set_id, cs.rdb$character_set_name, "
                       "cs.rdb$bytes_per_character, cs.rdb$default_collate_name, "),
        QStringLiteral("       co.rdb$collation_id, co.rdb$collation_name "),
        QStringLiteral("from rdb$character_sets cs left outer join rdb$collations co "
                       "on co.rdb$character_set_id = cs.rdb$character_set_id "),
        QStringLiteral("order by cs.rdb$character_set_id, co.rdb$collation_id"),
    };
    // Rows come ordered by character set id and then collation id. A change of id starts a new
    // set, and each following row with the same id adds one collation to it.
    TIBSCharacterSet* current = nullptr;
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) {
        const int id = f.Int("RDB$CHARACTER_SET_ID");
        if (!current || current->CharacterSetId != id) {
            auto characterSet = Loading(std::make_shared<TIBSCharacterSet>(this));
            characterSet->SetName(f.Name("RDB$CHARACTER_SET_NAME"));
            characterSet->CharacterSetId = id;
            // A set with a NULL byte width is treated as one byte per character.
            characterSet->BytesPerCharacter = f.Int("RDB$BYTES_PER_CHARACTER", 1);
            characterSet->DefaultCollationName = f.Name("RDB$DEFAULT_COLLATE_NAME");
            characterSet->SetClean();
            // Add returns the stored set, which receives the collation rows that follow.
            current = sets->Add(characterSet);
        }
        // The left outer join yields one row with NULL collation columns for a set that has no
        // collations, so only the set is made.
        if (!f.IsNull("RDB$COLLATION_ID")) {
            auto collation = Loading(std::make_shared<TIBSCollation>(this));
            collation->SetName(f.Name("RDB$COLLATION_NAME"));
            collation->CollationId = f.Int("RDB$COLLATION_ID");
            collation->SetClean();
            current->Collations.Add(collation);
        }
    });
    // Stored only after the whole query succeeds. If it throws, FCharacterSets stays empty and the
    // next CharacterSets call runs the query again.
    FCharacterSets = std::move(sets);
}

// --- relations --------------------------------------------------------------

TIBSRelation* TIBSSchema::FindRelation(const QString& name)
{
    // The table list is searched first, then the view list. A name found in neither gives null.
    if (auto* table = GetObjectList(ObjectTypes::Table).FindByName(name))
        return dynamic_cast<TIBSRelation*>(table);
    return dynamic_cast<TIBSRelation*>(GetObjectList(ObjectTypes::View).FindByName(name));
}

void TIBSSchema::LoadRelations(const QString& name)
{
    const bool all = name.isEmpty();
    QStringList sql = {QStringLiteral(
        "select rc.rdb$constraint_name, rel.rdb$relation_name, rel.rdb$description, "
        "rel.rdb$external_file, rel.rdb$system_flag, rel.rdb$view_source, rel.rdb$owner_name")};
    // Only ODS levels above 3 have the rdb$flags and rdb$relation_type columns, which are needed
    // for the temporary table kinds.
    const bool readsKind = VersionRecord().ODSLevel > 3;
    if (readsKind)
        sql << QStringLiteral(" , rel.rdb$flags, rel.rdb$relation_type ");
    sql << QStringLiteral("from rdb$relations rel")
        << QStringLiteral("left outer join rdb$relation_constraints rc on (rc.rdb$relation_name = "
                          "rel.rdb$relation_name and rc.rdb$constraint_type = 'PRIMARY KEY')");
    // A full load gets ORDER BY; a single reload gets only a WHERE on the name. The left join on
    // PRIMARY KEY constraints gives each relation one row.
    if (all)
        sql << QStringLiteral("order by rel.rdb$relation_name");
    else
        sql << QStringLiteral("where rel.rdb$relation_name = ") + QuotedName(name);

    // Allocated only for a full load; a reload writes into the installed lists through
    // GetObjectList.
    std::unique_ptr<TDBW_InterfaceList> tables, views, relations;
    if (all) {
        tables = std::make_unique<TDBW_InterfaceList>(ObjectTypes::Table);
        views = std::make_unique<TDBW_InterfaceList>(ObjectTypes::View);
        relations = std::make_unique<TDBW_InterfaceList>(ObjectTypes::Relation);
    }
    try {
        TFields f(Getq());
        RunMetadataQuery(sql, [&](TDBW_Cursor&) {
            const QString relationName = f.Name("RDB$RELATION_NAME");
            const bool isView = !f.IsNull("RDB$VIEW_SOURCE");
            TDBW_InterfaceList& tableList = all ? *tables : GetObjectList(ObjectTypes::Table);
            TDBW_InterfaceList& viewList = all ? *views : GetObjectList(ObjectTypes::View);
            TDBW_InterfaceList& relationList =
                all ? *relations : GetObjectList(ObjectTypes::Relation);
            TDBW_InterfaceList& own = isView ? viewList : tableList;
            // A full load never searches, because its lists are new. A reload looks only in the
            // list of the row's own kind, table or view.
            auto* relation =
                all ? nullptr : dynamic_cast<TIBSRelation*>(own.FindByName(relationName));
            if (!relation) {
                std::shared_ptr<TIBSRelation> created;
                if (isView)
                    created = std::make_shared<TIBSView>(this);
                else
                    created = std::make_shared<TIBSTable>(this);
                created->SetLoading();
                created->SetName(relationName);
                own.Add(created);
                // A new relation goes into its own kind's list and into the combined relation
                // list.
                relationList.Add(created);
                relation = created.get();
            }
            // Repeated for relations found on a reload, which did not pass through the SetLoading
            // above.
            relation->SetLoading();
            relation->SetDescription(f.Text("RDB$DESCRIPTION"));
            relation->Owner = f.Name("RDB$OWNER_NAME");
            relation->SystemFlag = f.Int("RDB$SYSTEM_FLAG");
            relation->PrimaryKeyName = f.Name("RDB$CONSTRAINT_NAME");
            if (auto* view = dynamic_cast<TIBSView*>(relation)) {
                view->ViewSource = f.Text("RDB$VIEW_SOURCE");
            } else if (auto* table = dynamic_cast<TIBSTable*>(relation)) {
                table->ExternalFile = f.Text("RDB$EXTERNAL_FILE");
                // A table with a non-empty external file is External, else Regular. Where the
                // relation type is read, value 4 makes it GlobalTemporaryPreserve and 5 makes it
                // GlobalTemporaryDelete; any other value keeps the kind already set.
                table->TableKind = table->ExternalFile.isEmpty() ? TIBSTableKind::Regular
                                                                 : TIBSTableKind::External;
                if (readsKind) {
                    const int kind = f.Int("RDB$RELATION_TYPE");
                    if (kind == 4)
                        table->TableKind = TIBSTableKind::GlobalTemporaryPreserve;
                    else if (kind == 5)
                        table->TableKind = TIBSTableKind::GlobalTemporaryDelete;
                }
            }
            relation->SetClean();
            // Only a single-relation reload calls Unload, and it does so after the header fields
            // are refreshed and the relation is marked clean.
            if (!all)
                relation->Unload();
        });
    } catch (const Exception& error) {
        // A reload passes the error on unchanged. A full load wraps its message in an EDBW, and
        // the half-filled new lists are destroyed without being installed, so the lists already
        // installed stay in place.
        if (!all)
            throw;
        throw EDBW(QStringLiteral("Error while fetching metadata information for tables and/or "
                                  "views. \n\rError: \n\r") +
                   error.Message());
    }
    if (all) {
        InstallList(std::move(tables));
        InstallList(std::move(views));
        InstallList(std::move(relations));
    }
}

// Reads the columns of the index behind the relation's primary key constraint, in index segment
// order.
QStringList TIBSSchema::LoadPrimaryKeyColumns(const TIBSRelation& relation)
{
    const QStringList sql = {
        QStringLiteral("select s.rdb$field_name from rdb$relation_constraints c "),
        QStringLiteral("  join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "),
        QStringLiteral("where c.rdb$constraint_name = ") + QuotedName(relation.PrimaryKeyName),
        QStringLiteral("order by s.rdb$field_position"),
    };
    QStringList columns;
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) { columns << f.Name("RDB$FIELD_NAME"); });
    return columns;
}

void TIBSSchema::LoadColumns(TIBSRelation& relation)
{
    const TIBVersionRecord version = VersionRecord();
    const TIBDatabase* database = IBDatabase();
    // The encryption columns are selected only when the database reports column encryption
    // support; otherwise they are neither queried nor read.
    const bool encryption = database && database->SupportsColumnEncryption();
    QStringList sql = {
        QStringLiteral("select rf.rdb$field_name, f.rdb$field_type, f.rdb$field_sub_type, "
                       "rf.rdb$description, "),
        QStringLiteral("       rf.rdb$null_flag, rf.rdb$default_source as field_default, "
                       "f.rdb$default_source as domain_default,"),
        QStringLiteral("       f.rdb$field_scale, f.rdb$computed_source, rf.rdb$field_position, "),
        QStringLiteral("       f.rdb$field_length, f.rdb$character_length, rf.rdb$field_source, "
                       "rdb$segment_length,"),
        QStringLiteral("       f.rdb$character_set_id, rf.rdb$collation_id as field_collation, "
                       "f.rdb$collation_id as domain_collation, "),
        QStringLiteral("       f.rdb$dimensions, fd.rdb$upper_bound, fd.rdb$lower_bound"),
    };
    // ODS level 2 and above have rdb$field_precision. Below that, precision 0 is passed to
    // SetTypeFromField.
    const bool readsPrecision = version.ODSLevel >= 2;
    if (readsPrecision)
        sql << QStringLiteral(", f.rdb$field_precision");
    if (encryption)
        sql << QStringLiteral(", rf.rdb$encryption_id, rf.rdb$decrypt_default_source ");
    // The relation's fields drive the join: with rdb$fields first, outer
    // joined to the dimensions, Firebird reads every row of rdb$fields (one
    // for each column and parameter of the database) for every relation.
    sql << QStringLiteral("from rdb$relation_fields rf join rdb$fields f on "
                          "f.rdb$field_name = rf.rdb$field_source ")
        << QStringLiteral("     left outer join rdb$field_dimensions fd on "
                          "f.rdb$field_name = fd.rdb$field_name ")
        << QStringLiteral("where rf.rdb$relation_name = ") + QuotedName(relation.GetName())
        << QStringLiteral("order by rf.rdb$field_position, fd.rdb$dimension");

    const TIBSCharacterSetList& sets = CharacterSets();
    auto columns = std::make_unique<TIBSFieldList>();
    // The dimension join gives an array column one row per dimension, ordered by position and then
    // dimension. The first row makes the column, and later rows with the same name only append
    // bounds. For ARRAY[1:3, 0:5], the first row adds (1, 3) and the second adds (0, 5).
    TIBSField* last = nullptr;
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) {
        const QString name = f.Name("RDB$FIELD_NAME");
        const bool isArray = f.Int("RDB$DIMENSIONS") > 0;
        if (last && last->GetName() == name) {
            if (isArray)
                last->TypeDescription().Dimensions.push_back(
                    {f.Int("RDB$LOWER_BOUND", 1), f.Int("RDB$UPPER_BOUND", 1)});
            return;
        }
        auto column = Loading(std::make_shared<TIBSField>(this, &relation));
        column->SetName(name);
        column->SetDescription(f.Text("RDB$DESCRIPTION"));
        column->DomainName = f.Name("RDB$FIELD_SOURCE");
        // Only a flag of exactly 1 means NOT NULL; a NULL flag reads as 0.
        column->NotNull = f.Int("RDB$NULL_FLAG") == 1;
        TDBW_TypeDescription& type = column->TypeDescription();
        try {
            SetTypeFromField(type, f.Int("RDB$FIELD_TYPE"), f.Int("RDB$FIELD_SUB_TYPE"),
                             readsPrecision ? f.Int("RDB$FIELD_PRECISION") : 0,
                             f.Int("RDB$FIELD_SCALE"));
        } catch (const EUnknownDataType& error) {
            type.DataType = type.StorageType = DataTypes::Unknown;
            // The column keeps an Unknown type and the load goes on; the message goes to the
            // schema's load messages.
            AddLoadMessage(TypeMessage(
                error, QStringLiteral("Column \"%1\" of \"%2\"").arg(name, relation.GetName())));
        }
        column->ComputedSource = f.Text("RDB$COMPUTED_SOURCE");
        type.Length = LoadedLength(type, f);
        column->Position = f.Int("RDB$FIELD_POSITION");
        if (isArray)
            type.Dimensions.push_back({f.Int("RDB$LOWER_BOUND", 1), f.Int("RDB$UPPER_BOUND", 1)});
        if (!f.IsNull("RDB$CHARACTER_SET_ID")) {
            const int characterSet = f.Int("RDB$CHARACTER_SET_ID");
            column->SetCharacterSet(characterSet, sets.NameOf(characterSet));
            // The column's own collation id wins over its domain's. With neither, CollationId and
            // CollationName are left at their defaults.
            const bool own = !f.IsNull("FIELD_COLLATION");
            if (own || !f.IsNull("DOMAIN_COLLATION")) {
                column->CollationId = own ? f.Int("FIELD_COLLATION") : f.Int("DOMAIN_COLLATION");
                column->CollationName = sets.CollationName(characterSet, column->CollationId);
            }
        }
        const QString ownDefault = f.Text("FIELD_DEFAULT");
        // An empty column default falls back to the domain's default source.
        column->DefaultSource = ownDefault.isEmpty() ? f.Text("DOMAIN_DEFAULT") : ownDefault;
        if (encryption) {
            column->EncryptionId = f.Int("RDB$ENCRYPTION_ID");
            column->DecryptDefaultSource = f.Text("RDB$DECRYPT_DEFAULT_SOURCE");
        }
        column->SetClean();
        columns->Add(column);
        last = column.get();
    });
    // Replaces the whole column list. If the query throws first, the old columns and the loaded
    // flag stay as they were.
    relation.FColumns = std::move(columns);
    relation.FColumnsLoaded = true;
}

// --- domains and generators -------------------------------------------------

void TIBSSchema::LoadDomains(TDBW_InterfaceList& list, const QString& name)
{
    QStringList sql = {
        QStringLiteral("select f.rdb$field_name, rdb$description, "),
        QStringLiteral("       rdb$field_scale, rdb$field_type, rdb$field_sub_type,"),
        QStringLiteral("       rdb$field_length, rdb$null_flag, rdb$character_set_id, "
                       "rdb$collation_id, rdb$character_length, "),
        QStringLiteral("       rdb$default_source, rdb$validation_source, rdb$segment_length, "
                       "f.rdb$dimensions, fd.rdb$upper_bound, fd.rdb$lower_bound"),
    };
    const bool readsPrecision = VersionRecord().ODSLevel >= 2;
    if (readsPrecision)
        sql << QStringLiteral(", f.rdb$field_precision");
    sql << QStringLiteral("from rdb$fields f left outer join rdb$field_dimensions fd on "
                          "f.rdb$field_name = fd.rdb$field_name");
    // A full load skips system domains: those with system flag 1 and those named RDB$... A named
    // reload reads the one domain whatever its flag.
    if (name.isEmpty())
        sql << QStringLiteral("where rdb$system_flag <> 1 and f.rdb$field_name not like 'RDB$%'");
    else
        sql << QStringLiteral("where f.rdb$field_name = ") + QuotedName(name);
    sql << QStringLiteral("order by f.rdb$field_name, fd.rdb$dimension");

    try {
        const TIBSCharacterSetList& sets = CharacterSets();
        // Tracks the domain of the previous row, so dimension rows after the first only append
        // bounds to it.
        TIBSDomain* last = nullptr;
        TFields f(Getq());
        RunMetadataQuery(sql, [&](TDBW_Cursor&) {
            const QString domainName = f.Name("RDB$FIELD_NAME");
            const bool isArray = f.Int("RDB$DIMENSIONS") > 0;
            if (last && last->GetName() == domainName) {
                if (isArray)
                    last->TypeDescription().Dimensions.push_back(
                        {f.Int("RDB$LOWER_BOUND", 1), f.Int("RDB$UPPER_BOUND", 1)});
                return;
            }
            // Only a named reload searches the list; a full load adds each domain it meets.
            auto* domain =
                name.isEmpty() ? nullptr : dynamic_cast<TIBSDomain*>(list.FindByName(domainName));
            if (!domain) {
                auto created = Loading(std::make_shared<TIBSDomain>(this));
                created->SetName(domainName);
                list.Add(created);
                domain = created.get();
            }
            domain->SetLoading();
            domain->SetDescription(f.Text("RDB$DESCRIPTION"));
            domain->NotNull = f.Int("RDB$NULL_FLAG") == 1;
            TDBW_TypeDescription& type = domain->TypeDescription();
            // A reloaded domain would otherwise keep its old array bounds ahead of the new ones.
            type.Dimensions.clear();
            try {
                SetTypeFromField(type, f.Int("RDB$FIELD_TYPE"), f.Int("RDB$FIELD_SUB_TYPE"),
                                 readsPrecision ? f.Int("RDB$FIELD_PRECISION") : 0,
                                 f.Int("RDB$FIELD_SCALE"));
            } catch (const EUnknownDataType& error) {
                type.DataType = type.StorageType = DataTypes::Unknown;
                AddLoadMessage(TypeMessage(error, QStringLiteral("Domain \"%1\"").arg(domainName)));
            }
            type.Length = LoadedLength(type, f);
            if (isArray)
                type.Dimensions.push_back(
                    {f.Int("RDB$LOWER_BOUND", 1), f.Int("RDB$UPPER_BOUND", 1)});
            if (!f.IsNull("RDB$CHARACTER_SET_ID")) {
                const int characterSet = f.Int("RDB$CHARACTER_SET_ID");
                domain->SetCharacterSet(characterSet, sets.NameOf(characterSet));
                if (!f.IsNull("RDB$COLLATION_ID")) {
                    domain->CollationId = f.Int("RDB$COLLATION_ID");
                    domain->CollationName = sets.CollationName(characterSet, domain->CollationId);
                }
            }
            domain->DefaultSource = f.Text("RDB$DEFAULT_SOURCE");
            domain->CheckSource = f.Text("RDB$VALIDATION_SOURCE");
            domain->SetClean();
            last = domain;
        });
    } catch (const Exception&) {
        // Any Exception from this block, including one from CharacterSets, becomes this fixed
        // EDBW, and the original message is dropped.
        throw EDBW(QStringLiteral("TIBSDatabase.GetDomains: error while getting domains."));
    }
}

void TIBSSchema::LoadGenerators(TDBW_InterfaceList& list, const QString& name)
{
    // Firebird marks user generators with system flag 0, InterBase leaves
    // it NULL.
    QString sql = QStringLiteral("select rdb$generator_name from rdb$generators where "
                                 "(rdb$system_flag is null or rdb$system_flag = 0)");
    if (!name.isEmpty())
        sql += QStringLiteral(" and rdb$generator_name = ") + QuotedName(name);
    // The query selects one column, so the name is read by index 0 without TFields.
    RunMetadataQuery({sql}, [&](TDBW_Cursor& q) {
        const QString generatorName = NameOf(q, 0);
        // On a named reload, a generator already listed is left as it is. A full load adds every
        // row.
        if (!name.isEmpty() && list.FindByName(generatorName))
            return;
        auto generator = Loading(std::make_shared<TIBSGenerator>(this));
        generator->SetName(generatorName);
        generator->SetClean();
        list.Add(generator);
    });
}

// --- routines ---------------------------------------------------------------

void TIBSSchema::LoadProcedures(TDBW_InterfaceList& list, const QString& name, TIBSPackage* package)
{
    // An empty name loads every procedure of the scope: stand-alone ones, or those of package when
    // one is given.
    const bool all = name.isEmpty();
    const TIBVersionRecord version = VersionRecord();
    const bool readsPrecision = version.ODSLevel >= 2;
    // Parameter defaults and TYPE OF parameters (ODS 11.2 on).
    const bool readsDefaults = version.ODSLevel >= 4;
    // Firebird 3 procedures of packages share the name space of neither
    // each other nor the stand-alone procedures: the list of the schema
    // holds the stand-alone ones, a package's list its own.
    const bool hasPackages = version.ODSLevel >= 5;
    // Either "= " followed by the package's quoted name, or "is null" for stand-alone procedures.
    // It is used both in the parameter join and in the procedure filter.
    const QString packageCondition =
        package ? QStringLiteral("= ") + QuotedName(package->GetName()) : QStringLiteral("is null");
    QStringList sql = {QStringLiteral("select p.rdb$procedure_name, p.rdb$description, ")};
    // rdb$owner_name is selected only on a full load; Owner is read under the same condition
    // below, so a reload never asks for the missing column.
    sql << (all ? QStringLiteral("       p.rdb$procedure_id, p.rdb$owner_name, ")
                : QStringLiteral("       p.rdb$procedure_id,"))
        << QStringLiteral("       p.rdb$procedure_source,")
        << QStringLiteral("       pp.rdb$parameter_name, pp.rdb$parameter_type, "
                          "pp.rdb$parameter_number, f.rdb$character_set_id, ")
        << QStringLiteral("       f.rdb$field_type, f.rdb$field_sub_type, f.rdb$segment_length, "
                          "f.rdb$field_length, f.rdb$character_length,  f.rdb$field_scale ");
    if (readsPrecision)
        sql << QStringLiteral(", f.rdb$field_precision");
    if (readsDefaults)
        sql << QStringLiteral(", pp.rdb$default_source as parameter_default, "
                              "pp.rdb$parameter_mechanism, f.rdb$default_source as domain_default, "
                              "pp.rdb$collation_id as parameter_collation, "
                              "f.rdb$collation_id as domain_collation ");
    // rdb$private_flag is selected only for package procedures, matching the read under "if
    // (package)".
    if (package)
        sql << QStringLiteral(", p.rdb$private_flag ");
    sql << QStringLiteral("from rdb$procedures p left outer join rdb$procedure_parameters pp on "
                          "p.rdb$procedure_name = pp.rdb$procedure_name ");
    // Limits the joined parameters to the same package scope. This keeps a package procedure's
    // parameters from mixing with those of a stand-alone procedure of the same name.
    if (hasPackages)
        sql << QStringLiteral("and pp.rdb$package_name ") + packageCondition + u' ';
    sql << QStringLiteral(
        "left outer join rdb$fields f on pp.rdb$field_source = f.rdb$field_name ");
    if (all) {
        sql << QStringLiteral("where (p.rdb$system_flag = 0 or p.rdb$system_flag is null)");
    } else {
        sql << QStringLiteral("where p.rdb$procedure_name = ") + QuotedName(name) + u' '
            << QStringLiteral("and (p.rdb$system_flag = 0 or p.rdb$system_flag is null)");
    }
    if (hasPackages)
        sql << QStringLiteral("and p.rdb$package_name ") + packageCondition;
    // Ordering by name and then parameter number keeps each procedure's rows together, which the
    // name-change test below depends on, and adds parameters in their declared order.
    sql << QStringLiteral("order by p.rdb$procedure_name, pp.rdb$parameter_number");

    const TIBSCharacterSetList& sets = CharacterSets();
    QHash<QString, TIBSProcedure*> seen;
    TIBSProcedure* current = nullptr;
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) {
        const QString procedureName = f.Name("RDB$PROCEDURE_NAME");
        // A new name starts a procedure. LoadedRoutine finds or makes it, clearing the parameters
        // of a reloaded one, and the header fields are set from this first row.
        if (!current || current->GetName() != procedureName) {
            current = LoadedRoutine<TIBSProcedure, TIBSModuleProcedure>(
                this, list, seen, procedureName, all, package);
            current->SetLoading();
            current->SetDescription(f.Text("RDB$DESCRIPTION"));
            current->ProcedureId = f.Int("RDB$PROCEDURE_ID");
            if (all)
                current->Owner = f.Name("RDB$OWNER_NAME");
            // A package procedure takes its source from the package body already loaded into
            // BodySource, not from rdb$procedure_source.
            if (package) {
                dynamic_cast<TIBSModuleProcedure&>(*current).Private =
                    f.Int("RDB$PRIVATE_FLAG") == 1;
                current->Source.SetText(
                    ModuleRoutineSource(package->BodySource, false, procedureName));
            } else {
                current->Source.SetText(f.Text("RDB$PROCEDURE_SOURCE"));
            }
        }
        // Set again on every row, because each row ends with SetClean, so adding a parameter
        // happens while the routine is loading.
        current->SetLoading();
        // The left outer join gives a procedure with no parameters a single row whose parameter
        // columns are NULL; that row fills only the header.
        if (!f.IsNull("RDB$PARAMETER_NAME"))
            AddMessageIfAny(ReadRoutineParameter(
                f, sets, this, *current, f.Name("RDB$PARAMETER_NAME"),
                f.Int("RDB$PARAMETER_NUMBER"),
                f.Int("RDB$PARAMETER_TYPE") == 1 ? TDBW_ParameterDirection::Output
                                                 : TDBW_ParameterDirection::Input,
                readsPrecision, readsDefaults,
                QStringLiteral("procedure \"%1\"").arg(procedureName)));
        current->SetClean();
    });
}

void TIBSSchema::LoadFunctions(TDBW_InterfaceList& list, const QString& name, TIBSPackage* package)
{
    // Stored functions are Firebird 3's (ODS 12); before, the table holds
    // external functions alone.
    if (VersionRecord().ODSLevel < 5)
        return;
    // An empty name loads every function of the scope: stand-alone ones, or those of package when
    // one is given.
    const bool all = name.isEmpty();
    // The return value is the argument at position 0 (the function's return
    // argument); old-style external functions (the legacy flag) and
    // functions of an external engine have no source to debug.
    QStringList sql = {
        QStringLiteral("select fn.rdb$function_name, fn.rdb$description, fn.rdb$function_source, "
                       "fn.rdb$private_flag, fn.rdb$return_argument, "),
        QStringLiteral("       a.rdb$argument_name as rdb$parameter_name, "
                       "a.rdb$argument_position, f.rdb$character_set_id, "),
        QStringLiteral("       f.rdb$field_type, f.rdb$field_sub_type, f.rdb$segment_length, "
                       "f.rdb$field_length, f.rdb$character_length, f.rdb$field_scale, "
                       "f.rdb$field_precision, "),
        QStringLiteral("       a.rdb$default_source as parameter_default, "
                       "a.rdb$argument_mechanism as rdb$parameter_mechanism, "
                       "f.rdb$default_source as domain_default, "
                       "a.rdb$collation_id as parameter_collation, "
                       "f.rdb$collation_id as domain_collation "),
        QStringLiteral("from rdb$functions fn left outer join rdb$function_arguments a on "
                       "a.rdb$function_name = fn.rdb$function_name and "
                       "a.rdb$package_name is not distinct from fn.rdb$package_name "),
        QStringLiteral("left outer join rdb$fields f on a.rdb$field_source = f.rdb$field_name "),
        QStringLiteral("where (fn.rdb$system_flag = 0 or fn.rdb$system_flag is null) and "
                       "(fn.rdb$legacy_flag = 0 or fn.rdb$legacy_flag is null) and "
                       "fn.rdb$engine_name is null "),
        QStringLiteral("and fn.rdb$package_name ") +
            (package ? QStringLiteral("= ") + QuotedName(package->GetName())
                     : QStringLiteral("is null")),
    };
    // A named load adds a name filter after the package condition.
    if (!all)
        sql << QStringLiteral("and fn.rdb$function_name = ") + QuotedName(name);
    // Ordering by name and then argument position keeps each function's rows together for the
    // name-change test below.
    sql << QStringLiteral("order by fn.rdb$function_name, a.rdb$argument_position");

    const TIBSCharacterSetList& sets = CharacterSets();
    QHash<QString, TIBSFunction*> seen;
    TIBSFunction* current = nullptr;
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) {
        const QString functionName = f.Name("RDB$FUNCTION_NAME");
        // As for procedures, the header is set once per function name. A package function's source
        // is cut from the package body.
        if (!current || current->GetName() != functionName) {
            current = LoadedRoutine<TIBSFunction, TIBSModuleFunction>(this, list, seen,
                                                                      functionName, all, package);
            current->SetLoading();
            current->SetDescription(f.Text("RDB$DESCRIPTION"));
            if (package) {
                dynamic_cast<TIBSModuleFunction&>(*current).Private =
                    f.Int("RDB$PRIVATE_FLAG") == 1;
                current->Source.SetText(
                    ModuleRoutineSource(package->BodySource, true, functionName));
            } else {
                current->Source.SetText(f.Text("RDB$FUNCTION_SOURCE"));
            }
        }
        current->SetLoading();
        // A function without arguments yields one row with a NULL position from the outer join, so
        // only its header is loaded.
        if (!f.IsNull("RDB$ARGUMENT_POSITION")) {
            const int position = f.Int("RDB$ARGUMENT_POSITION");
            // When the argument's position equals the function's return argument, it becomes the
            // output parameter named FunctionResultName. For example, with return argument 0, the
            // row at position 0 is the result and the row at position 1 is the first input.
            // Precision and defaults are always read, since this code runs only on ODS 5 or later.
            const bool returned = position == f.Int("RDB$RETURN_ARGUMENT");
            // The return argument has no name of its own.
            AddMessageIfAny(ReadRoutineParameter(
                f, sets, this, *current,
                returned ? QString(FunctionResultName) : f.Name("RDB$PARAMETER_NAME"), position,
                returned ? TDBW_ParameterDirection::Output : TDBW_ParameterDirection::Input, true,
                true, QStringLiteral("function \"%1\"").arg(functionName)));
        }
        current->SetClean();
    });
}

// Servers below ODS 5 have no packages, so the list is left untouched.
void TIBSSchema::LoadPackages(TDBW_InterfaceList& list, const QString& name)
{
    if (VersionRecord().ODSLevel < 5)
        return;
    QStringList sql = {
        QStringLiteral("select rdb$package_name, rdb$description, rdb$package_header_source, "
                       "rdb$package_body_source from rdb$packages "),
        QStringLiteral("where (rdb$system_flag = 0 or rdb$system_flag is null)"),
    };
    if (!name.isEmpty())
        sql << QStringLiteral("and rdb$package_name = ") + QuotedName(name);
    sql << QStringLiteral("order by rdb$package_name");
    // Raw pointers to packages owned by list, collected so their routines can be loaded once this
    // query has ended.
    std::vector<TIBSPackage*> loaded;
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) {
        const QString packageName = f.Name("RDB$PACKAGE_NAME");
        // A named load reuses the listed package; a full load adds a new one for every row.
        auto* package = FoundOrAdded<TIBSPackage>(this, list, packageName, !name.isEmpty());
        package->SetLoading();
        package->SetDescription(f.Text("RDB$DESCRIPTION"));
        package->HeaderSource = f.Text("RDB$PACKAGE_HEADER_SOURCE");
        package->BodySource = f.Text("RDB$PACKAGE_BODY_SOURCE");
        loaded.push_back(package);
    });
    // The metadata cursor runs one query at a time: the routines after.
    for (TIBSPackage* package : loaded) {
        // The routine lists are emptied from the end before reloading. The loads below pass an
        // empty name, which never searches the list, so leftover entries would be duplicated.
        for (TDBW_InterfaceList* routines : {&package->GetProcedures(), &package->GetFunctions()})
            while (routines->Count() > 0)
                routines->Remove(routines->GetItem(routines->Count() - 1));
        // Must follow the assignment of BodySource above, because each routine's source is cut out
        // of it.
        LoadProcedures(package->GetProcedures(), QString(), package);
        LoadFunctions(package->GetFunctions(), QString(), package);
        package->GetProcedures().Sort();
        package->GetFunctions().Sort();
        package->SetClean();
    }
}

// Lists only triggers tied to a relation. CHECK constraint triggers are excluded through
// CheckTriggerFilter.
void TIBSSchema::LoadTriggers(TDBW_InterfaceList& list, const QString& name)
{
    QStringList sql = {
        QStringLiteral("select rdb$trigger_name, rdb$trigger_type, rdb$trigger_sequence, "
                       "rdb$description, "),
        QStringLiteral("       rdb$trigger_source, rdb$trigger_inactive, rdb$relation_name "),
        QStringLiteral("from rdb$triggers "),
        QStringLiteral("where (rdb$system_flag = 0 or rdb$system_flag is null) "),
    };
    // Appended right after the WHERE line, since the filter lines begin with "and".
    for (const QString& line : CheckTriggerFilter)
        sql << line;
    if (!name.isEmpty())
        sql << QStringLiteral(" and rdb$trigger_name = ") + QuotedName(name);
    sql << QStringLiteral("order by rdb$trigger_name");

    // The relations come first: the metadata cursor runs one query at a time.
    GetObjectList(ObjectTypes::Table);
    GetObjectList(ObjectTypes::View);
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) {
        // Database-level and DDL triggers have no relation: not relation
        // triggers, so not listed here.
        TIBSRelation* relation = FindRelation(f.Name("RDB$RELATION_NAME"));
        // A trigger whose relation is not in the table or view lists is skipped.
        if (!relation)
            return;
        const QString triggerName = f.Name("RDB$TRIGGER_NAME");
        // The trigger is looked up in its relation's own list. A new one joins both that list and
        // list. An existing one is added to list only if it is not already there, so a reload
        // never lists it twice.
        auto* trigger = dynamic_cast<TIBSTrigger*>(relation->GetTriggers().FindByName(triggerName));
        if (!trigger) {
            auto created = Loading(std::make_shared<TIBSTrigger>(this, relation));
            created->SetName(triggerName);
            created->RelationName = relation->GetName();
            relation->GetTriggers().Add(created);
            list.Add(created);
            trigger = created.get();
        } else if (list.IndexOf(trigger) < 0) {
            list.Add(trigger);
        }
        trigger->SetLoading();
        // An inactive flag of 0, or NULL, which reads as 0, makes the trigger active.
        trigger->Active = f.Int("RDB$TRIGGER_INACTIVE") == 0;
        trigger->TriggerTypeNumber = f.Int("RDB$TRIGGER_TYPE");
        // A type number that DecodeTriggerType cannot decode sets timing and operations to 0. The
        // raw number is still stored and reported in the load message.
        if (const std::optional<TIBSTriggerType> type =
                DecodeTriggerType(trigger->TriggerTypeNumber)) {
            trigger->Timing = type->Timing;
            trigger->Operations = type->Operations;
        } else {
            trigger->Timing = trigger->Operations = 0;
            AddLoadMessage(QStringLiteral("Trigger \"%1\": Unknown trigger type number. (%2)")
                               .arg(triggerName)
                               .arg(trigger->TriggerTypeNumber));
        }
        trigger->Source = f.Text("RDB$TRIGGER_SOURCE");
        trigger->Position = f.Int("RDB$TRIGGER_SEQUENCE");
        trigger->SetDescription(f.Text("RDB$DESCRIPTION"));
        trigger->SetClean();
    });
}

void TIBSSchema::LoadExceptions(TDBW_InterfaceList& list, const QString& name)
{
    QStringList sql = {
        QStringLiteral("select rdb$description, rdb$exception_name, "),
        QStringLiteral("       rdb$exception_number,"),
        QStringLiteral("       rdb$message"),
        QStringLiteral("from rdb$exceptions"),
    };
    // A full load orders by name; a named reload filters on the name alone.
    if (name.isEmpty())
        sql << QStringLiteral("order by rdb$exception_name");
    else
        sql << QStringLiteral("where rdb$exception_name = ") + QuotedName(name);
    TFields f(Getq());
    RunMetadataQuery(sql, [&](TDBW_Cursor&) {
        const QString exceptionName = f.Name("RDB$EXCEPTION_NAME");
        // A named reload updates the exception already listed; a full load adds one for every row.
        auto* exception = FoundOrAdded<TIBSException>(this, list, exceptionName, !name.isEmpty());
        exception->SetLoading();
        exception->Message = f.Text("RDB$MESSAGE");
        // The number is read as 64-bit; a NULL number becomes 0.
        exception->SetNumber(f.Int64("RDB$EXCEPTION_NUMBER"));
        exception->SetDescription(f.Text("RDB$DESCRIPTION"));
        exception->SetClean();
    });
}

// --- names ------------------------------------------------------------------

void TIBSSchema::GetObjectNames(TDBW_ObjectType type, QStringList& names)
{
    QStringList sql;
    switch (type) {
    case ObjectTypes::Table:
        // Tables and views are told apart by whether rdb$view_blr is NULL; system relations are
        // left out.
        sql << QStringLiteral("select rdb$relation_name from rdb$relations where rdb$view_blr is "
                              "null and (rdb$system_flag is null or rdb$system_flag = 0)");
        break;
    case ObjectTypes::View:
        sql << QStringLiteral("select rdb$relation_name from rdb$relations where rdb$view_blr is "
                              "not null and (rdb$system_flag is null or rdb$system_flag = 0)");
        break;
    case ObjectTypes::Index:
        // Only user indexes (NULL system flag) that back no constraint, since the left join finds
        // no constraint type for them.
        sql << QStringLiteral(
            "select i.rdb$index_name from rdb$indices i left outer join rdb$relation_constraints "
            "rc on i.rdb$index_name = rc.rdb$index_name where i.rdb$system_flag is null and "
            "rc.rdb$constraint_type is null");
        break;
    case ObjectTypes::Domain:
        sql << QStringLiteral("select f.rdb$field_name from rdb$fields f where rdb$system_flag <> "
                              "1 and f.rdb$field_name not like 'RDB$%'");
        break;
    case ObjectTypes::Trigger:
        sql << QStringLiteral("select rdb$trigger_name from rdb$triggers where (rdb$system_flag = "
                              "0 or rdb$system_flag is null) and rdb$trigger_name not in ")
            << QStringLiteral(" (select cc.rdb$trigger_name from rdb$check_constraints cc, "
                              "rdb$relation_constraints rc where rc.rdb$constraint_type <> 'NOT "
                              "NULL' and rc.rdb$constraint_name = cc.rdb$constraint_name)  ");
        break;
    case ObjectTypes::Procedure:
        sql << QStringLiteral("select rdb$procedure_name from rdb$procedures where "
                              "rdb$system_flag is null or rdb$system_flag = 0");
        // From ODS 5 on, only stand-alone procedures are named; package procedures are left out.
        if (VersionRecord().ODSLevel >= 5)
            sql << QStringLiteral("and rdb$package_name is null");
        break;
    case ObjectTypes::Function:
        // Before ODS 5 there are no stored functions or packages, so names is returned unchanged.
        if (VersionRecord().ODSLevel < 5)
            return;
        sql << QStringLiteral("select rdb$function_name from rdb$functions where "
                              "(rdb$system_flag is null or rdb$system_flag = 0) and "
                              "(rdb$legacy_flag = 0 or rdb$legacy_flag is null) and "
                              "rdb$engine_name is null and rdb$package_name is null");
        break;
    case ObjectTypes::Module:
        if (VersionRecord().ODSLevel < 5)
            return;
        sql << QStringLiteral("select rdb$package_name from rdb$packages where "
                              "rdb$system_flag is null or rdb$system_flag = 0");
        break;
    case ObjectTypes::Sequence:
        sql << QStringLiteral("select rdb$generator_name from rdb$generators where "
                              "rdb$system_flag is null or rdb$system_flag = 0");
        break;
    case ObjectTypes::Constraint:
        sql << QStringLiteral("select rdb$constraint_name from RDB$RELATION_CONSTRAINTS where "
                              "rdb$constraint_type <> 'NOT NULL'");
        break;
    case ObjectTypes::Exception:
        sql << QStringLiteral("select rdb$exception_name from rdb$exceptions");
        break;
    // Every row of rdb$functions is named, with no system, legacy, engine or package filter.
    case ObjectTypes::ExternalFunction:
        sql << QStringLiteral("select rdb$function_name from rdb$functions");
        break;
    default:
        // Any other type throws, naming the type's value.
        throw EDBW(
            QStringLiteral("Unhandled object type in TIBSDatabase.GetObjectNames (%1)").arg(type));
    }
    // Names are appended to whatever names already holds; the list is not cleared first.
    RunMetadataQuery(sql, [&](TDBW_Cursor& q) { names << NameOf(q, 0); });
}
