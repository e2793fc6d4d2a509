/*
 * Serves the Debug Adapter Protocol on top of a debug session. Requests from TDapConnection pass
 * through Dispatch, which queues them while the session waits for the server, to Serve, which
 * checks each request, looks its command up in a table and calls the handler, whose returned
 * object becomes the response body; exceptions become error responses. Session signals (stopped,
 * ended, messages, rows, lost connection) become events, and events raised while a request is
 * served are held until its response has gone. Routines are shown as sources read from the
 * database, tied through the launch's sourceMap to files on disk with a line offset, and editor
 * lines convert to routine lines by that offset and the editor's line base. Breakpoints set before
 * the launch wait for it and are then set and reported with breakpoint events.
 */
#include "dap/DapServer.h"

#include "app/DBRegistration.h"
#include "app/InputValues.h"
#include "dap/LaunchSchema.h"
#include "engine/DebugRoutines.h"
#include "session/JsonInputs.h"
#include "session/Registrations.h"
#include "support/TerminationSignals.h"
#include "tokenizer/SQLTokenizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace {

// The session runs one routine at a time, so one thread id serves every request and event.
const int ThreadId = 1;
// Scopes of a frame, as the last digit of their variables reference.
enum class TScope
{
    Parameters = 1,
    Locals = 2,
    Context = 3
};
// A variables reference is frame * 10 + scope, frames counted from 1 for the innermost call.
// Example: the Locals of frame 2 are 22, and Variables splits 22 back into frame 2 and scope 2
// with / and %.
const int ScopesPerFrame = 10;

// A request that cannot be served; the message goes to the editor.
class EDapError : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] void Refuse(const QString& message)
{
    throw EDapError(message);
}

QString Text(const QJsonObject& object, const char* key)
{
    // A missing or non-string key gives an empty string.
    return object.value(QLatin1String(key)).toString();
}

// Lines compared without what editors and servers treat differently: line
// ends and blanks at the end of a line.
QStringList ComparableLines(const QString& text)
{
    // CRLF becomes LF before splitting, and the trailing-blank pattern also removes any lone CR
    // left at a line's end.
    QStringList lines =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    static const QRegularExpression trailing(QStringLiteral("\\s+$"));
    for (QString& line : lines)
        line.remove(trailing);
    return lines;
}

// The file line where routine's text begins in file, or -1 when the file
// does not hold that text. The routine's text may start in the middle of a
// line (after the AS of its CREATE statement).
int FindRoutineText(const QString& file, const QString& routine)
{
    // File and routine text are normalized alike, so they may differ in line ends and trailing
    // blanks and still match.
    const QString haystack = ComparableLines(file).join(u'\n');
    const QStringList routineLines = ComparableLines(routine);
    const QString needle = routineLines.join(u'\n');
    int leading = 0; // blank lines the database keeps before the text
    while (leading < routineLines.size() && routineLines[leading].trimmed().isEmpty())
        ++leading;
    // Trimming drops the leading blank lines and the indentation of the first line, so the match
    // begins at the text proper, possibly in the middle of a file line.
    const QString body = needle.trimmed();
    if (body.isEmpty())
        return -1;
    const qsizetype at = haystack.indexOf(body);
    // A text found twice in the file cannot be placed, so no offset is given.
    if (at < 0 || haystack.indexOf(body, at + 1) >= 0)
        return -1;
    return static_cast<int>(haystack.left(at).count(u'\n')) - leading;
}

QString StopReason(const TStopSnapshot& stop)
{
    // Any reason not listed here is reported to the editor as a step.
    switch (stop.Reason) {
    case TStopReason::Start:
        return QStringLiteral("entry");
    case TStopReason::Breakpoint:
        return QStringLiteral("breakpoint");
    case TStopReason::Pause:
        return QStringLiteral("pause");
    case TStopReason::Exception:
        return QStringLiteral("exception");
    default:
        return QStringLiteral("step");
    }
}

// What a stop is to the editor. An exception comes first: a stop for one is
// shown even where the routine can go no further.
enum class TStopKind
{
    Exception,
    Finished,
    Stop
};

TStopKind KindOf(const TStopSnapshot& stop)
{
    // The exception test comes first, as the enum's comment says, so a stop that is also an end
    // still shows.
    if (stop.Reason == TStopReason::Exception)
        return TStopKind::Exception;
    if (stop.Reason == TStopReason::End)
        return TStopKind::Finished;
    return TStopKind::Stop;
}

// A value that is a whole number from least on, as an int.
std::optional<int> WholeNumber(const QJsonValue& value, int least)
{
    // JSON numbers arrive as doubles: non-numbers, fractions, values below least and values above
    // int's maximum give nothing. Example: 3.0 gives 3 and 2.5 gives nothing.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < least || number > std::numeric_limits<int>::max() || number != std::floor(number))
        return std::nullopt;
    return static_cast<int>(number);
}

// A message's seq: a whole number from 1 on, or -1 when it has none. A
// response names its request by a seq from 1 on: a request without one
// cannot be answered.
int SeqOf(const QJsonObject& message)
{
    return WholeNumber(message.value(QLatin1String("seq")), 1).value_or(-1);
}

// The answer for a breakpoint that is not set: the line asked for where it
// is one, and why.
QJsonObject UnverifiedBreakpoint(int id, const QJsonValue& requested, const QString& message)
{
    QJsonObject answer{{QStringLiteral("id"), id},
                       {QStringLiteral("verified"), false},
                       {QStringLiteral("message"), message}};
    // The line is echoed only when the requested breakpoint carries a whole-number line from 0 on.
    if (const std::optional<int> line =
            WholeNumber(requested.toObject().value(QLatin1String("line")), 0))
        answer.insert(QStringLiteral("line"), *line);
    return answer;
}

// Whether two sources of setBreakpoints are the same file or reference.
bool SameSource(const QJsonObject& a, const QJsonObject& b)
{
    const QString pathA = Text(a, "path");
    const QString pathB = Text(b, "path");
    // When either side has a path both are compared as absolute paths; otherwise by
    // sourceReference, a missing one counting as 0.
    if (!pathA.isEmpty() || !pathB.isEmpty())
        return QFileInfo(pathA).absoluteFilePath() == QFileInfo(pathB).absoluteFilePath();
    return a.value(QLatin1String("sourceReference")).toInt() ==
           b.value(QLatin1String("sourceReference")).toInt();
}

