#pragma once

// Connections, sessions and schemas on throwaway databases for the schema
// tests. The application data folder points at a temporary folder for the
// whole program, so no test reads or writes the user's own files.

#include "../db/firebird/FbTestSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/DBSession.h"
#include "db/firebird/DBW_InterBase.h"
#include "schema/interbase/IBDatabase.h"
#include "schema/interbase/IBSSchema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace SchemaTest {

using FbTest::TAccess;

class TSchemaEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(FFolder.isValid());
        SetApplicationDataFolder(FFolder.path() + QStringLiteral("/Tamrin for InterBase/"));
        ResetDBTypeInfos();
        RegisterInterBaseConnectivity();
        RegisterInterBaseSchema();
    }

private:
    QTemporaryDir FFolder;
};

inline const bool SchemaEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new TSchemaEnvironment), true);

// port 0 is the test server's own port.
inline std::unique_ptr<TDBW_Connection> Connect(TAccess access, const QString& path,
                                                int dialect = 3,
                                                const QString& charset = QStringLiteral("UTF8"),
                                                int port = 0)
{
    std::unique_ptr<TDBW_Connection> connection =
        TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
    connection->SetUserName(FbTest::User());
    connection->SetPassword(FbTest::Password());
    connection->SetDatabase(path);
    if (access == TAccess::Tcp) {
        connection->SetServer(
            QStringLiteral("%1/%2").arg(FbTest::Host()).arg(port > 0 ? port : FbTest::Port()));
        connection->SetProtocol(QStringLiteral("2"));
    } else {
        connection->SetProtocol(QStringLiteral("0"));
    }
    connection->SetSQLDialect(dialect);
    connection->Params.SetValue(QStringLiteral("CHARACTER_SET"), charset);
    connection->Connect();
    return connection;
}

// Runs an isql-style script (SET TERM understood), every statement
// committed as it runs; a failing statement fails the test.
inline void RunScript(TDBW_Connection& connection, const QString& text)
{
    std::unique_ptr<TDBW_Script> script = TDBW_ConnectivityFactory::CreateScript(&connection);
    script->SetConnection(&connection);
    script->SetSQL(text);
    QStringList failures;
    script->OnError = [&failures](TDBW_Script*, std::int64_t, bool& doContinue,
                                  const QStringList& statement, const QStringList& message, int) {
        failures << statement.join(u'\n') + QStringLiteral(" -> ") + message.join(u'\n');
        doContinue = false;
    };
    script->Execute();
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(u'\n').toStdString());
}

// One connected database with its session, database object and schema.
struct TConnectedSchema
{
    TConnectedSchema(TAccess access, const QString& path, int dialect = 3, int port = 0)
        : Connection(Connect(access, path, dialect, QStringLiteral("UTF8"), port)),
          Session(Connection.get())
    {
        Database = std::dynamic_pointer_cast<TIBDatabase>(Session.GetDatabase());
        if (!Database)
            throw std::runtime_error("the session did not make a TIBDatabase");
        Schema = dynamic_cast<TIBSSchema*>(Database->GetSchema());
        if (!Schema)
            throw std::runtime_error("the database did not make a TIBSSchema");
    }
    ~TConnectedSchema() { Session.CloseSession(); }

    template <class T> T* Find(TDBW_ObjectType type, const QString& name)
    {
        return dynamic_cast<T*>(Schema->GetObjectList(type).FindByName(name));
    }

    std::unique_ptr<TDBW_Connection> Connection;
    TDBW_DatabaseSession Session;
    std::shared_ptr<TIBDatabase> Database;
    TIBSSchema* Schema = nullptr;
};

} // namespace SchemaTest
