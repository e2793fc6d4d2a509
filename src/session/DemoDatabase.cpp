/*
 * Creates the demo database from the SQL script stored as a Qt resource and registers it under the
 * demo alias. The build works on a ".building" file: it creates and detaches an empty database,
 * reopens it through the connectivity layer and runs the script. It then closes the connection and
 * renames the file to the final path, and any failure along the way deletes the partial file.
 * EnsureDemoDatabase creates the file only when it is missing and registers it only when the alias
 * is absent, reporting each step in its result.
 */
#include "session/DemoDatabase.h"

#include "app/DBRegistration.h"
#include "db/ConnectivityFactory.h"
#include "db/firebird/FbAttachment.h"
#include "schema/interbase/IBVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const char* const DemoAlias = "Demo";

namespace {

const char* const DemoUser = "SYSDBA";

void CreateDemoDatabase(const QString& path)
{
    QFile script(QStringLiteral(":/demo.sql"));
    if (!script.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The demo script is missing from the program."));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Exception(QStringLiteral("Cannot create the folder of %1.").arg(path));
    const QString building = path + QStringLiteral(".building");
    // A partial file left by an earlier failed build is removed so that CreateDatabase starts from
    // nothing.
    QFile::remove(building);
    TFbCreateParams params;
    params.Database = building;
    params.UserName = QString::fromLatin1(DemoUser);
    params.DefaultCharacterSet = QStringLiteral("UTF8");
    {
        TFbAttachment creator;
        creator.CreateDatabase(params);
        creator.Detach();
    }
    try {
        TDBConnectionSpec spec = TDBConnectionSpec::Parse(building);
        spec.UserName = QString::fromLatin1(DemoUser);
        std::unique_ptr<TDBConnectedDatabase> database = TDBConnectedDatabase::Open(spec);
        std::unique_ptr<TDBW_Script> runner =
            TDBW_ConnectivityFactory::CreateScript(database->Connection());
        runner->SetConnection(database->Connection());
        runner->SetSQL(QString::fromUtf8(script.readAll()));
        QStringList failures;
        runner->OnError = [&failures](TDBW_Script*, std::int64_t, bool& doContinue,
                                      const QStringList& statement, const QStringList& message,
                                      int) {
            failures << statement.join(u'\n') + QStringLiteral(": ") + message.join(u'\n');
            // The first failing statement stops the script. Its text and message are collected and
            // thrown only after the connection is closed.
            doContinue = false;
        };
        runner->Execute();
        database->Close();
        if (!failures.isEmpty())
            throw Exception(QStringLiteral("The demo script failed: ") + failures.join(u'\n'));
    } catch (...) {
        QFile::remove(building);
        throw;
    }
    // QFile::rename does not overwrite, so an existing file at path makes this step fail.
    if (!QFile::rename(building, path))
        throw Exception(QStringLiteral("Cannot put the demo database in place at %1.").arg(path));
}

bool RegisterDemo(TDBRegistrationManager& manager, const QString& path)
{
    // An existing Demo registration is left untouched, even if it points to another file.
    if (manager.Find(QString::fromLatin1(DemoAlias)))
        return false;
    std::unique_ptr<TDBRegistration> registration = manager.NewRegistration();
    registration->SetAlias(QString::fromLatin1(DemoAlias));
    registration->SetDescription(QStringLiteral("The demo database of Tamrin"));
    registration->Properties().SetDatabase(path);
    registration->Properties().SetProtocol(0);
    registration->Properties().SetUserName(QString::fromLatin1(DemoUser));
    registration->Properties().SetCharset(QStringLiteral("UTF8"));
    manager.Add(std::move(registration));
    manager.Save();
    return true;
}

} // namespace

TDemoDatabase EnsureDemoDatabase()
{
    return EnsureDemoDatabase(TDBRegistrationManager::Instance());
}

TDemoDatabase EnsureDemoDatabase(TDBRegistrationManager& registrations)
{
    TDemoDatabase demo;
    demo.Path = ApplicationDataFolder() + QStringLiteral("demo.fdb");
    if (!QFile::exists(demo.Path)) {
        CreateDemoDatabase(demo.Path);
        demo.Created = true;
    }
    // Registration is attempted even when the file already existed, so a removed registration is
    // restored.
    demo.Registered = RegisterDemo(registrations, demo.Path);
    demo.RegistrationFile = registrations.FileName();
    return demo;
}

TConnectionSettings DemoConnection(const QString& path)
{
    TConnectionSettings settings;
    settings.Database = path;
    settings.User = QString::fromLatin1(DemoUser);
    return settings;
}
