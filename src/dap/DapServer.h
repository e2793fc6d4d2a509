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

#include <deque>
#include <map>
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
    // The editor has gone without a word, or the program was asked to end
    // (SIGTERM): the debugging is rolled back and finished follows.
    void Abandon();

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

    // Why a request failed, as the error's id tells an editor.
    enum class TErrorId
    {
        MalformedMessage = 1,
        UnknownCommand = 2,
        NotLaunched = 3,
        RequestFailed = 4,
    };
    // A request's failure is shown to the user by the editor, or only
    // answered (an evaluation for a hover would pop up a message).
    enum class TShowUser
    {
        No,
        Yes
    };

    // Serves a request, or queues it while the session waits for the
    // server (an evaluation turns the events meanwhile): requests are
    // served one after another, in the order they came.
    void Dispatch(const QJsonObject& request);
    void Serve(const QJsonObject& request);
    void ServeQueued();
    // A frame that is no message; readable is what could be read of it.
    void Malformed(const QString& error, const QJsonObject& readable);
    void Respond(int requestSeq, const QString& command, const QJsonObject& body);
    void Fail(int requestSeq, const QString& command, TErrorId id, const QString& message,
              TShowUser showUser);
    // Events raised while a request is served follow its response.
    void Event(const QString& event, const QJsonObject& body = {});
    void Output(const QString& category, const QString& text, const QJsonObject& location = {});
    void Send(QJsonObject message);
    // Each at most once in a debugging, whatever ends it how often.
    void Exited(int exitCode);
    void Terminated();

    // Requests; each returns the response body or raises.
    QJsonObject Initialize(const QJsonObject& arguments);
    QJsonObject Launch(const QJsonObject& arguments);
    QJsonObject Disconnect(const QJsonObject& arguments);
    QJsonObject Terminate(const QJsonObject& arguments);
    QJsonObject SetBreakpoints(const QJsonObject& arguments);
    QJsonObject SetExceptionBreakpoints(const QJsonObject& arguments);
    QJsonObject ConfigurationDone(const QJsonObject& arguments);
    QJsonObject Threads(const QJsonObject& arguments);
    QJsonObject StackTrace(const QJsonObject& arguments);
    QJsonObject Scopes(const QJsonObject& arguments);
    QJsonObject Variables(const QJsonObject& arguments);
    QJsonObject SetVariable(const QJsonObject& arguments);
    QJsonObject Evaluate(const QJsonObject& arguments);
    QJsonObject Source(const QJsonObject& arguments);
    QJsonObject LoadedSources(const QJsonObject& arguments);
    QJsonObject ExceptionInfo(const QJsonObject& arguments);
    QJsonObject Continue(const QJsonObject& arguments);
    QJsonObject Next(const QJsonObject& arguments);
    QJsonObject StepIn(const QJsonObject& arguments);
    QJsonObject StepOut(const QJsonObject& arguments);
    QJsonObject Pause(const QJsonObject& arguments);
    QJsonObject Restart(const QJsonObject& arguments);
    // Ends the debugging: what is not committed (the session commits at
    // the routine's end when the launch asked for it) is rolled back.
    void EndDebugging();

    // Session events.
    void Stopped(const TStopSnapshot& stop);
    void Ended(const TEndSnapshot& end);

    // Breakpoints: the editor knows each by an id of the adapter's, which a
    // breakpoint keeps from the time it is asked for before the launch to
    // the time the session holds it.
    struct TPendingBreakpoints
    {
        QJsonObject Source; // as the editor gave it
        QJsonArray Requested;
        std::vector<int> Ids;
    };
    // Sets the requested breakpoints of a source in the session, replacing
    // the ones it had; the answers in the order asked.
    QJsonArray ApplyBreakpoints(const QJsonObject& source, const QJsonArray& requested,
                                const std::vector<int>& ids);
    std::vector<int> NewBreakpointIds(qsizetype count);
    // Breakpoints asked for before the launch, in the routines the launch
    // has opened; each answer goes to the editor as a change.
    void ApplyPendingBreakpoints();

    // Sources, lines and columns.
    TSource& SourceOf(const QString& routine);
    const TSource* KnownSource(const QString& routine) const;
    // The source a message of the session is located in, when it can be
    // had.
    const TSource* MessageSource(const QString& routine);
    const TSource* SourceFor(const QJsonObject& source);
    QJsonObject SourceObject(const TSource& source) const;
    // Lines as the editor counts them (from 0 or 1, the file's lines where
    // the routine is mapped to one) and as the routine does.
    int EditorLine(const TSource& source, int line) const;
    int RoutineLine(const TSource& source, int editorLine) const;
    // The session knows lines only: a statement is shown from its line's
    // start, the column the editor counts from.
    int FirstColumn() const;
    // The routine's text as the database has it, read while no move runs.
    QString RoutineText(const QString& routine);

    TDapConnection& FConnection;
    TDebugSession FSession;
    int FSequence = 1;
    bool FLinesStartAt1 = true;
    bool FColumnsStartAt1 = true;
    bool FLaunched = false;
    bool FConfigured = false;
    bool FEnded = false;
    int FExitCode = 0;
    bool FExitedSent = false;
    bool FTerminatedSent = false;
    // Requests being served (one may be served inside another while a move
    // is waited for), and the events they raised.
    int FServing = 0;
    std::vector<QJsonObject> FHeldEvents;
    std::deque<QJsonObject> FQueued;

    // What the launch asked for.
    bool FStopOnEntry = false;
    bool FNoDebug = false;
    bool FTraceInto = false;
    // Ending: the stop of the adapter's own pause is not shown.
    bool FHoldingStop = false;
    struct TMappedFile
    {
        QString Routine; // as the launch names it
        QString Path;
    };
    std::vector<TMappedFile> FSourceMap;
    std::vector<TSource> FSources;
    int FLoadedCount = 0;
    std::vector<TPendingBreakpoints> FPendingBreakpoints;
    std::map<int, int> FEditorBreakpointIds; // the session's id to the editor's
    int FNextBreakpointId = 1;
};
