// The database of a debugging: the connection, its routines, and the
// routines opened in the debugging with their sources.

#include "session/DebugSession.h"

#include "app/DBRegistration.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBSSchema.h"
#include "session/SessionFailure.h"
#include "session/SessionValues.h"

#include <algorithm>

// A second Connect is refused. The spec is parsed from the database text, and the settings then
// overwrite its user, password, character set, role and client library.
void TDebugSession::Connect(const TConnectionSettings& settings)
{
    if (FConnected)
        Fail(TSessionFailure::Refused, QStringLiteral("A database is connected already."));
    try {
        TDBConnectionSpec spec = TDBConnectionSpec::Parse(settings.Database);
        spec.UserName = settings.User;
        spec.Password = settings.Password;
        spec.CharacterSet = settings.Charset;
        spec.Role = settings.Role;
        spec.ClientLibrary = settings.ClientLibrary;
        FConnected = TDBConnectedDatabase::Open(spec);
        FSchema = dynamic_cast<TIBSSchema*>(FConnected->Schema());
    } catch (const std::exception& error) {
        const QString message = ErrorMessageText(error);
        FSchema = nullptr;
        FConnected.reset();
        Fail(TSessionFailure::Connection,
             QStringLiteral("Cannot connect to %1: %2").arg(settings.Database, message));
    }
    // The dynamic_cast gives null when the connected schema is not a TIBSSchema; the connection is
    // then dropped before failing.
    if (!FSchema) {
        FConnected.reset();
        Fail(TSessionFailure::Debugger,
             QStringLiteral("The database %1 has no InterBase schema.").arg(settings.Database));
    }
    // The catalog is built over *FSchema, so it is made only once the schema is known, and the
    // database name is stored last.
    FCatalog = std::make_unique<TIBDebugRoutineCatalog>(*FSchema);
    FDatabaseName = settings.Database;
}

// Running is refused before Stop. The catalog is released before the schema pointer and connection
// it was built over.
void TDebugSession::Disconnect()
{
    RequireNotRunning();
    Stop();
    FCatalog.reset();
    FSchema = nullptr;
    FConnected.reset();
    FDatabaseName.clear();
}

bool TDebugSession::IsConnected() const
{
    return FConnected != nullptr;
}

// The listing order is: procedures, then functions, then each package followed by its procedures
// and functions, then triggers. Package members are named with the quoted package name and a dot,
// for example P.X.
std::vector<TRoutineListing> TDebugSession::ListRoutines() const
{
    RequireConnected();
    RequireNotRunning();
    std::vector<TRoutineListing> result;
    // Items of a list that are not IDBW_Routine are skipped. The signature comes from
    // ProcedureSignature.
    const auto listRoutines = [&result](TDBW_InterfaceList& list, const QString& kind,
                                        const QString& prefix) {
        for (int i = 0; i < list.Count(); ++i)
            if (auto* routine = list.ItemAs<IDBW_Routine>(i))
                result.push_back({kind, prefix + routine->GetName(), ProcedureSignature(*routine)});
    };
    listRoutines(FSchema->GetObjectList(ObjectTypes::Procedure), QStringLiteral("procedure"),
                 QString());
    listRoutines(FSchema->GetObjectList(ObjectTypes::Function), QStringLiteral("function"),
                 QString());
    TDBW_InterfaceList& packages = FSchema->GetObjectList(ObjectTypes::Module);
    for (int i = 0; i < packages.Count(); ++i)
        if (auto* package = packages.ItemAs<IDBW_Module>(i)) {
            result.push_back({QStringLiteral("package"), package->GetName(), QString()});
            const QString prefix = SQLIdentifier(package->GetName()) + u'.';
            listRoutines(package->GetProcedures(), QStringLiteral("procedure"), prefix);
            listRoutines(package->GetFunctions(), QStringLiteral("function"), prefix);
        }
    // Triggers are named after their relation, as RELATION.TRIGGER, and carry their type text
    // where other rows carry a signature.
    TDBW_InterfaceList& triggers = FSchema->GetObjectList(ObjectTypes::Trigger);
    for (int i = 0; i < triggers.Count(); ++i)
        if (auto* trigger = triggers.ItemAs<IDBW_Trigger>(i))
            result.push_back({QStringLiteral("trigger"),
                              trigger->GetRelationName() + u'.' + trigger->GetName(),
                              trigger->GetTriggerTypeText()});
    return result;
}

