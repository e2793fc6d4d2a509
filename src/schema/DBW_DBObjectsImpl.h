#pragma once

// The server-neutral classes of the schema model: the common attributes of
// every metadata object, the database object and the schema with its lazily
// loaded lists and its own metadata cursor.

#include "schema/DBW_DBObjects.h"
#include "support/StringList.h"

#include <map>
#include <memory>
#include <set>

class TDBW_BaseSimpleObject : public TStatedInterfaceObject, public virtual IDBW_BaseInterface
{
public:
    explicit TDBW_BaseSimpleObject(TDBW_ObjectType type) : FObjectType(type) {}

    QString GetName() const override { return FName; }
    // Only while loading or on a new object.
    void SetName(const QString& name) override;
    QString GetDescription() const override { return FDescription; }
    void SetDescription(const QString& description) override;
    TDBW_ObjectType GetObjectType() const override { return FObjectType; }
    std::int64_t GetNumber() const override { return FNumber; }
    void SetNumber(std::int64_t number) override;
    QString GetSchemaName() const override { return QString(); }
    QString GetQualifiedName() const override { return FName; }
    QString GetObjectTypeName(bool plural) const override;
    QUuid GetObjectGUID() override;
    TObjectState GetState() const override { return State(); }
    void Refresh() override {}
    void Unload() override {}

protected:
    // Raises EAttributeCannotBeModified unless loading or new.
    void CheckModifiable(const QString& attribute) const;

private:
    TDBW_ObjectType FObjectType;
    QString FName;
    QString FDescription;
    std::int64_t FNumber = 0;
    QUuid FObjectGUID;
};

class TDBW_BaseObject : public TDBW_BaseSimpleObject
{
public:
    using TDBW_BaseSimpleObject::TDBW_BaseSimpleObject;

    // Raises "No name assigned to object." for an object without a name.
    void CheckName() const;

    TStringList Properties;
};

// An object that belongs to a schema.
class TDBW_GenericSchemaObject : public TDBW_BaseObject, public virtual IDBW_SchemaObject
{
public:
    TDBW_GenericSchemaObject(TDBW_ObjectType type, IDBW_SchemaEx* schema)
        : TDBW_BaseObject(type), FSchema(schema)
    {}
    IDBW_SchemaEx* GetSchema() const override { return FSchema; }
    // Reloads the object through its schema.
    void Refresh() override;

private:
    IDBW_SchemaEx* FSchema;
};

class TDBW_Database : public IDBW_DatabaseEx,
                      public IDBW_ConnectionListener,
                      public std::enable_shared_from_this<TDBW_Database>
{
public:
    TDBW_Database() = default;
    ~TDBW_Database() override;
    TDBW_Database(const TDBW_Database&) = delete;
    TDBW_Database& operator=(const TDBW_Database&) = delete;

    void SetSession(IDBW_DatabaseSession* session) override;
    IDBW_DatabaseSession* GetSession() const override { return FSession; }
    TDBW_Connection* GetConnection() const override { return FConnection; }
    // Listens to the connection; a connected one is read at once.
    void SetConnection(TDBW_Connection* connection);
    TDBW_DatabaseUseType GetUseType() const override { return FUseType; }
    void SetUseType(TDBW_DatabaseUseType useType) { FUseType = useType; }
    void Unload() override;
    IDBW_SchemaEx* GetSchema() override;

    void ConnectionEvent(const IDBW_ConnectionEvent& event) override;

protected:
    // The schema type whose schema class GetSchema makes.
    virtual int SchemaType() const = 0;
    // After every connect of the connection.
    virtual void DoConnected() {}

private:
    IDBW_DatabaseSession* FSession = nullptr;
    TDBW_Connection* FConnection = nullptr;
    TDBW_DatabaseUseType FUseType = TDBW_DatabaseUseType::Connected;
    std::shared_ptr<IDBW_SchemaEx> FSchema;
};

class TDBW_Schema : public TDBW_BaseObject, public IDBW_SchemaEx, public IDBW_ConnectionListener
{
public:
    TDBW_Schema();
    ~TDBW_Schema() override;

    // Not the object interface's Unload: the schema's lists go.
    void Unload() override;

    IDBW_DatabaseSession* GetSession() const override { return FSession; }
    void SetSession(IDBW_DatabaseSession* session) override { FSession = session; }
    std::shared_ptr<IDBW_Database> GetDatabase() const override { return FDatabase.lock(); }
    void SetDatabase(std::shared_ptr<IDBW_Database> database) override;
    IDBW_DatabaseEx* GetDatabaseEx() const override;
    TDBW_Connection* GetConnection() const override { return FConnection; }
    // The schema listens to the connection and lets go of it when it goes.
    void SetConnection(TDBW_Connection* connection) override;
    void SetEventHandler(TSchemaEventHandler handler) override
    {
        FEventHandler = std::move(handler);
    }

    TDBW_InterfaceList& GetObjectList(TDBW_ObjectType type) override;
    bool IsObjectListLoaded(TDBW_ObjectType type) const override;
    void LoadSchemaObject(const QString& name, TDBW_ObjectType type) override;
    const QStringList& GetLoadMessages() const override { return FLoadMessages; }

    void ConnectionEvent(const IDBW_ConnectionEvent& event) override;

    // May veto the reload of one object: false skips it.
    std::function<bool(const QString& name, TDBW_ObjectType type)> OnBeforeLoadSchemaObject;
    // Hears every load message as it is added.
    std::function<void(const QString& message)> OnLoadMessage;

protected:
    // Whether the schema keeps a list for the type.
    virtual bool IsListType(TDBW_ObjectType type) const;
    // Fills the list of the type (and any list loaded together with it)
    // through InstallList; a type it does not fill stays an empty list.
    virtual void DoLoadObjectList(TDBW_ObjectType type) { (void)type; }
    // False when the type has no single-object loader.
    virtual bool DoLoadSchemaObject(const QString& name, TDBW_ObjectType type)
    {
        (void)name;
        (void)type;
        return false;
    }

    // Sorts the list by name and keeps it as the list of its type.
    void InstallList(std::unique_ptr<TDBW_InterfaceList> list);
    void AddLoadMessage(const QString& message);
    // The same for a message that may be empty (nothing to say).
    void AddMessageIfAny(const QString& message)
    {
        if (!message.isEmpty())
            AddLoadMessage(message);
    }

    // The metadata cursor in the metadata transaction, made on first use.
    TDBW_Cursor& Getq();
    // Runs a metadata query of the given lines and hands every row to
    // onRow; closes the cursor and commits, or closes and rolls back and
    // passes the failure on.
    void RunMetadataQuery(const QStringList& lines, const std::function<void(TDBW_Cursor&)>& onRow);

private:
    void ReleaseConnection();

    IDBW_DatabaseSession* FSession = nullptr;
    std::weak_ptr<IDBW_Database> FDatabase;
    TDBW_Connection* FConnection = nullptr;
    TSchemaEventHandler FEventHandler;
    std::map<TDBW_ObjectType, std::unique_ptr<TDBW_InterfaceList>> FLists;
    std::unique_ptr<TDBW_Transaction> FTransaction;
    std::unique_ptr<TDBW_Cursor> FCursor;
    QStringList FLoadMessages;
};
