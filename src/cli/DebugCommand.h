#pragma once

// tamrin-cli debug CONNECTION [--script FILE] [--json]: an interactive
// debugging session; the commands come from a prompt, a script file or the
// standard input (cli/InteractiveSession.h).

#include <QStringList>
#include <QTextStream>

extern const char* const DebugUsage;

// Returns the process exit code (cli/ExitCodes.h).
int RunDebugCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);
