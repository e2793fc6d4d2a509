#include "cli/DemoCommand.h"

#include "app/DBRegistration.h"
#include "cli/DebugSession.h"
#include "cli/ExitCodes.h"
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

QString ValueText(const Variant& value)
{
    if (value.IsEmpty())
        return QStringLiteral("NULL");
    if (value.IfString())
        return QLatin1Char('\'') + value.AsString() + QLatin1Char('\'');
    return value.AsString();
}

// The debugger's place: the routine, its current line with two lines around
// it, and the variables of the current call.
class TDemoView
{
public:
    TDemoView(TIBDebugger& debugger, QTextStream& out) : FDebugger(debugger), FOut(out) {}

    void Where(const QString& what)
    {
        FOut << "\n== " << what << "\n";
        TDebugProcedure* routine = FDebugger.GetCurrentRoutine();
        TInterpretedDebugStatement* statement = FDebugger.CurrentStatement;
        if (!routine || !statement) {
            if (routine && routine != FDebugger.OutermostRuntime)
                FOut << "   (" << routine->RoutineName
                     << " has run to its end; the next step returns to the caller)\n";
            else
                FOut << "   (the routine has run to its end)\n";
            return;
        }
        const QStringList lines = routine->GetDebugSource().split(u'\n');
        const int current = statement->Line();
        FOut << "   in " << routine->RoutineName << ", line " << current + 1 << ":\n";
        for (int line = std::max(0, current - 2); line <= std::min<int>(lines.size() - 1, current + 2);
             ++line) {
            const QChar mark = line == current ? u'>' : u' ';
            FOut << "   " << mark << QStringLiteral("%1").arg(line + 1, 3) << "  "
                 << QString(lines[line]).replace(u'\t', QStringLiteral("  ")) << "\n";
        }
    }

    void Variables()
    {
        TDebugProcedure* routine = FDebugger.GetCurrentRoutine();
        if (!routine)
            return;
        FOut << "   variables:";
        for (const auto& variable : routine->Variables())
            FOut << " " << variable->Name << "=" << ValueText(variable->Value);
        FOut << "\n";
    }

    void CallStack()
    {
        FOut << "   call stack:";
        TCallStack& stack = FDebugger.CallStack();
        for (int i = 0; i < stack.Count(); ++i)
            FOut << (i ? " <- " : " ") << stack.Items(i)->GetCaption();
        FOut << "\n";
    }

private:
    TIBDebugger& FDebugger;
    QTextStream& FOut;
};

// The line of the first call of another procedure in routine.
int FirstCallLine(TDebugProcedure& routine)
{
    for (TInterpretedDebugStatement* statement : routine.GetAllStatements())
        if (dynamic_cast<TDebugExecuteProcedureStatement*>(statement))
            return statement->Line();
    return -1;
}

int Debug(const QString& path, QTextStream& out)
{
    TDebugSession session;
    TConnectionSettings settings;
    settings.Database = path;
    settings.User = QString::fromLatin1(DemoUser);
    session.Open(settings);
    session.PrepareProcedure(QStringLiteral("ORDER_LINES"));
    session.SetProcedureInput(QStringLiteral("ORDER_ID"), QStringLiteral("1"));
    TIBDebugger& debugger = *session.Debugger();
    TDemoView view(debugger, out);
    session.OnRow = [&out](const TSessionValues& row) {
        out << "   SUSPEND returns a row:";
        for (const TSessionValue& value : row)
            out << " " << value.Name << "=" << ValueText(value.Value);
        out << "\n";
    };

    out << "\nDebugging ORDER_LINES(ORDER_ID = 1) of the demo database.\n";
    const int callLine = FirstCallLine(*debugger.OuterProcedure);
    TBreakPointInfo* breakpoint = debugger.ToggleBreakpoint(debugger.OuterProcedure, callLine);
    out << "Breakpoint set on line " << callLine + 1 << ", where LINE_PRICE is called.\n";

    debugger.StartExecute();
    debugger.Run(RunTarget::Run);
    view.Where(QStringLiteral("Run: stopped at the breakpoint"));
    view.Variables();

    debugger.TraceInto();
    view.Where(QStringLiteral("Trace Into: inside the called procedure"));
    view.CallStack();
    view.Variables();
    for (int i = 0; i < 2; ++i) {
        debugger.StepOver();
        view.Where(QStringLiteral("Step Over"));
        view.Variables();
    }
    debugger.StepOut();
    view.Where(QStringLiteral("Step Out: to the end of the called procedure"));
    view.Variables();
    debugger.StepOver();
    view.Where(QStringLiteral("Step Over: back in the caller, AMOUNT returned"));
    view.Variables();

    debugger.RemoveBreakpoint(breakpoint);
    out << "\nBreakpoint removed; Run to the end:\n";
    debugger.Run(RunTarget::Run);
    view.Where(QStringLiteral("The end"));

    out << "\nRows ORDER_LINES returned:\n";
    for (const TSessionValues& row : session.Rows()) {
        out << "  ";
        for (const TSessionValue& value : row)
            out << " " << value.Name << "=" << ValueText(value.Value);
        out << "\n";
    }
    session.EndTransaction(false);
    out << "\nThe debug transaction was rolled back; the demo database is unchanged.\n";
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
        return Debug(path, out);
    } catch (const EDebugSessionError& error) {
        err << error.Message() << "\n";
        return ExitDebuggerError;
    } catch (const Exception& error) {
        err << error.Message() << "\n";
        return ExitDebuggerError;
    }
}
