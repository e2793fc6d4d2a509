#pragma once

// Throwaway databases for tests that need a Firebird server or the embedded
// engine. Credentials come from the environment (TAMRIN_TEST_USER,
// TAMRIN_TEST_PASSWORD; scripts/test.env), never from the source.
//
// Every database lives in a folder of its own that is removed with it. A
// database reached over TCP is created by the server, which runs as another
// user, so its folder is open to everyone.

#include "../../support/TestPrinters.h"
#include "db/firebird/FbAttachment.h"
#include "db/firebird/FbStatement.h"
#include "db/firebird/FbTransaction.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace FbTest {

enum class TAccess
{
    Embedded,
    Tcp
};

inline const char* AccessName(TAccess access)
{
    return access == TAccess::Embedded ? "Embedded" : "Tcp";
}

inline void PrintTo(TAccess access, std::ostream* out)
{
    *out << AccessName(access);
}

inline QString Environment(const char* name, const char* fallback = nullptr)
{
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
        return QString::fromLocal8Bit(value);
    if (fallback != nullptr)
        return QString::fromLatin1(fallback);
    throw std::runtime_error(std::string(name) +
                             " is not set; export the variables of scripts/test.env");
}

inline QString User()
{
    return Environment("TAMRIN_TEST_USER");
}
inline QString Password()
{
    return Environment("TAMRIN_TEST_PASSWORD");
}
inline QString Host()
{
    return Environment("TAMRIN_TEST_HOST", "127.0.0.1");
}
inline int Port()
{
    return Environment("TAMRIN_TEST_PORT", "3050").toInt();
}

// "host/port:path" for the server, the path itself for the embedded engine.
inline QString DatabaseString(TAccess access, const QString& path, int port = 0)
{
    if (access == TAccess::Embedded)
        return path;
    return QStringLiteral("%1/%2:%3").arg(Host()).arg(port > 0 ? port : Port()).arg(path);
}

// A folder of its own, removed with everything in it.
class TTempFolder
{
public:
    TTempFolder()
    {
        if (!FDir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther |
                                               QFileDevice::ExeOther);
    }
    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir{QDir::tempPath() + QStringLiteral("/tamrin-fb-XXXXXX")};
};

// A database created for one test and dropped when the object goes.
class TScratchDatabase
{
public:
    explicit TScratchDatabase(TAccess access, TFbCreateParams params = {})
        : FAccess(access), FPath(FFolder.File(QStringLiteral("test.fdb")))
    {
        params.Database = FbTest::DatabaseString(access, FPath);
        params.UserName = User();
        params.Password = Password();
        TFbAttachment creator;
        creator.CreateDatabase(params);
        creator.Detach();
    }
    ~TScratchDatabase()
    {
        try {
            TFbAttachment dropper;
            dropper.Attach(ConnectParams());
            dropper.Drop();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "cannot drop the test database " << FPath.toStdString() << ": "
                          << error.what();
        }
    }
    TScratchDatabase(const TScratchDatabase&) = delete;
    TScratchDatabase& operator=(const TScratchDatabase&) = delete;

    TAccess Access() const { return FAccess; }
    const QString& Path() const { return FPath; }
    QString DatabaseString() const { return FbTest::DatabaseString(FAccess, FPath); }

    TFbConnectParams ConnectParams(const QString& characterSet = QString(), int dialect = 3) const
    {
        TFbConnectParams params;
        params.Database = DatabaseString();
        params.UserName = User();
        params.Password = Password();
        params.CharacterSet = characterSet;
        params.Dialect = dialect;
        return params;
    }

    std::unique_ptr<TFbAttachment> Connect(const QString& characterSet = QString(),
                                           int dialect = 3) const
    {
        auto attachment = std::make_unique<TFbAttachment>();
        attachment->Attach(ConnectParams(characterSet, dialect));
        return attachment;
    }

private:
    TAccess FAccess;
    TTempFolder FFolder;
    QString FPath;
};

// Runs statements one by one in a transaction of their own and commits;
// for DDL and test data. Texts are taken as written (no parameter markers).
inline void Execute(TFbAttachment& attachment, const QStringList& statements)
{
    TFbTransaction transaction(attachment);
    transaction.Start();
    for (const QString& sql : statements) {
        TFbStatement statement(attachment, transaction);
        statement.SetParamCheck(false);
        statement.Prepare(sql);
        statement.Execute();
    }
    transaction.Commit();
}

// The first column of the first row of a query run in a transaction of its own.
inline Variant QueryValue(TFbAttachment& attachment, const QString& sql)
{
    TFbTransaction transaction(attachment, TFbIsolation::ReadCommitted);
    transaction.Start();
    TFbStatement statement(attachment, transaction);
    statement.Prepare(sql);
    statement.Open();
    if (!statement.Fetch())
        throw std::runtime_error("the query returned no row: " + sql.toStdString());
    Variant value = statement.Value(0);
    statement.Close();
    transaction.Commit();
    return value;
}

} // namespace FbTest
