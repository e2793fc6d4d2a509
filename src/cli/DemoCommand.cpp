#include "cli/DemoCommand.h"

#include "app/DBRegistration.h"
#include "cli/DebugSession.h"
#include "cli/ExitCodes.h"
#include "cli/InteractiveSession.h"
#include "db/ConnectivityFactory.h"
#include "db/firebird/FbAttachment.h"
#include "engine/DebugProceduralStatements.h"
#include "engine/interbase/IBDebugger.h"
#include "schema/interbase/IBVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const DemoAlias = "Demo";
const char* const DemoUser = "SYSDBA";

QString DemoDatabasePath()
{
    return ApplicationDataFolder() + QStringLiteral("demo.fdb");
}

// The demo database from the script the program ships, made under a
// temporary name and put in place only when complete.
void CreateDemoDatabase(const QString& path, QTextStream& out)
{
    QFile script(QStringLiteral(":/demo.sql"));
    if (!script.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The demo script is missing from the program."));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Exception(QStringLiteral("Cannot create the folder of %1.").arg(path));
    const QString building = path + QStringLiteral(".building");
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
    if (!QFile::rename(building, path))
        throw Exception(QStringLiteral("Cannot put the demo database in place at %1.").arg(path));
    out << "Created the demo database " << QDir::toNativeSeparators(path) << "\n";
}

void RegisterDemo(const QString& path, QTextStream& out)
{
    TDBRegistrationManager& manager = TDBRegistrationManager::Instance();
    if (manager.Find(QString::fromLatin1(DemoAlias)))
        return;
    std::unique_ptr<TDBRegistration> registration = manager.NewRegistration();
    registration->SetAlias(QString::fromLatin1(DemoAlias));
    registration->SetDescription(QStringLiteral("The demo database of Tamrin"));
    registration->Properties().SetDatabase(path);
    registration->Properties().SetProtocol(0);
    registration->Properties().SetUserName(QString::fromLatin1(DemoUser));
    registration->Properties().SetCharset(QStringLiteral("UTF8"));
    manager.Add(std::move(registration));
    manager.Save();
    out << "Registered it as \"" << DemoAlias << "\" in "
        << QDir::toNativeSeparators(manager.FileName()) << "\n";
}

// The line of the first call of another procedure in routine.
int FirstCallLine(TDebugProcedure& routine)
{
    for (TInterpretedDebugStatement* statement : routine.GetAllStatements())
        if (dynamic_cast<TDebugExecuteProcedureStatement*>(statement))
            return statement->Line();
    return -1;
}

// A scripted session of tamrin-cli debug: each command is shown as if typed
// at the prompt, then what it answers.
int Debug(const QString& path, QTextStream& out, QTextStream& err)
{
    TDebugSession session;
    TConnectionSettings settings;
    settings.Database = path;
    settings.User = QString::fromLatin1(DemoUser);
    session.Open(settings);
    TInteractiveSession interactive(session, false, out, err);
    const auto command = [&](const QString& line, const char* what) {
        out << "\n# " << what << "\n(tamrin) " << line << "\n";
        out.flush();
        const int code = interactive.Execute(line);
        if (code != ExitSuccess)
            throw Exception(QStringLiteral("The demo's command \"%1\" failed.").arg(line));
    };

    out << "\nA debugging of ORDER_LINES in the demo database, as typed at the prompt of\n"
           "tamrin-cli debug --alias Demo.\n";
    command(QStringLiteral("debug procedure ORDER_LINES ORDER_ID=1"),
            "Start debugging with ORDER_ID = 1; execution stands before the first statement.");
    const int callLine = FirstCallLine(*session.Debugger()->OuterProcedure);
    command(QStringLiteral("break %1").arg(callLine + 1), "A breakpoint where LINE_PRICE is called.");
    const char* const steps[][2] = {
        {"run", "Run to the breakpoint."},
        {"vars", "The variables of ORDER_LINES."},
        {"into", "Trace Into: inside the called procedure."},
        {"stack", "The call stack."},
        {"step", "Step Over."},
        {"step", "Step Over."},
        {"vars", "The variables of LINE_PRICE."},
        {"out", "Step Out: to the end of LINE_PRICE."},
        {"step", "Back in the caller, AMOUNT returned."},
        {"delete 1", "Remove the breakpoint."},
        {"run", "Run to the end."},
        {"results", "The rows each routine returned."},
        {"stop", "End the debugging; nothing was committed."},
    };
    for (const auto& [line, what] : steps)
        command(QString::fromLatin1(line), what);
    out << "\nThe demo database is unchanged. Try it yourself: tamrin-cli debug --alias Demo\n";
    return ExitSuccess;
}

} // namespace

int RunDemoCommand(QTextStream& out, QTextStream& err)
{
    try {
        const QString path = DemoDatabasePath();
        if (QFile::exists(path))
            out << "Using the demo database " << QDir::toNativeSeparators(path) << "\n";
        else
            CreateDemoDatabase(path, out);
        RegisterDemo(path, out);
        return Debug(path, out, err);
    } catch (const EDebugSessionError& error) {
        err << error.Message() << "\n";
        return ExitDebuggerError;
    } catch (const Exception& error) {
        err << error.Message() << "\n";
        return ExitDebuggerError;
    }
}
