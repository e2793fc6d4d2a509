/*
 * Implements the base metadata objects, the database object and the schema that owns the lazily
 * loaded object lists. The database makes its one schema on the first GetSchema and hands it the
 * session, itself and the connection. Both register as listeners of the connection and drop it
 * when it reports Destroying. The schema fills a list on the first GetObjectList through
 * DoLoadObjectList and installs it sorted. It reads metadata through one shared read-only
 * transaction and cursor from Getq; each RunMetadataQuery runs one statement and then commits or
 * rolls back.
 */
#include "schema/DBW_DBObjectsImpl.h"

#include "db/ConnectivityFactory.h"
#include "schema/DBW_SchemaFactory.h"

namespace {

// Passed as the unit to Assert in Getq.
const char* const UnitName = "DB/uDBW_DBObjectsImpl";

// The lists every schema keeps, by object type.
const std::set<TDBW_ObjectType> GenericListTypes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                    13, 15, 20, 23, 24, 33, 34, 37, 38, 39};

} // namespace

// --- objects ----------------------------------------------------------------

void TDBW_BaseSimpleObject::CheckModifiable(const QString& attribute) const
{
    // A name may change only while the object is loading or not yet stored; otherwise this throws,
    // naming the object by its current name.
    if (!IsLoading() && !IsNew())
        throw EAttributeCannotBeModified(attribute, FName);
}

void TDBW_BaseSimpleObject::SetName(const QString& name)
{
    // The check runs even when the name is unchanged, so assigning a stored object its own name
    // still throws; no modification mark is set.
    CheckModifiable(QStringLiteral("Name"));
    FName = name;
}

void TDBW_BaseSimpleObject::SetDescription(const QString& description)
{
    // Returning on an equal value keeps an unchanged object from being marked modified.
    if (description == FDescription)
        return;
    FDescription = description;
    MarkModified();
}

void TDBW_BaseSimpleObject::SetNumber(std::int64_t number)
{
    if (number == FNumber)
        return;
    FNumber = number;
    MarkModified();
}

QString TDBW_BaseSimpleObject::GetObjectTypeName(bool plural) const
{
    return ::GetObjectTypeName(FObjectType, plural);
}

QUuid TDBW_BaseSimpleObject::GetObjectGUID()
{
    // Made on the first request and kept, so later calls return the same GUID.
    if (FObjectGUID.isNull())
        FObjectGUID = QUuid::createUuid();
    return FObjectGUID;
}

void TDBW_BaseObject::CheckName() const
{
    if (GetName().isEmpty())
        throw EDBW(QStringLiteral("No name assigned to object."));
}

void TDBW_GenericSchemaObject::Refresh()
{
    // Without a schema this does nothing; with one, the object is reloaded only if its list is
    // already loaded.
    if (FSchema)
        FSchema->LoadSchemaObject(GetName(), GetObjectType());
}

// --- database ---------------------------------------------------------------

TDBW_Database::~TDBW_Database()
{
    // After a Destroying event FConnection is already null, so a gone connection is not touched.
    if (FConnection)
        FConnection->RemoveListener(this);
}

void TDBW_Database::SetSession(IDBW_DatabaseSession* session)
{
    FSession = session;
    // The connection follows the session; a null session clears it.
    SetConnection(session ? session->GetConnection() : nullptr);
}

void TDBW_Database::SetConnection(TDBW_Connection* connection)
{
    // Returning early avoids a second AddListener and a repeated DoConnected.
    if (connection == FConnection)
        return;
    if (FConnection)
        FConnection->RemoveListener(this);
    FConnection = connection;
    if (FConnection) {
        FConnection->AddListener(this);
        // A connection that is already open sends no Connected event, so DoConnected runs here
        // instead.
        if (FConnection->GetConnected())
            DoConnected();
    }
    // The schema is kept on the same connection as the database.
    if (FSchema)
        FSchema->SetConnection(FConnection);
}

