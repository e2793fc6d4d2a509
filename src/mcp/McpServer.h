#pragma once

// tamrin-mcp: the Model Context Protocol server of Tamrin, for AI
// assistants. JSON-RPC 2.0 messages, one a line, over the standard input and
// output. Both eras of the protocol are served: clients that open with
// initialize (2024-11-05 to 2025-11-25) and clients that name the revision
// in every request's _meta (2026-07-28, which also asks server/discover).
//
// The tools list the registered databases and their routines, read a
// routine's source, run a routine and drive debugging sessions, several at
// once by id. Everything a routine does is rolled back: committing, and the
// tool that runs any SQL, exist only when the settings file switches them
// on (app/AppSettings.h). No result ever carries a password; databases are
// reached only through their registrations.

#include "app/AppSettings.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
class TDebugSession;
struct TConnectionSettings;
struct TRoutineRef;
struct TStopSnapshot;

// Cuts the standard input into lines and writes lines to the standard
// output. A line longer than MaxLine is dropped as it arrives and reported.
class TMcpChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLine = 16 * 1024 * 1024;

    TMcpChannel();
    ~TMcpChannel() override;
    void Send(const QByteArray& line);

signals:
    void received(const QByteArray& line);
    void tooLong();
    void closed();

private:
    void Read();
    Q_INVOKABLE void Deliver();

    std::unique_ptr<QSocketNotifier> FInput;
    QByteArray FBuffer;
    // Lines read and not yet handed over; a null one for a line dropped.
    std::deque<QByteArray> FLines;
    bool FDropping = false; // inside a line that is too long
    bool FEnded = false;
    bool FClosedSaid = false;
    bool FDeliveryPosted = false;
};

class TMcpServer : public QObject
{
    Q_OBJECT

public:
    explicit TMcpServer(const TAssistantPermissions& permissions, QObject* parent = nullptr);
    ~TMcpServer() override;

    // One line of input: a request, a notification or something that is
    // none (answered with a JSON-RPC error).
    void Take(const QByteArray& line);
    // A line longer than the channel takes.
    void TakeTooLong();
    // The input has ended: the requests read are answered, then every
    // debugging is rolled back and finished comes.
    void Close();
    // The program is asked to end: a move that runs is paused, requests
    // not yet served are dropped, every debugging is rolled back.
    void Abandon();

signals:
    void send(const QByteArray& message);
    void finished();

private:
    struct TDebugging;
    struct TToolCall;

    void Serve(const QJsonObject& message);
    QJsonObject Dispatch(const QString& method, const QJsonObject& params, bool modern);
    void Respond(const QJsonValue& id, const QJsonObject& result);
    void Error(const QJsonValue& id, int code, const QString& message,
               const QJsonValue& data = QJsonValue::Undefined);
    void Write(const QJsonObject& message);
    void Finish();

    QJsonObject Initialize(const QJsonObject& params);
    QJsonObject Discover();
    QJsonObject Capabilities() const;
    // The tools as the permissions make them, with their schemas.
    QJsonArray MakeToolList() const;
    QJsonObject CallTool(const QJsonObject& params);
    QJsonObject ResourceList();
    QJsonObject ReadResource(const QJsonObject& params, bool modern);

    // Tools; each takes the checked arguments and returns the structured
    // result, raising for a failure.
    QJsonObject ListDatabases(const QJsonObject& arguments);
    QJsonObject ListRoutines(const QJsonObject& arguments);
    QJsonObject ReadRoutine(const QJsonObject& arguments);
    QJsonObject RunRoutine(const QJsonObject& arguments);
    QJsonObject DebugStart(const QJsonObject& arguments);
    QJsonObject DebugSessions(const QJsonObject& arguments);
    QJsonObject DebugSetBreakpoint(const QJsonObject& arguments);
    QJsonObject DebugRemoveBreakpoint(const QJsonObject& arguments);
    QJsonObject DebugStep(const QJsonObject& arguments);
    QJsonObject DebugVariables(const QJsonObject& arguments);
    QJsonObject DebugCallStack(const QJsonObject& arguments);
    QJsonObject DebugEvaluate(const QJsonObject& arguments);
    QJsonObject DebugStop(const QJsonObject& arguments);
    QJsonObject ExecuteSql(const QJsonObject& arguments);

    // The registration's connection; user and password, where the
    // registration keeps none, from TAMRIN_USER and TAMRIN_PASSWORD.
    TConnectionSettings ConnectionOf(const QString& alias) const;
    // A connected session for reading a database's routines.
    TDebugSession& Browser(const QString& alias);
    // A session connected to the database of arguments with the routine
    // they name prepared and its inputs set.
    std::unique_ptr<TDebugSession> Prepared(const QJsonObject& arguments);
    TDebugging& DebuggingOf(const QJsonObject& arguments);
    // Waits for the move that runs; pauses it when it runs longer than
    // the arguments' timeoutSeconds (or the default). True when it did.
    bool WaitForMove(TDebugSession& session, const QJsonObject& arguments);
    QJsonObject StopReport(TDebugging& debugging, const TStopSnapshot& stop, bool timedOut);
    QJsonObject EndReport(TDebugSession& session) const;

    TAssistantPermissions FPermissions;
    // Made once: the permissions are read at the start.
    QJsonArray FTools;
    std::map<QString, std::unique_ptr<TDebugSession>> FBrowsers;
    std::map<QString, std::unique_ptr<TDebugging>> FDebuggings;
    int FNextDebugging = 1;

    // One request at a time: what arrives while one is served (a move
    // waits for the server) waits its turn.
    bool FServing = false;
    std::deque<QJsonObject> FQueue;
    std::optional<QJsonValue> FCurrentId;
    bool FCurrentCancelled = false;
    TDebugSession* FCurrentSession = nullptr;
    bool FClosing = false;
    bool FFinished = false;
};
