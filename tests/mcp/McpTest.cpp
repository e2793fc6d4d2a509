// tamrin-mcp driven as an assistant's client drives it: a process spoken to
// over pipes, one JSON-RPC message a line.

#include "../db/firebird/FbTestSupport.h"
#include "../support/ProtocolClient.h"
#include "../support/TestApplication.h"

#include "schema/interbase/IBVersion.h"
#include "session/DemoDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using FbTest::TAccess;

// Wraps the value in a one-element array because QJsonDocument serializes only arrays and objects,
// then cuts the brackets off, so a bare value prints too: 7 becomes "[7]" and then "7".
QString Dump(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// The client: requests go out as lines; every line that comes back must be
// one JSON-RPC message, and is kept.
class TMcpClient : public TProtocolClient
{
public:
    // The program started is the one named by the TAMRIN_MCP build macro; home and password go to
    // the base class, which starts the process.
    TMcpClient(const QString& home, const QString& password = QString())
        : TProtocolClient(QStringLiteral(TAMRIN_MCP), home, password, true)
    {}

    // Appends the newline that ends a message, since the server reads one message a line; the text
    // is not checked, so tests can send malformed lines on purpose.
    void SendLine(const QByteArray& line) { FProcess.write(line + '\n'); }

    // Returns at once without waiting for the answer; ids rise from 1 for each client, so each
    // answer can be matched to its request.
    int Send(const QString& method, const QJsonObject& params = {})
    {
        const int id = FNextId++;
        QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                            {QStringLiteral("id"), id},
                            {QStringLiteral("method"), method}};
        // An empty params object is left out rather than sent as {}, so requests without
        // parameters carry no "params" member.
        if (!params.isEmpty())
            request.insert(QStringLiteral("params"), params);
        SendLine(QJsonDocument(request).toJson(QJsonDocument::Compact));
        return id;
    }

    // The answer to request id (or, for id null, the next error without one).
    QJsonObject Answer(const QJsonValue& id)
    {
        // Qt gives a missing member as an undefined value, which is not equal to null, so a null
        // id matches only messages whose id is explicitly null, as JSON-RPC sends for errors whose
        // request id could not be read.
        return Take([&id](const QJsonObject& message) { return message[u"id"] == id; });
    }

    QJsonObject Request(const QString& method, const QJsonObject& params = {})
    {
        // Blocks until the matching answer arrives, so it suits only requests the server answers;
        // notifications go through SendLine instead.
        return Answer(Send(method, params));
    }

    // A successful request's result; an error fails the test.
    QJsonObject Result(const QString& method, const QJsonObject& params = {})
    {
        // An error answer records a non-fatal failure and the test goes on with an empty result,
        // so the checks that follow fail instead of crashing.
        const QJsonObject answer = Request(method, params);
        EXPECT_TRUE(answer.contains(QLatin1String("result")))
            << method.toStdString() << ": " << Dump(answer).toStdString();
        return answer[u"result"].toObject();
    }

    // tools/call: the result as it came (content, structuredContent, isError).
    QJsonObject Call(const QString& tool, const QJsonObject& arguments = {})
    {
        // The arguments member is always sent, even when empty.
        return Result(QStringLiteral("tools/call"),
                      {{QStringLiteral("name"), tool}, {QStringLiteral("arguments"), arguments}});
    }

    // A tool call that must succeed; its structured result.
    QJsonObject Tool(const QString& tool, const QJsonObject& arguments = {})
    {
        const QJsonObject result = Call(tool, arguments);
        // An absent isError reads as false, so a result without that member counts as success.
        EXPECT_FALSE(result[u"isError"].toBool())
            << tool.toStdString() << ": " << Dump(result).toStdString();
        return result[u"structuredContent"].toObject();
    }

    // A tool call that must fail; the text it says.
    QString ToolError(const QString& tool, const QJsonObject& arguments)
    {
        const QJsonObject result = Call(tool, arguments);
        EXPECT_TRUE(result[u"isError"].toBool())
            << tool.toStdString() << ": " << Dump(result).toStdString();
        // Gives the first content item's text, or an empty string when there is none, so a check
        // with contains fails instead of crashing.
        return result[u"content"][0][u"text"].toString();
    }

    // Whether any answer to request id came so far.
    bool Answered(int id)
    {
        // Reads first, so answers that arrived since the last read are counted; the kept messages
        // are only inspected, never removed.
        Read();
        return std::any_of(FMessages.begin(), FMessages.end(),
                           [id](const QJsonObject& message) { return message[u"id"] == id; });
    }

    // Everything the program wrote to its output.
    const QByteArray& Output() const { return FOutput; }

    // Gives the whole raw output the program has written so far.
    std::string Transcript() const override { return FOutput.toStdString(); }

private:
    // Drains standard output into FOutput, which keeps every byte for the password checks, and
    // into FPending, which holds text until its line is complete. Each complete line must parse as
    // JSON, carry jsonrpc "2.0", and hold exactly one of result and error. Because of that last
    // check, any line that is neither a result nor an error, such as a notification from the
    // server, fails the test.
    void Read() override
    {
        const QByteArray bytes = FProcess.readAllStandardOutput();
        FOutput += bytes;
        FPending += bytes;
        // Searches again from the start after each consumed line: with "{a}\n{b" pending, "{a}" is
        // parsed and "{b" waits for the next read.
        for (qsizetype end = FPending.indexOf('\n'); end >= 0; end = FPending.indexOf('\n')) {
            const QByteArray line = FPending.left(end);
            FPending.remove(0, end + 1);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            const QJsonObject message = document.object();
            EXPECT_EQ(message[u"jsonrpc"].toString(), QStringLiteral("2.0")) << line.toStdString();
            // Comparing two booleans for inequality is an exclusive or: a message with both result
            // and error fails, and so does one with neither.
            EXPECT_NE(message.contains(QLatin1String("result")),
                      message.contains(QLatin1String("error")))
                << line.toStdString();
            Keep(message);
        }
    }

    // Every byte received, kept in order.
    QByteArray FOutput;
    // A trailing partial line, kept until its newline arrives.
    QByteArray FPending;
    // The id the next request will use.
    int FNextId = 1;
};

