/*
 * Implements the "run" and "routines" commands of the command-line tool: arguments are parsed into
 * TRunOptions, an alias is resolved to a registered connection, and a TDebugSession is connected.
 * "routines" then prints the listing; "run" prepares the one routine, sets its inputs, runs it to
 * the end and waits for its stop. TRunPrinter writes everything either as text at the end or as
 * JSON lines during the run, and turns failures into exit codes. The steps depend on their order:
 * parse, resolve, connect, prepare, set inputs, run, wait, then read the end snapshot.
 */
#include "cli/RunCommand.h"

#include "cli/ExitCodes.h"
#include "session/Registrations.h"
#include "session/SessionValues.h"

#include "app/DBRegistration.h"

#include "engine/DebugRoutines.h"

#include <algorithm>

const char* const RunUsage =
    "Usage: tamrin-cli run CONNECTION ROUTINE [--trace-into] [--commit] [--json]\n"
    "                     [--evaluation MODE]\n"
    "  CONNECTION  --database PATH|HOST[/PORT]:PATH [--user U] [--password P] [--charset C]\n"
    "              [--role R] [--client-library PATH]\n"
    "              (user and password default to $TAMRIN_USER and $TAMRIN_PASSWORD)\n"
    "              or --alias NAME (a database registered in databases.xml)\n"
    "  ROUTINE     --procedure NAME [--arg NAME=VALUE]...\n"
    "              or --function NAME [--arg NAME=VALUE]...\n"
    "              (a package's: PACKAGE.NAME)\n"
    "              or --trigger NAME --operation insert|update|delete\n"
    "                 [--old COLUMN=VALUE]... [--new COLUMN=VALUE]...\n"
    "  VALUE       an SQL literal: 12, -7.50, 'O''Brien', '2024-01-31', TRUE, NULL;\n"
    "              an input not given is NULL\n"
    "  --trace-into  interpret every called procedure too\n"
    "  --commit      commit the debug transaction (it is rolled back otherwise)\n"
    "  --json        print JSON objects, one a line; the last one is the result\n"
    "  --evaluation literal|prepared|client\n"
    "                how the server evaluates; the setting Evaluation/Mode of\n"
    "                settings.ini in the application data folder by default\n";

