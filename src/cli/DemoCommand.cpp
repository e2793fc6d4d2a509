/*
 * Builds the demo database if needed, reports whether it was created or registered, and then plays
 * a fixed script of prompt commands through a TInteractiveSession in text mode. Debug echoes each
 * command with its caption before the session answers it. Any command that does not return
 * ExitSuccess raises an Exception. RunDemoCommand turns that, or any failure in making the
 * database, into ExitDebuggerError.
 */
#include "cli/DemoCommand.h"

#include "cli/ExitCodes.h"
#include "cli/InteractiveSession.h"
#include "session/DemoDatabase.h"

#include <QDir>

namespace {

// The line of the first call of another procedure in the source.
int FirstCallLine(const TRoutineSource& source)
{
    // Only lines marked as statements count, and the match is a case-insensitive substring, so the
    // first such line found from the top wins; the result is a 0-based index.
    for (int line = 0; line < static_cast<int>(source.Lines.size()); ++line)
        if (source.Lines[line].Statement &&
            source.Lines[line].Text.contains(QStringLiteral("execute procedure"),
                                             Qt::CaseInsensitive))
            return line;
    // With no call found, the demo asks for "break 0", which the prompt rejects, so the script
    // stops there with an error.
    return -1;
}

// A scripted session of tamrin-cli debug: each command is shown as if typed
// at the prompt, then what it answers.
int Debug(const QString& path, QTextStream& out, QTextStream& err)
{
    TDebugSession session;
    session.Connect(DemoConnection(path));
    TInteractiveSession interactive(session, false, out, err);
    // Each step fails the whole demo on its first non-success code, so later steps never run
    // against a session left in an unexpected state.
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
    // An empty routine name asks for the source of the routine being debugged, which the previous
    // command started.
    const int callLine = FirstCallLine(session.Source(QString()));
    // Adds 1 because the prompt counts lines from 1; for example, index 5 becomes "break 6", and
    // Break turns it back into 5.
    command(QStringLiteral("break %1").arg(callLine + 1),
            "A breakpoint where LINE_PRICE is called.");
    // The order matters: "into" only enters LINE_PRICE because "run" has stopped at the breakpoint
    // on its call line.
    const char* const steps[][2] = {
        {"run", "Run to the breakpoint."},
        {"vars", "The variables of ORDER_LINES."},
        {"into", "Trace Into: inside the called procedure."},
        {"stack", "The call stack."},
        {"step", "Step Over."},
        {"step", "Step Over."},
        {"vars", "The variables of LINE_PRICE."},
        {"out", "Step Out: back in ORDER_LINES after the call."},
        {"eval AMOUNT", "The amount LINE_PRICE returned."},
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
        const TDemoDatabase demo = EnsureDemoDatabase();
        out << (demo.Created ? "Created the demo database " : "Using the demo database ")
            << QDir::toNativeSeparators(demo.Path) << "\n";
        if (demo.Registered)
            out << "Registered it as \"" << DemoAlias << "\" in "
                << QDir::toNativeSeparators(demo.RegistrationFile) << "\n";
        // Debug's own failures surface as Exception and land in the catch below.
        return Debug(demo.Path, out, err);
    } catch (const Exception& error) {
        err << error.Message() << "\n";
        return ExitDebuggerError;
    }
}
