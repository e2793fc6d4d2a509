/*
 * Implements the databases subcommand, which lists, adds and removes entries in the shared
 * registration manager. RunDatabasesCommand picks the subcommand from the first argument and
 * passes the remaining arguments to List, Add or Remove. Add and Remove call Save on the manager
 * once it has changed. Registration errors end with the usage exit code and any other Exception
 * with the file-error code, so the process exit code tells a bad request apart from a storage
 * problem.
 */
#include "cli/DatabasesCommand.h"

#include "app/DBRegistration.h"
#include "cli/ExitCodes.h"

#include <QDir>

// Add, Remove and the dispatcher each print this text whenever the arguments cannot be used.
const char* const DatabasesUsage =
    "Usage: tamrin-cli databases list\n"
    "       tamrin-cli databases add ALIAS --database PATH|HOST[/PORT]:PATH [--user U]\n"
    "                                [--password P] [--role R] [--charset C] [--description T]\n"
    "                                [--client-library PATH]\n"
    "       tamrin-cli databases remove ALIAS\n"
    "  The registrations live in databases.xml in the application data folder;\n"
    "  a password goes to the desktop keyring, never into the file: without a\n"
    "  keyring it is not kept, and is given at connect time (--password or\n"
    "  $TAMRIN_PASSWORD).\n";

namespace {

// Writes one tab-separated line per registration, in the manager's order: alias, the database
// string of its connection spec, the user name, and the description only when there is one.
int List(QTextStream& out)
{
    TDBRegistrationManager& manager = TDBRegistrationManager::Instance();
    for (int i = 0; i < manager.Count(); ++i) {
        TDBRegistration* registration = manager.Items(i);
        TDBRegProperties& properties = registration->Properties();
        out << registration->Alias() << '\t'
            << registration->ConnectionSpec(QString(), QString()).DatabaseString() << '\t'
            << properties.UserName();
        if (!registration->Description().isEmpty())
            out << '\t' << registration->Description();
        out << '\n';
    }
    return ExitSuccess;
}

int Add(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // The alias must come first and must not look like an option, so "add --database x" is refused
    // instead of registering "--database".
    if (arguments.isEmpty() || arguments[0].startsWith(QLatin1String("--"))) {
        err << DatabasesUsage;
        return ExitUsage;
    }
    const QString alias = arguments[0];
    QString database, user, password, role, charset, description, library;
    // Options are read as option/value pairs from index 1. For "prod --database srv:/d.fdb --user
    // sys", --database is read at i=1 and --user at i=3. A repeated option keeps its last value.
    for (int i = 1; i < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        // An option in the last position has no value after it.
        if (i + 1 >= arguments.size()) {
            err << QStringLiteral("%1 needs a value.\n").arg(option) << DatabasesUsage;
            return ExitUsage;
        }
        const QString& value = arguments[i + 1];
        if (option == QLatin1String("--database"))
            database = value;
        else if (option == QLatin1String("--user"))
            user = value;
        else if (option == QLatin1String("--password"))
            password = value;
        else if (option == QLatin1String("--role"))
            role = value;
        else if (option == QLatin1String("--charset"))
            charset = value;
        else if (option == QLatin1String("--description"))
            description = value;
        else if (option == QLatin1String("--client-library"))
            library = value;
        else {
            err << QStringLiteral("Unknown option %1.\n").arg(option) << DatabasesUsage;
            return ExitUsage;
        }
    }
    // --database is the only required option; every other property may stay empty.
    if (database.isEmpty()) {
        err << QStringLiteral("Give the database with --database.\n") << DatabasesUsage;
        return ExitUsage;
    }
    TDBRegistrationManager& manager = TDBRegistrationManager::Instance();
    // A duplicate alias is refused before any registration is built, so the file stays unchanged.
    if (manager.Find(alias)) {
        err << QStringLiteral("A database is registered as \"%1\" already.\n").arg(alias);
        return ExitUsage;
    }
    // The --database text is split into server, protocol and database, and each part is stored as
    // its own property.
    const TDBConnectionSpec spec = TDBConnectionSpec::Parse(database);
    std::unique_ptr<TDBRegistration> registration = manager.NewRegistration();
    registration->SetAlias(alias);
    registration->SetDescription(description);
    TDBRegProperties& properties = registration->Properties();
    properties.SetHostName(spec.Server);
    properties.SetProtocol(spec.Protocol);
    properties.SetDatabase(spec.Database);
    properties.SetUserName(user);
    properties.SetRole(role);
    properties.SetCharset(charset);
    properties.SetClientLibrary(library);
    // An empty password is never passed on, so the registration gets no password at all.
    if (!password.isEmpty())
        registration->SetPassword(password);
    // Save notes, such as a password that could not be kept, go to the error stream while the
    // command still succeeds.
    manager.Add(std::move(registration));
    manager.Save();
    for (const QString& note : manager.SaveNotes())
        err << note << '\n';
    out << QStringLiteral("Registered \"%1\" in %2.\n")
               .arg(alias, QDir::toNativeSeparators(manager.FileName()));
    return ExitSuccess;
}

int Remove(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // Remove takes exactly one alias and no options.
    if (arguments.size() != 1) {
        err << DatabasesUsage;
        return ExitUsage;
    }
    TDBRegistrationManager& manager = TDBRegistrationManager::Instance();
    // An unknown alias ends up in the EDBRegistrationError handler of RunDatabasesCommand, which
    // reports that nothing changed.
    TDBRegistration* registration = manager.Get(arguments[0]);
    manager.Remove(registration);
    manager.Save();
    out << QStringLiteral("Removed \"%1\".\n").arg(arguments[0]);
    return ExitSuccess;
}

} // namespace

int RunDatabasesCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    try {
        // "list" is accepted only on its own, so "list extra" falls through to the usage text.
        if (arguments.size() == 1 && arguments[0] == QLatin1String("list"))
            return List(out);
        if (!arguments.isEmpty() && arguments[0] == QLatin1String("add"))
            return Add(arguments.mid(1), out, err);
        if (!arguments.isEmpty() && arguments[0] == QLatin1String("remove"))
            return Remove(arguments.mid(1), out, err);
    } catch (const EDBRegistrationError& error) {
        // An unknown alias or a damaged file: nothing was changed.
        err << error.Message() << '\n';
        return ExitUsage;
    } catch (const Exception& error) {
        err << error.Message() << '\n';
        return ExitFileError;
    }
    // An empty argument list or an unknown subcommand lands here.
    err << DatabasesUsage;
    return ExitUsage;
}
