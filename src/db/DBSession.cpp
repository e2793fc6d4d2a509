/*
 * Builds a session's database object on demand from a registry of creators keyed by schema type,
 * and loads and wires up the session's schema list once. GetDatabase maps the connection's server
 * type to a schema type, looks up the creator stored by RegisterDatabaseCreator and keeps what it
 * returns. GetSchemas calls GetDatabase first, then LoadSchemas, and gives each schema this
 * session, the database and the connection where it has none yet. CloseSession unloads the schemas
 * and drops the database; the schema list itself stays.
 */
#include "db/DBSession.h"

#include <map>

namespace {

const char* const UnitName = "DB/uDBW_DBSession";

// The registry is a function-local static, so it is built on first use and can be filled from
// static initialisation in other translation units whatever order they run in.
std::map<int, TDBW_DatabaseCreator>& DatabaseCreators()
{
    static std::map<int, TDBW_DatabaseCreator> creators;
    return creators;
}

} // namespace

// The numbers are the schema types that creators are registered under; for example a Firebird
// connection gives 3, and GetDatabase then needs a creator registered for 3.
int DBW_ConnectionTypeToSchemaType(TDBW_ConnectivityType type)
{
    switch (type) {
    case TDBW_ConnectivityType::ODBC:
        return 0;
    case TDBW_ConnectivityType::InterBase:
        return 1;
    case TDBW_ConnectivityType::ADO:
        return 2;
    case TDBW_ConnectivityType::Firebird:
        return 3;
    case TDBW_ConnectivityType::MSSQL:
        return 4;
    case TDBW_ConnectivityType::Mimer:
        return 5;
    case TDBW_ConnectivityType::MySQL:
        return 6;
    // Any connectivity type other than the seven listed raises EDBW here.
    default:
        throw EDBW(QStringLiteral(
            "Unknown connection type in DBW_ConnectionTypeToSchemaType (unit uDBW_DBObjects)"));
    }
}

void RegisterDatabaseCreator(int schemaType, TDBW_DatabaseCreator creator)
{
    // Registering a second creator for the same schema type replaces the first.
    DatabaseCreators()[schemaType] = std::move(creator);
}

TDBW_DatabaseSession::TDBW_DatabaseSession(TDBW_Connection* connection) : FConnection(connection) {}

std::shared_ptr<IDBW_Database> TDBW_DatabaseSession::GetDatabase()
{
    // Made once; later calls return the kept object without looking at the connection again, so
    // SetConnection has no effect on it until CloseSession resets it.
    if (!FDatabase) {
        Assert(FConnection != nullptr, UnitName, QStringLiteral("Cannot have a session without a connection."));
        const int schemaType = DBW_ConnectionTypeToSchemaType(FConnection->GetServerType());
        const auto creator = DatabaseCreators().find(schemaType);
        // A connection type that maps to a schema type with no registered creator stops here
        // instead of calling an empty function.
        Assert(creator != DatabaseCreators().end(), UnitName,
               QStringLiteral("No database model is registered for schema type %1.").arg(schemaType));
        FDatabase = creator->second();
        FDatabase->SetSession(this);
    }
    return FDatabase;
}

TDBW_SchemaList& TDBW_DatabaseSession::GetSchemas()
{
    // The list is built once per session, so LoadSchemas runs at most once until the list is
    // dropped.
    if (FSchemas)
        return *FSchemas;
    Assert(FConnection != nullptr, UnitName, QStringLiteral("Cannot have a session without a connection."));
    const std::shared_ptr<IDBW_Database> database = GetDatabase();
    Assert(database != nullptr, UnitName,
           QStringLiteral("Make sure to assign a IDBW_Database to the session first."));
    // The list must exist before LoadSchemas, which fills *FSchemas in place.
    FSchemas = std::make_unique<TDBW_SchemaList>();
    LoadSchemas();
    for (const std::shared_ptr<IDBW_Schema>& schema : *FSchemas) {
        // Only missing links are filled in, so a schema that LoadSchemas set up with its own
        // session, database or connection keeps them.
        if (!schema->GetSession())
            schema->SetSession(this);
        if (!schema->GetDatabase())
            schema->SetDatabase(database);
        if (!schema->GetConnection())
            schema->SetConnection(FConnection);
        // The handler is set on every schema and captures this, so schema events reach SchemaEvent
        // only while this session is alive.
        schema->SetEventHandler(
            [this](IDBW_Schema* sender, int event) { SchemaEvent(sender, event); });
    }
    return *FSchemas;
}

bool TDBW_DatabaseSession::HasMultipleSchemas()
{
    // Counting the schemas loads the whole list if it has not been loaded yet.
    return GetSchemas().size() > 1;
}

void TDBW_DatabaseSession::CloseSession()
{
    // The schemas are unloaded but stay in the list, so a later GetSchemas returns the same
    // objects without calling LoadSchemas again.
    if (FSchemas)
        for (const std::shared_ptr<IDBW_Schema>& schema : *FSchemas)
            schema->Unload();
    if (FDatabase) {
        FDatabase->Unload();
        // Resetting lets the next GetDatabase make a fresh database object from the registered
        // creator.
        FDatabase.reset();
    }
}

void TDBW_DatabaseSession::SchemaEvent(IDBW_Schema*, int) {}
