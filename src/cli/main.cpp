#include "cli/ExitCodes.h"
#include "cli/TokensCommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const Usage =
    "Usage: tamrin-cli tokens FILE\n"
    "  tokens FILE   print the tokens of a routine source file:\n"
    "                kind, line:column and text, white space left out\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);

    if (args.size() == 2 && args[0] == QLatin1String("tokens"))
        return RunTokensCommand(args[1], out, err);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        out << Usage;
        return ExitSuccess;
    }
    err << Usage;
    return ExitUsage;
}