// The initialize result is awaited before the initialized notification is sent; that notification
// has no id, so nothing is awaited for it.
QJsonObject Initialize(TMcpClient& client)
{
    const QJsonObject result =
        client.Result(QStringLiteral("initialize"),
                      {{QStringLiteral("protocolVersion"), QStringLiteral("2025-11-25")},
                       {QStringLiteral("capabilities"), QJsonObject()},
                       {QStringLiteral("clientInfo"),
                        QJsonObject{{QStringLiteral("name"), QStringLiteral("t")},
                                    {QStringLiteral("version"), QStringLiteral("1")}}}});
    client.SendLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    return result;
}

// Items without the key add an empty string, so each name stays at the same position as its item.
QStringList Names(const QJsonArray& list, const char* key = "name")
{
    QStringList names;
    for (const QJsonValue& item : list)
        names << item[QLatin1String(key)].toString();
    return names;
}

// Gives an empty object when no tool has the name, so chained lookups yield undefined values and
// the checks fail.
QJsonObject ToolNamed(const QJsonArray& tools, const QString& name)
{
    for (const QJsonValue& tool : tools)
        if (tool[u"name"].toString() == name)
            return tool.toObject();
    return {};
}

// The 1-based line of source that holds part.
int LineIn(const QString& source, const QString& part)
{
    const QStringList lines = source.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(part))
            return i + 1;
    // Gives -1 after recording the failure, so callers go on and fail on their own checks.
    ADD_FAILURE() << "no line holds " << part.toStdString();
    return -1;
}

// Looks the name up among the report's variables entries and gives that entry's value.
QJsonValue Variable(const QJsonObject& report, const QString& name)
{
    for (const QJsonValue& variable : report[u"variables"].toArray())
        if (variable[u"name"].toString() == name)
            return variable[u"value"];
    // A missing variable gives this text, so it can be seen in a failure message.
    return QStringLiteral("<missing>");
}

