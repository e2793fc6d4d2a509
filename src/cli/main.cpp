/*
 * Entry point of the command-line tool. It first moves the data files of an earlier tamrin-cli
 * into the shared data folder, then picks a subcommand by the first argument and hands the
 * remaining arguments to that command's runner. The runner's return value becomes the process exit
 * code. A command line that matches nothing prints the usage to the error stream and returns the
 * usage exit code.
 */
#include "cli/DatabasesCommand.h"
#include "cli/DebugCommand.h"
#include "cli/DemoCommand.h"
#include "cli/ExitCodes.h"
#include "cli/RunCommand.h"
#include "cli/TokensCommand.h"

#include "app/DataFolder.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Printed for --help and for any command line that matches nothing, so it has to stay in step with
// the checks in main.
const char* const Usage =
    "Usage: tamrin-cli tokens FILE\n"
    "       tamrin-cli run CONNECTION ROUTINE [--trace-into] [--commit] [--json]\n"
    "       tamrin-cli debug CONNECTION [--script FILE] [--json]\n"
    "       tamrin-cli databases list|add|remove ...\n"
    "       tamrin-cli routines CONNECTION [--json]\n"
    "       tamrin-cli demo\n"
    "  tokens FILE   print the tokens of a routine source file:\n"
    "                kind, line:column and text, white space left out\n"
    "  run           debug a procedure or trigger from start to end and print what\n"
    "                it produced; tamrin-cli run --help tells more\n"
    "  debug         an interactive debugging session: step, run, breakpoints,\n"
    "                variables, watches...; tamrin-cli debug --help tells more\n"
    "  databases     the registered databases (databases.xml); tamrin-cli databases\n"
    "                without arguments tells more\n"
    "  routines      the procedures (with signatures) and triggers of a database\n"
    "  demo          debug a procedure of the demo database (made on first use)\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // mid(1) drops the program name, so args[0] is the subcommand.
    const QStringList args = app.arguments().mid(1);
    // Registrations and histories of an earlier tamrin-cli join the folder
    // every program shares.
    MoveEarlierDataFiles();

    // tokens and demo need an exact argument count, so "tamrin-cli tokens a b" falls through to
    // the usage; run, debug, routines and databases pass whatever follows them to their own
    // parsers.
    if (args.size() == 2 && args[0] == QLatin1String("tokens"))
        return RunTokensCommand(args[1], out, err);
    if (!args.isEmpty() && args[0] == QLatin1String("run"))
        return RunRunCommand(args.mid(1), out, err);
    if (!args.isEmpty() && args[0] == QLatin1String("debug"))
        return RunDebugCommand(args.mid(1), out, err);
    if (!args.isEmpty() && args[0] == QLatin1String("routines"))
        return RunRoutinesCommand(args.mid(1), out, err);
    if (args.size() == 1 && args[0] == QLatin1String("demo"))
        return RunDemoCommand(out, err);
    if (!args.isEmpty() && args[0] == QLatin1String("databases"))
        return RunDatabasesCommand(args.mid(1), out, err);
    // Only a lone --help or -h prints the usage to standard output with success; with further
    // arguments it falls through to the usage error.
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        out << Usage;
        return ExitSuccess;
    }
    err << Usage;
    return ExitUsage;
}