QString TDebugSession::RoutineName() const
{
    return FSource ? FSource->Name() : QString();
}

// Outside a move, the names are read live from the debugger.
QStringList TDebugSession::OpenRoutines() const
{
    // Trace Into opens routines on the worker; during a move the list of
    // the last stop stands.
    if (IsBusy())
        return FOpenRoutines;
    return OpenRoutineNames();
}

QStringList TDebugSession::OpenRoutineNames() const
{
    QStringList names;
    if (FDebugger)
        for (const auto& routine : FDebugger->OpenObjects())
            names << routine->RoutineName;
    return names;
}

// Names are matched in this order: the debugged routine through VariableNameMatches, then the
// routines already open. Only if both miss and open is true is FindOrOpenRoutine asked. A lost
// connection goes to ConnectionFailed, and a null result means the database has no such routine.
TDebugProcedure* TDebugSession::RoutineNamed(const QString& name, bool open)
{
    TIBDebugger& debugger = *FDebugger;
    if (name.isEmpty()) {
        // The design routine of the current call, or the debugged one.
        if (debugger.Running && debugger.CurrentProcedure)
            return debugger.CurrentProcedure;
        return debugger.OuterProcedure;
    }
    if (VariableNameMatches(debugger.OuterProcedure->RoutineName, name))
        return debugger.OuterProcedure;
    if (TDebugProcedure* found = debugger.FindOpenRoutine(name, QString(), QString()))
        return found;
    if (!open)
        Fail(TSessionFailure::Refused, QStringLiteral("%1 is not open; open it first.").arg(name));
    TDebugProcedure* routine = nullptr;
    try {
        routine = debugger.FindOrOpenRoutine(name, QString(), 0);
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    }
    if (!routine)
        Fail(TSessionFailure::UnknownRoutine,
             QStringLiteral("The database has no procedure %1.").arg(name));
    return routine;
}

TOpenedRoutine TDebugSession::OpenRoutine(const QString& name)
{
    RequireDebugging();
    TIBDebugger& debugger = *FDebugger;
    TOpenedRoutine opened;
    // AlreadyOpen must be worked out before RoutineNamed, because that call opens the routine;
    // routineOpened is signalled only for a newly opened one.
    opened.AlreadyOpen = VariableNameMatches(debugger.OuterProcedure->RoutineName, name) ||
                         debugger.FindOpenRoutine(name, QString(), QString()) != nullptr;
    TDebugProcedure* routine = RoutineNamed(name, true);
    opened.Routine = routine->RoutineName;
    // A routine the parser could not read opens, but cannot be debugged.
    if (auto* interpreted = dynamic_cast<IInterpretedDebugRoutine*>(routine)) {
        opened.Messages = ParserMessagesOf(*interpreted, routine->RoutineName);
        // ParserErrors is true only for error-level messages; other levels are reported in
        // Messages without setting it.
        opened.ParserErrors = interpreted->HasMessages({TMessageLevel::Error});
    }
    if (!opened.AlreadyOpen)
        emit routineOpened(opened);
    return opened;
}

TRoutineSource TDebugSession::Source(const QString& name)
{
    RequireDebugging();
    return SourceOf(RoutineNamed(name, true));
}

// CurrentLine is set only while running and only when this routine is the current one. Every
// source line is listed, marked as a statement start where one begins, and given the id of its
// breakpoint, or 0 when there is none or it has no session id.
TRoutineSource TDebugSession::SourceOf(TDebugProcedure* routine) const
{
    TIBDebugger& debugger = *FDebugger;
    TRoutineSource source;
    source.Routine = routine->RoutineName;
    TDebugProcedure* current = debugger.Running ? debugger.CurrentProcedure : nullptr;
    if (current == routine && debugger.CurrentStatement)
        source.CurrentLine = debugger.CurrentStatement->Line();
    const QStringList lines = routine->GetDebugSource().split(u'\n');
    for (int line = 0; line < lines.size(); ++line) {
        TSourceLine item;
        item.Text = lines[line];
        item.Statement = routine->FindStatementAtLine(line) != nullptr;
        if (const TBreakPointInfo* breakpoint = routine->FindBreakpoint(line)) {
            const auto id = FBreakpointIds.find(breakpoint);
            item.BreakpointId = id == FBreakpointIds.end() ? 0 : id->second;
        }
        source.Lines.push_back(item);
    }
    return source;
}