class McpTest : public ::testing::Test
{
protected:
    // The order matters: the application comes first; then the temporary home; then the data
    // folder, which is set before EnsureDemoDatabase runs. MCP_ADD inserts one row and returns the
    // count it then sees. MCP_SPIN loops forever, incrementing I, and is used for the timeout,
    // pause and cancellation checks.
    static void SetUpTestSuite()
    {
        EnsureApplication();
        Home = std::make_unique<QTemporaryDir>();
        // The folder the program finds through XDG_DATA_HOME.
        SetApplicationDataFolder(Home->path() + QStringLiteral("/data/Tamrin for InterBase/"));
        EnsureDemoDatabase();
        Scratch = std::make_unique<FbTest::TScratchDatabase>(TAccess::Tcp);
        FbTest::Execute(
            *Scratch->Connect(),
            {QStringLiteral("create table MCP_NOTE (ID integer, TXT varchar(20))"),
             QStringLiteral("create procedure MCP_ADD (TXT varchar(20)) returns (N integer) as\n"
                            "begin\n"
                            "  insert into MCP_NOTE values (1, :TXT);\n"
                            "  select count(*) from MCP_NOTE into :N;\n"
                            "end"),
             QStringLiteral("create procedure MCP_SPIN returns (I integer) as\n"
                            "begin\n"
                            "  I = 0;\n"
                            "  while (1 = 1) do\n"
                            "    I = I + 1;\n"
                            "end")});
        // The scratch database registered without a password: the program
        // takes it from TAMRIN_PASSWORD.
        QProcess cli;
        // HOME and XDG_DATA_HOME point inside the temporary home, so the command-line tool writes
        // its list of databases into the same folder the server will read.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), Home->path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), Home->path() + QStringLiteral("/data"));
        cli.setProcessEnvironment(environment);
        // Registers the scratch database under the alias Shop, with a user but no password.
        cli.start(QStringLiteral(TAMRIN_CLI),
                  {QStringLiteral("databases"), QStringLiteral("add"), QStringLiteral("Shop"),
                   QStringLiteral("--database"), Scratch->DatabaseString(),
                   QStringLiteral("--user"), FbTest::User()});
        // The tool gets a minute to finish; a failure here ends the suite setup, and no later test
        // finds Shop.
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    }
    // The scratch database goes before the temporary home that holds the program's files.
    static void TearDownTestSuite()
    {
        Scratch.reset();
        Home.reset();
    }

