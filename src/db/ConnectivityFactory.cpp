/*
 * Keeps one record of creator functions per connectivity type in a single process-wide factory and
 * uses it to make connections and the objects that work on them. RegisterConnectivity stores a
 * record in the slot of its type. CreateConnection calls that record's connection creator and adds
 * a shared listener that ignores events. Every other Create method looks up the record by the
 * given connection's server type, calls the matching creator and binds the new object to that
 * connection. An empty creator stops at an Assert that names the type.
 */
#include "db/ConnectivityFactory.h"

namespace {

// Tags the Assert failures raised in this unit.
const char* const UnitName = "DB/uDBW_ConnectivityFactory";

// The factory hears every connection it made but has nothing to do with
// the events.
class TFactoryListener : public IDBW_ConnectionListener
{
public:
    void ConnectionEvent(const IDBW_ConnectionEvent&) override {}
};

TFactoryListener& FactoryListener()
{
    // One shared instance, built on first use and kept until exit, so the pointer handed to every
    // connection stays valid for as long as that connection can notify it.
    static TFactoryListener listener;
    return listener;
}

template <class T, class Creator>
std::unique_ptr<T> Make(const Creator& creator, TDBW_Connection* connection)
{
    // A std::function converts to false when nothing was stored in it. A slot that was never
    // registered keeps its default, empty creators, so this is where an unregistered type is
    // caught.
    Assert(static_cast<bool>(creator), UnitName,
           QStringLiteral("No implementation is registered for connectivity type %1.")
               .arg(ConnectivityTypeName(connection->GetServerType())));
    std::unique_ptr<T> object = creator(connection);
    // A creator that returns null is caught here too, before the object is used.
    Assert(object != nullptr, UnitName);
    // Binds the object to the connection it was made for. For a statement or a transaction, their
    // SetConnection methods also add it to the connection's own lists.
    object->SetConnection(connection);
    return object;
}

} // namespace

TDBW_ConnectivityFactory& TDBW_ConnectivityFactory::Instance()
{
    static TDBW_ConnectivityFactory factory;
    return factory;
}

const TDBW_ConnectivityRecord& TDBW_ConnectivityFactory::RecordFor(TDBW_ConnectivityType type) const
{
    const int index = static_cast<int>(type);
    // Keeps the enum value, once cast, inside the bounds of the array before it is used as an
    // index.
    Assert(index >= 0 && index < ConnectivityTypeCount, UnitName);
    return FRecords[static_cast<size_t>(index)];
}

void TDBW_ConnectivityFactory::RegisterConnectivity(const TDBW_ConnectivityRecord& record)
{
    const int index = static_cast<int>(record.ConnectivityType);
    Assert(index >= 0 && index < ConnectivityTypeCount, UnitName);
    // The record's own ConnectivityType picks the slot; registering the same type again replaces
    // the earlier record.
    Instance().FRecords[static_cast<size_t>(index)] = record;
}

TDBW_ConnectivityRecord TDBW_ConnectivityFactory::GetConnectivity(TDBW_ConnectivityType type)
{
    // Returns a copy, so a later registration does not change a record the caller already holds.
    return Instance().RecordFor(type);
}

std::unique_ptr<TDBW_Connection> TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType type)
{
    const TDBW_ConnectivityRecord& record = Instance().RecordFor(type);
    Assert(static_cast<bool>(record.CreateConnection), UnitName,
           QStringLiteral("No implementation is registered for connectivity type %1.")
               .arg(ConnectivityTypeName(type)));
    std::unique_ptr<TDBW_Connection> connection = record.CreateConnection();
    // Every connection made here, clones included, gets the same listener, and AddListener ignores
    // it if it is already present.
    connection->AddListener(&FactoryListener());
    return connection;
}

std::unique_ptr<TDBW_Transaction> TDBW_ConnectivityFactory::CreateTransaction(TDBW_Connection* connection)
{
    return Make<TDBW_Transaction>(Instance().RecordFor(connection->GetServerType()).CreateTransaction,
                                  connection);
}

std::unique_ptr<TDBW_Statement> TDBW_ConnectivityFactory::CreateStatement(TDBW_Connection* connection)
{
    return Make<TDBW_Statement>(Instance().RecordFor(connection->GetServerType()).CreateStatement,
                                connection);
}

std::unique_ptr<TDBW_Cursor> TDBW_ConnectivityFactory::CreateCursor(TDBW_Connection* connection)
{
    return Make<TDBW_Cursor>(Instance().RecordFor(connection->GetServerType()).CreateCursor,
                             connection);
}

std::unique_ptr<TDBW_Dataset> TDBW_ConnectivityFactory::CreateDataset(TDBW_Connection* connection)
{
    return Make<TDBW_Dataset>(Instance().RecordFor(connection->GetServerType()).CreateDataset,
                              connection);
}

std::unique_ptr<TDBW_StoredProcedure>
TDBW_ConnectivityFactory::CreateStoredProcedure(TDBW_Connection* connection)
{
    return Make<TDBW_StoredProcedure>(
        Instance().RecordFor(connection->GetServerType()).CreateStoredProcedure, connection);
}

std::unique_ptr<TDBW_Script> TDBW_ConnectivityFactory::CreateScript(TDBW_Connection* connection)
{
    return Make<TDBW_Script>(Instance().RecordFor(connection->GetServerType()).CreateScript,
                             connection);
}

std::unique_ptr<TDBW_SQLMonitor> TDBW_ConnectivityFactory::CreateSQLMonitor(TDBW_Connection* connection)
{
    // Unlike the other Create methods, the monitor is returned just as the creator made it:
    // SetConnection is not called and a null result is not checked.
    const auto& creator = Instance().RecordFor(connection->GetServerType()).CreateSQLMonitor;
    Assert(static_cast<bool>(creator), UnitName);
    return creator(connection);
}

std::unique_ptr<TDBW_Connection> TDBW_ConnectivityFactory::CloneConnection(TDBW_Connection* source,
                                                                          bool connect)
{
    // The clone is made through CreateConnection by the source's server type, so it gets the same
    // implementation and the factory's listener.
    std::unique_ptr<TDBW_Connection> clone = CreateConnection(source->GetServerType());
    clone->Params = source->Params;
    clone->SetPassword(source->GetPassword());
    clone->SetUserName(source->GetUserName());
    clone->SetDatabase(source->GetDatabase());
    clone->SetProtocol(source->GetProtocol());
    clone->SetServer(source->GetServer());
    clone->SetSQLDialect(source->GetSQLDialect());
    clone->Params = source->Params;
    // SetSessionManager also adds the clone to that manager's list of connections.
    clone->SetSessionManager(source->SessionManager());
    clone->IsClone = true;
    if (connect)
        clone->Connect();
    return clone;
}
