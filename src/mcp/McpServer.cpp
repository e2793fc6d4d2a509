/*
 * Serves the Model Context Protocol as JSON-RPC 2.0 over standard input and output, one message
 * per line. TMcpChannel reads standard input through a socket notifier, splits it into lines and
 * hands them over from the event loop. TMcpServer takes each line, answers cancellations at once,
 * queues requests that come in while one is being served, and dispatches the rest to protocol
 * handlers and tools. The tools browse registered databases through one cached connection per
 * alias. They run or step routines in TDebugSession objects, which stay open under an id until
 * debug_stop or Finish ends them.
 */
#include "mcp/McpServer.h"

#include "app/DBRegistration.h"
#include "app/InputValues.h"
#include "cli/CliFormat.h"
#include "engine/DebugRoutines.h"
#include "session/DebugSession.h"
#include "session/JsonInputs.h"
#include "session/Registrations.h"
#include "support/JsonSchemaCheck.h"
#include "support/StandardOutput.h"
#include "support/TerminationSignals.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <unistd.h>

namespace {

// The revision that names itself in every request, and those that open
// with initialize, newest first.
const QString ModernRevision = QStringLiteral("2026-07-28");
// Initialize answers with the asked revision when it is in this list, else with the first entry,
// so the order decides the fallback.
const QStringList InitializeRevisions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"),
                                      QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05")};
// A request counts as modern just by carrying VersionKey in params._meta. ServerInfoKey is added
// to the _meta of each modern result.
const QString VersionKey = QStringLiteral("io.modelcontextprotocol/protocolVersion");
const QString ServerInfoKey = QStringLiteral("io.modelcontextprotocol/serverInfo");
const QString UriScheme = QStringLiteral("tamrin");

// JSON-RPC and protocol error codes.
const int ParseError = -32700;
const int InvalidRequest = -32600;
// Thrown by Dispatch for any method it does not know.
const int MethodNotFound = -32601;
// Used for params that are not an object and for unknown tool names; for a modern request it also
// reports a missing resource.
const int InvalidParams = -32602;
const int ResourceNotFoundBefore = -32002; // before 2026-07-28
// Sent when a modern request names a revision other than ModernRevision, with the supported and
// requested revisions as data.
const int UnsupportedProtocolVersion = -32022;

// Used when a call gives no timeoutSeconds; WaitForMove pauses the move after this many seconds.
const int DefaultMoveSeconds = 60;
// DebugStart refuses a new session once this many are open.
const int MaxDebuggings = 16;

// Sent to the client in the initialize and server/discover results.
const QString Instructions = QStringLiteral(
    "Tamrin debugs the stored procedures, functions and triggers of Firebird databases by "
    "interpreting them statement by statement. Start with list_databases and list_routines; "
    "read_routine shows a routine's source with numbered lines. run_routine runs one to its "
    "end; debug_start opens a debugging session you step with debug_step. Lines are counted "
    "from 1. Everything a routine does is rolled back unless committing is switched on.");

// Raised by a tool for arguments that make no sense together.
class EToolError : public Exception
{
public:
    using Exception::Exception;
};

// Ends the running tool with the message. Being noreturn, it can close a function that must return
// a value, as at the end of ReadRoutine.
[[noreturn]] void Refuse(const QString& message)
{
    throw EToolError(message);
}

// A request the protocol refuses: answered with a JSON-RPC error.
class EJsonRpcError : public Exception
{
public:
    // data stays Undefined unless given, and Error then leaves the data member out of the error
    // object.
    EJsonRpcError(int code, const QString& message, QJsonValue data = QJsonValue::Undefined)
        : Exception(message), FCode(code), FData(std::move(data))
    {}
    int Code() const { return FCode; }
    const QJsonValue& Data() const { return FData; }

private:
    int FCode;
    QJsonValue FData;
};

// Reported in initialize results and in the _meta of every modern result; the version is the
// TAMRIN_VERSION macro.
QJsonObject ServerInfo()
{
    return {{QStringLiteral("name"), QStringLiteral("tamrin-mcp")},
            {QStringLiteral("title"), QStringLiteral("Tamrin")},
            {QStringLiteral("version"), QStringLiteral(TAMRIN_VERSION)}};
}

// QJsonDocument parses only an object or an array at the top, so the text is wrapped in brackets
// to allow scalars too. For example, 42 becomes [42] and at(0) gives 42. Text that does not parse
// gives an empty array, and at(0) then yields Undefined.
QJsonValue ParseJson(const QString& text)
{
    return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8()).array().at(0);
}

// Values as tamrin-cli --json writes them: integers exactly, NUMERIC and
// DECIMAL as strings with their scale, dates and times as ISO texts.
QJsonValue ValueJson(const TSessionValue& value)
{
    // Goes through the same text the command-line JSON writer produces, so both outputs agree
    // value for value.
    return ParseJson(JsonValueText(value));
}

QJsonObject ValuesJson(const TSessionValues& values)
{
    // Turns the values into one object keyed by name.
    return ParseJson(JsonObject(values)).toObject();
}

// from skips messages reported earlier, so StopReport sends only the new ones. A Line below 0
// means no line, and the line key is then left out.
QJsonArray MessagesJson(const TSessionMessages& messages, std::size_t from = 0)
{
    QJsonArray list;
    for (std::size_t i = from; i < messages.size(); ++i) {
        // Starts from the message's command-line JSON and adds the line and the routine to it.
        QJsonObject item = ParseJson(JsonMessage(messages[i])).toObject();
        // Lines are counted from 1 here, as everywhere in this server.
        if (messages[i].Line >= 0)
            item.insert(QStringLiteral("line"), messages[i].Line + 1);
        if (!messages[i].Routine.isEmpty())
            item.insert(QStringLiteral("routine"), messages[i].Routine);
        list.append(item);
    }
    return list;
}

// from works as in MessagesJson: rows before it were sent already.
QJsonArray RowsJson(const std::vector<TSessionValues>& rows, std::size_t from = 0)
{
    QJsonArray list;
    for (std::size_t i = from; i < rows.size(); ++i)
        list.append(ValuesJson(rows[i]));
    return list;
}

QJsonObject ExceptionJson(const TExceptionSnapshot& exception)
{
    // The exception's JSON as the command-line writer gives it.
    return ParseJson(JsonException(exception)).toObject();
}

// Lines are kept from 0 and shown from 1. condition, passCount and note appear only when set, so a
// passCount of 0 gives no passCount key.
QJsonObject BreakpointJson(const TBreakpointSnapshot& breakpoint)
{
    QJsonObject item{{QStringLiteral("id"), breakpoint.Id},
                     {QStringLiteral("routine"), breakpoint.Routine},
                     {QStringLiteral("line"), breakpoint.Line + 1},
                     {QStringLiteral("enabled"), breakpoint.Enabled},
                     {QStringLiteral("statement"), breakpoint.Statement}};
    if (!breakpoint.Condition.isEmpty())
        item.insert(QStringLiteral("condition"), breakpoint.Condition);
    if (breakpoint.PassCount > 0)
        item.insert(QStringLiteral("passCount"), breakpoint.PassCount);
    if (!breakpoint.Note.isEmpty())
        item.insert(QStringLiteral("note"), breakpoint.Note);
    return item;
}

// A frame whose Line is below 0 gets no line key; each frame gives its routine and the caption of
// its call.
QJsonArray FramesJson(const TFrameSnapshots& frames)
{
    QJsonArray list;
    for (const TFrameSnapshot& frame : frames) {
        QJsonObject item{{QStringLiteral("routine"), frame.Routine},
                         {QStringLiteral("call"), frame.Caption}};
        if (frame.Line >= 0)
            item.insert(QStringLiteral("line"), frame.Line + 1);
        list.append(item);
    }
    return list;
}

// Each variable gives its name, kind, declared type text and value, with the value in the same
// JSON form as run results.
QJsonArray VariablesJson(const TVariableSnapshots& variables)
{
    QJsonArray list;
    for (const TVariableSnapshot& variable : variables)
        list.append(QJsonObject{{QStringLiteral("name"), variable.Value.Name},
                                {QStringLiteral("kind"), VariableKindName(variable.Kind)},
                                {QStringLiteral("type"), variable.Value.TypeText},
                                {QStringLiteral("value"), ValueJson(variable.Value)}});
    return list;
}