QString ValuesLine(const TSessionValues& values)
{
    // Example: values A with text 1 and B with text x give "A = 1, B = x".
    QStringList items;
    for (const TSessionValue& value : values)
        items << value.Name + QStringLiteral(" = ") + value.Text;
    return items.join(QStringLiteral(", "));
}

} // namespace

TDapServer::TDapServer(TDapConnection& connection, QObject* parent)
    : QObject(parent), FConnection(connection)
{
    connect(&FConnection, &TDapConnection::received, this, &TDapServer::Dispatch);
    connect(&FConnection, &TDapConnection::malformed, this, &TDapServer::Malformed);
    connect(&FConnection, &TDapConnection::closed, this, &TDapServer::Abandon);
    // Serving the queue is posted to the event loop rather than done inside the session's signal.
    connect(&FSession, &TDebugSession::serverWaitChanged, this, [this](bool waiting) {
        if (!waiting)
            QMetaObject::invokeMethod(this, &TDapServer::ServeQueued, Qt::QueuedConnection);
    });
    connect(&FSession, &TDebugSession::stopped, this, &TDapServer::Stopped);
    connect(&FSession, &TDebugSession::ended, this, &TDapServer::Ended);
    connect(&FSession, &TDebugSession::messageAdded, this, [this](const TSessionMessage& message) {
        QJsonObject location;
        // A location is attached only when the message names a line and its routine's source can
        // be had; while a routine runs MessageSource gives none for a source not read yet.
        if (const TSource* source = message.Line < 0 ? nullptr : MessageSource(message.Routine))
            location = {{QStringLiteral("source"), SourceObject(*source)},
                        {QStringLiteral("line"), EditorLine(*source, message.Line)},
                        {QStringLiteral("column"), FirstColumn()}};
        Output(QStringLiteral("console"),
               QStringLiteral("[%1] %2%3\n")
                   .arg(message.Category,
                        message.Line < 0 ? QString()
                                         : QStringLiteral("line %1: ").arg(message.Line + 1),
                        message.Text),
               location);
    });
    connect(&FSession, &TDebugSession::rowReturned, this,
            [this](const QString&, const TSessionValues& row, bool debugged) {
                // Only rows of the routine being debugged go to the editor.
                if (debugged)
                    Output(QStringLiteral("stdout"),
                           QStringLiteral("row: ") + ValuesLine(row) + u'\n');
            });
    connect(&FSession, &TDebugSession::connectionLost, this, [this](const QString& message) {
        Output(QStringLiteral("stderr"),
               QStringLiteral("The connection to the database was lost; the debug transaction "
                              "is gone with it.\n%1\n")
                   .arg(message));
        // FEnded makes a later restart refused; the exit code is kept and sent with exited before
        // terminated.
        FExitCode = 4;
        FEnded = true;
        Exited(4);
        Terminated();
    });
}

TDapServer::~TDapServer() = default;

void TDapServer::Abandon()
{
    // Nobody asked for the end of the debugging: nothing is committed.
    FSession.SetCommitOnEnd(false);
    EndDebugging();
    emit finished();
}

// --- messages ---------------------------------------------------------------------------

void TDapServer::Send(QJsonObject message)
{
    // One counter numbers every outgoing message, responses and events alike.
    message.insert(QStringLiteral("seq"), FSequence++);
    FConnection.Send(message);
}

void TDapServer::Respond(int requestSeq, const QString& command, const QJsonObject& body)
{
    QJsonObject response{{QStringLiteral("type"), QStringLiteral("response")},
                         {QStringLiteral("request_seq"), requestSeq},
                         {QStringLiteral("command"), command},
                         {QStringLiteral("success"), true}};
    // An empty body is left out rather than sent as an empty object.
    if (!body.isEmpty())
        response.insert(QStringLiteral("body"), body);
    Send(response);
}

void TDapServer::Fail(int requestSeq, const QString& command, TErrorId id, const QString& message,
                      TShowUser showUser)
{
    // body.error carries the numeric id, the message as its format and whether the editor should
    // show it.
    const QJsonObject error{{QStringLiteral("id"), static_cast<int>(id)},
                            {QStringLiteral("format"), message},
                            {QStringLiteral("showUser"), showUser == TShowUser::Yes}};
    Send({{QStringLiteral("type"), QStringLiteral("response")},
          {QStringLiteral("request_seq"), requestSeq},
          {QStringLiteral("command"), command},
          {QStringLiteral("success"), false},
          {QStringLiteral("message"), message},
          {QStringLiteral("body"), QJsonObject{{QStringLiteral("error"), error}}}});
}

void TDapServer::Event(const QString& event, const QJsonObject& body)
{
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("event")},
                        {QStringLiteral("event"), event}};
    if (!body.isEmpty())
        message.insert(QStringLiteral("body"), body);
    // While a request is being served, events are held so that its response is sent before them;
    // Serve sends them once the outermost request is answered.
    if (FServing > 0)
        FHeldEvents.push_back(message);
    else
        Send(message);
}

void TDapServer::Output(const QString& category, const QString& text, const QJsonObject& location)
{
    QJsonObject body = location;
    body.insert(QStringLiteral("category"), category);
    body.insert(QStringLiteral("output"), text);
    Event(QStringLiteral("output"), body);
}

void TDapServer::Exited(int exitCode)
{
    // exited and terminated go out at most once each, whichever of lost connection, Ended and
    // Terminate reaches them first.
    if (FExitedSent)
        return;
    FExitedSent = true;
    Event(QStringLiteral("exited"), {{QStringLiteral("exitCode"), exitCode}});
}

void TDapServer::Terminated()
{
    if (FTerminatedSent)
        return;
    FTerminatedSent = true;
    Event(QStringLiteral("terminated"));
}

void TDapServer::Malformed(const QString& error, const QJsonObject& readable)
{
    // Whatever can be answered is: an editor waiting for the response of
    // a request it framed wrongly learns why.
    const int seq = SeqOf(readable);
    // Without a seq from 1 on there is no request to answer, so the error goes to the console.
    if (seq >= 1)
        Fail(seq, Text(readable, "command"), TErrorId::MalformedMessage, error, TShowUser::No);
    else
        Output(QStringLiteral("console"), error + u'\n');
}

