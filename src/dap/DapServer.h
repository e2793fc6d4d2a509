#pragma once

// tamrin-dap: the Debug Adapter Protocol over a debugging session. An editor
// launches the debugging of one stored procedure or trigger, sets
// breakpoints (also where exceptions are raised), steps, reads the stack,
// scopes and variables, evaluates and modifies, and ends the debug
// transaction; the routine's source comes from the database, or from the
// user's own file where the launch maps the routine to one that holds the
// same text.

#include "dap/DapConnection.h"
#include "session/DebugSession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <vector>

class TDapServer : public QObject
{
    Q_OBJECT

public:
    explicit TDapServer(TDapConnection& connection, QObject* parent = nullptr);
    ~TDapServer() override;

    // The exit code once the editor has gone: 0, or 4 after a lost
    // connection to the database.
    int ExitCode() const { return FExitCode; }

signals:
    // The editor has disconnected or gone; the program may end.
    void finished();

private:
    // Where a routine's source is shown: the database's text by reference,
    // or a file of the user's whose lines are the routine's from Offset on.
    struct TSource
    {
        QString Routine;
        QString Text; // as the database has it
        int Reference = 0;
        QString Path;   // empty: the database's text
        int Offset = 0; // file line of the routine's line 0
    };

    void Dispatch(const QJsonObject& request);
    void Respond(const QJsonObject& request, const QJsonObject& body = {});
    void Fail(const QJsonObject& request, const QString& message);
    void Event(const QString& event, const QJsonObject& body = {});
    void Output(const QString& category, const QString& text);

    // Requests; each returns the response body or raises.
    QJsonObject Initialize(const QJsonObject& arguments);
    QJsonObject Launch(const QJsonObject& arguments);
    QJsonObject SetBreakpoints(const QJsonObject& arguments);
    QJsonObject SetExceptionBreakpoints(const QJsonObject& arguments);
    void ConfigurationDone();
    QJsonObject StackTrace(const QJsonObject& arguments);
    QJsonObject Scopes(const QJsonObject& arguments);
    QJsonObject Variables(const QJsonObject& arguments);
    QJsonObject SetVariable(const QJsonObject& arguments);
    QJsonObject Evaluate(const QJsonObject& arguments);
    QJsonObject Source(const QJsonObject& arguments);
    QJsonObject LoadedSources();
    QJsonObject ExceptionInfo();
    void Restart();
    // Ends the debugging: commits when the launch asked for it and the
    // routine finished without an exception, else rolls back.
    void EndDebugging();

    // Session events.
    void Stopped(const TStopSnapshot& stop);
    void Ended(const TEndSnapshot& end);
    void StartRunning();

    // Sources and lines.
    TSource& SourceOf(const QString& routine);
    const TSource* SourceFor(const QJsonObject& source);
    QJsonObject SourceObject(const TSource& source) const;
    int EditorLine(const TSource& source, int line) const;
    int RoutineLine(const TSource& source, int editorLine) const;
    // The routine's text as the database has it, read while no move runs.
    QString RoutineText(const QString& routine);

    TDapConnection& FConnection;
    TDebugSession FSession;
    int FSequence = 1;
    bool FLinesStartAt1 = true;
    bool FLaunched = false;
    bool FConfigured = false;
    bool FEnded = false;
    int FExitCode = 0;

    // What the launch asked for.
    bool FCommit = false;
    bool FStopOnEntry = false;
    bool FNoDebug = false;
    bool FTraceInto = false;
    // Starting: the start's stop is the entry, after which a run follows
    // unless the launch asked to stop there.
    bool FStarting = false;
    bool FPauseAfterStart = false; // the editor paused while starting
    struct TMappedFile
    {
        QString Routine; // as the launch names it
        QString Path;
    };
    std::vector<TMappedFile> FSourceMap;
    std::vector<TSource> FSources;
    int FLoadedCount = 0;
};