void TDBW_Database::Unload()
{
    if (FSchema)
        FSchema->Unload();
}

IDBW_SchemaEx* TDBW_Database::GetSchema()
{
    if (!FSchema) {
        // shared_from_this requires the database to be owned by a shared_ptr; the schema keeps it
        // only weakly, as GetDatabaseEx locks it.
        FSchema = TDBW_SchemaFactory::CreateSchema(SchemaType());
        FSchema->SetSession(FSession);
        FSchema->SetDatabase(shared_from_this());
        FSchema->SetConnection(FConnection);
    }
    return FSchema.get();
}

void TDBW_Database::ConnectionEvent(const IDBW_ConnectionEvent& event)
{
    switch (event.GetEventKind()) {
    case TDBW_ConnectionEventKind::Connected:
        DoConnected();
        break;
    case TDBW_ConnectionEventKind::Destroying:
        // No RemoveListener here, since the connection is going away.
        FConnection = nullptr;
        break;
    default:
        break;
    }
}

// --- schema -----------------------------------------------------------------

TDBW_Schema::TDBW_Schema() : TDBW_BaseObject(ObjectTypes::Schema) {}

TDBW_Schema::~TDBW_Schema()
{
    // The cursor and transaction go before the connection is let go of.
    FCursor.reset();
    FTransaction.reset();
    if (FConnection)
        FConnection->RemoveListener(this);
}

void TDBW_Schema::Unload()
{
    // FreeList tells each list's listeners before freeing it; the load messages are cleared too,
    // so the next load starts fresh.
    for (auto& [type, list] : FLists)
        TDBW_InterfaceList::FreeList(list);
    FLists.clear();
    FLoadMessages.clear();
}

void TDBW_Schema::SetDatabase(std::shared_ptr<IDBW_Database> database)
{
    FDatabase = database;
}

IDBW_DatabaseEx* TDBW_Schema::GetDatabaseEx() const
{
    // Null when the database is gone or does not have IDBW_DatabaseEx.
    return dynamic_cast<IDBW_DatabaseEx*>(FDatabase.lock().get());
}

void TDBW_Schema::SetConnection(TDBW_Connection* connection)
{
    if (connection == FConnection)
        return;
    // The cursor and transaction belong to the old connection, so they end before the switch.
    ReleaseConnection();
    FConnection = connection;
    if (FConnection)
        FConnection->AddListener(this);
}

void TDBW_Schema::ReleaseConnection()
{
    FCursor.reset();
    FTransaction.reset();
    if (FConnection)
        FConnection->RemoveListener(this);
    FConnection = nullptr;
}

void TDBW_Schema::ConnectionEvent(const IDBW_ConnectionEvent& event)
{
    if (event.GetEventKind() != TDBW_ConnectionEventKind::Destroying)
        return;
    // The connection is still whole: the cursor and the transaction can end
    // cleanly. The connection forgets its listeners by itself.
    FCursor.reset();
    FTransaction.reset();
    FConnection = nullptr;
}

bool TDBW_Schema::IsListType(TDBW_ObjectType type) const
{
    // Only the types in GenericListTypes have lists; Column (17), for example, is not there, so
    // GetObjectList(17) throws.
    return GenericListTypes.contains(type);
}

TDBW_InterfaceList& TDBW_Schema::GetObjectList(TDBW_ObjectType type)
{
    if (!IsListType(type))
        throw EDBW(QStringLiteral("TDBW_Schema.GetObjectList: result = nil, aType = %1").arg(type));
    // A loaded list is returned as it is, without reading again.
    if (auto found = FLists.find(type); found != FLists.end())
        return *found->second;
    DoLoadObjectList(type);
    // When the loader installed nothing, an empty list is installed so that later calls do not
    // load again.
    if (!FLists.contains(type))
        InstallList(std::make_unique<TDBW_InterfaceList>(type));
    return *FLists.at(type);
}