void TDapServer::Dispatch(const QJsonObject& message)
{
    // Once anything is queued, later messages queue behind it too, so requests are served in the
    // order they arrived.
    if (FSession.IsWaitingForServer() || !FQueued.empty()) {
        FQueued.push_back(message);
        return;
    }
    Serve(message);
}

void TDapServer::ServeQueued()
{
    // Stops again as soon as a served request leaves the session waiting for the server; the next
    // serverWaitChanged(false) resumes the queue.
    while (!FQueued.empty() && !FSession.IsWaitingForServer()) {
        const QJsonObject message = FQueued.front();
        FQueued.pop_front();
        Serve(message);
    }
}

void TDapServer::Serve(const QJsonObject& message)
{
    enum class TNeeds
    {
        Nothing,
        Launch
    };
    struct TRequestKind
    {
        const char* Command;
        TNeeds Needs;
        TShowUser ShowUser;
        QJsonObject (TDapServer::*Serve)(const QJsonObject& arguments);
    };
    // Each entry gives a command, whether it needs a launch first, whether its errors are shown to
    // the user, and its handler; a command needing a launch is failed with NotLaunched before one.
    static const TRequestKind kinds[] = {
        {"initialize", TNeeds::Nothing, TShowUser::Yes, &TDapServer::Initialize},
        {"launch", TNeeds::Nothing, TShowUser::Yes, &TDapServer::Launch},
        {"disconnect", TNeeds::Nothing, TShowUser::Yes, &TDapServer::Disconnect},
        {"terminate", TNeeds::Nothing, TShowUser::Yes, &TDapServer::Terminate},
        {"setBreakpoints", TNeeds::Nothing, TShowUser::Yes, &TDapServer::SetBreakpoints},
        {"setExceptionBreakpoints", TNeeds::Nothing, TShowUser::Yes,
         &TDapServer::SetExceptionBreakpoints},
        {"threads", TNeeds::Nothing, TShowUser::No, &TDapServer::Threads},
        {"configurationDone", TNeeds::Launch, TShowUser::Yes, &TDapServer::ConfigurationDone},
        {"stackTrace", TNeeds::Launch, TShowUser::No, &TDapServer::StackTrace},
        {"scopes", TNeeds::Launch, TShowUser::No, &TDapServer::Scopes},
        {"variables", TNeeds::Launch, TShowUser::No, &TDapServer::Variables},
        {"setVariable", TNeeds::Launch, TShowUser::Yes, &TDapServer::SetVariable},
        {"evaluate", TNeeds::Launch, TShowUser::No, &TDapServer::Evaluate},
        {"source", TNeeds::Launch, TShowUser::No, &TDapServer::Source},
        {"loadedSources", TNeeds::Launch, TShowUser::No, &TDapServer::LoadedSources},
        {"exceptionInfo", TNeeds::Launch, TShowUser::No, &TDapServer::ExceptionInfo},
        {"continue", TNeeds::Launch, TShowUser::Yes, &TDapServer::Continue},
        {"next", TNeeds::Launch, TShowUser::Yes, &TDapServer::Next},
        {"stepIn", TNeeds::Launch, TShowUser::Yes, &TDapServer::StepIn},
        {"stepOut", TNeeds::Launch, TShowUser::Yes, &TDapServer::StepOut},
        {"pause", TNeeds::Launch, TShowUser::Yes, &TDapServer::Pause},
        {"restart", TNeeds::Launch, TShowUser::Yes, &TDapServer::Restart},
    };

    const int seq = SeqOf(message);
    const QString type = Text(message, "type");
    const QJsonValue command = message.value(QLatin1String("command"));
    const QJsonValue arguments = message.value(QLatin1String("arguments"));
    // The checks run in order and the first problem wins; since Malformed answers any message with
    // a usable seq, an event message with seq 5 gets an error response for request 5.
    const QString problem =
        type != QLatin1String("request")
            ? QStringLiteral("Only requests are taken; a message of type \"%1\" was not.").arg(type)
        : seq < 0 ? QStringLiteral("A request needs a whole number from 1 on as its \"seq\".")
        : !command.isString() || command.toString().isEmpty()
            ? QStringLiteral("A request needs a \"command\".")
        : !arguments.isUndefined() && !arguments.isObject()
            ? QStringLiteral("The \"arguments\" of a request are an object.")
            : QString();
    if (!problem.isEmpty()) {
        Malformed(problem, message);
        return;
    }

    const QString name = command.toString();
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&name](const auto& entry) {
        return name == QLatin1String(entry.Command);
    });
    // Counted before any response is sent, so events raised while handling stay held until after
    // the response; nested Serve calls add to the count.
    ++FServing;
    if (kind == std::end(kinds)) {
        Fail(seq, name, TErrorId::UnknownCommand, QStringLiteral("Unknown command: %1").arg(name),
             TShowUser::No);
    } else if (kind->Needs == TNeeds::Launch && !FLaunched) {
        Fail(seq, name, TErrorId::NotLaunched,
             QStringLiteral("%1 needs a launched debugging.").arg(name), TShowUser::No);
    } else {
        try {
            Respond(seq, name, (this->*kind->Serve)(arguments.toObject()));
        } catch (const EAssertionFailed&) {
            // Assertion failures pass through instead of becoming error responses.
            throw;
        } catch (const ESessionError& error) {
            QString text = error.Message();
            // The session's messages follow the error text one to a line, with lines counted from
            // 1.
            for (const TSessionMessage& item : error.Messages())
                text += QStringLiteral("\nline %1: %2").arg(item.Line + 1).arg(item.Text);
            Fail(seq, name, TErrorId::RequestFailed, text, kind->ShowUser);
        } catch (const std::exception& error) {
            Fail(seq, name, TErrorId::RequestFailed, ErrorMessageText(error), kind->ShowUser);
        }
    }
    // Only the outermost Serve sends held events; the swap empties FHeldEvents before sending.
    if (--FServing > 0)
        return;
    std::vector<QJsonObject> held;
    held.swap(FHeldEvents);
    for (const QJsonObject& event : held)
        Send(event);
}

// --- starting -------------------------------------------------------------------------