// Alias and name are percent-encoded so that a slash or space in them cannot split the path; for
// example, the alias my db becomes my%20db. kind is left as it is, being one of three fixed words.
QString RoutineUri(const QString& alias, const QString& kind, const QString& name)
{
    return QStringLiteral("%1://%2/%3/%4")
        .arg(UriScheme, QString::fromLatin1(QUrl::toPercentEncoding(alias)), kind,
             QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

// The source with its lines numbered from 1, as a person or a model refers
// to them.
QString NumberedSource(const QString& source)
{
    // A source that ends with a newline gets one last, empty numbered line, since split keeps the
    // empty piece after it.
    const QStringList lines = source.split(u'\n');
    const int width = static_cast<int>(QString::number(lines.size()).size());
    QString text;
    for (int i = 0; i < lines.size(); ++i)
        text += QStringLiteral("%1  %2\n").arg(i + 1, width).arg(lines[i]);
    return text;
}

// Any word other than function or trigger, the empty one included, maps to Procedure; callers pass
// names that the schema enum or ReadResource's check has already limited to the three kinds.
TRoutineKind KindOfName(const QString& kind)
{
    if (kind == QLatin1String("function"))
        return TRoutineKind::Function;
    if (kind == QLatin1String("trigger"))
        return TRoutineKind::Trigger;
    return TRoutineKind::Procedure;
}

// --- the tools' arguments -------------------------------------------------------------

QJsonObject Type(const char* type, const QString& description)
{
    return {{QStringLiteral("type"), QLatin1String(type)},
            {QStringLiteral("description"), description}};
}

// With additionalProperties false, an argument a tool does not declare fails the schema check;
// required is left out when empty.
QJsonObject Schema(const QJsonObject& properties, const QStringList& required = {})
{
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("additionalProperties"), false}};
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(required));
    return schema;
}

// Shared by every tool that names a database.
QJsonObject DatabaseArgument()
{
    return Type("string", QStringLiteral("The alias of a registered database (list_databases)."));
}

QJsonObject SessionArgument()
{
    return Type("string", QStringLiteral("The id debug_start gave."));
}

// Each value of the object must match JsonInputValueSchema, and the keys are parameter or column
// names.
QJsonObject ValuesArgument(const QString& description)
{
    QJsonObject values = Type("object", description);
    values.insert(QStringLiteral("additionalProperties"), JsonInputValueSchema());
    return values;
}

// What names a routine and its start values: run_routine and debug_start.
QJsonObject RoutineArguments(bool commit)
{
    QJsonObject properties{
        {QStringLiteral("database"), DatabaseArgument()},
        {QStringLiteral("procedure"),
         Type("string", QStringLiteral("A stored procedure (a package's as PACKAGE.NAME)."))},
        {QStringLiteral("function"),
         Type("string", QStringLiteral("A stored function (a package's as PACKAGE.NAME)."))},
        {QStringLiteral("trigger"), Type("string", QStringLiteral("A trigger."))},
        {QStringLiteral("operation"),
         QJsonObject{
             {QStringLiteral("type"), QStringLiteral("string")},
             {QStringLiteral("enum"), QJsonArray{QStringLiteral("insert"), QStringLiteral("update"),
                                                 QStringLiteral("delete")}},
             {QStringLiteral("description"),
              QStringLiteral("The operation a trigger fires for (default insert).")}}},
        {QStringLiteral("inputs"),
         ValuesArgument(QStringLiteral("Input parameters by name; an input left out is NULL."))},
        {QStringLiteral("old"), ValuesArgument(QStringLiteral("A trigger's OLD row by column."))},
        {QStringLiteral("new"), ValuesArgument(QStringLiteral("A trigger's NEW row by column."))},
        {QStringLiteral("traceInto"),
         Type("boolean", QStringLiteral("Interpret the procedures it calls too (default false: "
                                        "the server runs them)."))},
        {QStringLiteral("timeoutSeconds"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                     {QStringLiteral("minimum"), 1},
                     {QStringLiteral("description"),
                      QStringLiteral("Pause a run that takes longer (default 60).")}}}};
    // commit is offered only when the permissions allow committing; debug_start passes false and
    // commits through debug_stop instead.
    if (commit)
        properties.insert(QStringLiteral("commit"),
                          Type("boolean", QStringLiteral("Commit what the routine did when it ends "
                                                         "without an exception (default false: "
                                                         "rolled back).")));
    // The oneOf of three single-name required clauses lets exactly one of procedure, function or
    // trigger be given: with two of them, two branches match and oneOf fails, and with none, no
    // branch matches.
    QJsonObject schema = Schema(properties, {QStringLiteral("database")});
    schema.insert(
        QStringLiteral("oneOf"),
        QJsonArray{
            QJsonObject{{QStringLiteral("required"), QJsonArray{QStringLiteral("procedure")}}},
            QJsonObject{{QStringLiteral("required"), QJsonArray{QStringLiteral("function")}}},
            QJsonObject{{QStringLiteral("required"), QJsonArray{QStringLiteral("trigger")}}}});
    return schema;
}

// openWorldHint is false for every tool; readOnlyHint is chosen per tool by MakeToolList.
QJsonObject Tool(const QString& name, const QString& title, const QString& description,
                 const QJsonObject& schema, bool readOnly)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), description},
            {QStringLiteral("inputSchema"), schema},
            {QStringLiteral("annotations"), QJsonObject{{QStringLiteral("readOnlyHint"), readOnly},
                                                        {QStringLiteral("openWorldHint"), false}}}};
}

// sessionId is always required, ahead of any other required names.
QJsonObject WithSession(QJsonObject properties, const QStringList& required = {})
{
    properties.insert(QStringLiteral("sessionId"), SessionArgument());
    return Schema(properties, QStringList{QStringLiteral("sessionId")} + required);
}

// Frame 0 is the innermost call; the minimum of 0 keeps negative frames out.
QJsonObject FrameArgument()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                       {QStringLiteral("minimum"), 0},
                       {QStringLiteral("description"),
                        QStringLiteral("A call of the stack, 0 the innermost (default 0).")}};
}

} // namespace

// --- the channel ----------------------------------------------------------------------

TMcpChannel::TMcpChannel()
    : FInput(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read))
{
    // Read runs each time standard input becomes readable.
    connect(FInput.get(), &QSocketNotifier::activated, this, [this] { Read(); });
}

TMcpChannel::~TMcpChannel() = default;

