#pragma once

// A database session ties one connected connection to the schema model: it
// makes the database object of the right kind for the connection on demand
// and keeps the list of its schemas. The schema model implements the two
// interfaces below and registers its database creators by schema type, so
// this layer never depends on it.

#include "db/DB.h"

#include <functional>
#include <memory>
#include <vector>

class IDBW_DatabaseSession;

class IDBW_Database
{
public:
    virtual ~IDBW_Database() = default;
    virtual void SetSession(IDBW_DatabaseSession* session) = 0;
    virtual void Unload() = 0;
};

class IDBW_Schema
{
public:
    using TSchemaEventHandler = std::function<void(IDBW_Schema*, int event)>;

    virtual ~IDBW_Schema() = default;
    virtual IDBW_DatabaseSession* GetSession() const = 0;
    virtual void SetSession(IDBW_DatabaseSession* session) = 0;
    virtual std::shared_ptr<IDBW_Database> GetDatabase() const = 0;
    virtual void SetDatabase(std::shared_ptr<IDBW_Database> database) = 0;
    virtual TDBW_Connection* GetConnection() const = 0;
    virtual void SetConnection(TDBW_Connection* connection) = 0;
    virtual void SetEventHandler(TSchemaEventHandler handler) = 0;
    virtual void Unload() = 0;
};

using TDBW_SchemaList = std::vector<std::shared_ptr<IDBW_Schema>>;

class IDBW_DatabaseSession
{
public:
    virtual ~IDBW_DatabaseSession() = default;
    virtual TDBW_Connection* GetConnection() const = 0;
    virtual void SetConnection(TDBW_Connection* connection) = 0;
    virtual TDBW_SchemaList& GetSchemas() = 0;
    virtual std::shared_ptr<IDBW_Database> GetDatabase() = 0;
    virtual bool HasMultipleSchemas() = 0;
    virtual void CloseSession() = 0;
};

// The schema type that models databases of a connectivity type; raises
// "Unknown connection type in DBW_ConnectionTypeToSchemaType (unit
// uDBW_DBObjects)" for a type without one.
int DBW_ConnectionTypeToSchemaType(TDBW_ConnectivityType type);

// Registered by the schema model, one creator per schema type.
using TDBW_DatabaseCreator = std::function<std::shared_ptr<IDBW_Database>()>;
void RegisterDatabaseCreator(int schemaType, TDBW_DatabaseCreator creator);

class TDBW_DatabaseSession : public IDBW_DatabaseSession
{
public:
    // The session does not own the connection.
    explicit TDBW_DatabaseSession(TDBW_Connection* connection = nullptr);

    TDBW_Connection* GetConnection() const override { return FConnection; }
    void SetConnection(TDBW_Connection* connection) override { FConnection = connection; }
    TDBW_SchemaList& GetSchemas() override;
    std::shared_ptr<IDBW_Database> GetDatabase() override;
    bool HasMultipleSchemas() override;
    void CloseSession() override;

    virtual void SchemaEvent(IDBW_Schema* schema, int event);

protected:
    // Fills the schema list; this class adds none.
    virtual void LoadSchemas() {}

private:
    TDBW_Connection* FConnection;
    std::shared_ptr<IDBW_Database> FDatabase;
    std::unique_ptr<TDBW_SchemaList> FSchemas;
};