QJsonObject TDapServer::Initialize(const QJsonObject& arguments)
{
    // Both default to true when the editor leaves them out; EditorLine, RoutineLine and
    // FirstColumn use them.
    FLinesStartAt1 = arguments.value(QLatin1String("linesStartAt1")).toBool(true);
    FColumnsStartAt1 = arguments.value(QLatin1String("columnsStartAt1")).toBool(true);
    // The filter names here are the two that SetExceptionBreakpoints accepts.
    const QJsonArray filters{
        QJsonObject{{QStringLiteral("filter"), QStringLiteral("user")},
                    {QStringLiteral("label"), QStringLiteral("User exceptions")},
                    {QStringLiteral("description"),
                     QStringLiteral("Stop where an exception of the database is raised, before "
                                    "any handler runs")},
                    {QStringLiteral("default"), false}},
        QJsonObject{{QStringLiteral("filter"), QStringLiteral("all")},
                    {QStringLiteral("label"), QStringLiteral("All errors")},
                    {QStringLiteral("description"),
                     QStringLiteral("Stop where any error or exception is raised, before any "
                                    "handler runs")},
                    {QStringLiteral("default"), false}}};
    return {{QStringLiteral("supportsConfigurationDoneRequest"), true},
            {QStringLiteral("supportsConditionalBreakpoints"), true},
            {QStringLiteral("supportsHitConditionalBreakpoints"), true},
            {QStringLiteral("supportsEvaluateForHovers"), true},
            {QStringLiteral("supportsSetVariable"), true},
            {QStringLiteral("supportsRestartRequest"), true},
            {QStringLiteral("supportsTerminateRequest"), true},
            {QStringLiteral("supportsLoadedSourcesRequest"), true},
            {QStringLiteral("supportsExceptionInfoRequest"), true},
            {QStringLiteral("exceptionBreakpointFilters"), filters}};
}

QJsonObject TDapServer::Launch(const QJsonObject& arguments)
{
    if (FLaunched)
        Refuse(QStringLiteral("A debugging is launched already."));
    // The operation is taken in any case, as it always was; the schema
    // names it in lower case for the editors.
    QJsonObject checked = arguments;
    // A string operation is lowered only in the copy checked against the schema; the arguments
    // read below are unchanged.
    if (checked.value(QLatin1String("operation")).isString())
        checked.insert(QStringLiteral("operation"), Text(arguments, "operation").toLower());
    if (const QString problem = LaunchArgumentsProblem(checked); !problem.isEmpty())
        Refuse(problem);
    TConnectionSettings settings;
    settings.Database = Text(arguments, "database");
    // A present "user" key wins even when empty; only an absent one falls back to the environment,
    // and the password works the same way.
    settings.User = arguments.contains(QLatin1String("user")) ? Text(arguments, "user")
                                                              : qEnvironmentVariable("TAMRIN_USER");
    settings.Password = arguments.contains(QLatin1String("password"))
                            ? Text(arguments, "password")
                            : qEnvironmentVariable("TAMRIN_PASSWORD");
    if (arguments.contains(QLatin1String("charset")))
        settings.Charset = Text(arguments, "charset");
    settings.Role = Text(arguments, "role");
    settings.ClientLibrary = Text(arguments, "clientLibrary");
    const QString alias = Text(arguments, "alias");
    // Exactly one of database and alias must be given: both or neither is refused.
    if (alias.isEmpty() == settings.Database.isEmpty())
        Refuse(QStringLiteral("Give the database either as \"database\" or as a registration's "
                              "\"alias\"."));
    if (!alias.isEmpty())
        settings = RegisteredConnection(alias, settings);

    const TRoutineRef routine = JsonRoutineRef(arguments);
    const TInputTexts inputs = JsonStartValues(arguments, routine);
    FStopOnEntry = arguments.value(QLatin1String("stopOnEntry")).toBool(false);
    FNoDebug = arguments.value(QLatin1String("noDebug")).toBool(false);
    FTraceInto = arguments.value(QLatin1String("traceInto")).toBool(false);
    const QJsonObject map = arguments.value(QLatin1String("sourceMap")).toObject();
    for (auto item = map.begin(); item != map.end(); ++item)
        FSourceMap.push_back({item.key(), QFileInfo(item.value().toString()).absoluteFilePath()});

    FSession.SetTraceCalls(FTraceInto);
    FSession.SetCommitOnEnd(arguments.value(QLatin1String("commit")).toBool(false));
    FSession.Connect(settings);
    // The client library takes the termination signals at its first
    // attachment; they end the debugging here, rolled back.
    TTerminationSignals::Reclaim();
    try {
        FSession.Prepare(routine);
        FSession.SetInputs(inputs, false);
    } catch (...) {
        // A launch that failed leaves nothing behind; the editor may try
        // again.
        FSession.Disconnect();
        // The map is cleared so that a later launch does not add its entries to these.
        FSourceMap.clear();
        throw;
    }
    // Launched is set only after preparing succeeded; the routine's source is then read so
    // breakpoints can be matched, pending breakpoints are set, and only then does initialized ask
    // the editor for its configuration.
    FLaunched = true;
    SourceOf(FSession.RoutineName());
    ApplyPendingBreakpoints();
    Event(QStringLiteral("initialized"));
    return {};
}

QJsonObject TDapServer::Disconnect(const QJsonObject&)
{
    EndDebugging();
    emit finished();
    return {};
}

QJsonObject TDapServer::Terminate(const QJsonObject&)
{
    EndDebugging();
    Terminated();
    return {};
}

QJsonObject TDapServer::ConfigurationDone(const QJsonObject&)
{
    // A repeated configurationDone does nothing.
    if (FConfigured)
        return {};
    FConfigured = true;
    // noDebug runs the routine to its end without stops; otherwise Start's argument is true unless
    // the launch asked to stop on entry.
    if (FNoDebug) {
        FSession.RunToEnd(FTraceInto);
        return {};
    }
    FSession.Start(!FStopOnEntry);
    return {};
}

QJsonObject TDapServer::Restart(const QJsonObject&)
{
    // After the debugging has ended nothing is left to restart; otherwise it starts over with the
    // launch's stop-on-entry choice.
    if (FEnded)
        Refuse(QStringLiteral("The debugging has ended; launch it again."));
    FSession.Reset();
    FSession.Start(!FStopOnEntry);
    return {};
}