void TMcpChannel::Read()
{
    // At most 64 KiB are read per notification; whatever is left is read on a later notification.
    char buffer[65536];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // An interrupted read, or one with nothing ready yet, is not the end of the input, so it
    // simply waits for the next notification.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero bytes means end of file, and a negative count any other error; either one ends the
    // input for good.
    if (count <= 0) {
        FInput->setEnabled(false);
        // A last line without a newline is still delivered, unless it is the tail of a line being
        // dropped.
        if (!FDropping && !FBuffer.trimmed().isEmpty())
            FLines.push_back(std::exchange(FBuffer, {}));
        FEnded = true;
    } else {
        FBuffer.append(buffer, count);
        for (qsizetype end = FBuffer.indexOf('\n'); end >= 0; end = FBuffer.indexOf('\n')) {
            // The newline is cut off together with the line. Right after an overlong line,
            // FDropping swallows its remainder up to this newline, so the tail is not taken as a
            // message of its own.
            QByteArray line = FBuffer.left(end);
            FBuffer.remove(0, end + 1);
            if (!std::exchange(FDropping, false)) // else the end of a line reported already
                FLines.push_back(std::move(line));
        }
        // An unfinished line longer than MaxLine is thrown away as it grows. Only the first
        // overflow queues the null marker; further chunks of the same line are dropped silently
        // until its newline.
        if (FBuffer.size() > MaxLine) {
            FBuffer.clear();
            if (!std::exchange(FDropping, true))
                FLines.push_back(QByteArray()); // stands for the line dropped
        }
    }
    // Handed over from the event loop, not from here: while a request is
    // served (a move waits for the server, turning the event loop) the
    // input must still be read, and a notifier is not raised again while
    // its own handler runs.
    if (!std::exchange(FDeliveryPosted, true))
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TMcpChannel::Deliver()
{
    // Cleared first, so that Read or the loop below can post the next delivery.
    FDeliveryPosted = false;
    // A line is handed over while an earlier one is still served; the lines
    // keep their order either way. What follows a line is handed over by
    // the next turn of the event loop, which may come while this line is
    // served (a cancellation of it, for one).
    while (!FLines.empty()) {
        // Taken off the queue before it is emitted, so a nested Deliver run by the event loop
        // inside a handler never hands it over again.
        const QByteArray line = FLines.front();
        FLines.pop_front();
        // While more lines wait, or the end is still to be announced, the next Deliver is posted
        // before this line is handed over. A nested event loop inside the handler can then pass on
        // what follows.
        if ((!FLines.empty() || FEnded) && !std::exchange(FDeliveryPosted, true))
            QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
        // A null line is the marker Read queues for a line it dropped as too long.
        if (line.isNull())
            emit tooLong();
        else
            emit received(line);
    }
    // closed is emitted once, and only after every queued line has been handed over.
    if (FEnded && !std::exchange(FClosedSaid, true))
        emit closed();
}

void TMcpChannel::Send(const QByteArray& line)
{
    // A write that fails means the client has gone; the end of the input
    // follows.
    WriteToStandardOutput(line + '\n');
}

// --- the server -----------------------------------------------------------------------

struct TMcpServer::TDebugging
{
    // The sessionId the client names: s followed by a counter.
    QString Id;
    // The alias the session was started on, echoed by debug_sessions.
    QString Database;
    // Owns the session; DebugStop destroys it along with the map entry.
    std::unique_ptr<TDebugSession> Session;
    // What earlier reports gave already.
    std::size_t MessagesSeen = 0;
    // StopReport sends messages and rows from these counts onward and then moves the counts up to
    // the totals.
    std::size_t RowsSeen = 0;
};

// The tool list is built once here from the permissions, and CallTool serves only tools named in
// it.
TMcpServer::TMcpServer(const TAssistantPermissions& permissions, QObject* parent)
    : QObject(parent), FPermissions(permissions), FTools(MakeToolList())
{}

TMcpServer::~TMcpServer() = default;

void TMcpServer::Take(const QByteArray& line)
{
    // Blank lines between messages are ignored without an answer.
    if (line.trimmed().isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Text that does not parse gets a parse error with a null id, since its id cannot be known.
    if (error.error != QJsonParseError::NoError) {
        Error(QJsonValue::Null, ParseError,
              QStringLiteral("Parse error: %1 at offset %2.")
                  .arg(error.errorString())
                  .arg(error.offset));
        return;
    }
    // A top-level array is a batch; batches are refused as a whole.
    if (document.isArray()) {
        Error(QJsonValue::Null, InvalidRequest,
              QStringLiteral("Batches are not taken; send one message a line."));
        return;
    }
    const QJsonObject message = document.object();
    // A cancellation is for the request being served: the move it waits
    // for is paused, and the request is not answered.
    if (message.value(QLatin1String("method")).toString() ==
        QLatin1String("notifications/cancelled")) {
        // requestId is compared with the served id as a JSON value, so 1 and the string "1" do not
        // match.
        const QJsonValue id = message[u"params"][u"requestId"];
        if (FCurrentId && *FCurrentId == id) {
            FCurrentCancelled = true;
            // FCurrentSession is set only while WaitForMove waits, so the pause reaches the very
            // move the request is blocked on.
            if (FCurrentSession)
                FCurrentSession->Pause();
        }
        // A cancellation naming any other id, whether already answered or still queued, is
        // dropped.
        return;
    }
    // Take can be entered again from the event loop while Serve waits for a move; such messages
    // wait in FQueue and are served in order by the outer call.
    if (FServing) {
        FQueue.push_back(message);
        return;
    }
    Serve(message);
    // The outer call drains the queue, and stops once Finish has run.
    while (!FQueue.empty() && !FFinished) {
        const QJsonObject next = FQueue.front();
        FQueue.pop_front();
        Serve(next);
    }
    // A close that came in while a request was served was put off by Close, and is carried out now
    // that nothing is served.
    if (FClosing)
        Finish();
}

// Answered with a null id, as the id of a dropped message is unknown.
void TMcpServer::TakeTooLong()
{
    Error(QJsonValue::Null, ParseError,
          QStringLiteral("A message longer than %1 bytes was dropped.").arg(TMcpChannel::MaxLine));
}

// While a request is served, Finish is left to Take's outer call, so no session is torn down under
// a running move.
void TMcpServer::Close()
{
    FClosing = true;
    if (!FServing)
        Finish();
}

// Drops every queued request and pauses the current move, so the request being served returns soon
// and Finish follows it.
void TMcpServer::Abandon()
{
    FQueue.clear();
    if (FCurrentSession)
        FCurrentSession->Pause();
    Close();
}

void TMcpServer::Finish()
{
    // Runs once; later calls from Close or Take do nothing.
    if (FFinished)
        return;
    FFinished = true;
    // Whatever was debugged is rolled back.
    for (auto& [id, debugging] : FDebuggings) {
        TDebugSession& session = *debugging->Session;
        // A running session is paused and waited for, over as many rounds as it takes to stop,
        // before it is disconnected.
        while (session.State() == TSessionState::Running) {
            session.Pause();
            session.WaitForStop();
        }
        session.Disconnect();
    }
    FDebuggings.clear();
    // The browsing connections, one per alias, are closed too.
    for (auto& [alias, browser] : FBrowsers)
        browser->Disconnect();
    FBrowsers.clear();
    // Emitted only after every session and connection is gone.
    emit finished();
}

void TMcpServer::Serve(const QJsonObject& message)
{
    const QJsonValue id = message.value(QLatin1String("id"));
    // A message carrying an id at all, even a null one, is a request; one without an id is a
    // notification.
    const bool request = message.contains(QLatin1String("id"));
    const QJsonValue method = message.value(QLatin1String("method"));
    // Only a well-formed request or notification goes past this point. A message with result and
    // no method is a client's response and gets no answer. Anything else malformed is answered as
    // an invalid request, echoing the id only when it is a string or a number.
    if (message.value(QLatin1String("jsonrpc")).toString() != QLatin1String("2.0") ||
        !method.isString() || (request && !id.isString() && !IsWholeJsonNumber(id))) {
        // A response from the client, or no message at all.
        if (!method.isUndefined() || !message.contains(QLatin1String("result")))
            Error(request && (id.isString() || id.isDouble()) ? id : QJsonValue::Null,
                  InvalidRequest,
                  QStringLiteral("Invalid request: a JSON-RPC 2.0 request has \"jsonrpc\": "
                                 "\"2.0\", a \"method\" and a string or integer \"id\"."));
        return;
    }
    if (!request)
        return; // notifications/initialized and the like ask for nothing
    const QJsonValue params = message.value(QLatin1String("params"));
    // An absent params is allowed and is read as an empty object by toObject below.
    if (!params.isUndefined() && !params.isObject()) {
        Error(id, InvalidParams, QStringLiteral("Invalid params: \"params\" is an object."));
        return;
    }
    // Indexing an absent params or _meta yields Undefined, so a request without the version key is
    // served the older way.
    const QJsonValue version = params[u"_meta"][VersionKey];
    const bool modern = !version.isUndefined();
    // A modern request naming another revision is refused before it is marked as being served.
    if (modern && version.toString() != ModernRevision) {
        Error(id, UnsupportedProtocolVersion, QStringLiteral("Unsupported protocol version"),
              QJsonObject{{QStringLiteral("supported"), QJsonArray{ModernRevision}},
                          {QStringLiteral("requested"), version}});
        return;
    }
    // From here on, a cancellation with this id reaches the request.
    FServing = true;
    FCurrentId = id;
    FCurrentCancelled = false;
    // Clears what marks a request as served; called on both outcomes before anything is written.
    const auto done = [this] {
        FServing = false;
        FCurrentId.reset();
        FCurrentSession = nullptr;
    };
    try {
        QJsonObject result = Dispatch(method.toString(), params.toObject(), modern);
        // Read before done() clears it. A cancelled request whose handler returns gets no response
        // at all.
        const bool cancelled = FCurrentCancelled;
        done();
        if (cancelled)
            return;
        // Modern results carry resultType complete, and serverInfo is merged into whatever _meta
        // the handler set.
        if (modern) {
            result.insert(QStringLiteral("resultType"), QStringLiteral("complete"));
            QJsonObject meta = result.value(QLatin1String("_meta")).toObject();
            meta.insert(ServerInfoKey, ServerInfo());
            result.insert(QStringLiteral("_meta"), meta);
        }
        Respond(id, result);
    } catch (const EJsonRpcError& error) {
        done();
        Error(id, error.Code(), error.Message(), error.Data());
    }
}

QJsonObject TMcpServer::Dispatch(const QString& method, const QJsonObject& params, bool modern)
{
    // Modern list and read results get a time to live of 0 ms and the private cache scope.
    const auto cacheable = [modern](QJsonObject result) {
        if (modern) {
            result.insert(QStringLiteral("ttlMs"), 0);
            result.insert(QStringLiteral("cacheScope"), QStringLiteral("private"));
        }
        return result;
    };
    if (method == QLatin1String("initialize"))
        return Initialize(params);
    if (method == QLatin1String("server/discover"))
        return Discover();
    // ping is answered with an empty result.
    if (method == QLatin1String("ping"))
        return {};
    if (method == QLatin1String("tools/list"))
        return cacheable({{QStringLiteral("tools"), FTools}});
    if (method == QLatin1String("tools/call"))
        return CallTool(params);
    if (method == QLatin1String("resources/list"))
        return cacheable(ResourceList());
    if (method == QLatin1String("resources/templates/list"))
        return cacheable(
            {{QStringLiteral("resourceTemplates"),
              QJsonArray{
                  QJsonObject{{QStringLiteral("uriTemplate"),
                               UriScheme + QStringLiteral("://{database}/{kind}/{name}")},
                              {QStringLiteral("name"), QStringLiteral("routine-source")},
                              {QStringLiteral("title"), QStringLiteral("Routine source")},
                              {QStringLiteral("description"),
                               QStringLiteral("The source of a procedure, function or trigger of a "
                                              "registered database; kind is procedure, function or "
                                              "trigger.")},
                              {QStringLiteral("mimeType"), QStringLiteral("text/x-sql")}}}}});
    if (method == QLatin1String("resources/read"))
        return cacheable(ReadResource(params, modern));
    throw EJsonRpcError(MethodNotFound, QStringLiteral("Method not found: %1").arg(method));
}

void TMcpServer::Respond(const QJsonValue& id, const QJsonObject& result)
{
    Write({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
           {QStringLiteral("id"), id},
           {QStringLiteral("result"), result}});
}

// data goes into the error only when defined, so a plain error has just code and message.
void TMcpServer::Error(const QJsonValue& id, int code, const QString& message,
                       const QJsonValue& data)
{
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    if (!data.isUndefined())
        error.insert(QStringLiteral("data"), data);
    Write({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
           {QStringLiteral("id"), id},
           {QStringLiteral("error"), error}});
}

// Compact JSON contains no newlines, so each message stays one line on the channel.
void TMcpServer::Write(const QJsonObject& message)
{
    emit send(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// --- the protocol -----------------------------------------------------------------------

QJsonObject TMcpServer::Initialize(const QJsonObject& params)
{
    // An unknown or missing protocolVersion is not refused; it is answered with the first listed
    // revision instead.
    const QString asked = params.value(QLatin1String("protocolVersion")).toString();
    return {{QStringLiteral("protocolVersion"),
             InitializeRevisions.contains(asked) ? asked : InitializeRevisions.first()},
            {QStringLiteral("capabilities"), Capabilities()},
            {QStringLiteral("serverInfo"), ServerInfo()},
            {QStringLiteral("instructions"), Instructions}};
}

// Lists only ModernRevision; it is dispatched without the cacheable wrapper, so it sets ttlMs and
// cacheScope itself.
QJsonObject TMcpServer::Discover()
{
    return {{QStringLiteral("supportedVersions"), QJsonArray{ModernRevision}},
            {QStringLiteral("capabilities"), Capabilities()},
            {QStringLiteral("instructions"), Instructions},
            {QStringLiteral("ttlMs"), 0},
            {QStringLiteral("cacheScope"), QStringLiteral("private")}};
}

// No change notifications are offered for either list.
QJsonObject TMcpServer::Capabilities() const
{
    return {{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}},
            {QStringLiteral("resources"), QJsonObject{{QStringLiteral("listChanged"), false}}}};
}

QJsonArray TMcpServer::MakeToolList() const
{
    // commit decides whether commit arguments appear, and whether run_routine and debug_stop are
    // marked read-only.
    const bool commit = FPermissions.Commit;
    QJsonArray tools{
        Tool(QStringLiteral("list_databases"), QStringLiteral("Registered databases"),
             QStringLiteral("The databases registered with Tamrin: alias, place, user and "
                            "description. Other tools name a database by its alias."),
             Schema({}), true),
        Tool(QStringLiteral("list_routines"), QStringLiteral("Routines of a database"),
             QStringLiteral("The procedures and functions of a database with their signatures, "
                            "its packages, and its triggers as RELATION.NAME with their types."),
             Schema({{QStringLiteral("database"), DatabaseArgument()}},
                    {QStringLiteral("database")}),
             true),
        Tool(QStringLiteral("read_routine"), QStringLiteral("Read a routine's source"),
             QStringLiteral("The source of a procedure, function or trigger as the database "
                            "keeps it, lines numbered from 1 as breakpoints and positions "
                            "count them."),
             Schema({{QStringLiteral("database"), DatabaseArgument()},
                     {QStringLiteral("name"), Type("string", QStringLiteral("The routine."))},
                     {QStringLiteral("kind"),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                  {QStringLiteral("enum"), QJsonArray{QStringLiteral("procedure"),
                                                                      QStringLiteral("function"),
                                                                      QStringLiteral("trigger")}},
                                  {QStringLiteral("description"),
                                   QStringLiteral("Which kind of routine (default: the "
                                                  "procedure, else the function, else the "
                                                  "trigger of that name).")}}}},
                    {QStringLiteral("database"), QStringLiteral("name")}),
             true),
        Tool(QStringLiteral("run_routine"), QStringLiteral("Run a routine"),
             QStringLiteral("Runs a procedure, function or trigger to its end, interpreted by "
                            "the debugger, and gives the rows it returned, its outputs (a "
                            "function's result is RETURN), the exception it ended with and its "
                            "messages. What it did is rolled back") +
                 (commit ? QStringLiteral(" unless commit is true.") : QStringLiteral(".")),
             RoutineArguments(commit), !commit),
        Tool(
            QStringLiteral("debug_start"), QStringLiteral("Start debugging a routine"),
            QStringLiteral("Opens a debugging session for a routine and starts it: it stops "
                           "before the first statement, or with stopOnEntry false at the "
                           "first breakpoint. Gives the session's id and where execution "
                           "stands. Several sessions may be open at once."),
            [] {
                // debug_start starts from the run_routine schema without commit and adds
                // stopOnEntry, breakpoints and stopOnException.
                QJsonObject schema = RoutineArguments(false);
                QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
                properties.insert(
                    QStringLiteral("stopOnEntry"),
                    Type("boolean", QStringLiteral("Stop before the first statement (default "
                                                   "true); else run to the first breakpoint.")));
                // Each breakpoint item is a closed object schema of its own, with line required.
                QJsonObject breakpoint =
                    Schema({{QStringLiteral("line"),
                             Type("integer", QStringLiteral("A line of the routine, from 1."))},
                            {QStringLiteral("routine"),
                             Type("string", QStringLiteral("Another routine it calls (default: the "
                                                           "debugged one)."))},
                            {QStringLiteral("condition"),
                             Type("string", QStringLiteral("Stop only when this SQL condition is "
                                                           "true."))},
                            {QStringLiteral("passCount"),
                             Type("integer", QStringLiteral("Stop on every N-th arrival."))}},
                           {QStringLiteral("line")});
                properties.insert(QStringLiteral("breakpoints"),
                                  QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                                              {QStringLiteral("items"), breakpoint}});
                properties.insert(
                    QStringLiteral("stopOnException"),
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                {QStringLiteral("enum"),
                                 QJsonArray{QStringLiteral("none"), QStringLiteral("user"),
                                            QStringLiteral("all")}},
                                {QStringLiteral("description"),
                                 QStringLiteral("Stop where an exception is raised, before "
                                                "its handler: user exceptions, all errors, or "
                                                "none (default).")}});
                schema.insert(QStringLiteral("properties"), properties);
                return schema;
            }(),
            true),
        Tool(
            QStringLiteral("debug_step"), QStringLiteral("Step or run a debugging"),
            QStringLiteral("Moves a debugging session: over (the next statement; calls run "
                           "whole), into (into a called procedure), out (to the caller), "
                           "continue (to a breakpoint or the end), to_line (to a line). Gives "
                           "where it stopped, the variables there, the new messages and rows, "
                           "and how the routine ended when it did."),
            WithSession({{QStringLiteral("action"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                      {QStringLiteral("enum"),
                                       QJsonArray{QStringLiteral("over"), QStringLiteral("into"),
                                                  QStringLiteral("out"), QStringLiteral("continue"),
                                                  QStringLiteral("to_line")}}}},
                         {QStringLiteral("line"),
                          Type("integer", QStringLiteral("For to_line: the line, from 1."))},
                         {QStringLiteral("routine"),
                          Type("string", QStringLiteral("For to_line: the routine (default: "
                                                        "the current one)."))},
                         {QStringLiteral("timeoutSeconds"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                                      {QStringLiteral("minimum"), 1},
                                      {QStringLiteral("description"),
                                       QStringLiteral("Pause a move that takes longer "
                                                      "(default 60).")}}}},
                        {QStringLiteral("action")}),
            true),
        Tool(QStringLiteral("debug_set_breakpoint"), QStringLiteral("Set a breakpoint"),
             QStringLiteral("Sets or changes a breakpoint; on a line where no statement begins "
                            "it goes to the next statement. Gives its id."),
             WithSession(
                 {{QStringLiteral("line"), Type("integer", QStringLiteral("The line, from 1."))},
                  {QStringLiteral("routine"),
                   Type("string", QStringLiteral("The routine (default: the current "
                                                 "one)."))},
                  {QStringLiteral("condition"),
                   Type("string", QStringLiteral("Stop only when this SQL condition is "
                                                 "true."))},
                  {QStringLiteral("passCount"),
                   Type("integer", QStringLiteral("Stop on every N-th arrival."))}},
                 {QStringLiteral("line")}),
             true),
        Tool(QStringLiteral("debug_remove_breakpoint"), QStringLiteral("Remove a breakpoint"),
             QStringLiteral("Removes a breakpoint by its id."),
             WithSession({{QStringLiteral("id"), Type("integer", QStringLiteral("Its id."))}},
                         {QStringLiteral("id")}),
             true),
        Tool(QStringLiteral("debug_variables"), QStringLiteral("Variables"),
             QStringLiteral("The parameters and variables of a call of the stack with their "
                            "types and values."),
             WithSession({{QStringLiteral("frame"), FrameArgument()}}), true),
        Tool(QStringLiteral("debug_call_stack"), QStringLiteral("Call stack"),
             QStringLiteral("The calls on the stack, innermost first, with their arguments and "
                            "lines."),
             WithSession({}), true),
        Tool(QStringLiteral("debug_evaluate"), QStringLiteral("Evaluate an expression"),
             QStringLiteral("Evaluates an SQL expression on the server with the variables of a "
                            "call of the stack."),
             WithSession({{QStringLiteral("expression"),
                           Type("string", QStringLiteral("An SQL expression."))},
                          {QStringLiteral("frame"), FrameArgument()}},
                         {QStringLiteral("expression")}),
             true),
        Tool(QStringLiteral("debug_sessions"), QStringLiteral("Open debugging sessions"),
             QStringLiteral("The debugging sessions open now, with their routines and states."),
             Schema({}), true),
        Tool(QStringLiteral("debug_stop"), QStringLiteral("End a debugging session"),
             QStringLiteral("Ends a debugging session; what the routine did is rolled back") +
                 (commit ? QStringLiteral(" unless commit is true (the routine must have ended "
                                          "without an exception).")
                         : QStringLiteral(".")),
             WithSession(
                 commit ? QJsonObject{{QStringLiteral("commit"),
                                       Type("boolean", QStringLiteral("Commit instead of rolling "
                                                                      "back."))}}
                        : QJsonObject{}),
             !commit)};
    // execute_sql is listed only when SQL is permitted; CallTool treats a tool that is not listed
    // as unknown.
    if (FPermissions.Sql)
        tools.append(Tool(
            QStringLiteral("execute_sql"), QStringLiteral("Execute SQL"),
            QStringLiteral("Runs one SQL statement in the debug transaction of a session (rolled "
                           "back with it) and gives its rows, the rows it changed and its "
                           "plan."),
            WithSession({{QStringLiteral("sql"), Type("string", QStringLiteral("The statement."))},
                         {QStringLiteral("maxRows"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                                      {QStringLiteral("minimum"), 1},
                                      {QStringLiteral("description"),
                                       QStringLiteral("At most this many rows (default 200).")}}}},
                        {QStringLiteral("sql")}),
            false));
    return tools;
}