    // Truncates the settings file before writing, so the text given replaces it completely.
    static void WriteSettings(const QString& text)
    {
        QFile file(Home->path() + QStringLiteral("/data/Tamrin for InterBase/settings.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // An empty settings file after each test puts every test back on the default permissions, so
    // the commit and SQL switches turned on by one test never reach another.
    void TearDown() override { WriteSettings(QString()); }

    // Opens its own attachment for each count, separate from the server's connection, so the tests
    // can use the count to tell rolled-back work from committed work.
    static int NoteCount()
    {
        auto attachment = Scratch->Connect();
        return static_cast<int>(
            FbTest::QueryValue(*attachment, QStringLiteral("select count(*) from MCP_NOTE"))
                .AsInteger());
    }

    // Static and shared by every test in the suite; set up once, in SetUpTestSuite.
    static inline std::unique_ptr<QTemporaryDir> Home;
    static inline std::unique_ptr<FbTest::TScratchDatabase> Scratch;
};

// What an assistant does first and most: find a routine, read it, run it,
// then debug it with a breakpoint, a step, the stack, an evaluation; all
// rolled back.
TEST_F(McpTest, FindReadRunAndDebugOnTheDemo)
{
    // This client is given no password.
    TMcpClient client(Home->path());
    const QJsonObject init = Initialize(client);
    // The server must answer with the very protocol version the client asked for.
    EXPECT_EQ(init[u"protocolVersion"].toString(), QStringLiteral("2025-11-25"));
    EXPECT_TRUE(init[u"capabilities"][u"tools"].isObject());
    EXPECT_EQ(init[u"serverInfo"][u"name"].toString(), QStringLiteral("tamrin-mcp"));

    const QJsonArray tools = client.Result(QStringLiteral("tools/list"))[u"tools"].toArray();
    const QStringList names = Names(tools);
    for (const char* name : {"list_databases", "list_routines", "read_routine", "run_routine",
                             "debug_start", "debug_step", "debug_set_breakpoint", "debug_variables",
                             "debug_call_stack", "debug_evaluate", "debug_stop"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    // Off unless the settings switch them on.
    EXPECT_FALSE(names.contains(QStringLiteral("execute_sql")));
    // The schema of run_routine offers no commit argument while the settings do not allow commits.
    EXPECT_FALSE(ToolNamed(tools, QStringLiteral("run_routine"))[u"inputSchema"][u"properties"]
                     .toObject()
                     .contains(QLatin1String("commit")));

    const QJsonArray databases =
        client.Tool(QStringLiteral("list_databases"))[u"databases"].toArray();
    EXPECT_TRUE(Names(databases, "alias").contains(QStringLiteral("Demo")));
    // No database entry may carry a password member.
    for (const QJsonValue& database : databases)
        EXPECT_FALSE(database.toObject().contains(QLatin1String("password")));

    const QJsonArray routines =
        client
            .Tool(QStringLiteral("list_routines"),
                  {{QStringLiteral("database"), QStringLiteral("Demo")}})[u"routines"]
            .toArray();
    // Stays empty if ORDER_LINES is not listed, so the check below fails and shows what was found.
    QString signature;
    for (const QJsonValue& routine : routines)
        if (routine[u"name"].toString() == QLatin1String("ORDER_LINES"))
            signature = routine[u"signature"].toString();
    EXPECT_TRUE(signature.contains(QStringLiteral("ORDER_ID INTEGER"))) << signature.toStdString();

    // Call rather than Tool, because the check below needs the text content as well as the
    // structured result.
    const QJsonObject read = client.Call(QStringLiteral("read_routine"),
                                         {{QStringLiteral("database"), QStringLiteral("Demo")},
                                          {QStringLiteral("name"), QStringLiteral("ORDER_LINES")}});
    const QString source = read[u"structuredContent"][u"source"].toString();
    EXPECT_EQ(read[u"structuredContent"][u"kind"].toString(), QStringLiteral("procedure"));
    // The line is taken from the source itself, so neither the text check nor the breakpoint
    // depends on a fixed line number.
    const int suspendLine = LineIn(source, QStringLiteral("SUSPEND;"));
    // The text the model reads numbers the lines as positions count them.
    EXPECT_TRUE(read[u"content"][0][u"text"].toString().contains(
        QStringLiteral("%1      SUSPEND;").arg(suspendLine)))
        << read[u"content"][0][u"text"].toString().toStdString();

    // The same source as a resource.
    const QJsonObject resource = client.Result(
        QStringLiteral("resources/read"),
        {{QStringLiteral("uri"), QStringLiteral("tamrin://Demo/procedure/ORDER_LINES")}});
    // The resource must give the same text as read_routine.
    EXPECT_EQ(resource[u"contents"][0][u"text"].toString(), source);
    EXPECT_TRUE(
        Names(client.Result(QStringLiteral("resources/list"))[u"resources"].toArray(), "uri")
            .contains(QStringLiteral("tamrin://Demo/procedure/LINE_PRICE")));

    // ORDER_ID 1 must give three rows.
    const QJsonObject ran =
        client.Tool(QStringLiteral("run_routine"),
                    {{QStringLiteral("database"), QStringLiteral("Demo")},
                     {QStringLiteral("procedure"), QStringLiteral("ORDER_LINES")},
                     {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("ORDER_ID"), 1}}}});
    const QJsonArray rows = ran[u"rows"].toArray();
    ASSERT_EQ(rows.size(), 3) << Dump(ran).toStdString();
    EXPECT_EQ(rows[0][u"QTY"].toInt(), 250);
    // The running total is compared as text, so the decimal must come back as a string with its
    // two decimal places.
    EXPECT_EQ(rows[2][u"RUNNING_TOTAL"].toString(), QStringLiteral("45.30"));
    EXPECT_TRUE(ran[u"exception"].isNull());
    // Without a commit argument a run is rolled back, and the result says so.
    EXPECT_TRUE(ran[u"rolledBack"].toBool());

    // Debugging: a breakpoint on SUSPEND that holds only for the second
    // row, run to it, look, step, evaluate, end.
    const QJsonObject start = client.Tool(
        QStringLiteral("debug_start"),
        {{QStringLiteral("database"), QStringLiteral("Demo")},
         {QStringLiteral("procedure"), QStringLiteral("ORDER_LINES")},
         {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("ORDER_ID"), 1}}},
         {QStringLiteral("breakpoints"),
          QJsonArray{QJsonObject{{QStringLiteral("line"), suspendLine},
                                 {QStringLiteral("condition"), QStringLiteral("QTY < 100")}}}}});
    // Every later debugging call needs the session id, so an empty one ends the test here.
    const QString id = start[u"sessionId"].toString();
    ASSERT_FALSE(id.isEmpty()) << Dump(start).toStdString();
    EXPECT_EQ(start[u"reason"].toString(), QStringLiteral("start"));
    EXPECT_EQ(start[u"breakpoints"][0][u"line"].toInt(), suspendLine);

    // The first row has QTY 250, so the condition QTY < 100 lets the run go past the first SUSPEND
    // and stop at the second; that is why exactly one row has been returned by then.
    const QJsonObject atBreakpoint = client.Tool(
        QStringLiteral("debug_step"), {{QStringLiteral("sessionId"), id},
                                       {QStringLiteral("action"), QStringLiteral("continue")}});
    EXPECT_EQ(atBreakpoint[u"reason"].toString(), QStringLiteral("breakpoint"))
        << Dump(atBreakpoint).toStdString();
    EXPECT_EQ(atBreakpoint[u"position"][u"line"].toInt(), suspendLine);
    EXPECT_EQ(atBreakpoint[u"position"][u"text"].toString(), QStringLiteral("SUSPEND;"));
    EXPECT_LT(Variable(atBreakpoint, QStringLiteral("QTY")).toInt(), 100);
    // The first row was returned on the way.
    EXPECT_EQ(atBreakpoint[u"rows"].toArray().size(), 1);

    const QJsonObject evaluated =
        client.Tool(QStringLiteral("debug_evaluate"),
                    {{QStringLiteral("sessionId"), id},
                     {QStringLiteral("expression"), QStringLiteral("QTY * 2 + 1")}});
    // The evaluated value must equal the same arithmetic done on the variable report: QTY 40 would
    // give 81.
    EXPECT_EQ(evaluated[u"value"].toInt(),
              Variable(atBreakpoint, QStringLiteral("QTY")).toInt() * 2 + 1);

    // Stepping over SUSPEND hands back the row it returns.
    const QJsonObject stepped = client.Tool(
        QStringLiteral("debug_step"),
        {{QStringLiteral("sessionId"), id}, {QStringLiteral("action"), QStringLiteral("over")}});
    EXPECT_EQ(stepped[u"reason"].toString(), QStringLiteral("step"));
    EXPECT_EQ(stepped[u"rows"].toArray().size(), 1) << "the row SUSPEND returned";
    // The top frame of the call stack shows the routine with its argument.
    EXPECT_EQ(client
                  .Tool(QStringLiteral("debug_call_stack"),
                        {{QStringLiteral("sessionId"), id}})[u"callStack"][0][u"call"]
                  .toString(),
              QStringLiteral("ORDER_LINES(1)"));

    const QJsonObject stopped =
        client.Tool(QStringLiteral("debug_stop"), {{QStringLiteral("sessionId"), id}});
    // A session stopped without a commit must report committed as false.
    EXPECT_FALSE(stopped[u"committed"].toBool());
    // Stopping the session removes it from the list of sessions.
    EXPECT_TRUE(client.Tool(QStringLiteral("debug_sessions"))[u"sessions"].toArray().isEmpty());
    // The program must end with exit code 0.
    EXPECT_EQ(client.Finish(), 0);
}

// Requests that are wrong in every way a client gets them wrong: each is
// answered, and the next good one still is.
TEST_F(McpTest, WrongMessagesAndCallsAreAnsweredAndForgotten)
{
    TMcpClient client(Home->path());
    Initialize(client);

    // A line cut off mid-message is a JSON-RPC parse error (-32700), answered with a null id
    // because no id could be read.
    client.SendLine("{\"jsonrpc\":\"2.0\",\"id\":");
    EXPECT_EQ(client.Answer(QJsonValue::Null)[u"error"][u"code"].toInt(), -32700);
    // A batch, an array of messages, is refused as an invalid request (-32600), again with a null
    // id.
    client.SendLine(R"([{"jsonrpc":"2.0","id":50,"method":"ping"}])");
    EXPECT_EQ(client.Answer(QJsonValue::Null)[u"error"][u"code"].toInt(), -32600);
    // A line longer than the server takes is dropped as it arrives.
    client.SendLine(R"({"jsonrpc":"2.0","id":52,"method":"ping","params":{"x":")" +
                    QByteArray(17 * 1024 * 1024, 'x') + R"("}})");
    // The oversized line must still get a parse error, and its message must say the line was too
    // long.
    const QJsonObject tooLong = client.Answer(QJsonValue::Null);
    EXPECT_EQ(tooLong[u"error"][u"code"].toInt(), -32700);
    EXPECT_TRUE(tooLong[u"error"][u"message"].toString().contains(QStringLiteral("longer than")));
    client.SendLine(R"({"jsonrpc":"1.0","id":51,"method":"ping"})");
    // A wrong jsonrpc version is an invalid request, but the id could be read, so the answer
    // carries it.
    EXPECT_EQ(client.Answer(51)[u"error"][u"code"].toInt(), -32600);
    // An unknown method gets the JSON-RPC method-not-found code.
    EXPECT_EQ(client.Request(QStringLiteral("no/such"))[u"error"][u"code"].toInt(), -32601);
    // An unknown tool is a protocol error with the invalid-params code, not a tool result with
    // isError.
    EXPECT_EQ(client
                  .Request(QStringLiteral("tools/call"),
                           {{QStringLiteral("name"),
                             QStringLiteral("drop_everything")}})[u"error"][u"code"]
                  .toInt(),
              -32602);
    EXPECT_EQ(client
                  .Request(QStringLiteral("resources/read"),
                           {{QStringLiteral("uri"),
                             QStringLiteral("tamrin://Demo/procedure/NOPE")}})[u"error"][u"code"]
                  .toInt(),
              -32002);

    // One bad tool call: the tool, its arguments, and a piece of text its error must contain.
    struct TCase
    {
        const char* Tool;
        QJsonObject Arguments;
        const char* Says;
    };
    const QJsonObject demo{{QStringLiteral("database"), QStringLiteral("Demo")}};
    // Copies the Demo argument and adds the pairs; a key already present is replaced.
    const auto with = [&demo](std::initializer_list<std::pair<QString, QJsonValue>> more) {
        QJsonObject arguments = demo;
        for (const auto& [key, value] : more)
            arguments.insert(key, value);
        return arguments;
    };
    // Each of these is answered as a failed tool result, not a JSON-RPC error. The two s99 cases
    // show the order of the checks: with a valid action the unknown session is reported, while
    // with an invalid action the action is reported first.
    const std::vector<TCase> cases = {
        {"list_routines", {}, "\"database\" is required"},
        {"list_routines",
         {{QStringLiteral("database"), 7}},
         "\"database\" must be a text, not a number"},
        {"run_routine", demo, "give exactly one of \"procedure\", \"function\" or \"trigger\""},
        {"run_routine",
         with({{QStringLiteral("procedure"), QStringLiteral("ORDER_LINES")},
               {QStringLiteral("function"), QStringLiteral("X")}}),
         "give exactly one of"},
        {"run_routine",
         with({{QStringLiteral("procedure"), QStringLiteral("ORDER_LINES")},
               {QStringLiteral("commit"), true}}),
         "\"commit\" is unknown here"},
        {"run_routine",
         with({{QStringLiteral("procedure"), QStringLiteral("ORDER_LINES")},
               {QStringLiteral("inputs"),
                QJsonObject{{QStringLiteral("ORDER_ID"), QJsonArray{1}}}}}),
         "\"inputs.ORDER_ID\" must be a text, a number, true or false, null or an object, not an "
         "array"},
        {"run_routine", with({{QStringLiteral("procedure"), QStringLiteral("NOPE")}}),
         "no procedure NOPE"},
        {"run_routine",
         {{QStringLiteral("database"), QStringLiteral("Nowhere")},
          {QStringLiteral("procedure"), QStringLiteral("X")}},
         "list_databases"},
        {"debug_start",
         with({{QStringLiteral("trigger"), QStringLiteral("X")},
               {QStringLiteral("operation"), QStringLiteral("merge")}}),
         "\"operation\" must be \"insert\", \"update\" or \"delete\", not \"merge\""},
        {"debug_step",
         {{QStringLiteral("sessionId"), QStringLiteral("s99")},
          {QStringLiteral("action"), QStringLiteral("over")}},
         "No debugging session has the id \"s99\""},
        {"debug_step",
         {{QStringLiteral("sessionId"), QStringLiteral("s99")},
          {QStringLiteral("action"), QStringLiteral("sideways")}},
         "\"action\" must be"},
    };
    // SCOPED_TRACE labels any failure inside the loop with the tool that caused it.
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Tool);
        EXPECT_TRUE(client.ToolError(QLatin1String(item.Tool), item.Arguments)
                        .contains(QLatin1String(item.Says)))
            << Dump(item.Arguments).toStdString();
    }
    // Still serving.
    EXPECT_FALSE(client.Tool(QStringLiteral("list_databases"))[u"databases"].toArray().isEmpty());
    // After all the bad calls, the program still ends with exit code 0.
    EXPECT_EQ(client.Finish(), 0);
}