// --- moving -----------------------------------------------------------------------------

QJsonObject TDapServer::Continue(const QJsonObject&)
{
    FSession.Run();
    // Continuing the one thread continues all of them.
    return {{QStringLiteral("allThreadsContinued"), true}};
}

QJsonObject TDapServer::Next(const QJsonObject&)
{
    FSession.StepOver();
    return {};
}

QJsonObject TDapServer::StepIn(const QJsonObject&)
{
    FSession.TraceInto();
    return {};
}

QJsonObject TDapServer::StepOut(const QJsonObject&)
{
    FSession.StepOut();
    return {};
}

QJsonObject TDapServer::Pause(const QJsonObject&)
{
    // A false Pause means nothing runs, so the editor gets an error response.
    if (!FSession.Pause())
        Refuse(QStringLiteral("Nothing runs now."));
    return {};
}

void TDapServer::EndDebugging()
{
    // What stops now is not shown.
    const bool holding = std::exchange(FHoldingStop, true);
    // Pause and WaitForStop repeat until the session no longer runs; the stops this causes reach
    // Stopped, which ignores them because FHoldingStop is set.
    while (FSession.State() == TSessionState::Running) {
        FSession.Pause();
        FSession.WaitForStop();
    }
    // The earlier value is restored, so a caller that was already holding stops keeps holding
    // them.
    FHoldingStop = holding;
    if (!FSession.IsDebugging())
        return;
    // A true result from Stop means the transaction was rolled back, and that is reported.
    if (FSession.Stop())
        Output(QStringLiteral("console"),
               QStringLiteral("The debug transaction was rolled back.\n"));
}

// --- session events ---------------------------------------------------------------------

void TDapServer::Stopped(const TStopSnapshot& stop)
{
    if (FHoldingStop)
        return; // the debugging ends
    if (stop.Failed) {
        if (stop.Failure == TSessionFailure::Connection)
            return; // connectionLost tells
        Output(QStringLiteral("stderr"), stop.Error + u'\n');
        for (const TSessionMessage& message : stop.ErrorMessages)
            Output(QStringLiteral("stderr"),
                   QStringLiteral("line %1: %2\n").arg(message.Line + 1).arg(message.Text));
    }
    const TStopKind kind = KindOf(stop);
    if (kind == TStopKind::Finished)
        return; // ended tells
    // Routines opened on the way (Trace Into) are sources now.
    const QStringList open = FSession.OpenRoutines();
    // Only entries past FLoadedCount, the list's size at the previous stop, are announced, each
    // with one loadedSource event.
    for (qsizetype i = 0; i < open.size(); ++i) {
        if (i < FLoadedCount)
            continue;
        Event(QStringLiteral("loadedSource"),
              {{QStringLiteral("reason"), QStringLiteral("new")},
               {QStringLiteral("source"), SourceObject(SourceOf(open[i]))}});
    }
    FLoadedCount = static_cast<int>(open.size());
    // A failed step is reported as a pause with its error as the description.
    QJsonObject body{{QStringLiteral("reason"),
                      stop.Failed ? QStringLiteral("pause") : StopReason(stop)},
                     {QStringLiteral("threadId"), ThreadId},
                     {QStringLiteral("allThreadsStopped"), true}};
    if (stop.Failed)
        body.insert(QStringLiteral("description"), stop.Error);
    if (stop.Reason == TStopReason::Breakpoint) {
        // The session's breakpoint id maps back to the id the editor got from setBreakpoints; with
        // no mapping, hitBreakpointIds is left out.
        const auto editorId = FEditorBreakpointIds.find(stop.BreakpointId);
        if (editorId != FEditorBreakpointIds.end())
            body.insert(QStringLiteral("hitBreakpointIds"), QJsonArray{editorId->second});
    }
    if (kind == TStopKind::Exception) {
        const TExceptionSnapshot& exception = stop.Raise.Exception;
        // For an exception the description is its name, or "Error" when it has none, replacing a
        // failure's description.
        body.insert(QStringLiteral("description"),
                    exception.Name.isEmpty() ? QStringLiteral("Error") : exception.Name);
        body.insert(QStringLiteral("text"), exception.Message.trimmed());
    }
    Event(QStringLiteral("stopped"), body);
}

void TDapServer::Ended(const TEndSnapshot& end)
{
    // FEnded makes a later restart refused.
    FEnded = true;
    if (end.Exception) {
        Output(QStringLiteral("stderr"), EndSummary(end) + u'\n');
    } else {
        Output(QStringLiteral("console"), EndSummary(end) + u'\n');
        if (end.Committed)
            Output(QStringLiteral("console"),
                   QStringLiteral("The debug transaction was committed.\n"));
        else if (!end.CommitError.isEmpty())
            Output(QStringLiteral("stderr"),
                   QStringLiteral("Cannot commit the debug transaction: %1\n").arg(end.CommitError));
        // Each non-empty group gets one stdout line, for example "outputs: A = 1, B = 2".
        for (const auto& [heading, values] :
             {std::pair{QStringLiteral("outputs"), end.Outputs},
              std::pair{QStringLiteral("NEW"), end.New}, std::pair{QStringLiteral("OLD"), end.Old}})
            if (!values.empty())
                Output(QStringLiteral("stdout"),
                       heading + QStringLiteral(": ") + ValuesLine(values) + u'\n');
    }
    // exited carries 1 when the routine ended with an exception and 0 otherwise, then terminated
    // follows.
    EndDebugging();
    Exited(end.Exception ? 1 : 0);
    Terminated();
}

// --- looking ----------------------------------------------------------------------------

QJsonObject TDapServer::Threads(const QJsonObject&)
{
    // One routine runs at a time: one thread, there before the launch too.
    return {
        {QStringLiteral("threads"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), ThreadId},
                                {QStringLiteral("name"), FLaunched ? FSession.RoutineName()
                                                                   : QStringLiteral("Routine")}}}}};
}