// Pairs a tool's name with the member function that serves it.
struct TMcpServer::TToolCall
{
    const char* Name;
    QJsonObject (TMcpServer::*Serve)(const QJsonObject&);
};

QJsonObject TMcpServer::CallTool(const QJsonObject& params)
{
    // A tool is served only when it appears both here and in FTools: this table gives the handler,
    // FTools the schema.
    static const TToolCall Calls[] = {
        {"list_databases", &TMcpServer::ListDatabases},
        {"list_routines", &TMcpServer::ListRoutines},
        {"read_routine", &TMcpServer::ReadRoutine},
        {"run_routine", &TMcpServer::RunRoutine},
        {"debug_start", &TMcpServer::DebugStart},
        {"debug_step", &TMcpServer::DebugStep},
        {"debug_set_breakpoint", &TMcpServer::DebugSetBreakpoint},
        {"debug_remove_breakpoint", &TMcpServer::DebugRemoveBreakpoint},
        {"debug_variables", &TMcpServer::DebugVariables},
        {"debug_call_stack", &TMcpServer::DebugCallStack},
        {"debug_evaluate", &TMcpServer::DebugEvaluate},
        {"debug_sessions", &TMcpServer::DebugSessions},
        {"debug_stop", &TMcpServer::DebugStop},
        {"execute_sql", &TMcpServer::ExecuteSql},
    };
    const QString name = params.value(QLatin1String("name")).toString();
    QJsonObject schema;
    // schema stays empty when no listed tool has this name.
    for (const QJsonValue& tool : FTools)
        if (tool[u"name"].toString() == name)
            schema = tool[u"inputSchema"].toObject();
    const TToolCall* call = nullptr;
    for (const TToolCall& item : Calls)
        if (name == QLatin1String(item.Name))
            call = &item;
    // A tool the settings leave out is as unknown as any other.
    if (schema.isEmpty() || !call)
        throw EJsonRpcError(InvalidParams, QStringLiteral("Unknown tool: %1").arg(name));
    // A call without arguments is checked as an empty object, which passes when nothing is
    // required.
    const QJsonValue arguments = params.contains(QLatin1String("arguments"))
                                     ? params.value(QLatin1String("arguments"))
                                     : QJsonValue(QJsonObject());
    const auto failure = [](const QString& text) {
        return QJsonObject{{QStringLiteral("content"),
                            QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                   {QStringLiteral("text"), text}}}},
                           {QStringLiteral("isError"), true}};
    };
    // Arguments that do not match the declared schema go back to the model
    // as a failed call it can mend, not as a protocol error.
    const QString problem = CheckJsonSchema(arguments, schema);
    if (!problem.isEmpty())
        return failure(QStringLiteral("Invalid arguments for %1: %2.").arg(name, problem));
    QJsonObject structured;
    // Handlers report failure by throwing. Each kind caught below becomes an isError result the
    // model reads, except an assertion failure, which passes on.
    try {
        structured = (this->*call->Serve)(arguments.toObject());
    } catch (const ESessionError& error) {
        QString text = error.Message();
        for (const TSessionMessage& item : error.Messages())
            text += QStringLiteral("\nline %1: %2").arg(item.Line + 1).arg(item.Text);
        return failure(text);
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& error) {
        return failure(ErrorMessageText(error));
    }
    // The text a model reads: the source itself for a routine, else the
    // structured result as JSON.
    const QString text =
        structured.contains(QLatin1String("numberedSource"))
            ? structured.value(QLatin1String("numberedSource")).toString()
            : QString::fromUtf8(QJsonDocument(structured).toJson(QJsonDocument::Indented));
    // structuredContent holds the object itself and content holds the text; isError false marks
    // success.
    return {{QStringLiteral("content"),
             QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                    {QStringLiteral("text"), text}}}},
            {QStringLiteral("structuredContent"), structured},
            {QStringLiteral("isError"), false}};
}