// A client of the stateless revision: it asks server/discover, names the
// revision in every request, and gets results marked complete; a revision
// the server does not speak is refused with the ones it does.
TEST_F(McpTest, StatelessRevisionWithoutInitialize)
{
    TMcpClient client(Home->path());
    // Each request carries its protocol version in params._meta, and initialize is never sent.
    const QJsonObject meta{{QStringLiteral("_meta"),
                            QJsonObject{{QStringLiteral("io.modelcontextprotocol/protocolVersion"),
                                         QStringLiteral("2026-07-28")}}}};
    // server/discover lists the revisions spoken and places server information under _meta.
    const QJsonObject discovered = client.Result(QStringLiteral("server/discover"), meta);
    EXPECT_EQ(discovered[u"supportedVersions"].toArray(), QJsonArray{QStringLiteral("2026-07-28")});
    EXPECT_EQ(discovered[u"resultType"].toString(), QStringLiteral("complete"));
    EXPECT_EQ(discovered[u"_meta"][u"io.modelcontextprotocol/serverInfo"][u"name"].toString(),
              QStringLiteral("tamrin-mcp"));

    const QJsonObject tools = client.Result(QStringLiteral("tools/list"), meta);
    EXPECT_FALSE(tools[u"tools"].toArray().isEmpty());
    // The tool list carries caching hints: a ttlMs member and a private cache scope.
    EXPECT_TRUE(tools.contains(QLatin1String("ttlMs")));
    EXPECT_EQ(tools[u"cacheScope"].toString(), QStringLiteral("private"));

    // A tools/call that names the tool without any arguments member still succeeds, and is marked
    // complete.
    QJsonObject call = meta;
    call.insert(QStringLiteral("name"), QStringLiteral("list_databases"));
    EXPECT_EQ(client.Result(QStringLiteral("tools/call"), call)[u"resultType"].toString(),
              QStringLiteral("complete"));

    const QJsonObject old{{QStringLiteral("_meta"),
                           QJsonObject{{QStringLiteral("io.modelcontextprotocol/protocolVersion"),
                                        QStringLiteral("1999-01-01")}}}};
    // A revision the server does not speak is refused as an error, and its data lists the
    // supported revisions.
    const QJsonObject refused =
        client.Request(QStringLiteral("tools/list"), old)[u"error"].toObject();
    EXPECT_EQ(refused[u"code"].toInt(), -32022);
    EXPECT_EQ(refused[u"data"][u"supported"].toArray(), QJsonArray{QStringLiteral("2026-07-28")});
    EXPECT_EQ(client.Finish(), 0);
}