QJsonObject TDapServer::StackTrace(const QJsonObject& arguments)
{
    // Frames come from the last stop; id i + 1 is the frame number that Scopes and Evaluate take
    // and that Variables turns back into session index i.
    const TStopSnapshot stop = FSession.LastStop();
    const std::size_t total = stop.Frames.size();
    // startFrame is clamped into [0, total] and levels of 0 or less means all frames. Example: 5
    // frames, startFrame 3, levels 10 give frames 3 and 4.
    const std::size_t first = std::min<std::size_t>(
        std::max(0, arguments.value(QLatin1String("startFrame")).toInt()), total);
    const int levels = arguments.value(QLatin1String("levels")).toInt();
    const std::size_t last =
        levels > 0 ? std::min(total, first + static_cast<std::size_t>(levels)) : total;
    QJsonArray frames;
    for (std::size_t i = first; i < last; ++i) {
        const TFrameSnapshot& frame = stop.Frames[i];
        TSource& source = SourceOf(frame.Routine);
        int line = frame.Line;
        // An exception stop shows where the exception was raised.
        if (i == 0 && KindOf(stop) == TStopKind::Exception && stop.Raise.Line >= 0 &&
            stop.Raise.Routine == frame.Routine)
            line = stop.Raise.Line;
        // At a routine's end: its last line.
        if (line < 0)
            line = std::max(0, static_cast<int>(source.Text.count(u'\n')));
        frames.append(QJsonObject{{QStringLiteral("id"), static_cast<int>(i) + 1},
                                  {QStringLiteral("name"), frame.Caption},
                                  {QStringLiteral("line"), EditorLine(source, line)},
                                  {QStringLiteral("column"), FirstColumn()},
                                  {QStringLiteral("source"), SourceObject(source)}});
    }
    return {{QStringLiteral("stackFrames"), frames},
            {QStringLiteral("totalFrames"), static_cast<int>(total)}};
}

QJsonObject TDapServer::Scopes(const QJsonObject& arguments)
{
    const int frame = arguments.value(QLatin1String("frameId")).toInt();
    // frameId must lie between 1 and the depth of the call stack.
    if (frame < 1 || frame > static_cast<int>(FSession.CallStack().size()))
        Refuse(QStringLiteral("There is no frame %1.").arg(frame));
    QJsonArray scopes;
    const auto scope = [&](const char* name, TScope kind) {
        scopes.append(QJsonObject{
            {QStringLiteral("name"), QString::fromLatin1(name)},
            {QStringLiteral("variablesReference"), frame * ScopesPerFrame + static_cast<int>(kind)},
            {QStringLiteral("expensive"), false}});
    };
    scope("Parameters", TScope::Parameters);
    scope("Locals", TScope::Locals);
    // Context is offered only for a trigger, and only on the outermost frame, whose number equals
    // the depth of the call stack.
    if (FSession.IsTrigger() && frame == static_cast<int>(FSession.CallStack().size()))
        scope("Context", TScope::Context);
    return {{QStringLiteral("scopes"), scopes}};
}

QJsonObject TDapServer::Variables(const QJsonObject& arguments)
{
    const int reference = arguments.value(QLatin1String("variablesReference")).toInt();
    // Example: reference 23 means frame 2, scope Context; the session is asked for index 1.
    const int frame = reference / ScopesPerFrame;
    const auto scope = static_cast<TScope>(reference % ScopesPerFrame);
    if (frame < 1)
        Refuse(QStringLiteral("There are no variables %1.").arg(reference));
    QJsonArray variables;
    for (const TVariableSnapshot& variable : FSession.Variables(frame - 1)) {
        // The Parameters scope holds input, output, input-output and result variables alike.
        const bool parameter =
            variable.Kind == TVariableKind::Input || variable.Kind == TVariableKind::Output ||
            variable.Kind == TVariableKind::InputOutput || variable.Kind == TVariableKind::Result;
        const bool wanted = scope == TScope::Parameters ? parameter
                            : scope == TScope::Locals   ? variable.Kind == TVariableKind::Local
                                                        : variable.Kind == TVariableKind::Context;
        if (!wanted)
            continue;
        // evaluateName is the variable's name, so the editor can evaluate it in the same frame;
        // reference 0 means no children.
        variables.append(QJsonObject{{QStringLiteral("name"), variable.Value.Name},
                                     {QStringLiteral("value"), variable.Value.Text},
                                     {QStringLiteral("type"), variable.Value.TypeText},
                                     {QStringLiteral("evaluateName"), variable.Value.Name},
                                     {QStringLiteral("variablesReference"), 0}});
    }
    return {{QStringLiteral("variables"), variables}};
}

QJsonObject TDapServer::SetVariable(const QJsonObject& arguments)
{
    const int reference = arguments.value(QLatin1String("variablesReference")).toInt();
    // Only references of frame 1 (11, 12 and 13) pass; the session changes the named variable in
    // the innermost call whatever the scope.
    if (reference / ScopesPerFrame != 1)
        Refuse(QStringLiteral("Only the variables of the innermost call can be changed."));
    const TSessionValue value = FSession.Modify(Text(arguments, "name"), Text(arguments, "value"));
    return {{QStringLiteral("value"), value.Text}, {QStringLiteral("type"), value.TypeText}};
}

QJsonObject TDapServer::Evaluate(const QJsonObject& arguments)
{
    const QString expression = Text(arguments, "expression").trimmed();
    // Without a frame: the innermost call.
    const int frame = arguments.value(QLatin1String("frameId")).toInt(1);
    // Frame 1 is taken even with an empty call stack, so evaluate works before any call is on it.
    if (frame < 1 || frame > std::max<int>(1, static_cast<int>(FSession.CallStack().size())))
        Refuse(QStringLiteral("There is no frame %1.").arg(frame));
    const TEvaluation evaluation = FSession.Evaluate(expression, frame - 1);
    // A failed evaluation becomes an error response holding the error and its reason.
    if (evaluation.Failed)
        Refuse(evaluation.Error + QStringLiteral(": ") + evaluation.Reason.trimmed());
    QJsonObject body{{QStringLiteral("result"), evaluation.Text},
                     {QStringLiteral("variablesReference"), 0}};
    if (!evaluation.Value.TypeText.isEmpty())
        body.insert(QStringLiteral("type"), evaluation.Value.TypeText);
    return body;
}