// --- resources ------------------------------------------------------------------------

QJsonObject TMcpServer::ResourceList()
{
    QJsonArray resources;
    // Offers one resource per procedure, function and trigger of every registered database,
    // opening the browsing connections as needed.
    TDBRegistrationManager& registrations = TDBRegistrationManager::Instance();
    for (int i = 0; i < registrations.Count(); ++i) {
        const QString alias = registrations.Items(i)->Alias();
        std::vector<TRoutineListing> routines;
        try {
            routines = Browser(alias).ListRoutines();
        } catch (const std::exception& error) {
            // A database that cannot be reached now lists nothing; the
            // reason goes to the log the client may keep.
            qWarning("%s: %s", qUtf8Printable(alias), qUtf8Printable(ErrorMessageText(error)));
            continue;
        }
        for (const TRoutineListing& routine : routines) {
            // Packages are skipped, as a URI has no kind for them.
            if (routine.Kind == QLatin1String("package"))
                continue;
            QJsonObject resource{
                {QStringLiteral("uri"), RoutineUri(alias, routine.Kind, routine.Name)},
                {QStringLiteral("name"), routine.Name},
                {QStringLiteral("title"),
                 QStringLiteral("%1 %2 (%3)").arg(routine.Kind, routine.Name, alias)},
                {QStringLiteral("mimeType"), QStringLiteral("text/x-sql")}};
            if (!routine.Detail.isEmpty())
                resource.insert(QStringLiteral("description"), routine.Detail);
            resources.append(resource);
        }
    }
    return {{QStringLiteral("resources"), resources}};
}