// On a server database reached with a password from the environment: the
// password never shows, a run is rolled back unless the settings allow a
// commit, execute_sql exists only when allowed, and a routine that never
// ends is paused at its timeout and ended by debug_stop.
TEST_F(McpTest, PermissionsRollbackTimeoutsAndNoPassword)
{
    // A password of at least four characters makes the check that it never appears in the output
    // meaningful.
    const QString password = FbTest::Password();
    ASSERT_GE(password.size(), 4) << "the check below needs a password that can be told";
    // The apostrophe in the input checks that the text reaches the procedure intact.
    const QJsonObject add{
        {QStringLiteral("database"), QStringLiteral("Shop")},
        {QStringLiteral("procedure"), QStringLiteral("MCP_ADD")},
        {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("TXT"), QStringLiteral("it's")}}}};
    {
        TMcpClient client(Home->path(), password);
        Initialize(client);
        const QJsonObject ran = client.Tool(QStringLiteral("run_routine"), add);
        // The procedure counts its own uncommitted insert, so N is one more than the outside
        // count: 0 outside gives N = 1.
        EXPECT_EQ(ran[u"outputs"][u"N"].toInt(), NoteCount() + 1) << Dump(ran).toStdString();
        // The separate attachment still sees no rows after the run, because the run was rolled
        // back.
        EXPECT_EQ(NoteCount(), 0) << "rolled back";
        // Listing the databases puts their details into the output that the password check below
        // searches.
        client.Tool(QStringLiteral("list_databases"));
        EXPECT_EQ(client.Finish(), 0);
        EXPECT_FALSE(client.Output().contains(password.toUtf8()));
    }
    // Switches on commits and execute_sql; both the value true and the value yes are accepted
    // here.
    WriteSettings(QStringLiteral("[Assistants]\nAllowCommit=true\nAllowSql=yes\n"));
    {
        TMcpClient client(Home->path(), password);
        Initialize(client);
        const QJsonArray tools = client.Result(QStringLiteral("tools/list"))[u"tools"].toArray();
        EXPECT_TRUE(Names(tools).contains(QStringLiteral("execute_sql")));
        QJsonObject commit = add;
        commit.insert(QStringLiteral("commit"), true);
        // With commits allowed, commit true keeps the row, so the outside count becomes 1.
        const QJsonObject ran = client.Tool(QStringLiteral("run_routine"), commit);
        EXPECT_TRUE(ran[u"committed"].toBool()) << Dump(ran).toStdString();
        EXPECT_EQ(NoteCount(), 1);

        // A session whose routine never ends: paused at the timeout, its
        // SQL sees its own uncommitted work, and ending it rolls back.
        const QJsonObject spin =
            client.Tool(QStringLiteral("debug_start"),
                        {{QStringLiteral("database"), QStringLiteral("Shop")},
                         {QStringLiteral("procedure"), QStringLiteral("MCP_SPIN")}});
        const QString id = spin[u"sessionId"].toString();
        const QJsonObject paused = client.Tool(
            QStringLiteral("debug_step"), {{QStringLiteral("sessionId"), id},
                                           {QStringLiteral("action"), QStringLiteral("continue")},
                                           {QStringLiteral("timeoutSeconds"), 1}});
        EXPECT_EQ(paused[u"reason"].toString(), QStringLiteral("pause"))
            << Dump(paused).toStdString();
        EXPECT_GT(Variable(paused, QStringLiteral("I")).toInt(), 0);
        // execute_sql with a session id runs in that session's transaction: the count of 2 is the
        // committed row plus this uncommitted one.
        const QJsonObject sql = client.Tool(
            QStringLiteral("execute_sql"),
            {{QStringLiteral("sessionId"), id},
             {QStringLiteral("sql"), QStringLiteral("insert into MCP_NOTE values (2, 'tmp')")}});
        EXPECT_EQ(sql[u"rowsAffected"].toInt(), 1) << Dump(sql).toStdString();
        const QJsonObject counted = client.Tool(
            QStringLiteral("execute_sql"),
            {{QStringLiteral("sessionId"), id},
             {QStringLiteral("sql"), QStringLiteral("select count(*) as N from MCP_NOTE")}});
        EXPECT_EQ(counted[u"rows"][0][u"N"].toString(), QStringLiteral("2"));
        // Stopping the session rolls back its transaction, so the outside count is back at the one
        // committed row.
        EXPECT_TRUE(client
                        .Tool(QStringLiteral("debug_stop"),
                              {{QStringLiteral("sessionId"), id}})[u"rolledBack"]
                        .toBool());
        EXPECT_EQ(NoteCount(), 1);
        EXPECT_EQ(client.Finish(), 0);
        EXPECT_FALSE(client.Output().contains(password.toUtf8()));
    }
    // Removes the committed row, so the table is empty again for any later test.
    FbTest::Execute(*Scratch->Connect(), {QStringLiteral("delete from MCP_NOTE")});
}