namespace {

// --- command line -------------------------------------------------------------

bool SplitNamedLiteral(const QString& text, std::pair<QString, QString>& pair)
{
    // Example: "ID = 12" splits at index 3 into "ID" and "12"; "=5" (the sign at 0) and text
    // without '=' are refused, and a name of blanks only is refused once trimmed.
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return false;
    pair = {text.left(equals).trimmed(), text.mid(equals + 1).trimmed()};
    return !pair.first.isEmpty();
}

// Names compare case-insensitively, so --arg id=1 together with --arg ID=2 is reported as given
// twice.
bool ContainsName(const TNamedLiterals& list, const QString& name)
{
    return std::any_of(list.begin(), list.end(), [&name](const auto& pair) {
        return pair.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// --- the run --------------------------------------------------------------------

class TRunPrinter
{
public:
    // The options and streams are held by reference and must outlive the printer; it is made
    // before parsing with only Json set, and it reads the options when it prints.
    TRunPrinter(const TRunOptions& options, QTextStream& out, QTextStream& err)
        : FOptions(options), FOut(out), FErr(err)
    {}

    // Only JSON mode follows the run as it happens, with one line for each message, debugged row
    // and finished routine; text mode prints everything in PrintReport after the run.
    void Hook(TDebugSession& session)
    {
        if (!FOptions.Json)
            return;
        QObject::connect(&session, &TDebugSession::messageAdded,
                         [this](const TSessionMessage& message) { Event(message); });
        QObject::connect(
            &session, &TDebugSession::rowReturned,
            [this](const QString&, const TSessionValues& row, bool debugged) {
                // Rows from routines that are not debugged are left out of the live lines.
                if (debugged)
                    Line(QStringLiteral("{\"kind\":\"row\",\"values\":%1}").arg(JsonObject(row)));
            });
        QObject::connect(&session, &TDebugSession::routineFinished, [this](const QString& routine) {
            Line(QStringLiteral("{\"kind\":\"finished\",\"routine\":%1}").arg(JsonString(routine)));
        });
    }

    void Event(const TSessionMessage& message)
    {
        // The first character of the message's own JSON is cut off, so its fields continue the
        // object opened here and "kind" comes first.
        Line(QStringLiteral("{\"kind\":\"message\",") + JsonMessage(message).mid(1));
    }

    int Failure(int code, const QString& message, const std::vector<TSessionMessage>& messages)
    {
        // PrintFailure picks JSON or text from the Json option and returns the code it is given.
        return PrintFailure(FOptions.Json, FOut, FErr, code, message, messages);
    }

    int Result(const TDebugSession& session, bool committed)
    {
        const TEndSnapshot& end = session.End();
        if (FOptions.Json)
            PrintJson(session, end);
        else
            PrintReport(session, end, committed);
        // A routine that ended with an exception is still reported in full, but the exit code
        // tells it apart from a clean end.
        return end.Exception ? ExitRoutineException : ExitSuccess;
    }

private:
    void Line(const QString& text)
    {
        FOut << text << '\n';
        // Flushing each line lets a program reading the pipe see each event when it happens rather
        // than at exit.
        FOut.flush();
    }

    void PrintJson(const TDebugSession& session, const TEndSnapshot& end)
    {
        QStringList rows;
        for (const TSessionValues& row : session.Rows())
            rows << JsonObject(row);
        const QString exception =
            end.Exception ? JsonException(end.ExceptionInfo) : QStringLiteral("null");
        // The result line carries all rows, values and messages again, so a reader can rely on it
        // alone.
        Line(QStringLiteral("{\"kind\":\"result\",\"routine\":%1,\"rows\":[%2],\"outputs\":%3,"
                            "\"new\":%4,\"old\":%5,\"exception\":%6,\"messages\":%7}")
                 .arg(JsonString(session.RoutineName()), rows.join(u','), JsonObject(end.Outputs),
                      JsonObject(end.New), JsonObject(end.Old), exception,
                      JsonMessages(session.Messages())));
    }

    void PrintReport(const TDebugSession& session, const TEndSnapshot& end, bool committed)
    {
        FOut << RoutineKindTitle(session.Kind()) << ' ' << session.RoutineName() << '\n';
        if (!session.Rows().empty()) {
            FOut << "Rows (" << session.Rows().size() << "):\n";
            PrintTable(FOut, session.Rows());
        }
        PrintValues(FOut, QStringLiteral("Outputs:"), end.Outputs);
        PrintValues(FOut, QStringLiteral("NEW:"), end.New);
        PrintValues(FOut, QStringLiteral("OLD:"), end.Old);
        if (!session.Messages().empty()) {
            FOut << "Messages:\n";
            for (const TSessionMessage& message : session.Messages())
                PrintMessage(FOut, message);
        }
        FOut << EndSummary(end) << '\n';
        // With an exception, its error codes (if any) follow the summary and no transaction line
        // is printed; otherwise the committed flag picks the line.
        if (end.Exception) {
            const QString codes = ExceptionCodesText(end.ExceptionInfo);
            if (!codes.isEmpty())
                FOut << '(' << codes << ")\n";
        } else {
            FOut << (committed ? "The debug transaction was committed.\n"
                               : "The debug transaction was rolled back.\n");
        }
        FOut.flush();
    }

    const TRunOptions& FOptions;
    QTextStream& FOut;
    QTextStream& FErr;
};

// Called after Prepare; the first argument of SetTriggerLiteral is true for OLD values and false
// for NEW ones.
void SetInputs(TDebugSession& session, const TRunOptions& options)
{
    for (const auto& [name, literal] : options.Arguments)
        session.SetInputLiteral(name, literal);
    for (const auto& [column, literal] : options.OldValues)
        session.SetTriggerLiteral(true, column, literal);
    for (const auto& [column, literal] : options.NewValues)
        session.SetTriggerLiteral(false, column, literal);
}

} // namespace

// Options are read one at a time and parsing stops at the first problem; the combinations are
// checked afterwards. An empty result means the options are valid; otherwise it is a message for
// the user, and the options may be partly filled.
QString ParseRunOptions(const QStringList& arguments, TRunOptions& options)
{
    bool userGiven = false;
    bool passwordGiven = false;
    bool charsetGiven = false;
    bool roleGiven = false;
    bool libraryGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == QLatin1String("--trace-into")) {
            options.TraceInto = true;
            continue;
        }
        if (option == QLatin1String("--commit")) {
            options.Commit = true;
            continue;
        }
        if (option == QLatin1String("--json")) {
            options.Json = true;
            continue;
        }
        // Any argument that is neither one of the three flags handled above nor in this list is
        // unknown.
        static const QStringList withValue = {
            QStringLiteral("--database"),  QStringLiteral("--user"),
            QStringLiteral("--password"),  QStringLiteral("--charset"),
            QStringLiteral("--alias"),     QStringLiteral("--procedure"),
            QStringLiteral("--function"),  QStringLiteral("--trigger"),
            QStringLiteral("--operation"), QStringLiteral("--arg"),
            QStringLiteral("--old"),       QStringLiteral("--new"),
            QStringLiteral("--role"),      QStringLiteral("--client-library"),
            QStringLiteral("--evaluation")};
        if (!withValue.contains(option))
            return QStringLiteral("Unknown option %1.").arg(option);
        // An option where the value should be means the value was left out.
        static const QStringList flags = {QStringLiteral("--trace-into"),
                                          QStringLiteral("--commit"), QStringLiteral("--json")};
        // Example: "--procedure --json" reports that --procedure needs a value instead of taking
        // "--json" as a name; a value starting with "--" that is no option name is taken as it is.
        if (i + 1 >= arguments.size() || withValue.contains(arguments[i + 1]) ||
            flags.contains(arguments[i + 1]))
            return QStringLiteral("%1 needs a value.").arg(option);
        const QString value = arguments[++i];
        // Gives the "given twice" message; a later check on the value in the same branch can
        // replace it.
        const auto once = [&option](bool given) {
            return given ? QStringLiteral("%1 is given twice.").arg(option) : QString();
        };
        QString problem;
        if (option == QLatin1String("--database")) {
            problem = once(options.HasDatabase);
            options.HasDatabase = true;
            options.Connection.Database = value;
            if (value.isEmpty())
                problem = QStringLiteral("--database needs a path.");
        } else if (option == QLatin1String("--user")) {
            problem = once(userGiven);
            userGiven = true;
            options.Connection.User = value;
        } else if (option == QLatin1String("--password")) {
            problem = once(passwordGiven);
            passwordGiven = true;
            options.Connection.Password = value;
        } else if (option == QLatin1String("--charset")) {
            problem = once(charsetGiven);
            charsetGiven = true;
            options.Connection.Charset = value;
        } else if (option == QLatin1String("--role")) {
            problem = once(roleGiven);
            roleGiven = true;
            options.Connection.Role = value;
        } else if (option == QLatin1String("--client-library")) {
            problem = once(libraryGiven);
            libraryGiven = true;
            options.Connection.ClientLibrary = value;
        } else if (option == QLatin1String("--evaluation")) {
            problem = once(options.Evaluation.has_value());
            TEvaluationMode mode = TEvaluationMode::ClientSide;
            // EvaluationModeOfName reports whether the name was one of the three modes.
            if (!EvaluationModeOfName(value, mode))
                problem = QStringLiteral("--evaluation is literal, prepared or client, not %1.")
                              .arg(value);
            options.Evaluation = mode;
        } else if (option == QLatin1String("--alias")) {
            problem = once(options.HasAlias);
            options.HasAlias = true;
            options.Alias = value;
        } else if (option == QLatin1String("--procedure")) {
            // An earlier --procedure is recognised by a non-empty name; an empty name is a problem
            // of its own anyway.
            problem = once(!options.Procedure.isEmpty());
            options.Procedure = value;
            if (value.trimmed().isEmpty())
                problem = QStringLiteral("--procedure needs a name.");
        } else if (option == QLatin1String("--function")) {
            problem = once(!options.Function.isEmpty());
            options.Function = value;
            if (value.trimmed().isEmpty())
                problem = QStringLiteral("--function needs a name.");
        } else if (option == QLatin1String("--trigger")) {
            problem = once(!options.Trigger.isEmpty());
            options.Trigger = value;
            if (value.trimmed().isEmpty())
                problem = QStringLiteral("--trigger needs a name.");
        } else if (option == QLatin1String("--operation")) {
            problem = once(options.Operation.has_value());
            // Operation names compare case-insensitively, so "UPDATE" is accepted.
            const QString operation = value.toLower();
            if (operation == QLatin1String("insert"))
                options.Operation = TTriggerOperation::Insert;
            else if (operation == QLatin1String("update"))
                options.Operation = TTriggerOperation::Update;
            else if (operation == QLatin1String("delete"))
                options.Operation = TTriggerOperation::Delete;
            else
                problem =
                    QStringLiteral("--operation is insert, update or delete, not %1.").arg(value);
        } else {
            // The options left here are --arg, --old and --new.
            TNamedLiterals& list = option == QLatin1String("--arg")   ? options.Arguments
                                   : option == QLatin1String("--old") ? options.OldValues
                                                                      : options.NewValues;
            std::pair<QString, QString> pair;
            if (!SplitNamedLiteral(value, pair))
                problem = QStringLiteral("%1 takes NAME=VALUE, not %2.").arg(option, value);
            else if (ContainsName(list, pair.first))
                problem = QStringLiteral("%1 %2 is given twice.").arg(option, pair.first);
            else if (!IsSqlLiteral(pair.second))
                problem = QStringLiteral("%1 for %2 is not an SQL literal; write numbers as 12 or "
                                         "-7.50, texts and dates in single quotes, TRUE, FALSE or "
                                         "NULL.")
                              .arg(pair.second, pair.first);
            list.push_back(pair);
        }
        if (!problem.isEmpty())
            return problem;
    }

    // The environment defaults apply only when the option was absent, so an explicit empty
    // --password stays empty.
    if (!userGiven)
        options.Connection.User = qEnvironmentVariable("TAMRIN_USER");
    if (!passwordGiven)
        options.Connection.Password = qEnvironmentVariable("TAMRIN_PASSWORD");
    // Exactly one of --database and --alias: giving both fails, and so does giving neither.
    if (options.HasDatabase == options.HasAlias)
        return QStringLiteral("Give the database with either --database or --alias.");
    // The routines command sets ConnectionOnly before parsing, so any routine option is refused
    // there.
    if (options.ConnectionOnly) {
        if (!options.Procedure.isEmpty() || !options.Function.isEmpty() ||
            !options.Trigger.isEmpty() || options.Operation || !options.Arguments.empty() ||
            !options.OldValues.empty() || !options.NewValues.empty() || options.TraceInto ||
            options.Commit)
            return QStringLiteral("Only the connection and --json are wanted here.");
        return QString();
    }
    // Example: --procedure P --function F counts 2 and fails; giving no routine counts 0 and fails
    // too.
    const int routines = (options.Procedure.isEmpty() ? 0 : 1) +
                         (options.Function.isEmpty() ? 0 : 1) + (options.Trigger.isEmpty() ? 0 : 1);
    if (routines != 1)
        return QStringLiteral("Give one of --procedure, --function or --trigger.");
    // For a procedure or function, every trigger option is refused.
    if (options.Trigger.isEmpty()) {
        if (options.Operation || !options.OldValues.empty() || !options.NewValues.empty())
            return QStringLiteral("--operation, --old and --new belong to --trigger.");
        return QString();
    }
    if (!options.Arguments.empty())
        return QStringLiteral("--arg belongs to --procedure and --function; a trigger takes --old "
                              "and --new.");
    if (!options.Operation)
        return QStringLiteral("--trigger needs --operation insert, update or delete.");
    // An insert has no old row, a delete no new one.
    if (*options.Operation == TTriggerOperation::Insert && !options.OldValues.empty())
        return QStringLiteral("An insert has no OLD values; --old is for update and delete.");
    if (*options.Operation == TTriggerOperation::Delete && !options.NewValues.empty())
        return QStringLiteral("A delete has no NEW values; --new is for insert and update.");
    return QString();
}

// The mode is set before Connect; without --evaluation the session keeps its own default.
void ConnectSession(TDebugSession& session, const TRunOptions& options)
{
    if (options.Evaluation)
        session.SetEvaluationMode(*options.Evaluation);
    session.Connect(options.Connection);
}

// Without an alias, nothing changes. With one, the registered connection replaces
// options.Connection, which is passed in as well, and a registration error comes back as a message
// for the user.
QString ResolveAlias(TRunOptions& options)
{
    if (!options.HasAlias)
        return QString();
    try {
        options.Connection = RegisteredConnection(options.Alias, options.Connection);
        return QString();
    } catch (const EDBRegistrationError& error) {
        return error.Message();
    }
}

const char* const RoutinesUsage =
    "Usage: tamrin-cli routines CONNECTION [--json]\n"
    "  the procedures and functions with their signatures, the packages with\n"
    "  theirs (PACKAGE.NAME), and the triggers with their tables and types;\n"
    "  CONNECTION as for tamrin-cli run\n";

// Prints one line for each routine the session lists: tab-separated kind, name and detail, or one
// JSON object each.
int RunRoutinesCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    TRunOptions options;
    options.ConnectionOnly = true;
    // Known before parsing, so a usage error is written as JSON too.
    options.Json = arguments.contains(QStringLiteral("--json"));
    TRunPrinter printer(options, out, err);
    const QString problem = ParseRunOptions(arguments, options);
    if (!problem.isEmpty()) {
        err << RoutinesUsage;
        return printer.Failure(ExitUsage, problem, {});
    }
    if (const QString problem = ResolveAlias(options); !problem.isEmpty())
        return printer.Failure(ExitUsage, problem, {});
    TDebugSession session;
    try {
        // Only the connection is needed here, so no evaluation mode is set.
        session.Connect(options.Connection);
        for (const TRoutineListing& routine : session.ListRoutines()) {
            if (options.Json) {
                // A package has no detail of its own: its routines follow it.
                const bool package = routine.Kind == QLatin1String("package");
                // Example: a trigger gives {"kind":"trigger","name":…,"type":…}, a procedure or
                // function puts its detail under "signature", and a package has only kind and
                // name.
                const QString detail = package ? QString()
                                               : QStringLiteral(",\"%1\":%2")
                                                     .arg(routine.Kind == QLatin1String("trigger")
                                                              ? QStringLiteral("type")
                                                              : QStringLiteral("signature"),
                                                          JsonString(routine.Detail));
                out << QStringLiteral("{\"kind\":%1,\"name\":%2%3}\n")
                           .arg(JsonString(routine.Kind), JsonString(routine.Name), detail);
            } else
                out << routine.Kind << '\t' << routine.Name << '\t' << routine.Detail << '\n';
        }
        return ExitSuccess;
    } catch (const ESessionError& error) {
        // A session error carries its own failure kind, which ExitCodeOf maps; any other exception
        // counts as a debugger error.
        return printer.Failure(ExitCodeOf(error.Failure()), error.Message(), {});
    } catch (const std::exception& error) {
        return printer.Failure(ExitDebuggerError, ErrorMessageText(error), {});
    }
}

int RunRunCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // --help or -h is honoured only as the sole argument; next to other arguments it is an unknown
    // option.
    if (arguments.size() == 1 &&
        (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h"))) {
        out << RunUsage;
        return ExitSuccess;
    }
    TRunOptions options;
    // Known before the rest is read, so that a usage error is JSON too.
    options.Json = arguments.contains(QStringLiteral("--json"));
    TRunPrinter printer(options, out, err);
    const QString problem = ParseRunOptions(arguments, options);
    if (!problem.isEmpty()) {
        err << RunUsage;
        return printer.Failure(ExitUsage, problem, {});
    }
    if (const QString problem = ResolveAlias(options); !problem.isEmpty())
        return printer.Failure(ExitUsage, problem, {});

    TDebugSession session;
    // Hooked before connecting, so JSON events from connecting and preparing are printed as well.
    printer.Hook(session);
    try {
        ConnectSession(session, options);
        // For a trigger the operation is present, because ParseRunOptions refuses a trigger
        // without one.
        if (!options.Procedure.isEmpty())
            session.Prepare({TRoutineKind::Procedure, options.Procedure});
        else if (!options.Function.isEmpty())
            session.Prepare({TRoutineKind::Function, options.Function});
        else
            session.Prepare({TRoutineKind::Trigger, options.Trigger, *options.Operation});
        SetInputs(session, options);
        session.SetCommitOnEnd(options.Commit);
        // RunToEnd starts the run, and WaitForStop waits until it ends or fails.
        session.RunToEnd(options.TraceInto);
        const TStopSnapshot stop = session.WaitForStop();
        // A failed stop is rethrown as ESessionError so that it leaves by the same path as other
        // session errors, with its messages.
        if (stop.Failed)
            throw ESessionError(stop.Failure, stop.Error, stop.ErrorMessages);
        const TEndSnapshot& end = session.End();
        // An error when ending the debug transaction is reported as a connection failure.
        if (!end.CommitError.isEmpty())
            throw ESessionError(TSessionFailure::Connection,
                                QStringLiteral("Cannot end the debug transaction: %1")
                                    .arg(end.CommitError));
        // A routine that ended with an exception has been rolled back already.
        if (session.CanEndTransaction())
            session.Rollback();
        // end.Committed decides which transaction line the report prints.
        return printer.Result(session, end.Committed);
    } catch (const ESessionError& error) {
        // What was said so far, then what came with the error (the
        // parser's messages of a routine that cannot be debugged).
        TSessionMessages messages = session.Messages();
        messages.insert(messages.end(), error.Messages().begin(), error.Messages().end());
        return printer.Failure(ExitCodeOf(error.Failure()), error.Message(), messages);
    } catch (const std::exception& error) {
        return printer.Failure(ExitDebuggerError, ErrorMessageText(error), session.Messages());
    }
}