QJsonObject TMcpServer::ReadResource(const QJsonObject& params, bool modern)
{
    const QString uri = params.value(QLatin1String("uri")).toString();
    // Before the modern revision a missing resource had a code of its own; modern requests get
    // invalid params instead.
    const int notFound = modern ? InvalidParams : ResourceNotFoundBefore;
    const QUrl url(uri, QUrl::StrictMode);
    const QStringList path = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    const QString kind = path.value(0);
    if (url.scheme() != UriScheme || url.host(QUrl::FullyDecoded).isEmpty() || path.size() != 2 ||
        !QStringList{QStringLiteral("procedure"), QStringLiteral("function"),
                     QStringLiteral("trigger")}
             .contains(kind))
        throw EJsonRpcError(notFound, QStringLiteral("Resource not found: %1").arg(uri),
                            QJsonObject{{QStringLiteral("uri"), uri}});
    // The alias keeps its case: a URL's host would be lowered.
    const QString authority = uri.mid(UriScheme.size() + 3).section(u'/', 0, 0);
    // Decoded by hand from the raw URI text: an alias written My%20Db gives My Db with its
    // capitals kept.
    const QString alias = QUrl::fromPercentEncoding(authority.toUtf8());
    QString text;
    try {
        // Any failure, an unknown routine or an unreachable database alike, is reported as not
        // found, with the reason in the message.
        text = Browser(alias).RoutineText({KindOfName(kind), path.value(1)});
    } catch (const std::exception& error) {
        throw EJsonRpcError(
            notFound,
            QStringLiteral("Resource not found: %1 (%2)").arg(uri, ErrorMessageText(error)),
            QJsonObject{{QStringLiteral("uri"), uri}});
    }
    return {{QStringLiteral("contents"),
             QJsonArray{QJsonObject{{QStringLiteral("uri"), uri},
                                    {QStringLiteral("mimeType"), QStringLiteral("text/x-sql")},
                                    {QStringLiteral("text"), text}}}}};
}

// --- databases and routines -------------------------------------------------------------

TConnectionSettings TMcpServer::ConnectionOf(const QString& alias) const
{
    TConnectionSettings settings;
    try {
        // An unknown alias is refused with a pointer to list_databases.
        settings = RegisteredConnection(alias, TConnectionSettings());
    } catch (const EDBRegistrationError& error) {
        Refuse(QStringLiteral("%1 list_databases names the registered databases.")
                   .arg(error.Message()));
    }
    // An empty user or password in the registration is filled from TAMRIN_USER and
    // TAMRIN_PASSWORD; the environment is only a fallback.
    if (settings.User.isEmpty())
        settings.User = qEnvironmentVariable("TAMRIN_USER");
    if (settings.Password.isEmpty())
        settings.Password = qEnvironmentVariable("TAMRIN_PASSWORD");
    return settings;
}

// A cached connection is reused while it is connected; otherwise a new one replaces it. The new
// one is stored only after Connect succeeds, so a failed connect leaves the map as it was.
TDebugSession& TMcpServer::Browser(const QString& alias)
{
    const auto found = FBrowsers.find(alias);
    if (found != FBrowsers.end() && found->second->IsConnected())
        return *found->second;
    auto made = std::make_unique<TDebugSession>();
    made->Connect(ConnectionOf(alias));
    // Taken back after each attachment, as in Prepared.
    TTerminationSignals::Reclaim();
    std::unique_ptr<TDebugSession>& browser = FBrowsers[alias];
    browser = std::move(made);
    return *browser;
}

QJsonObject TMcpServer::ListDatabases(const QJsonObject&)
{
    QJsonArray databases;
    TDBRegistrationManager& registrations = TDBRegistrationManager::Instance();
    // Lists every registration without connecting, so databases that cannot be reached are listed
    // too.
    for (int i = 0; i < registrations.Count(); ++i) {
        TDBRegistration* registration = registrations.Items(i);
        QJsonObject item{{QStringLiteral("alias"), registration->Alias()},
                         {QStringLiteral("database"),
                          registration->ConnectionSpec(QString(), QString()).DatabaseString()},
                         {QStringLiteral("user"), registration->Properties().UserName()}};
        if (!registration->Description().isEmpty())
            item.insert(QStringLiteral("description"), registration->Description());
        databases.append(item);
    }
    return {{QStringLiteral("databases"), databases}};
}

QJsonObject TMcpServer::ListRoutines(const QJsonObject& arguments)
{
    const QString alias = arguments.value(QLatin1String("database")).toString();
    QJsonArray routines;
    // A trigger's detail is given as its type, any other kind's as its signature; an empty detail
    // is left out.
    for (const TRoutineListing& routine : Browser(alias).ListRoutines()) {
        QJsonObject item{{QStringLiteral("kind"), routine.Kind},
                         {QStringLiteral("name"), routine.Name}};
        if (!routine.Detail.isEmpty())
            item.insert(routine.Kind == QLatin1String("trigger") ? QStringLiteral("type")
                                                                 : QStringLiteral("signature"),
                        routine.Detail);
        routines.append(item);
    }
    return {{QStringLiteral("database"), alias}, {QStringLiteral("routines"), routines}};
}

QJsonObject TMcpServer::ReadRoutine(const QJsonObject& arguments)
{
    const QString alias = arguments.value(QLatin1String("database")).toString();
    const QString name = arguments.value(QLatin1String("name")).toString();
    TDebugSession& browser = Browser(alias);
    QStringList kinds{QStringLiteral("procedure"), QStringLiteral("function"),
                      QStringLiteral("trigger")};
    // Without kind, procedure, function and trigger are tried in that order and the first found
    // wins. An unknown-routine error moves on to the next kind only when several kinds are being
    // tried.
    if (arguments.contains(QLatin1String("kind")))
        kinds = QStringList{arguments.value(QLatin1String("kind")).toString()};
    for (const QString& kind : kinds) {
        QString text;
        try {
            text = browser.RoutineText({KindOfName(kind), name});
        } catch (const ESessionError& error) {
            if (error.Failure() == TSessionFailure::UnknownRoutine && kinds.size() > 1)
                continue;
            throw;
        }
        // CallTool shows numberedSource to the model as text, while source stays plain in
        // structuredContent.
        return {{QStringLiteral("database"), alias},
                {QStringLiteral("kind"), kind},
                {QStringLiteral("name"), name},
                {QStringLiteral("uri"), RoutineUri(alias, kind, name)},
                {QStringLiteral("source"), text},
                {QStringLiteral("numberedSource"),
                 QStringLiteral("%1 %2 of %3, lines numbered from 1:\n").arg(kind, name, alias) +
                     NumberedSource(text)}};
    }
    // Reached only when all three kinds were unknown.
    Refuse(QStringLiteral("The database %1 has no procedure, function or trigger %2.")
               .arg(alias, name));
}

// --- running --------------------------------------------------------------------------

std::unique_ptr<TDebugSession> TMcpServer::Prepared(const QJsonObject& arguments)
{
    const QString alias = arguments.value(QLatin1String("database")).toString();
    // insert is passed as the operation to use when none is given.
    const TRoutineRef routine = JsonRoutineRef(arguments, QStringLiteral("insert"));
    // Trigger-only arguments are refused for other kinds rather than ignored.
    if (routine.Kind != TRoutineKind::Trigger &&
        (arguments.contains(QLatin1String("old")) || arguments.contains(QLatin1String("new")) ||
         arguments.contains(QLatin1String("operation"))))
        Refuse(QStringLiteral("operation, old and new are for a trigger."));
    // Start values are read before connecting, so bad inputs fail without opening a connection.
    const TInputTexts inputs = JsonStartValues(arguments, routine);
    auto session = std::make_unique<TDebugSession>();
    session->Connect(ConnectionOf(alias));
    // The client library takes the termination signals at its first
    // attachment; they end the debuggings here, rolled back.
    TTerminationSignals::Reclaim();
    session->Prepare(routine);
    session->SetInputs(inputs, false);
    const bool traceInto = arguments.value(QLatin1String("traceInto")).toBool(false);
    session->SetTraceCalls(traceInto);
    return session;
}