bool TDBW_Schema::IsObjectListLoaded(TDBW_ObjectType type) const
{
    return FLists.contains(type);
}

void TDBW_Schema::LoadSchemaObject(const QString& name, TDBW_ObjectType type)
{
    if (!IsListType(type))
        throw EDBW(
            QStringLiteral("Unhandeld object type in TDBW_Schema.LoadSchemaObject (1), type %1")
                .arg(type));
    // Nothing is reloaded while the list is unloaded; the object comes with the whole list later.
    if (!IsObjectListLoaded(type))
        return;
    // The callback can veto the reload by returning false.
    if (OnBeforeLoadSchemaObject && !OnBeforeLoadSchemaObject(name, type))
        return;
    if (!DoLoadSchemaObject(name, type))
        throw EDBW(
            QStringLiteral("Unhandeld object type in TDBW_Schema.LoadSchemaObject (2), type %1")
                .arg(type));
}

void TDBW_Schema::InstallList(std::unique_ptr<TDBW_InterfaceList> list)
{
    // Sort without a compare function orders every installed list by name, ignoring case.
    list->Sort();
    const TDBW_ObjectType type = list->ItemType();
    // An existing list of the type is freed, with notifications, before it is replaced.
    if (auto& slot = FLists[type])
        TDBW_InterfaceList::FreeList(slot);
    FLists[type] = std::move(list);
}

void TDBW_Schema::AddLoadMessage(const QString& message)
{
    // Messages build up until Unload.
    FLoadMessages << message;
    if (OnLoadMessage)
        OnLoadMessage(message);
}

TDBW_Cursor& TDBW_Schema::Getq()
{
    const IDBW_DatabaseEx* database = GetDatabaseEx();
    // A missing database passes this check; only one whose use type is not Connected fails.
    Assert(database == nullptr || database->GetUseType() == TDBW_DatabaseUseType::Connected,
           UnitName,
           QStringLiteral("Cannot use Query (TDBW_Schema.Getq) if \"use type\" is not connected."));
    Assert(FConnection != nullptr, UnitName,
           QStringLiteral("The schema has no connection to read metadata from."));
    // Both are made once and reused until the connection is released.
    if (!FTransaction) {
        // Read-only, and left so: every loader is one statement in a
        // transaction of its own, so a snapshot would add no consistency,
        // while the commit of a read-write transaction costs the server a
        // write of the transaction state (with forced writes, a disk
        // flush) each time: lazily loaded columns commit once per relation.
        FTransaction = TDBW_ConnectivityFactory::CreateTransaction(FConnection);
        FTransaction->SetReadOnly(true);
    }
    if (!FCursor) {
        FCursor = TDBW_ConnectivityFactory::CreateCursor(FConnection);
        FCursor->SetTransaction(FTransaction.get());
    }
    return *FCursor;
}

void TDBW_Schema::RunMetadataQuery(const QStringList& lines,
                                   const std::function<void(TDBW_Cursor&)>& onRow)
{
    TDBW_Cursor& q = Getq();
    try {
        // The cursor is shared, so an earlier statement may still be open.
        if (q.GetActive())
            q.Close();
        q.SetSQLText(lines.join(u'\n'));
        // Commit at the end leaves the transaction inactive, so each call starts its own.
        if (!FTransaction->GetActive())
            FTransaction->StartTransaction();
        q.Open();
        // onRow sees the cursor on each row in turn; an exception it throws rolls the transaction
        // back.
        for (; !q.GetEof(); q.Next())
            onRow(q);
        q.Close();
        FTransaction->Commit();
    } catch (...) {
        // The first failure is the one to report.
        try {
            // A close failure derived from std::exception is swallowed so that the original
            // exception is the one rethrown.
            if (q.GetActive())
                q.Close();
        } catch (const std::exception&) {
        }
        FTransaction->RollbackQuietly();
        throw;
    }
}
