/*
 * Runs the debug subcommand. It parses the options, connects a TDebugSession and then feeds it
 * command lines through a TInteractiveSession until the input ends or a command ends the session.
 * Lines come from a script file, or else from standard input with a history file. The exit code is
 * the first failing command's code in script mode, replaced by the session's end code when that is
 * not success. With --json every outcome, failures before connecting included, is written as JSON
 * lines.
 */
#include "cli/DebugCommand.h"

#include "cli/CliFormat.h"
#include "cli/ExitCodes.h"
#include "cli/InteractiveSession.h"
#include "cli/LineReader.h"
#include "cli/RunCommand.h"
#include "engine/DebugRoutines.h"
#include "schema/interbase/IBVersion.h"

#include <QDir>

const char* const DebugUsage =
    "Usage: tamrin-cli debug CONNECTION [--script FILE] [--json] [--evaluation MODE]\n"
    "  CONNECTION  as for tamrin-cli run: --database PATH|HOST[/PORT]:PATH [--user U]\n"
    "              [--password P] [--charset C], or --alias NAME\n"
    "  --script FILE  read the commands from FILE and stop at the first that fails\n"
    "                 (its exit code is the program's); without it they come from the\n"
    "                 standard input, at a prompt when that is a terminal\n"
    "  --json         every answer and event as one JSON object a line\n"
    "  --evaluation literal|prepared|client  as for tamrin-cli run\n"
    "Type help at the prompt for the commands.\n";

int RunDebugCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // Help is shown only when it is the sole argument; otherwise "-h" goes on to the option
    // parser.
    if (arguments.size() == 1 &&
        (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("-h"))) {
        out << DebugUsage;
        return ExitSuccess;
    }
    // --json is detected before anything else, so that even usage and connection failures are
    // printed in JSON by PrintFailure.
    const bool json = arguments.contains(QStringLiteral("--json"));
    QStringList rest = arguments;
    QString script;
    const qsizetype scriptAt = rest.indexOf(QStringLiteral("--script"));
    if (scriptAt >= 0) {
        // The value must exist and must not itself be an option, so "--script --json" is refused.
        if (scriptAt + 1 >= rest.size() || rest[scriptAt + 1].startsWith(QLatin1String("--"))) {
            err << DebugUsage;
            return PrintFailure(json, out, err, ExitUsage,
                                QStringLiteral("--script needs a file."));
        }
        script = rest[scriptAt + 1];
        // The pair is removed before ParseRunOptions sees the list. A second --script left behind
        // is then found by the next check.
        rest.remove(scriptAt, 2);
        if (rest.contains(QStringLiteral("--script"))) {
            err << DebugUsage;
            return PrintFailure(json, out, err, ExitUsage,
                                QStringLiteral("--script is given twice."));
        }
    }
    TRunOptions options;
    options.ConnectionOnly = true;
    if (const QString problem = ParseRunOptions(rest, options); !problem.isEmpty()) {
        err << DebugUsage;
        return PrintFailure(json, out, err, ExitUsage, problem);
    }
    // The alias is resolved only after parsing, because --alias is one of the parsed connection
    // options.
    if (const QString problem = ResolveAlias(options); !problem.isEmpty())
        return PrintFailure(json, out, err, ExitUsage, problem);

    std::unique_ptr<TLineReader> reader;
    if (!script.isEmpty()) {
        reader = TLineReader::ForFile(script);
        if (!reader)
            return PrintFailure(
                json, out, err, ExitFileError,
                QStringLiteral("Cannot read the script %1.").arg(QDir::toNativeSeparators(script)));
    } else {
        // The folder is created first so that the history file inside it can be written.
        const QString folder = ApplicationDataFolder();
        QDir().mkpath(folder);
        reader = TLineReader::ForStandardInput(json, folder + QStringLiteral("cli_history"));
    }

    TDebugSession session;
    try {
        // Session errors carry their own failure kind, which ExitCodeOf turns into an exit code.
        // Any other exception counts as a debugger error.
        ConnectSession(session, options);
    } catch (const ESessionError& error) {
        return PrintFailure(json, out, err, ExitCodeOf(error.Failure()), error.Message());
    } catch (const std::exception& error) {
        return PrintFailure(json, out, err, ExitDebuggerError, ErrorMessageText(error));
    }

    TInteractiveSession interactive(session, json, out, err);
    // Ctrl+C pauses a run instead of ending the program.
    TInterruptHandler interrupts;
    if (json)
        out << QStringLiteral("{\"kind\":\"connected\",\"database\":%1}")
                   .arg(JsonString(options.Connection.Database))
            << '\n';
    else if (reader->IsPrompting())
        out << "Connected to " << options.Connection.Database
            << ". Type help for the commands, quit to end.\n";
    out.flush();

    int code = ExitSuccess;
    QString line;
    // The loop stops when a command such as quit ends the session, or when the reader has no more
    // lines.
    while (!interactive.HasEnded() && reader->ReadLine(line)) {
        const int result = interactive.Execute(line);
        // Only scripts stop at a failing command. At a prompt or on piped input, later lines still
        // run.
        if (result != ExitSuccess && !script.isEmpty()) {
            code = result;
            break;
        }
    }
    // Whatever is not committed is rolled back.
    if (!interactive.HasEnded())
        interactive.Finish();
    // A non-success end code replaces the code of a failing script line.
    if (interactive.EndCode() != ExitSuccess)
        code = interactive.EndCode();
    // The exit event is always the last JSON line, after any events that Finish produced.
    if (json) {
        out << QStringLiteral("{\"kind\":\"exit\",\"exitCode\":%1}").arg(code) << '\n';
        out.flush();
    }
    return code;
}