// Blocks in WaitForStop, while the event loop keeps delivering input, so a cancellation can pause
// the session through FCurrentSession. The timer pauses it after timeoutSeconds, 5 giving 5000 ms;
// the result is true only if that Pause reports it took effect.
bool TMcpServer::WaitForMove(TDebugSession& session, const QJsonObject& arguments)
{
    const int seconds = arguments.value(QLatin1String("timeoutSeconds")).toInt(DefaultMoveSeconds);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // The timer lives only for this call; leaving the function stops it, so it cannot pause a
    // later move.
    connect(&timer, &QTimer::timeout, &session,
            [&session, &timedOut] { timedOut = session.Pause(); });
    timer.start(seconds * 1000);
    FCurrentSession = &session;
    session.WaitForStop();
    FCurrentSession = nullptr;
    return timedOut;
}

QJsonObject TMcpServer::EndReport(TDebugSession& session) const
{
    const TEndSnapshot& end = session.End();
    // exception is null when the routine ended without one.
    QJsonObject report{
        {QStringLiteral("routine"), end.Routine},
        {QStringLiteral("rows"), RowsJson(session.Rows())},
        {QStringLiteral("outputs"), ValuesJson(end.Outputs)},
        {QStringLiteral("exception"), end.Exception ? QJsonValue(ExceptionJson(end.ExceptionInfo))
                                                    : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("committed"), end.Committed}};
    // new and old appear only for a trigger, and commitError only when it is not empty.
    if (end.Trigger) {
        report.insert(QStringLiteral("new"), ValuesJson(end.New));
        report.insert(QStringLiteral("old"), ValuesJson(end.Old));
    }
    if (!end.CommitError.isEmpty())
        report.insert(QStringLiteral("commitError"), end.CommitError);
    return report;
}

QJsonObject TMcpServer::RunRoutine(const QJsonObject& arguments)
{
    std::unique_ptr<TDebugSession> session = Prepared(arguments);
    // Committing needs both the permission and the argument; the argument alone never commits.
    const bool commit = FPermissions.Commit && arguments.value(QLatin1String("commit")).toBool();
    session->SetCommitOnEnd(commit);
    session->RunToEnd(arguments.value(QLatin1String("traceInto")).toBool(false));
    const bool timedOut = WaitForMove(*session, arguments);
    const TStopSnapshot stop = session->LastStop();
    // Anything short of a clean end (a cancellation, a timeout, or a stop before the end) stops
    // the session and fails the call. A failed stop's own error is preferred over the timeout
    // text.
    if (FCurrentCancelled || timedOut || !session->HasEnded()) {
        session->Stop();
        Refuse(stop.Failed ? stop.Error
                           : QStringLiteral("The routine did not end within %1 s; it was stopped "
                                            "and rolled back.")
                                 .arg(arguments.value(QLatin1String("timeoutSeconds"))
                                          .toInt(DefaultMoveSeconds)));
    }
    QJsonObject report = EndReport(*session);
    report.insert(QStringLiteral("messages"), MessagesJson(session->Messages()));
    // rolledBack is the opposite of End().Committed.
    report.insert(QStringLiteral("rolledBack"), !session->End().Committed);
    // The session is stopped here and freed on return, so nothing of a run stays open.
    session->Stop();
    return report;
}

// --- debugging ------------------------------------------------------------------------

TMcpServer::TDebugging& TMcpServer::DebuggingOf(const QJsonObject& arguments)
{
    const QString id = arguments.value(QLatin1String("sessionId")).toString();
    const auto found = FDebuggings.find(id);
    // An unknown id is refused with a pointer to debug_sessions.
    if (found == FDebuggings.end())
        Refuse(QStringLiteral("No debugging session has the id \"%1\"; debug_sessions lists those "
                              "open.")
                   .arg(id));
    return *found->second;
}

QJsonObject TMcpServer::StopReport(TDebugging& debugging, const TStopSnapshot& stop, bool timedOut)
{
    TDebugSession& session = *debugging.Session;
    QJsonObject report{{QStringLiteral("sessionId"), debugging.Id},
                       {QStringLiteral("state"), SessionStateName(stop.State)},
                       {QStringLiteral("reason"), StopReasonName(stop.Reason)}};
    if (timedOut)
        report.insert(QStringLiteral("note"),
                      QStringLiteral("Paused: the move ran longer than its timeout."));
    const TPosition& position = stop.Position;
    // position, variables and callStack appear only while a routine is executing and has not
    // finished.
    if (position.Executing && !position.Finished) {
        QJsonObject at{{QStringLiteral("routine"), position.Routine},
                       {QStringLiteral("depth"), position.Depth}};
        // At the end of a routine there is no line. Otherwise the line is shown from 1, with its
        // trimmed source text when it lies within the source.
        if (position.AtEnd) {
            at.insert(QStringLiteral("atEnd"), true);
        } else if (position.Line >= 0) {
            at.insert(QStringLiteral("line"), position.Line + 1);
            const TRoutineSource source = session.Source(position.Routine);
            if (position.Line < static_cast<int>(source.Lines.size()))
                at.insert(QStringLiteral("text"),
                          source.Lines[static_cast<std::size_t>(position.Line)].Text.trimmed());
        }
        report.insert(QStringLiteral("position"), at);
        report.insert(QStringLiteral("variables"), VariablesJson(stop.Variables));
        report.insert(QStringLiteral("callStack"), FramesJson(stop.Frames));
    }
    // breakpointId appears only when positive.
    if (stop.BreakpointId > 0)
        report.insert(QStringLiteral("breakpointId"), stop.BreakpointId);
    // A raised exception is reported with its routine and, when known, its line from 1.
    if (stop.Raise.Raised) {
        QJsonObject raised = ExceptionJson(stop.Raise.Exception);
        raised.insert(QStringLiteral("routine"), stop.Raise.Routine);
        if (stop.Raise.Line >= 0)
            raised.insert(QStringLiteral("line"), stop.Raise.Line + 1);
        report.insert(QStringLiteral("raised"), raised);
    }
    if (stop.Failed)
        report.insert(QStringLiteral("error"), stop.Error);
    // Only messages and rows since the last report are sent, and then the counters move to the
    // totals. For example, with 3 messages seen, a step that adds 2 reports just those 2 and sets
    // MessagesSeen to 5.
    report.insert(QStringLiteral("messages"),
                  MessagesJson(session.Messages(), debugging.MessagesSeen));
    debugging.MessagesSeen = session.Messages().size();
    report.insert(QStringLiteral("rows"), RowsJson(session.Rows(), debugging.RowsSeen));
    debugging.RowsSeen = session.Rows().size();
    // ended appears only once the routine has ended, with the same report run_routine gives.
    if (session.HasEnded())
        report.insert(QStringLiteral("ended"), EndReport(session));
    return report;
}

QJsonObject TMcpServer::DebugStart(const QJsonObject& arguments)
{
    // Refused once MaxDebuggings sessions are open.
    if (static_cast<int>(FDebuggings.size()) >= MaxDebuggings)
        Refuse(QStringLiteral("%1 debugging sessions are open; end one with debug_stop first.")
                   .arg(MaxDebuggings));
    auto debugging = std::make_unique<TDebugging>();
    debugging->Database = arguments.value(QLatin1String("database")).toString();
    debugging->Session = Prepared(arguments);
    TDebugSession& session = *debugging->Session;
    const QString stops = arguments.value(QLatin1String("stopOnException")).toString();
    // Any value other than all or user, an absent one included, means no stops on exceptions.
    session.SetExceptionStops(stops == QLatin1String("all")    ? TExceptionStops::AllErrors
                              : stops == QLatin1String("user") ? TExceptionStops::UserExceptions
                                                               : TExceptionStops::None);
    QJsonArray breakpoints;
    // Breakpoints are set before Start, so the first run already meets them. Lines arrive from 1
    // and are passed from 0, and a missing passCount is 0.
    for (const QJsonValue& item : arguments.value(QLatin1String("breakpoints")).toArray())
        breakpoints.append(BreakpointJson(
            session.SetBreakpoint(item[u"routine"].toString(), item[u"line"].toInt() - 1,
                                  item[u"passCount"].toInt(0), item[u"condition"].toString())));
    // The counter only grows here, so an id is not given out again after debug_stop.
    debugging->Id = QStringLiteral("s%1").arg(FNextDebugging++);
    // Kept in the map before Start, so a session whose start fails stays listed under its id and
    // is ended by Finish or debug_stop.
    TDebugging& kept = *FDebuggings.emplace(debugging->Id, std::move(debugging)).first->second;
    // Start receives the negation of stopOnEntry, which defaults to true.
    session.Start(!arguments.value(QLatin1String("stopOnEntry")).toBool(true));
    const bool timedOut = WaitForMove(session, arguments);
    QJsonObject report = StopReport(kept, session.LastStop(), timedOut);
    report.insert(QStringLiteral("routine"), session.RoutineName());
    if (!breakpoints.isEmpty())
        report.insert(QStringLiteral("breakpoints"), breakpoints);
    return report;
}

