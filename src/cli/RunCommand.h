#pragma once

// `tamrin-cli run`: debugs one procedure or trigger from start to end and
// prints what it produced, as a readable report or, with --json, as JSON
// objects one a line. The command line, the JSON and the exit codes are a
// contract other programs rely on (README.md, "tamrin-cli run").

#include "cli/CliFormat.h"
#include "session/DebugSession.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <utility>
#include <vector>

using TNamedLiterals = std::vector<std::pair<QString, QString>>;

struct TRunOptions
{
    TConnectionSettings Connection;
    bool HasDatabase = false;
    QString Alias;
    bool HasAlias = false;
    QString Procedure;
    QString Function;
    QString Trigger;
    std::optional<TTriggerOperation> Operation;
    TNamedLiterals Arguments; // --arg NAME=VALUE, in command-line order
    TNamedLiterals OldValues; // --old COLUMN=VALUE
    TNamedLiterals NewValues; // --new COLUMN=VALUE
    bool TraceInto = false;
    bool Commit = false;
    bool Json = false;
    // --evaluation: how the server evaluates; the settings file's mode
    // when not given.
    std::optional<TEvaluationMode> Evaluation;
    // Only the connection is wanted (tamrin-cli routines): no routine.
    bool ConnectionOnly = false;
};

// Reads the arguments after "run". The user and password fall back to the
// environment variables TAMRIN_USER and TAMRIN_PASSWORD. Returns the
// problem as a message, or an empty text when the command line is sound.
QString ParseRunOptions(const QStringList& arguments, TRunOptions& options);

// The registration named by --alias gives the database, the user and the
// stored password; --user and --password (or the environment) win. Returns
// the problem (no such registration, a damaged databases.xml) or nothing.
QString ResolveAlias(TRunOptions& options);

// The connection of options made and the options that shape a debugging
// given to session; raises as TDebugSession::Connect does.
void ConnectSession(TDebugSession& session, const TRunOptions& options);

extern const char* const RunUsage;
extern const char* const RoutinesUsage;

// Returns the process exit code (cli/ExitCodes.h).
int RunRunCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

// tamrin-cli routines CONNECTION [--json]: the procedures with their
// signatures and the triggers with their relations and types.
int RunRoutinesCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);
