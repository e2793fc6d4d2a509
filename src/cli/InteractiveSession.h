#pragma once

// The commands of an interactive debugging without a window (README.md,
// "tamrin-cli debug"): each command line is parsed, handed to the session,
// and its answer written by a renderer as text or JSON. What a debugging
// does is the session's; here are only the words and their output.

#include "cli/SessionRenderer.h"
#include "session/DebugSession.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>

struct TCommandSpec;

class TInteractiveSession
{
public:
    // session is connected and outlives this object.
    TInteractiveSession(TDebugSession& session, bool json, QTextStream& out, QTextStream& err);
    ~TInteractiveSession();
    TInteractiveSession(const TInteractiveSession&) = delete;
    TInteractiveSession& operator=(const TInteractiveSession&) = delete;

    // Runs one command line. Returns 0 when it succeeded, else the exit code
    // of its failure (cli/ExitCodes.h); an empty line or a comment (#) does
    // nothing and succeeds.
    int Execute(const QString& line);

    // quit was given, or the connection was lost; no command runs after it.
    bool HasEnded() const { return FEnded; }
    // The exit code the session ends with: a lost connection's, else 0.
    int EndCode() const { return FEndCode; }

    // Ends the debugging of the current routine, if any, rolling its work
    // back and saying so.
    void Finish();

    // How the current position is shown: lines of source around it.
    int ContextLines = 2;

private:
    // The session's check, with the commands that start a debugging.
    void CheckDebugging() const;
    void Dispatch(const TCommandSpec& spec, const QStringList& words, const QString& rest);

    void Debug(const QStringList& words);
    void Move(const TCommandSpec& spec, const QStringList& words);
    void Break(const QStringList& words, const QString& rest);
    void ChangeBreakpoint(const TCommandSpec& spec, const QStringList& words);
    void Catch(const QStringList& words);
    void Watch(const QStringList& words, const QString& rest);
    void Values(const QStringList& words);
    void ShowWhere();
    void ShowStop(const TStopSnapshot& stop);

    TDebugSession& FSession;
    std::unique_ptr<TSessionRenderer> FRenderer;
    QTextStream& FErr;
    bool FJson;
    bool FEnded = false;
    int FEndCode = 0;
    QStringList FCommandHistory;
};

// The words of a command line: separated by blanks, except inside single or
// double quotes (a quote is doubled inside its quotes); quotes are kept.
QStringList SplitCommandWords(const QString& line);