QJsonObject TDapServer::Source(const QJsonObject& arguments)
{
    // sourceReference is taken from the arguments or, failing that, from their source object; a
    // missing one is 0, which no source has because references start at 1.
    const int reference = arguments.value(QLatin1String("sourceReference"))
                              .toInt(arguments.value(QLatin1String("source"))
                                         .toObject()
                                         .value(QLatin1String("sourceReference"))
                                         .toInt());
    for (const TSource& source : FSources)
        if (source.Reference == reference)
            return {{QStringLiteral("content"), source.Text},
                    {QStringLiteral("mimeType"), QStringLiteral("text/x-sql")}};
    // Refuse never returns, so nothing follows it.
    Refuse(QStringLiteral("There is no source %1.").arg(reference));
}

QJsonObject TDapServer::LoadedSources(const QJsonObject&)
{
    QJsonArray sources;
    for (const QString& routine : FSession.OpenRoutines())
        sources.append(SourceObject(SourceOf(routine)));
    return {{QStringLiteral("sources"), sources}};
}

QJsonObject TDapServer::ExceptionInfo(const QJsonObject&)
{
    const TRaiseSnapshot& raise = FSession.LastStop().Raise;
    // Only the last stop's raise is described.
    if (!raise.Raised)
        Refuse(QStringLiteral("No exception was raised by the last step."));
    const TExceptionSnapshot& exception = raise.Exception;
    // The id is the exception's name, else its SQLCODE, else "Error".
    const QString id = !exception.Name.isEmpty() ? exception.Name
                       : !exception.SQLCODE.isEmpty()
                           ? QStringLiteral("SQLCODE %1").arg(exception.SQLCODE)
                           : QStringLiteral("Error");
    QJsonObject details{{QStringLiteral("message"), exception.Message.trimmed()}};
    if (!exception.GDSCODE.isEmpty())
        details.insert(QStringLiteral("typeName"),
                       QStringLiteral("GDSCODE %1").arg(exception.GDSCODE));
    return {{QStringLiteral("exceptionId"), id},
            {QStringLiteral("description"), exception.Message.trimmed()},
            {QStringLiteral("breakMode"), QStringLiteral("always")},
            {QStringLiteral("details"), details}};
}

// --- breakpoints --------------------------------------------------------------------------

QJsonObject TDapServer::SetBreakpoints(const QJsonObject& arguments)
{
    const QJsonObject source = arguments.value(QLatin1String("source")).toObject();
    const QJsonArray requested = arguments.value(QLatin1String("breakpoints")).toArray();
    // New editor ids are handed out on every call, also for breakpoints that only wait for the
    // launch.
    const std::vector<int> ids = NewBreakpointIds(requested.size());
    if (FLaunched)
        return {{QStringLiteral("breakpoints"),
                 ApplyBreakpoints(source, requested, ids)}};
    // Before the launch no routine is open; the breakpoints wait for it and
    // replace the ones asked for the same source before.
    std::erase_if(FPendingBreakpoints, [&source](const TPendingBreakpoints& pending) {
        return SameSource(pending.Source, source);
    });
    // Waiting breakpoints keep their ids, so the breakpoint events sent at launch name the same
    // ids as this answer.
    FPendingBreakpoints.push_back({source, requested, ids});
    QJsonArray answers;
    for (qsizetype i = 0; i < requested.size(); ++i)
        answers.append(UnverifiedBreakpoint(ids[static_cast<std::size_t>(i)], requested[i],
                                            QStringLiteral("Pending: verified when the routine "
                                                           "opens.")));
    return {{QStringLiteral("breakpoints"), answers}};
}

std::vector<int> TDapServer::NewBreakpointIds(qsizetype count)
{
    std::vector<int> ids;
    for (qsizetype i = 0; i < count; ++i)
        ids.push_back(FNextBreakpointId++);
    return ids;
}

void TDapServer::ApplyPendingBreakpoints()
{
    // Each result goes out as a changed breakpoint, replacing the pending answer the editor got
    // before.
    for (const TPendingBreakpoints& pending : FPendingBreakpoints)
        for (const QJsonValue& answer :
             ApplyBreakpoints(pending.Source, pending.Requested, pending.Ids))
            Event(QStringLiteral("breakpoint"),
                  {{QStringLiteral("reason"), QStringLiteral("changed")},
                   {QStringLiteral("breakpoint"), answer}});
    FPendingBreakpoints.clear();
}

QJsonArray TDapServer::ApplyBreakpoints(const QJsonObject& sourceArgument,
                                        const QJsonArray& requested, const std::vector<int>& ids)
{
    QJsonArray answers;
    const auto unverified = [&](qsizetype i, const QString& message) {
        answers.append(
            UnverifiedBreakpoint(ids[static_cast<std::size_t>(i)], requested[i], message));
    };
    std::optional<TSource> found;
    QString refusal = QStringLiteral("This source is no routine of the debugging; map its file "
                                     "with \"sourceMap\" in the launch.");
    try {
        if (const TSource* source = SourceFor(sourceArgument))
            found = *source;
    } catch (const ESessionError& error) {
        refusal = error.Message();
    }
    if (!found) {
        for (qsizetype i = 0; i < requested.size(); ++i)
            unverified(i, refusal);
        return answers;
    }
    const TSource& where = *found;
    // The breakpoints of the routine are replaced by the ones asked for.
    for (const TBreakpointSnapshot& breakpoint : FSession.Breakpoints())
        if (VariableNameMatches(breakpoint.Routine, where.Routine)) {
            FSession.RemoveBreakpoint(breakpoint.Id);
            FEditorBreakpointIds.erase(breakpoint.Id);
        }
    for (qsizetype i = 0; i < requested.size(); ++i) {
        const QJsonObject wanted = requested[i].toObject();
        int passCount = 0;
        // A hit condition must be a whole number from 0 on and becomes the pass count: "3" gives
        // 3, while "x" or "-1" leaves that breakpoint unverified and unset.
        const QString hits = Text(wanted, "hitCondition").trimmed();
        if (!hits.isEmpty()) {
            bool ok = false;
            passCount = hits.toInt(&ok);
            if (!ok || passCount < 0) {
                unverified(i, QStringLiteral("A hit condition is a count: every N-th arrival "
                                             "stops."));
                continue;
            }
        }
        // The session moves a breakpoint from a line without a statement to
        // the next line with one, and refuses a line after the last one.
        TBreakpointSnapshot set;
        try {
            set = FSession.SetBreakpoint(
                where.Routine, RoutineLine(where, wanted.value(QLatin1String("line")).toInt()),
                passCount, Text(wanted, "condition"));
        } catch (const ESessionError& error) {
            // A line the routine has no statement for, or a routine not
            // open yet while the debugger runs.
            if (error.Failure() == TSessionFailure::Connection)
                throw;
            unverified(i, error.Message());
            continue;
        }
        const int id = ids[static_cast<std::size_t>(i)];
        // Kept so that a stopped event can name the editor's id.
        FEditorBreakpointIds[set.Id] = id;
        QJsonObject answer{{QStringLiteral("id"), id},
                           {QStringLiteral("verified"), true},
                           {QStringLiteral("line"), EditorLine(where, set.Line)},
                           {QStringLiteral("column"), FirstColumn()},
                           {QStringLiteral("source"), SourceObject(where)}};
        // The session's note, such as a line it moved the breakpoint to, is shown with the
        // breakpoint.
        if (!set.Note.isEmpty())
            answer.insert(QStringLiteral("message"), set.Note);
        answers.append(answer);
    }
    return answers;
}