// A run that never ends stops when the client cancels the request (which
// is then never answered, as the protocol wants), and when the program is
// asked to end: paused, rolled back, and the program ends.
TEST_F(McpTest, CancellationAndTerminationEndARunningDebugging)
{
    // Shop was registered without a password, so this client gets the one from the environment.
    TMcpClient client(Home->path(), FbTest::Password());
    Initialize(client);
    const QJsonObject spin = client.Tool(
        QStringLiteral("debug_start"), {{QStringLiteral("database"), QStringLiteral("Shop")},
                                        {QStringLiteral("procedure"), QStringLiteral("MCP_SPIN")}});
    const QString id = spin[u"sessionId"].toString();
    // The same continue call is sent twice: the first is cancelled, the second is ended by
    // termination.
    const QJsonObject runOn{{QStringLiteral("name"), QStringLiteral("debug_step")},
                            {QStringLiteral("arguments"),
                             QJsonObject{{QStringLiteral("sessionId"), id},
                                         {QStringLiteral("action"), QStringLiteral("continue")}}}};
    // Sent without waiting, because continue on MCP_SPIN never comes back by itself.
    const int cancelled = client.Send(QStringLiteral("tools/call"), runOn);
    // A short wait, so the routine is already running when the cancellation arrives.
    QThread::msleep(300);
    client.SendLine(QStringLiteral(R"({"jsonrpc":"2.0","method":"notifications/cancelled",)"
                                   R"("params":{"requestId":%1}})")
                        .arg(cancelled)
                        .toUtf8());
    // Served after the cancelled one, in turn.
    const QJsonObject sessions = client.Tool(QStringLiteral("debug_sessions"));
    EXPECT_EQ(sessions[u"sessions"][0][u"state"].toString(), QStringLiteral("paused"));
    // A cancelled request must never be answered.
    EXPECT_FALSE(client.Answered(cancelled));

    client.Send(QStringLiteral("tools/call"), runOn);
    QThread::msleep(300);
    // Asks the program to end while the routine runs; it must pause and roll back the session,
    // then end with exit code 0 within 30 seconds.
    client.Terminate();
    EXPECT_EQ(client.WaitForEnd(30000), 0);
}

} // namespace