QJsonObject TMcpServer::DebugStep(const QJsonObject& arguments)
{
    TDebugging& debugging = DebuggingOf(arguments);
    TDebugSession& session = *debugging.Session;
    const QString action = arguments.value(QLatin1String("action")).toString();
    // to_line without a line is refused here, since the schema requires line for no action at all.
    if (action == QLatin1String("to_line") && !arguments.contains(QLatin1String("line")))
        Refuse(QStringLiteral("to_line needs the line."));
    // Any action other than the four named here is treated as to_line; the schema's enum admits
    // nothing else. Its line is passed from 0, and its routine is empty when not given.
    if (action == QLatin1String("over"))
        session.StepOver();
    else if (action == QLatin1String("into"))
        session.TraceInto();
    else if (action == QLatin1String("out"))
        session.StepOut();
    else if (action == QLatin1String("continue"))
        session.Run();
    else
        session.RunToLine(arguments.value(QLatin1String("routine")).toString(),
                          arguments.value(QLatin1String("line")).toInt() - 1);
    const bool timedOut = WaitForMove(session, arguments);
    return StopReport(debugging, session.LastStop(), timedOut);
}

QJsonObject TMcpServer::DebugSetBreakpoint(const QJsonObject& arguments)
{
    TDebugSession& session = *DebuggingOf(arguments).Session;
    // An empty routine is passed when none is given, and the line is turned from 1-based to
    // 0-based.
    return BreakpointJson(
        session.SetBreakpoint(arguments.value(QLatin1String("routine")).toString(),
                              arguments.value(QLatin1String("line")).toInt() - 1,
                              arguments.value(QLatin1String("passCount")).toInt(0),
                              arguments.value(QLatin1String("condition")).toString()));
}

QJsonObject TMcpServer::DebugRemoveBreakpoint(const QJsonObject& arguments)
{
    TDebugSession& session = *DebuggingOf(arguments).Session;
    const int id = arguments.value(QLatin1String("id")).toInt();
    const TBreakpointSnapshots breakpoints = session.Breakpoints();
    // An unknown id is refused before anything is removed; afterwards the breakpoints left are
    // returned.
    if (std::none_of(breakpoints.begin(), breakpoints.end(),
                     [id](const TBreakpointSnapshot& item) { return item.Id == id; }))
        Refuse(QStringLiteral("The session has no breakpoint %1.").arg(id));
    session.RemoveBreakpoint(id);
    QJsonArray left;
    for (const TBreakpointSnapshot& item : session.Breakpoints())
        left.append(BreakpointJson(item));
    return {{QStringLiteral("breakpoints"), left}};
}

QJsonObject TMcpServer::DebugVariables(const QJsonObject& arguments)
{
    TDebugSession& session = *DebuggingOf(arguments).Session;
    const int frame = arguments.value(QLatin1String("frame")).toInt(0);
    // Frame 0 passes this check even with an empty stack; any higher frame must exist.
    if (frame > 0 && frame >= static_cast<int>(session.CallStack().size()))
        Refuse(QStringLiteral("The stack has no call %1.").arg(frame));
    return {{QStringLiteral("frame"), frame},
            {QStringLiteral("variables"), VariablesJson(session.Variables(frame))}};
}

QJsonObject TMcpServer::DebugCallStack(const QJsonObject& arguments)
{
    TDebugSession& session = *DebuggingOf(arguments).Session;
    return {{QStringLiteral("callStack"), FramesJson(session.CallStack())}};
}

QJsonObject TMcpServer::DebugEvaluate(const QJsonObject& arguments)
{
    TDebugSession& session = *DebuggingOf(arguments).Session;
    const TEvaluation evaluation =
        session.Evaluate(arguments.value(QLatin1String("expression")).toString(),
                         arguments.value(QLatin1String("frame")).toInt(0));
    // A failed evaluation fails the call, with its reason in parentheses when there is one.
    if (evaluation.Failed)
        Refuse(evaluation.Reason.isEmpty()
                   ? evaluation.Error
                   : evaluation.Error + QStringLiteral(" (") + evaluation.Reason + u')');
    return {{QStringLiteral("expression"), evaluation.Expression},
            {QStringLiteral("value"), ValueJson(evaluation.Value)},
            {QStringLiteral("text"), evaluation.Text}};
}

QJsonObject TMcpServer::DebugSessions(const QJsonObject&)
{
    QJsonArray sessions;
    // Lists each open session with its database, routine, kind and state.
    for (const auto& [id, debugging] : FDebuggings)
        sessions.append(
            QJsonObject{{QStringLiteral("sessionId"), id},
                        {QStringLiteral("database"), debugging->Database},
                        {QStringLiteral("routine"), debugging->Session->RoutineName()},
                        {QStringLiteral("kind"), RoutineKindName(debugging->Session->Kind())},
                        {QStringLiteral("state"), SessionStateName(debugging->Session->State())}});
    return {{QStringLiteral("sessions"), sessions}};
}

QJsonObject TMcpServer::DebugStop(const QJsonObject& arguments)
{
    TDebugging& debugging = DebuggingOf(arguments);
    TDebugSession& session = *debugging.Session;
    bool committed = false;
    // commit is honoured only with the permission, and only when the session can end its
    // transaction; otherwise the call is refused before anything is stopped.
    if (FPermissions.Commit && arguments.value(QLatin1String("commit")).toBool()) {
        if (!session.CanEndTransaction())
            Refuse(QStringLiteral("Nothing can be committed now: the routine has not ended, or "
                                  "it ended with an exception (rolled back), or it left no "
                                  "work."));
        session.Commit();
        committed = true;
    }
    // Stop's result is reported as rolledBack.
    const bool rolledBack = session.Stop();
    session.Disconnect();
    // The id is copied before the entry is erased, since erasing destroys the object that
    // debugging refers to.
    const QString id = debugging.Id;
    FDebuggings.erase(id);
    return {{QStringLiteral("sessionId"), id},
            {QStringLiteral("committed"), committed},
            {QStringLiteral("rolledBack"), rolledBack}};
}

QJsonObject TMcpServer::ExecuteSql(const QJsonObject& arguments)
{
    // Checked here as well, although CallTool never reaches this tool without the permission.
    if (!FPermissions.Sql)
        Refuse(QStringLiteral("Running SQL is switched off in the settings."));
    TDebugSession& session = *DebuggingOf(arguments).Session;
    TSqlRequest request;
    request.SQL = arguments.value(QLatin1String("sql")).toString();
    // At most 200 rows when maxRows is not given.
    request.MaxRows = arguments.value(QLatin1String("maxRows")).toInt(200);
    session.ExecuteSql(request);
    const TSqlResult result = session.WaitForSql();
    if (result.Failed)
        Refuse(result.Error);
    QJsonObject report{{QStringLiteral("sql"), result.SQL}};
    if (!result.Plan.isEmpty())
        report.insert(QStringLiteral("plan"), result.Plan);
    // rowsAffected appears only when the count is not negative.
    if (result.RowsAffected >= 0)
        report.insert(QStringLiteral("rowsAffected"), static_cast<qint64>(result.RowsAffected));
    if (result.HasResultSet) {
        QJsonArray rows;
        for (const TSqlRow& row : result.Rows) {
            QJsonObject item;
            // Values are keyed by column name, and a row is cut to whichever is shorter, the row
            // or the column list. NULL becomes JSON null, and every other value keeps its text
            // form.
            for (std::size_t i = 0; i < row.size() && i < result.Columns.size(); ++i)
                item.insert(result.Columns[i].Name,
                            row[i].Null ? QJsonValue(QJsonValue::Null) : QJsonValue(row[i].Text));
            rows.append(item);
        }
        report.insert(QStringLiteral("rows"), rows);
        // truncated appears only for statements that return rows.
        report.insert(QStringLiteral("truncated"), result.Truncated);
    }
    return report;
}
