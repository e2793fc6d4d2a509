#pragma once

// The commands of an interactive debugging without a window: start a
// procedure or trigger with its input values, step, run, pause, reset and
// stop; breakpoints, variables, evaluation and modification, watches, the
// call stack, messages, the last statement with its plan, the results of
// every routine, additional routines, commit and rollback. Every answer and
// every event is written as readable text or, in JSON mode, as one JSON
// object a line (README.md, "tamrin-cli debug").

#include "app/ParamValuesCache.h"
#include "cli/DebugSession.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

class TInteractiveSession
{
public:
    // session is open (connected) and outlives this object.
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

    // The history of input values: the last values given for a procedure are
    // used again for the inputs a later "debug" leaves out.
    TParamValuesCache& ValueHistory() { return FHistory; }

    // How the current position is shown: lines of source around it.
    int ContextLines = 2;

private:
    struct TResults
    {
        QString Routine;
        std::vector<TSessionValues> Rows; // returned through SUSPEND
        TSessionValues Final;             // the output values at its last end
        bool HasFinal = false;
    };
    struct TLastStatement
    {
        QString Routine;
        int Line = -1;
        QString SQL;
        QString Plan;
        bool Known = false;
    };

    // Commands; each raises ECommandError (or lets an engine error pass)
    // when it cannot be done.
    void Help();
    void Debug(const QStringList& words);
    void Step(const QString& command, const QStringList& words);
    void Pause();
    void Reset();
    void Stop();
    void Break(const QStringList& words, const QString& rest);
    void ListBreakpoints();
    void ChangeBreakpoint(const QString& command, const QStringList& words);
    void Variables();
    void Evaluate(const QString& expression);
    void Modify(const QString& rest);
    void Watch(const QStringList& words, const QString& rest);
    void ListWatches();
    void Unwatch(const QStringList& words);
    void Stack();
    void Messages();
    void LastStatement();
    void Results(const QStringList& words);
    void Open(const QStringList& words);
    void Source(const QStringList& words);
    void EndTransaction(bool commit);
    void Values(const QStringList& words);
    void History();

    // Helpers.
    void RequireDebugging() const;
    TIBDebugger& Debugger() const;
    // The routine a command names ("" the current one), opened when asked.
    TDebugProcedure* RoutineNamed(const QString& name, bool open);
    // Starts execution when it is not running; true when it did.
    bool EnsureExecuting();
    void ShowPosition(const QString& reason, int breakpoint = 0);
    void EvaluateWatches();
    void CheckRoutineFinished();
    void HookDebugger();
    void AddResultRow(TDebugProcedure* runtime, bool final);
    TDebugVariableList* CurrentVariables() const;
    TDebugProcedure* EvaluationRoutine() const;
    int BreakpointNumber(const QString& word);
    void ConnectionLost(const QString& message);

    // Output.
    void Json(const QString& object);
    void Text(const QString& text);
    bool IsJson() const { return FJson; }

    TDebugSession& FSession;
    bool FJson;
    QTextStream& FOut;
    QTextStream& FErr;
    bool FEnded = false;
    int FEndCode = 0;
    TParamValuesCache FHistory;
    QStringList FCommandHistory;

    // The state of the current debugging.
    std::vector<TSessionMessage> FMessages;
    std::vector<TResults> FResults;
    std::vector<TDebugWatch> FWatches;
    TLastStatement FLast;
    bool FFinishReported = false;
    bool FCanEndTransaction = false;
    // Committed or rolled back, and not started again since.
    bool FTransactionEnded = false;
};

// The words of a command line: separated by blanks, except inside single or
// double quotes (a quote is doubled inside its quotes); quotes are kept.
QStringList SplitCommandWords(const QString& line);