QJsonObject TDapServer::SetExceptionBreakpoints(const QJsonObject& arguments)
{
    const QJsonArray filters = arguments.value(QLatin1String("filters")).toArray();
    TExceptionStops stops = TExceptionStops::None;
    QJsonArray answers;
    for (const QJsonValue& filter : filters) {
        // "all" wins over "user" in either order; "user" only raises None to UserExceptions. An
        // unknown filter refuses the whole request, and each accepted filter gets one verified
        // answer.
        if (filter.toString() == QLatin1String("all"))
            stops = TExceptionStops::AllErrors;
        else if (filter.toString() == QLatin1String("user") && stops == TExceptionStops::None)
            stops = TExceptionStops::UserExceptions;
        else if (filter.toString() != QLatin1String("user"))
            Refuse(QStringLiteral("Unknown exception filter: %1").arg(filter.toString()));
        answers.append(QJsonObject{{QStringLiteral("verified"), true}});
    }
    // A routine that runs takes them at its next statement.
    FSession.SetExceptionStops(stops);
    return {{QStringLiteral("breakpoints"), answers}};
}

// --- sources and lines --------------------------------------------------------------------

QString TDapServer::RoutineText(const QString& routine)
{
    QStringList lines;
    // Lines are joined with \n, with no line break after the last.
    for (const TSourceLine& line : FSession.Source(routine).Lines)
        lines << line.Text;
    return lines.join(u'\n');
}

const TDapServer::TSource* TDapServer::KnownSource(const QString& routine) const
{
    for (const TSource& source : FSources)
        if (source.Routine == routine)
            return &source;
    return nullptr;
}

const TDapServer::TSource* TDapServer::MessageSource(const QString& routine)
{
    if (const TSource* known = KnownSource(routine))
        return known;
    // Reading a source needs the session at rest; the parser's messages
    // come while the routine is prepared, before its source is shown.
    if (routine.isEmpty() || FSession.State() == TSessionState::Running)
        return nullptr;
    return &SourceOf(routine);
}

// Returns the routine's entry, reading it and appending it on first use; references number sources
// from 1 in the order they are created.
TDapServer::TSource& TDapServer::SourceOf(const QString& routine)
{
    for (TSource& source : FSources)
        if (source.Routine == routine)
            return source;
    TSource source;
    source.Routine = routine;
    source.Text = RoutineText(routine);
    source.Reference = static_cast<int>(FSources.size()) + 1;
    QString path;
    // The last map entry whose routine matches wins.
    for (const TMappedFile& mapped : FSourceMap)
        if (VariableNameMatches(routine, mapped.Routine))
            path = mapped.Path;
    if (!path.isEmpty()) {
        QFile file(path);
        // The file is read as UTF-8; a file that cannot be opened counts as not holding the text.
        const int offset = file.open(QIODevice::ReadOnly)
                               ? FindRoutineText(QString::fromUtf8(file.readAll()), source.Text)
                               : -1;
        if (offset >= 0) {
            source.Path = path;
            source.Offset = offset;
        } else {
            Output(QStringLiteral("stderr"),
                   QStringLiteral("%1 does not hold the source of %2 as the database has it; the "
                                  "database's text is shown instead.\n")
                       .arg(QDir::toNativeSeparators(path), routine));
        }
    }
    FSources.push_back(source);
    return FSources.back();
}

const TDapServer::TSource* TDapServer::SourceFor(const QJsonObject& source)
{
    const int reference = source.value(QLatin1String("sourceReference")).toInt();
    // A positive reference is looked up only among sources already known.
    if (reference > 0) {
        for (const TSource& item : FSources)
            if (item.Reference == reference)
                return &item;
        return nullptr;
    }
    const QString path = QFileInfo(Text(source, "path")).absoluteFilePath();
    for (const TMappedFile& mapped : FSourceMap) {
        if (mapped.Path != path)
            continue;
        // The routine of the file, opened so that its lines are known.
        const QString routine = FSession.OpenRoutine(mapped.Routine).Routine;
        const TSource& found = SourceOf(routine);
        // A mapped file whose text did not match the database's gives no source, so breakpoints in
        // it are refused.
        return found.Path.isEmpty() ? nullptr : &found;
    }
    return nullptr;
}

QJsonObject TDapServer::SourceObject(const TSource& source) const
{
    // A source tied to a file points the editor at that file; otherwise the editor gets a
    // reference to fetch with a source request, named after the routine with ".sql".
    if (!source.Path.isEmpty())
        return {{QStringLiteral("name"), QFileInfo(source.Path).fileName()},
                {QStringLiteral("path"), source.Path}};
    return {{QStringLiteral("name"), source.Routine + QStringLiteral(".sql")},
            {QStringLiteral("sourceReference"), source.Reference},
            {QStringLiteral("origin"), QStringLiteral("database")}};
}

int TDapServer::EditorLine(const TSource& source, int line) const
{
    return line + source.Offset + (FLinesStartAt1 ? 1 : 0);
}

int TDapServer::RoutineLine(const TSource& source, int editorLine) const
{
    return editorLine - source.Offset - (FLinesStartAt1 ? 1 : 0);
}

int TDapServer::FirstColumn() const
{
    return FColumnsStartAt1 ? 1 : 0;
}
