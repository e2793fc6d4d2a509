// tamrin-dap driven as an editor drives it: a process spoken to over pipes
// in the Debug Adapter Protocol, by a small client of the test's own.

#include "../db/firebird/FbTestSupport.h"
#include "../db/firebird/TcpRelay.h"
#include "../support/ProtocolClient.h"
#include "../support/TestApplication.h"

#include "dap/DapConnection.h"
#include "schema/interbase/IBVersion.h"
#include "session/DemoDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace {

using FbTest::TAccess;

QString Dump(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool IsInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger());
}

// What the protocol's schema asks of every message an adapter sends; a
// failed response carries its error as a Message too.
void CheckShape(const QJsonObject& message)
{
    // Every failing expectation below prints the whole message in compact JSON, so a broken field
    // can be seen with its neighbours.
    SCOPED_TRACE(Dump(message).toStdString());
    // The seq must be a whole number, and must be at least 1: a seq of 0 or a fraction fails here
    // even though the JSON parses.
    EXPECT_TRUE(IsInteger(message[u"seq"]));
    EXPECT_GE(message[u"seq"].toInteger(), 1);
    const QString type = message[u"type"].toString();
    // An event needs only its string name on top of seq and type; none of the response fields
    // below are asked of it.
    if (type == QLatin1String("event")) {
        EXPECT_TRUE(message[u"event"].isString());
        return;
    }
    // Anything that is not an event must be a response, so a request, or a message with no type,
    // sent by the adapter fails here.
    EXPECT_EQ(type, QStringLiteral("response"));
    EXPECT_TRUE(IsInteger(message[u"request_seq"]));
    EXPECT_GE(message[u"request_seq"].toInteger(), 1) << "a response names a request";
    EXPECT_TRUE(message[u"command"].isString());
    EXPECT_TRUE(message[u"success"].isBool());
    // A successful response is done here; only a failed one must carry the error object checked
    // below.
    if (message[u"success"].toBool())
        return;
    // Indexing a missing body or error gives an undefined value and so an empty object, which
    // makes the checks below fail instead of crashing.
    const QJsonObject error = message[u"body"][u"error"].toObject();
    EXPECT_TRUE(IsInteger(error[u"id"]));
    EXPECT_FALSE(error[u"format"].toString().isEmpty());
    EXPECT_TRUE(error[u"showUser"].isBool());
    // The top-level message must be word for word the error's format text, so an editor that shows
    // either one shows the same thing.
    EXPECT_EQ(message[u"message"].toString(), error[u"format"].toString());
}

// An editor's side of the protocol: requests go out framed, and every
// message that comes back is kept in order; the test takes them one by one.
class TDapClient : public TProtocolClient
{
public:
    explicit TDapClient(const QString& home) : TProtocolClient(QStringLiteral(TAMRIN_DAP), home) {}

    // Bytes go out exactly as given, with no framing, which lets a test send broken headers and
    // bodies.
    void SendRaw(const QByteArray& bytes) { FProcess.write(bytes); }
    // What was sent is on its way before the test goes on.
    void Flush() { FProcess.waitForBytesWritten(5000); }

    // Numbers each request from FSeq and returns that number, so the caller can later find the
    // response whose request_seq names it.
    int Send(const QString& command, const QJsonObject& arguments = {})
    {
        // Post-increment: the first request gets seq 1, the next 2, and so on, which meets the
        // rule that a seq runs from 1 on.
        const int seq = FSeq++;
        QJsonObject request{{QStringLiteral("seq"), seq},
                            {QStringLiteral("type"), QStringLiteral("request")},
                            {QStringLiteral("command"), command}};
        // An empty arguments object is left out entirely, so a request sent without arguments has
        // no "arguments" key at all.
        if (!arguments.isEmpty())
            request.insert(QStringLiteral("arguments"), arguments);
        // FrameMessage adds the header; the framed bytes go through SendRaw to the adapter's
        // standard input.
        SendRaw(FrameMessage(request));
        return seq;
    }

    // The response to request seq.
    QJsonObject Response(int seq)
    {
        // Only responses match, and only the one whose request_seq equals seq; events and answers
        // to other requests are passed over.
        return Take([seq](const QJsonObject& message) {
            return message.value(QLatin1String("type")).toString() == QLatin1String("response") &&
                   message.value(QLatin1String("request_seq")).toInt() == seq;
        });
    }

    // Sends a request and waits for its own response, whether it succeeded or failed; tests that
    // expect a failure use this rather than Body.
    QJsonObject Request(const QString& command, const QJsonObject& arguments = {})
    {
        return Response(Send(command, arguments));
    }

    // A successful request's body; a failed one fails the test.
    QJsonObject Body(const QString& command, const QJsonObject& arguments = {})
    {
        // A failed response is recorded as a test failure, but the test goes on and gets the body,
        // usually an empty object, so later checks add their own failures.
        const QJsonObject response = Request(command, arguments);
        EXPECT_TRUE(response.value(QLatin1String("success")).toBool())
            << command.toStdString() << ": " << Dump(response).toStdString();
        return response.value(QLatin1String("body")).toObject();
    }

    // The next event of that name not taken yet.
    QJsonObject Event(const QString& name)
    {
        // Matches on the event name alone, so with several events of one name they are taken in
        // the order they came.
        return Take([&name](const QJsonObject& message) {
            return message.value(QLatin1String("event")).toString() == name;
        });
    }

    // How many events of that name came so far (taken or not).
    int Count(const QString& event) const
    {
        // Counts over every kept message, so it reports what has arrived up to now and never waits
        // for more.
        return static_cast<int>(
            std::count_if(FMessages.begin(), FMessages.end(), [&event](const QJsonObject& message) {
                return message.value(QLatin1String("event")).toString() == event;
            }));
    }

    // Whether any response to request seq came so far.
    bool Answered(int seq) const
    {
        // Looks only at what has been read so far; it does not wait, so a false answer means no
        // response has come yet.
        return std::any_of(FMessages.begin(), FMessages.end(), [seq](const QJsonObject& message) {
            return message.value(QLatin1String("type")).toString() == QLatin1String("response") &&
                   message.value(QLatin1String("request_seq")).toInt() == seq;
        });
    }

    // The next output event not taken yet whose text holds part.
    QJsonObject OutputWith(const QString& part)
    {
        // Matches an output event by a substring of its text, not the whole text, so a message
        // with extra words around it still matches.
        return Take([&part](const QJsonObject& message) {
            return message.value(QLatin1String("event")).toString() == QLatin1String("output") &&
                   message[u"body"][u"output"].toString().contains(part);
        });
    }

    // Every output text of category so far (taken or not).
    QString Output(const QString& category) const
    {
        // The texts are joined in arrival order with nothing in between; tests then search the
        // joined text with contains.
        QString text;
        for (const QJsonObject& message : FMessages) {
            const QJsonObject body = message.value(QLatin1String("body")).toObject();
            if (message.value(QLatin1String("event")).toString() == QLatin1String("output") &&
                body.value(QLatin1String("category")).toString() == category)
                text += body.value(QLatin1String("output")).toString();
        }
        return text;
    }

    // One compact JSON message per line, in arrival order, printed after failing expectations to
    // show the whole exchange.
    std::string Transcript() const override
    {
        std::string text;
        for (const QJsonObject& message : FMessages)
            text += Dump(message).toStdString() + "\n";
        return text;
    }

private:
    // Feeds whatever the adapter wrote on standard output to the framer, then takes out every
    // complete item the framer can give.
    void Read() override
    {
        FFramer.Feed(FProcess.readAllStandardOutput());
        // A frame split across reads stays in the framer until its last byte comes; Next gives
        // nothing until then.
        while (std::optional<TDapFramer::TItem> item = FFramer.Next()) {
            // The adapter must always send well-formed frames: a framing error fails the test and
            // is dropped, and it is not kept as a message.
            EXPECT_TRUE(item->Error.isEmpty()) << item->Error.toStdString();
            if (!item->Error.isEmpty())
                continue;
            CheckShape(*item->Message);
            // Each message the adapter sends, event or response, must have a seq above the one
            // before it.
            const int seq = item->Message->value(QLatin1String("seq")).toInt();
            EXPECT_GT(seq, FLastSeq) << "messages are numbered in the order sent";
            // FLastSeq starts at 0, so together with the check above the first message must carry
            // a seq of at least 1.
            FLastSeq = seq;
            // Only messages that passed framing are kept for Take, Count, Output and the other
            // lookups.
            Keep(*item->Message);
        }
    }

    // Keeps the bytes of an unfinished frame from one read to the next.
    TDapFramer FFramer;
    // The seq of the next request this client sends; it starts at 1 because a seq of 0 is refused.
    int FSeq = 1;
    // The highest seq seen from the adapter so far, used to check that its messages come in rising
    // order.
    int FLastSeq = 0;
};

// The CREATE statement of a procedure of the demo as samples/demo.sql has it.
QString DemoStatement(const QString& procedure)
{
    // TAMRIN_SOURCE_DIR is a compile-time string, so the script is read from the source tree and
    // not from a copy.
    QFile script(QStringLiteral(TAMRIN_SOURCE_DIR "/samples/demo.sql"));
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(script.readAll());
    // The trailing space keeps a name from matching a longer one that begins with it, such as
    // LINE_PRICE inside LINE_PRICE_X.
    const qsizetype from = all.indexOf(QStringLiteral("CREATE PROCEDURE ") + procedure + u' ');
    EXPECT_GE(from, 0) << procedure.toStdString();
    // Takes the text from CREATE up to and including the next '^', the script's statement
    // terminator, and ends it with a newline. For example, "CREATE PROCEDURE P ... END^" is
    // returned as that text followed by "\n".
    return all.mid(from, all.indexOf(u'^', from) - from + 1) + u'\n';
}

// A file of the user's in folder; its path.
QString WriteFile(const QTemporaryDir& folder, const QString& name, const QString& text)
{
    // The file is closed when QFile leaves scope at the return, so its text is on disk before the
    // caller hands the path to the adapter.
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
}

// The 1-based line of text that holds part.
int LineIn(const QString& text, const QString& part)
{
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(part))
            return i + 1;
    // The -1 goes back after a recorded failure, so the caller goes on with a line that no
    // breakpoint can be on.
    ADD_FAILURE() << "no line holds " << part.toStdString();
    return -1;
}

// Out of range, QJsonArray::at gives an undefined value, so a missing frame comes back as an empty
// object and the field checks fail on it.
QJsonObject Frame(const QJsonObject& stackTrace, int index)
{
    return stackTrace.value(QLatin1String("stackFrames")).toArray().at(index).toObject();
}

// Returns the value of the first variable with that name; "<missing>" makes a failed comparison
// show plainly that the name was absent.
QString VariableValue(const QJsonObject& variables, const QString& name)
{
    for (const QJsonValue& variable : variables.value(QLatin1String("variables")).toArray())
        if (variable[u"name"].toString() == name)
            return variable[u"value"].toString();
    return QStringLiteral("<missing>");
}

// A request whose frame goes wrong in the bad frames; never to be answered
// unless its frame can still be read.
const int LostSeq = 70;

// One broken-frame case, shared by the framer test and the adapter test, so both check the same
// byte sequences.
struct TBadFrame
{
    const char* Name;
    // Sent as they stand, with no framing added.
    QByteArray Bytes;
    int Answered; // the seq of the failed response; -1: said on the console
    // A part of the text that must show up, either in the failed response's message or in the
    // console output.
    const char* Says;
};

std::vector<TBadFrame> BadFrames()
{
    // Compact JSON for a body that is placed inside a hand-built header.
    const auto json = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    // Frames a body with its true length, so in those cases only the body itself is wrong.
    const auto frame = [](const QByteArray& body) {
        return QByteArrayLiteral("Content-Length: ") + QByteArray::number(body.size()) +
               QByteArrayLiteral("\r\n\r\n") + body;
    };
    // The same threads request, with seq LostSeq, sits inside each header case, so a test can see
    // whether a broken frame's request got served.
    const QByteArray threads = json({{QStringLiteral("seq"), LostSeq},
                                     {QStringLiteral("type"), QStringLiteral("request")},
                                     {QStringLiteral("command"), QStringLiteral("threads")}});
    // Only the longer-length case gets an answer to LostSeq; in the other header cases the request
    // is reported on the console and never answered.
    return {
        {"header without Content-Length",
         QByteArrayLiteral("Content-Type: application/json\r\n\r\n") + threads, -1,
         "without a valid Content-Length"},
        {"length that is no number", QByteArrayLiteral("Content-Length: many\r\n\r\n") + threads,
         -1, "\"many\" is no length"},
        {"length shorter than the body", QByteArrayLiteral("Content-Length: 10\r\n\r\n") + threads,
         -1, "no JSON object"},
        {"length longer than the body",
         QByteArrayLiteral("Content-Length: ") + QByteArray::number(threads.size() + 40) +
             QByteArrayLiteral("\r\n\r\n") + threads,
         LostSeq, "longer than its body"},
        {"length over the limit",
         QByteArrayLiteral("Content-Length: 999999999999\r\n\r\n") + threads, -1,
         "longer than the"},
        {"bytes that are no header", QByteArrayLiteral("hello, adapter\r\n") + threads, -1,
         "no message header"},
        {"body that is no JSON", frame("{not json"), -1, "no JSON object"},
        {"JSON that is no object", frame("[1, 2]"), -1, "not an object"},
        {"event with a seq",
         FrameMessage(QJsonObject{{QStringLiteral("seq"), 50},
                                  {QStringLiteral("type"), QStringLiteral("event")},
                                  {QStringLiteral("event"), QStringLiteral("output")}}),
         50, "Only requests"},
        {"response without a seq",
         FrameMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("response")}}), -1,
         "Only requests"},
        // A response names its request by a seq from 1 on: a request
        // without one is told of on the console.
        {"request without a seq",
         FrameMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("request")},
                                  {QStringLiteral("command"), QStringLiteral("threads")}}),
         -1, "whole number from 1 on"},
        {"request with a fractional seq",
         FrameMessage(QJsonObject{{QStringLiteral("seq"), 1.5},
                                  {QStringLiteral("type"), QStringLiteral("request")},
                                  {QStringLiteral("command"), QStringLiteral("threads")}}),
         -1, "whole number from 1 on"},
        {"request with seq 0",
         FrameMessage(QJsonObject{{QStringLiteral("seq"), 0},
                                  {QStringLiteral("type"), QStringLiteral("request")},
                                  {QStringLiteral("command"), QStringLiteral("threads")}}),
         -1, "whole number from 1 on"},
        {"request without a command",
         FrameMessage(QJsonObject{{QStringLiteral("seq"), 51},
                                  {QStringLiteral("type"), QStringLiteral("request")}}),
         51, "\"command\""},
        {"arguments that are no object",
         FrameMessage(QJsonObject{{QStringLiteral("seq"), 52},
                                  {QStringLiteral("type"), QStringLiteral("request")},
                                  {QStringLiteral("command"), QStringLiteral("threads")},
                                  {QStringLiteral("arguments"), QJsonArray{1}}}),
         52, "\"arguments\""},
    };
}

// Suite-wide state for the adapter tests: one home folder, the demo database's path and a scratch
// server database holding the routines that these tests debug.
class DapTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set up before the temporary folder and other Qt objects are made.
        EnsureApplication();
        Home = std::make_unique<QTemporaryDir>();
        // The application data folder is a subfolder of the temporary home.
        SetApplicationDataFolder(Home->path() + QStringLiteral("/made/"));
        DemoPath = EnsureDemoDatabase().Path;
        // A fresh server database reached over TCP: the objects below exist only for these tests.
        Scratch = std::make_unique<FbTest::TScratchDatabase>(TAccess::Tcp);
        // SPIN only counts to N, which makes a run that lasts as long as N is large; DAP_STOCK and
        // DAP_LINE_TAKES give a trigger whose update adds the OLD quantity back and takes the NEW
        // one; DOUBLED is a stored function; DAP_LOOP is spread over lines so a breakpoint can be
        // set on its loop body.
        FbTest::Execute(*Scratch->Connect(),
                        {QStringLiteral("create procedure SPIN (N integer) returns (I integer) as "
                                        "begin I = 0; while (I < N) do I = I + 1; end"),
                         QStringLiteral("create exception E_BROKEN 'Broken @1'"),
                         // EXCEPTION ... USING is refused by the debugger's parser.
                         QStringLiteral("create procedure BROKEN returns (X integer) as "
                                        "begin X = 1; if (X = 2) then exception E_BROKEN "
                                        "using (X); X = 2; end"),
                         QStringLiteral("create table DAP_STOCK (ID integer not null primary key, "
                                        "STOCK integer)"),
                         QStringLiteral("create table DAP_LINE (ID integer, QTY integer)"),
                         QStringLiteral("create trigger DAP_LINE_TAKES for DAP_LINE "
                                        "before insert or update as begin "
                                        "if (updating) then update DAP_STOCK set STOCK = STOCK + "
                                        "OLD.QTY where ID = OLD.ID; "
                                        "update DAP_STOCK set STOCK = STOCK - NEW.QTY "
                                        "where ID = NEW.ID; end"),
                         // A hint located on a line of its own.
                         QStringLiteral("create procedure DAP_BASES returns (X integer) as\n"
                                        "declare variable UNUSED integer;\n"
                                        "begin\n"
                                        "  X = 1;\n"
                                        "  X = X + 1;\n"
                                        "end"),
                         QStringLiteral("create function DOUBLED (N integer) returns integer as "
                                        "begin return N * 2; end"),
                         QStringLiteral("create procedure DAP_LOOP (N integer) returns (I integer) "
                                        "as\n"
                                        "begin\n"
                                        "  I = 0;\n"
                                        "  while (I < N) do\n"
                                        "    I = I + 1;\n"
                                        "end")});
        // Row 1 starts with a stock of 10; the trigger test reads it back and expects it to move
        // only when a debugging commits.
        FbTest::Execute(*Scratch->Connect(),
                        {QStringLiteral("insert into DAP_STOCK values (1, 10)")});
    }
    // The scratch database is released before the home folder that holds the application data is
    // removed.
    static void TearDownTestSuite()
    {
        Scratch.reset();
        Home.reset();
    }

    // Launch arguments for the demo database file, as SYSDBA and with no password.
    static QJsonObject Demo(const QString& procedure, const QJsonObject& inputs)
    {
        return {{QStringLiteral("database"), DemoPath},
                {QStringLiteral("user"), QStringLiteral("SYSDBA")},
                {QStringLiteral("procedure"), procedure},
                {QStringLiteral("inputs"), inputs}};
    }

    // Launch arguments for the scratch database on the server; a nonzero port sends the connection
    // through a relay that a test can slow or cut.
    static QJsonObject OnServer(const QString& procedure, const QJsonObject& inputs, int port = 0)
    {
        return {{QStringLiteral("database"),
                 FbTest::DatabaseString(TAccess::Tcp, Scratch->Path(), port)},
                {QStringLiteral("user"), FbTest::User()},
                {QStringLiteral("password"), FbTest::Password()},
                {QStringLiteral("procedure"), procedure},
                {QStringLiteral("inputs"), inputs}};
    }

    // initialize and launch; the launch must succeed.
    static void Launch(TDapClient& client, const QJsonObject& launch)
    {
        // Lines are asked from 1; the capability check makes every test that launches through here
        // also check that conditional breakpoints are offered.
        const QJsonObject capabilities = client.Body(
            QStringLiteral("initialize"), {{QStringLiteral("adapterID"), QStringLiteral("tamrin")},
                                           {QStringLiteral("linesStartAt1"), true}});
        EXPECT_TRUE(capabilities[u"supportsConditionalBreakpoints"].toBool());
        client.Body(QStringLiteral("launch"), launch);
        // The initialized event is taken after the launch has succeeded; Event returns it even if
        // it came before the launch response.
        client.Event(QStringLiteral("initialized"));
    }

    // The 1-based line of the debugged routine's source that holds text.
    static int LineOf(TDapClient& client, int reference, const QString& text)
    {
        return LineIn(client
                          .Body(QStringLiteral("source"),
                                {{QStringLiteral("sourceReference"), reference}})[u"content"]
                          .toString(),
                      text);
    }

    static QJsonObject Breakpoints(TDapClient& client, const QJsonObject& source,
                                   const QJsonArray& lines)
    {
        // A setBreakpoints request replaces the breakpoints of that source; the tests send an
        // empty array to clear them.
        return client.Body(
            QStringLiteral("setBreakpoints"),
            {{QStringLiteral("source"), source}, {QStringLiteral("breakpoints"), lines}});
    }

    // Static members are shared by every test of the suite; SetUpTestSuite fills them once and
    // TearDownTestSuite releases them.
    static inline std::unique_ptr<QTemporaryDir> Home;
    static inline QString DemoPath;
    static inline std::unique_ptr<FbTest::TScratchDatabase> Scratch;
};

// Source reference 1 is the launched routine's text as the database holds it.
const QJsonObject DebuggedSource{{QStringLiteral("sourceReference"), 1}};

// A whole debugging of the demo's ORDER_LINES: a conditional breakpoint,
// into the called procedure (shown from the user's own file), its stack,
// scopes and variables, a changed variable that changes the result,
// evaluation, out and on to the end with the rows.
TEST_F(DapTest, WholeSessionOnTheDemo)
{
    // LINE_PRICE as the user keeps it in a file of their own.
    QTemporaryDir files;
    // The extra first line moves every line of the file one below the database's text, so a frame
    // line that lands on the right file line shows that the file's own numbering was used.
    const QString linePrice = QStringLiteral("-- kept under version control\n") +
                              DemoStatement(QStringLiteral("LINE_PRICE"));
    const QString mapped = WriteFile(files, QStringLiteral("line_price.sql"), linePrice);
    // ORDER_LINES' file holds another text: the database's is shown.
    const QString stale =
        WriteFile(files, QStringLiteral("order_lines.sql"),
                  QStringLiteral("CREATE PROCEDURE ORDER_LINES AS BEGIN EXIT; END\n"));

    TDapClient client(Home->path());
    QJsonObject launch = Demo(QStringLiteral("ORDER_LINES"), {{QStringLiteral("ORDER_ID"), 1}});
    // The sourceMap maps routine names to files: LINE_PRICE to a file that matches its text,
    // ORDER_LINES to one that does not.
    launch.insert(QStringLiteral("sourceMap"), QJsonObject{{QStringLiteral("LINE_PRICE"), mapped},
                                                           {QStringLiteral("ORDER_LINES"), stale}});
    Launch(client, launch);
    // The mismatched file is rejected with a message on stderr, and ORDER_LINES stays at its
    // database text.
    EXPECT_TRUE(client.Output(QStringLiteral("stderr"))
                    .contains(QStringLiteral("does not hold the source of ORDER_LINES")))
        << client.Transcript();

    // The call's line is looked up in the adapter's own text, so the test does not rely on how the
    // demo script is laid out.
    const int call = LineOf(client, 1, QStringLiteral("EXECUTE PROCEDURE LINE_PRICE"));
    // With the condition QTY < 100, the first order line (QTY 250) passes without a stop, and the
    // first stop is on the line with QTY 40.
    const QJsonObject set =
        Breakpoints(client, DebuggedSource,
                    {QJsonObject{{QStringLiteral("line"), call},
                                 {QStringLiteral("condition"), QStringLiteral("QTY < 100")}}});
    const QJsonObject breakpoint = set[u"breakpoints"].toArray().at(0).toObject();
    // Unverified means the breakpoint would never stop, so the rest of the session is pointless
    // and the test ends here.
    ASSERT_TRUE(breakpoint[u"verified"].toBool()) << Dump(set).toStdString();
    EXPECT_EQ(breakpoint[u"line"].toInt(), call);
    client.Body(QStringLiteral("configurationDone"));

    QJsonObject stopped = client.Event(QStringLiteral("stopped"))[u"body"].toObject();
    EXPECT_EQ(stopped[u"reason"].toString(), QStringLiteral("breakpoint"));
    // The stop names the same breakpoint id that setBreakpoints returned.
    EXPECT_EQ(stopped[u"hitBreakpointIds"].toArray().at(0).toInt(), breakpoint[u"id"].toInt());
    QJsonObject stack =
        client.Body(QStringLiteral("stackTrace"), {{QStringLiteral("threadId"), 1}});
    // A frame's name is the routine with its input values, here ORDER_ID 1.
    EXPECT_EQ(Frame(stack, 0)[u"name"].toString(), QStringLiteral("ORDER_LINES(1)"));
    EXPECT_EQ(Frame(stack, 0)[u"line"].toInt(), call);
    const QJsonArray scopes =
        client.Body(QStringLiteral("scopes"), {{QStringLiteral("frameId"), 1}})[u"scopes"]
            .toArray();
    ASSERT_EQ(scopes.size(), 2);
    EXPECT_EQ(scopes[0][u"name"].toString(), QStringLiteral("Parameters"));
    const QJsonObject parameters =
        client.Body(QStringLiteral("variables"),
                    {{QStringLiteral("variablesReference"), scopes[0][u"variablesReference"]}});
    // QTY 40 shows that the condition skipped the first line.
    EXPECT_EQ(VariableValue(parameters, QStringLiteral("QTY")), QStringLiteral("40"))
        << "the first line has 250";
    const QJsonObject locals =
        client.Body(QStringLiteral("variables"),
                    {{QStringLiteral("variablesReference"), scopes[1][u"variablesReference"]}});
    EXPECT_EQ(VariableValue(locals, QStringLiteral("PRODUCT_ID")), QStringLiteral("2"));

    // Into LINE_PRICE, shown from the user's file at its own lines.
    client.Body(QStringLiteral("stepIn"), {{QStringLiteral("threadId"), 1}});
    stopped = client.Event(QStringLiteral("stopped"))[u"body"].toObject();
    EXPECT_EQ(stopped[u"reason"].toString(), QStringLiteral("step"));
    stack = client.Body(QStringLiteral("stackTrace"), {{QStringLiteral("threadId"), 1}});
    // Stepped into the call: LINE_PRICE lies above ORDER_LINES on the stack.
    ASSERT_EQ(stack[u"stackFrames"].toArray().size(), 2);
    // LINE_PRICE shows the inputs it was called with: product 2, quantity 40.
    EXPECT_EQ(Frame(stack, 0)[u"name"].toString(), QStringLiteral("LINE_PRICE(2, 40)"));
    EXPECT_EQ(Frame(stack, 0)[u"source"][u"path"].toString(), mapped);
    const QStringList fileLines = linePrice.split(u'\n');
    // The frame line is 1-based, so line - 1 indexes the file's lines; the line must hold the
    // SELECT, which shows that the mapped file's numbering, shifted by its comment line, was used.
    EXPECT_TRUE(fileLines.value(Frame(stack, 0)[u"line"].toInt() - 1)
                    .contains(QStringLiteral("SELECT PRICE FROM PRODUCT")))
        << Frame(stack, 0)[u"line"].toInt();
    // The caller's frame still points at a source reference, since its mapped file was rejected.
    EXPECT_TRUE(Frame(stack, 1)[u"source"][u"sourceReference"].toInt() > 0);
    // Two sources are loaded so far: one for each routine that has been entered.
    EXPECT_EQ(client.Body(QStringLiteral("loadedSources"))[u"sources"].toArray().size(), 2);

    // Two steps over move LINE_PRICE on to the point where AMOUNT has a value, 2.00 by the
    // evaluation below.
    client.Body(QStringLiteral("next"), {{QStringLiteral("threadId"), 1}});
    client.Event(QStringLiteral("stopped"));
    client.Body(QStringLiteral("next"), {{QStringLiteral("threadId"), 1}});
    client.Event(QStringLiteral("stopped"));
    // The result keeps two decimals: AMOUNT 2.00 times 2 is shown as "4.00".
    QJsonObject evaluated = client.Body(
        QStringLiteral("evaluate"), {{QStringLiteral("expression"), QStringLiteral("AMOUNT * 2")},
                                     {QStringLiteral("frameId"), 1},
                                     {QStringLiteral("context"), QStringLiteral("repl")}});
    EXPECT_EQ(evaluated[u"result"].toString(), QStringLiteral("4.00"));
    // An outer call's variable, and an expression with its values.
    evaluated = client.Body(QStringLiteral("evaluate"),
                            {{QStringLiteral("expression"), QStringLiteral("RUNNING_TOTAL")},
                             {QStringLiteral("frameId"), 2},
                             {QStringLiteral("context"), QStringLiteral("hover")}});
    EXPECT_EQ(evaluated[u"result"].toString(), QStringLiteral("28.50"));
    // An expression works on the outer frame's values as well: 28.50 * 2 = 57.00.
    evaluated = client.Body(QStringLiteral("evaluate"),
                            {{QStringLiteral("expression"), QStringLiteral("RUNNING_TOTAL * 2")},
                             {QStringLiteral("frameId"), 2},
                             {QStringLiteral("context"), QStringLiteral("repl")}});
    EXPECT_EQ(evaluated[u"result"].toString(), QStringLiteral("57.00"));
    // No frame 9 exists on a two-frame stack, so the request fails.
    EXPECT_FALSE(client
                     .Request(QStringLiteral("evaluate"),
                              {{QStringLiteral("expression"), QStringLiteral("1")},
                               {QStringLiteral("frameId"), 9}})[u"success"]
                     .toBool());
    // An expression that will not parse fails, and its message begins with the text it was given.
    const QJsonObject refused = client.Request(
        QStringLiteral("evaluate"), {{QStringLiteral("expression"), QStringLiteral("AMOUNT +")},
                                     {QStringLiteral("frameId"), 1}});
    EXPECT_FALSE(refused[u"success"].toBool());
    EXPECT_TRUE(
        refused[u"message"].toString().startsWith(QStringLiteral("Invalid Expression: AMOUNT +")));

    // The new value comes back formatted the way the variable's type shows it, so "1000" becomes
    // "1000.00".
    const QJsonObject changed = client.Body(QStringLiteral("setVariable"),
                                            {{QStringLiteral("variablesReference"), 11},
                                             {QStringLiteral("name"), QStringLiteral("AMOUNT")},
                                             {QStringLiteral("value"), QStringLiteral("1000")}});
    EXPECT_EQ(changed[u"value"].toString(), QStringLiteral("1000.00"));
    // Back out into ORDER_LINES, which receives the changed amount.
    client.Body(QStringLiteral("stepOut"), {{QStringLiteral("threadId"), 1}});
    client.Event(QStringLiteral("stopped"));
    // Clearing the breakpoints lets the continue below run to the end, with no further stops for
    // the remaining lines.
    Breakpoints(client, DebuggedSource, {});
    client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
    EXPECT_EQ(client.Event(QStringLiteral("exited"))[u"body"][u"exitCode"].toInt(), 0);
    client.Event(QStringLiteral("terminated"));
    // 1000.00 less 5% is 950.00, and 28.50 + 950.00 = 978.50: the set value flowed back into the
    // caller's running total.
    const QString rows = client.Output(QStringLiteral("stdout"));
    // The changed amount came back to the caller (and 5% less for ten or more).
    EXPECT_TRUE(rows.contains(QStringLiteral("QTY = 40, AMOUNT = 950.00, RUNNING_TOTAL = 978.50")))
        << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("PRODUCT = 'Hammer'"))) << rows.toStdString();
    // This launch did not ask to commit, so the console reports a rollback.
    EXPECT_TRUE(client.Output(QStringLiteral("console")).contains(QStringLiteral("rolled back")));
    client.Body(QStringLiteral("disconnect"));
    // The adapter is expected to end with exit code 0 once it has been disconnected.
    EXPECT_EQ(client.Finish(), 0);
}

// Stopped where the exception is raised, before its handler runs: the
// trigger refuses the line, and ADD_LINE's handler has not run yet. The
// exception breakpoints may be set before the launch too.
TEST_F(DapTest, ExceptionBreakpointStopsAtTheRaise)
{
    // A QTY of 100 is more than the stock, so the trigger raises E_OUT_OF_STOCK on the insert.
    const QJsonObject launch = Demo(QStringLiteral("ADD_LINE"), {{QStringLiteral("ORDER_ID"), 2},
                                                                 {QStringLiteral("PRODUCT_ID"), 3},
                                                                 {QStringLiteral("QTY"), 100}});
    // Only the user filter is set, so the stops below come from the user-defined exception.
    const QJsonObject userExceptions{
        {QStringLiteral("filters"), QJsonArray{QStringLiteral("user")}}};
    // Each order gets its own adapter process, so the two runs share nothing.
    for (const bool beforeLaunch : {false, true}) {
        SCOPED_TRACE(beforeLaunch ? "set before the launch" : "set after the launch");
        TDapClient client(Home->path());
        if (beforeLaunch) {
            // Done by hand, not through Launch, so that the exception breakpoints come between
            // initialize and launch.
            client.Body(QStringLiteral("initialize"));
            client.Body(QStringLiteral("setExceptionBreakpoints"), userExceptions);
            client.Body(QStringLiteral("launch"), launch);
        } else {
            Launch(client, launch);
            client.Body(QStringLiteral("setExceptionBreakpoints"), userExceptions);
        }
        client.Body(QStringLiteral("configurationDone"));
        // The stop is reported at ADD_LINE's INSERT, the statement that fired the trigger.
        const int insert = LineOf(client, 1, QStringLiteral("INSERT INTO ORDER_LINE"));
        // Two raises: at QTY 100, and again at 50 after the handler has halved the quantity and
        // tried once more.
        for (const char* qty : {"100", "50"}) {
            const QJsonObject stopped = client.Event(QStringLiteral("stopped"))[u"body"].toObject();
            EXPECT_EQ(stopped[u"reason"].toString(), QStringLiteral("exception"))
                << client.Transcript();
            EXPECT_EQ(stopped[u"description"].toString(), QStringLiteral("E_OUT_OF_STOCK"));
            const QJsonObject stack =
                client.Body(QStringLiteral("stackTrace"), {{QStringLiteral("threadId"), 1}});
            // Frame 0 is at the INSERT line of ADD_LINE.
            EXPECT_EQ(Frame(stack, 0)[u"line"].toInt(), insert);
            const QJsonObject parameters = client.Body(
                QStringLiteral("variables"), {{QStringLiteral("variablesReference"), 11}});
            EXPECT_EQ(VariableValue(parameters, QStringLiteral("QTY")), QString::fromLatin1(qty))
                << "the handler has not halved it";
            const QJsonObject info =
                client.Body(QStringLiteral("exceptionInfo"), {{QStringLiteral("threadId"), 1}});
            // exceptionInfo names the same exception that the stopped event described.
            EXPECT_EQ(info[u"exceptionId"].toString(), QStringLiteral("E_OUT_OF_STOCK"));
            client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
        }
        // After the second continue the handler gives up and the routine ends, with the RESULT
        // checked below.
        client.Event(QStringLiteral("terminated"));
        EXPECT_TRUE(client.Output(QStringLiteral("stdout"))
                        .contains(QStringLiteral("RESULT = 'out of stock, asking for half'")))
            << client.Transcript();
        client.Body(QStringLiteral("disconnect"));
        EXPECT_EQ(client.Finish(), 0);
    }
}

// A hit condition stops on every N-th arrival; a line without a statement
// gives its breakpoint to the next one, and a line after the last statement
// is refused with the reason.
TEST_F(DapTest, HitConditionAndBreakpointLines)
{
    TDapClient client(Home->path());
    Launch(client, Demo(QStringLiteral("ORDER_LINES"), {{QStringLiteral("ORDER_ID"), 1}}));
    // The running-total line is a statement, so it is a place where a breakpoint can stop.
    const int total = LineOf(client, 1, QStringLiteral("RUNNING_TOTAL = RUNNING_TOTAL"));
    // This line is the FROM of a query, and no statement begins on it, so its breakpoint moves to
    // a later line.
    const int begin = LineOf(client, 1, QStringLiteral("FROM ORDER_LINE L JOIN"));
    // Three breakpoints in one request: one with a hit condition, one on a line with no statement,
    // one far past the end.
    const QJsonArray answers =
        Breakpoints(client, DebuggedSource,
                    {QJsonObject{{QStringLiteral("line"), total},
                                 {QStringLiteral("hitCondition"), QStringLiteral("2")}},
                     QJsonObject{{QStringLiteral("line"), begin}},
                     QJsonObject{{QStringLiteral("line"), 1000}}})[u"breakpoints"]
            .toArray();
    ASSERT_EQ(answers.size(), 3);
    EXPECT_TRUE(answers[1][u"verified"].toBool());
    // Moved forward, never back: the line given back is after the one asked for.
    EXPECT_GT(answers[1][u"line"].toInt(), begin);
    EXPECT_EQ(answers[1][u"message"].toString(),
              QStringLiteral("No statement begins on line %1; the breakpoint is on line %2, "
                             "where the next one does.")
                  .arg(begin)
                  .arg(answers[1][u"line"].toInt()))
        << client.Transcript();
    EXPECT_FALSE(answers[2][u"verified"].toBool());
    EXPECT_TRUE(answers[2][u"message"].toString().startsWith(
        QStringLiteral("No statement begins on or after line")))
        << client.Transcript();
    // Only the hit condition's breakpoint is wanted for the run.
    Breakpoints(client, DebuggedSource,
                {QJsonObject{{QStringLiteral("line"), total},
                             {QStringLiteral("hitCondition"), QStringLiteral("2")}}});
    client.Body(QStringLiteral("configurationDone"));
    client.Event(QStringLiteral("stopped"));
    const QJsonObject parameters =
        client.Body(QStringLiteral("variables"), {{QStringLiteral("variablesReference"), 11}});
    // Hit condition "2": the first arrival is passed over and the second stops, on the second
    // order line; text values come back quoted.
    EXPECT_EQ(VariableValue(parameters, QStringLiteral("PRODUCT")), QStringLiteral("'Hex nut M6'"))
        << "the second line";
    client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
    client.Event(QStringLiteral("terminated"));
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 0);
}

// A trigger debugged for an update with its OLD and NEW rows: the context
// scope shows them, and a launch that asks to commit leaves the trigger's
// work in the database, while one that does not leaves nothing.
TEST_F(DapTest, TriggerWithItsRowsCommittedOnlyWhenAsked)
{
    const QString stock = QStringLiteral("select STOCK from DAP_STOCK where ID = 1");
    // Read before the loop: the run without commit must leave it unchanged, and the commit run
    // must lower it by 2.
    const int before = FbTest::QueryValue(*Scratch->Connect(), stock).AsInteger();
    // The no-commit run comes first, so the committed change cannot be mistaken for a leak from
    // the run that should leave nothing.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "no commit");
        TDapClient client(Home->path());
        // OnServer supplies the connection; its procedure key is replaced by the trigger, the
        // operation and the OLD and NEW rows.
        QJsonObject launch = OnServer(QString(), {});
        launch.remove(QStringLiteral("procedure"));
        launch.insert(QStringLiteral("trigger"), QStringLiteral("DAP_LINE_TAKES"));
        launch.insert(QStringLiteral("operation"), QStringLiteral("update"));
        launch.insert(QStringLiteral("old"),
                      QJsonObject{{QStringLiteral("ID"), 1}, {QStringLiteral("QTY"), 3}});
        launch.insert(QStringLiteral("new"),
                      QJsonObject{{QStringLiteral("ID"), 1}, {QStringLiteral("QTY"), 5}});
        // The stop on entry comes before any statement runs, so OLD and NEW can be read as they
        // were given.
        launch.insert(QStringLiteral("stopOnEntry"), true);
        launch.insert(QStringLiteral("commit"), commit);
        Launch(client, launch);
        client.Body(QStringLiteral("configurationDone"));
        EXPECT_EQ(client.Event(QStringLiteral("stopped"))[u"body"][u"reason"].toString(),
                  QStringLiteral("entry"))
            << client.Transcript();
        QJsonObject contextScope;
        // The Context scope is found by name, so the test does not depend on the order of the
        // scopes.
        for (const QJsonValue& scope :
             client.Body(QStringLiteral("scopes"), {{QStringLiteral("frameId"), 1}})[u"scopes"]
                 .toArray())
            if (scope[u"name"].toString() == QStringLiteral("Context"))
                contextScope = scope.toObject();
        ASSERT_FALSE(contextScope.isEmpty()) << client.Transcript();
        const QJsonObject context = client.Body(
            QStringLiteral("variables"),
            {{QStringLiteral("variablesReference"), contextScope[u"variablesReference"]}});
        EXPECT_EQ(VariableValue(context, QStringLiteral("OLD.QTY")), QStringLiteral("3"))
            << Dump(context).toStdString();
        EXPECT_EQ(VariableValue(context, QStringLiteral("NEW.QTY")), QStringLiteral("5"));
        // UPDATING must be true, since the launch asked for an update.
        const QJsonObject operation = client.Body(
            QStringLiteral("evaluate"),
            {{QStringLiteral("expression"), QStringLiteral("IIF(UPDATING, 'update', 'other')")},
             {QStringLiteral("frameId"), 1},
             {QStringLiteral("context"), QStringLiteral("repl")}});
        EXPECT_EQ(operation[u"result"].toString(), QStringLiteral("'update'"))
            << Dump(operation).toStdString();
        client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
        client.Event(QStringLiteral("terminated"));
        client.Body(QStringLiteral("disconnect"));
        EXPECT_EQ(client.Finish(), 0);
        // The commit message appears exactly when the launch asked for a commit.
        EXPECT_EQ(client.Output(QStringLiteral("console"))
                      .contains(QStringLiteral("The debug transaction was committed.")),
                  commit)
            << client.Transcript();
        // Three back, five taken: the stock is two lower once committed.
        EXPECT_EQ(FbTest::QueryValue(*Scratch->Connect(), stock).AsInteger(),
                  commit ? before - 2 : before);
    }
}

// A launch that cannot be done is answered with an error and the program
// goes on: the next launch works. An argument of the wrong JSON type is
// refused by name; arguments the adapter does not know (an editor's own)
// are let be.
TEST_F(DapTest, BadLaunchesAreAnsweredWithErrors)
{
    // Takes the launch by value and returns a copy with one key added or replaced.
    const auto with = [](QJsonObject launch, const char* key, const QJsonValue& value) {
        launch.insert(QLatin1String(key), value);
        return launch;
    };
    const QJsonObject wrongPassword =
        with(OnServer(QStringLiteral("SPIN"), {}), "password", QStringLiteral("not the password"));
    // Each case names its bad launch and a part of the message expected in the failed response.
    const struct
    {
        const char* Name;
        QJsonObject Launch;
        const char* Says;
    } cases[] = {
        {"unknown routine", Demo(QStringLiteral("NOPE"), {}), "NOPE"},
        {"wrong password", wrongPassword, "Cannot connect"},
        {"parser errors", OnServer(QStringLiteral("BROKEN"), {}), "Parser found errors"},
        {"unknown input", Demo(QStringLiteral("ORDER_LINES"), {{QStringLiteral("NOPE"), 1}}),
         "NOPE"},
        {"no routine", QJsonObject{{QStringLiteral("database"), DemoPath}}, "procedure"},
        {"a text for a flag",
         with(Demo(QStringLiteral("ORDER_LINES"), {{QStringLiteral("ORDER_ID"), 1}}), "stopOnEntry",
              QStringLiteral("yes")),
         "\"stopOnEntry\" must be true or false, not a text"},
        {"an array for an input",
         Demo(QStringLiteral("ORDER_LINES"), {{QStringLiteral("ORDER_ID"), QJsonArray{1}}}),
         "\"inputs.ORDER_ID\" must be a text, a number, true or false, null or an object, not "
         "an array"},
        {"a number for SQL",
         Demo(QStringLiteral("ORDER_LINES"),
              {{QStringLiteral("ORDER_ID"), QJsonObject{{QStringLiteral("sql"), 1}}}}),
         "\"inputs.ORDER_ID.sql\" must be a text"},
    };
    // One adapter for all the cases: each failed launch must leave it able to take the next.
    TDapClient client(Home->path());
    client.Body(QStringLiteral("initialize"));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        const QJsonObject response = client.Request(QStringLiteral("launch"), test.Launch);
        EXPECT_FALSE(response[u"success"].toBool());
        EXPECT_TRUE(response[u"message"].toString().contains(QString::fromLatin1(test.Says)))
            << Dump(response).toStdString();
    }
    // These extra keys are added to a launch in the way an editor adds its own; the launch must
    // still succeed.
    QJsonObject asAnEditorSends =
        Demo(QStringLiteral("LINE_PRICE"),
             {{QStringLiteral("PRODUCT_ID"), 1}, {QStringLiteral("QTY"), 2}});
    asAnEditorSends.insert(QStringLiteral("type"), QStringLiteral("tamrin"));
    asAnEditorSends.insert(QStringLiteral("request"), QStringLiteral("launch"));
    asAnEditorSends.insert(QStringLiteral("name"), QStringLiteral("LINE_PRICE"));
    asAnEditorSends.insert(QStringLiteral("__sessionId"), QStringLiteral("a5c1"));
    client.Body(QStringLiteral("launch"), asAnEditorSends);
    client.Body(QStringLiteral("configurationDone"));
    client.Event(QStringLiteral("terminated"));
    // LINE_PRICE for product 1 and quantity 2 reports AMOUNT 0.24 from the demo's data.
    EXPECT_TRUE(client.Output(QStringLiteral("stdout")).contains(QStringLiteral("AMOUNT = 0.24")));
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 0);
}

// A launch of a stored function: what it returns comes as its output.
TEST_F(DapTest, FunctionLaunch)
{
    // The procedure key from OnServer is replaced by function, and N = 21 is the input.
    QJsonObject launch = OnServer(QString(), {{QStringLiteral("N"), 21}});
    launch.remove(QStringLiteral("procedure"));
    launch[QStringLiteral("function")] = QStringLiteral("DOUBLED");
    TDapClient client(Home->path());
    Launch(client, launch);
    client.Body(QStringLiteral("configurationDone"));
    client.Event(QStringLiteral("terminated"));
    // DOUBLED(21) = 42, reported under the name RETURN.
    EXPECT_TRUE(client.Output(QStringLiteral("stdout")).contains(QStringLiteral("RETURN = 42")))
        << client.Output(QStringLiteral("stdout")).toStdString();
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 0);
}

// Frames that are no messages and commands nobody knows are answered, and
// the program goes on.
TEST_F(DapTest, MalformedFramesAndUnknownCommands)
{
    TDapClient client(Home->path());
    // A header with no usable length, before any initialize: it must be reported on the console.
    client.SendRaw("Content-Length: many\r\n\r\n");
    // "{not json" is exactly nine bytes, so the frame is complete but its body does not parse.
    client.SendRaw("Content-Length: 9\r\n\r\n{not json");
    // An event with seq 50 but no name: it has a seq, so it gets a failed response to 50.
    client.SendRaw(FrameMessage(
        {{QStringLiteral("seq"), 50}, {QStringLiteral("type"), QStringLiteral("event")}}));
    const QJsonObject unknown = client.Request(QStringLiteral("fly"));
    EXPECT_FALSE(unknown[u"success"].toBool());
    EXPECT_EQ(unknown[u"message"].toString(), QStringLiteral("Unknown command: fly"));
    // Stepping before any launch fails, and the adapter keeps going.
    const QJsonObject early = client.Request(QStringLiteral("next"));
    EXPECT_FALSE(early[u"success"].toBool());
    // After all these errors, initialize still succeeds.
    EXPECT_TRUE(client.Body(QStringLiteral("initialize"))[u"supportsSetVariable"].toBool());
    // An event has a seq to answer: the editor learns that it was not taken.
    EXPECT_TRUE(
        client.Response(50)[u"message"].toString().contains(QStringLiteral("Only requests")));
    const QString errors = client.Output(QStringLiteral("console"));
    EXPECT_TRUE(errors.contains(QStringLiteral("without a valid Content-Length")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("no JSON object"))) << errors.toStdString();
    // No disconnect is sent; the adapter is still expected to end with exit code 0.
    EXPECT_EQ(client.Finish(), 0);
}

// A long loop paused from the editor stops at a statement; the network cut
// under a debugging ends it with the connection's exit code.
TEST_F(DapTest, PauseAndALostConnection)
{
    // The loop must ask the server to meet the lost network: in the
    // default mode the client computes it alone and runs on. The adapter
    // reads the mode from its settings file.
    const QString folder = Home->path() + QStringLiteral("/data/Tamrin for InterBase/");
    // The folder sits under the test's home, where the adapter started with this home looks for
    // its settings.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile settings(folder + QStringLiteral("settings.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Evaluation]\nMode=prepared\n");
    settings.close();
    // Removes the settings file when the test leaves, including on an ASSERT's early return, so
    // later tests run in the default mode.
    struct TRemove
    {
        QFile& File;
        ~TRemove() { File.remove(); }
    } remove{settings};

    // The relay forwards to the database server's port, and Cut below breaks the connection that
    // runs through it.
    TTcpRelay relay(FbTest::Port());
    TDapClient client(Home->path());
    // N = 100000000 keeps the loop running well past the pause.
    Launch(client,
           OnServer(QStringLiteral("SPIN"), {{QStringLiteral("N"), 100000000}}, relay.Port()));
    client.Body(QStringLiteral("configurationDone"));
    // Running for a while: pause it.
    QThread::msleep(500);
    client.Body(QStringLiteral("pause"), {{QStringLiteral("threadId"), 1}});
    const QJsonObject paused = client.Event(QStringLiteral("stopped"))[u"body"].toObject();
    EXPECT_EQ(paused[u"reason"].toString(), QStringLiteral("pause"));
    const QJsonObject value = client.Body(
        QStringLiteral("evaluate"),
        {{QStringLiteral("expression"), QStringLiteral("I")}, {QStringLiteral("frameId"), 1}});
    // The counter is already above 0, so the pause came after the loop had begun.
    EXPECT_GT(value[u"result"].toString().toLongLong(), 0);

    // Cut while paused: the continue then fails on the network, not on anything in the loop.
    relay.Cut();
    client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
    // The lost connection ends the debugging with exit code 4, and the process exits with the same
    // code below.
    EXPECT_EQ(client.Event(QStringLiteral("exited"))[u"body"][u"exitCode"].toInt(), 4);
    client.Event(QStringLiteral("terminated"));
    EXPECT_TRUE(client.Output(QStringLiteral("stderr"))
                    .contains(QStringLiteral("connection to the database was lost")));
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 4);
}

// Requests that come while an evaluation waits for a far server are served
// after it, in order, each with its own answer (an editor sends one per
// watch at every stop).
TEST_F(DapTest, EvaluationsWaitingForAFarServerAreServedInTurn)
{
    TTcpRelay relay(FbTest::Port());
    TDapClient client(Home->path());
    // With N = 5, the expected evaluations are 5, 10 and 15.
    QJsonObject launch = OnServer(QStringLiteral("SPIN"), {{QStringLiteral("N"), 5}}, relay.Port());
    launch.insert(QStringLiteral("stopOnEntry"), true);
    Launch(client, launch);
    client.Body(QStringLiteral("configurationDone"));
    client.Event(QStringLiteral("stopped"));
    // The relay is slowed only after the stop, so the launch itself runs at full speed.
    relay.SetDelay(40);
    std::vector<int> sent;
    // Each evaluation selects from the server, so each one has to wait for the slowed relay.
    for (int factor = 1; factor <= 3; ++factor) {
        sent.push_back(
            client.Send(QStringLiteral("evaluate"),
                        {{QStringLiteral("expression"),
                          QStringLiteral("(select N * %1 from RDB$DATABASE)").arg(factor)},
                         {QStringLiteral("frameId"), 1},
                         {QStringLiteral("context"), QStringLiteral("watch")}}));
        // Each on its own, while the one before waits.
        client.Flush();
        QThread::msleep(60);
    }
    // A request that needs no server, queued behind the three evaluations.
    sent.push_back(client.Send(QStringLiteral("threads")));
    for (int factor = 1; factor <= 3; ++factor) {
        // Each response is found by its own seq, so answers given in the wrong order or swapped
        // show as wrong results.
        const QJsonObject response = client.Response(sent[factor - 1]);
        EXPECT_TRUE(response[u"success"].toBool()) << Dump(response).toStdString();
        EXPECT_EQ(response[u"body"][u"result"].toString(), QString::number(5 * factor));
    }
    EXPECT_TRUE(client.Response(sent[3])[u"success"].toBool());
    // The delay is lifted so that the disconnect and shutdown are not slowed.
    relay.SetDelay(0);
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 0);
}

// An editor that attaches over TCP gets the same protocol; restart goes back
// to the start of the routine.
TEST_F(DapTest, AttachOverTcpAndRestart)
{
    // Listening on port 0 picks a free port; the listener is then closed so the adapter can listen
    // there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess adapter;
    // With --port the adapter serves the protocol over TCP instead of the process's pipes.
    adapter.start(QStringLiteral(TAMRIN_DAP), {QStringLiteral("--port"), QString::number(port)});
    ASSERT_TRUE(adapter.waitForStarted());
    QTcpSocket socket;
    // Up to 100 tries, each waiting 200 ms and then sleeping 50 ms, while the adapter is still
    // starting up.
    for (int attempt = 0; attempt < 100 && socket.state() != QAbstractSocket::ConnectedState;
         ++attempt) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(200)) {
            socket.abort();
            QThread::msleep(50); // not listening yet
        }
    }
    ASSERT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    TDapFramer framer;
    int seq = 1;
    // Every request carries an arguments object, even an empty one.
    const auto request = [&](const QString& command, const QJsonObject& arguments) {
        socket.write(FrameMessage({{QStringLiteral("seq"), seq++},
                                   {QStringLiteral("type"), QStringLiteral("request")},
                                   {QStringLiteral("command"), command},
                                   {QStringLiteral("arguments"), arguments}}));
    };
    std::vector<QJsonObject> received;
    // Finds a response by its command or an event by its name; a match is blanked in place so it
    // cannot be found again, and it is up to 600 rounds of 100 ms before the wait gives up.
    const auto waitFor = [&](const QString& kind, const QString& name) {
        for (int round = 0; round < 600; ++round) {
            for (QJsonObject& message : received)
                if (message.value(
                               QLatin1String(kind == QLatin1String("event") ? "event" : "command"))
                            .toString() == name &&
                    message.value(QLatin1String("type")).toString() == kind) {
                    QJsonObject found = message;
                    message = QJsonObject();
                    return found;
                }
            socket.waitForReadyRead(100);
            framer.Feed(socket.readAll());
            // Items with a framing error have no message and are left out.
            while (std::optional<TDapFramer::TItem> item = framer.Next())
                if (item->Message)
                    received.push_back(*item->Message);
        }
        ADD_FAILURE() << "no " << kind.toStdString() << " " << name.toStdString();
        return QJsonObject();
    };
    request(QStringLiteral("initialize"), {});
    EXPECT_TRUE(
        waitFor(QStringLiteral("response"), QStringLiteral("initialize"))[u"success"].toBool());
    QJsonObject launch = Demo(QStringLiteral("LINE_PRICE"),
                              {{QStringLiteral("PRODUCT_ID"), 3}, {QStringLiteral("QTY"), 2}});
    launch.insert(QStringLiteral("stopOnEntry"), true);
    request(QStringLiteral("launch"), launch);
    EXPECT_TRUE(waitFor(QStringLiteral("response"), QStringLiteral("launch"))[u"success"].toBool());
    request(QStringLiteral("configurationDone"), {});
    EXPECT_EQ(
        waitFor(QStringLiteral("event"), QStringLiteral("stopped"))[u"body"][u"reason"].toString(),
        QStringLiteral("entry"));
    request(QStringLiteral("next"), {});
    EXPECT_EQ(
        waitFor(QStringLiteral("event"), QStringLiteral("stopped"))[u"body"][u"reason"].toString(),
        QStringLiteral("step"));
    // The restart goes back to the routine's start, so the next stop is again an entry stop.
    request(QStringLiteral("restart"), {});
    EXPECT_TRUE(
        waitFor(QStringLiteral("response"), QStringLiteral("restart"))[u"success"].toBool());
    EXPECT_EQ(
        waitFor(QStringLiteral("event"), QStringLiteral("stopped"))[u"body"][u"reason"].toString(),
        QStringLiteral("entry"));
    request(QStringLiteral("disconnect"), {});
    EXPECT_TRUE(
        waitFor(QStringLiteral("response"), QStringLiteral("disconnect"))[u"success"].toBool());
    // Disconnect ends the adapter's process, which must exit with code 0.
    EXPECT_TRUE(adapter.waitForFinished(30000));
    EXPECT_EQ(adapter.exitCode(), 0);
}

// Pipes cut a stream anywhere: a bad frame followed by a good one reads the
// same whether it comes whole or a byte at a time, and the good one comes
// out last.
TEST(DapFramer, ByteAtATimeReadsAsAWhole)
{
    // The good frame that follows each bad one; it must always be the last item read, with no
    // error.
    const QByteArray good = FrameMessage({{QStringLiteral("seq"), 1},
                                          {QStringLiteral("type"), QStringLiteral("request")},
                                          {QStringLiteral("command"), QStringLiteral("threads")}});
    // Feeds the stream in pieces of chunk bytes and records each item as its error, a bar, and the
    // message's compact dump or "-".
    const auto read = [](const QByteArray& bytes, qsizetype chunk) {
        TDapFramer framer;
        QStringList items;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            framer.Feed(bytes.mid(at, chunk));
            while (const std::optional<TDapFramer::TItem> item = framer.Next())
                items << item->Error + u'|' +
                             (item->Message ? Dump(*item->Message) : QStringLiteral("-"));
        }
        return items;
    };
    for (const TBadFrame& test : BadFrames()) {
        SCOPED_TRACE(test.Name);
        const QByteArray stream = test.Bytes + good;
        // A chunk the size of the whole stream is a single feed.
        const QStringList whole = read(stream, stream.size());
        // Feeding one byte at a time must produce the same items, errors included, as a single
        // feed.
        EXPECT_EQ(read(stream, 1), whole);
        ASSERT_FALSE(whole.isEmpty());
        // A leading bar means an empty error, so the good frame was read without complaint.
        EXPECT_TRUE(whole.last().startsWith(u'|')) << whole.last().toStdString();
        // Compact JSON sorts keys, putting seq after command; the trailing comma keeps a seq such
        // as 10 from matching.
        EXPECT_TRUE(whole.last().contains(QStringLiteral("\"seq\":1,")))
            << whole.last().toStdString();
    }
}

// A frame that is no message costs only itself: it is answered where it has
// a seq, else said on the console, and the next request is answered.
TEST_F(DapTest, BadFramesAreSkippedAndTheNextRequestIsAnswered)
{
    for (const TBadFrame& test : BadFrames()) {
        SCOPED_TRACE(test.Name);
        TDapClient client(Home->path());
        // Only the broken bytes go out; the threads request below is framed properly.
        client.SendRaw(test.Bytes);
        // The request after the broken frame is answered with the one thread.
        const QJsonArray answer = client.Body(QStringLiteral("threads"))[u"threads"].toArray();
        EXPECT_EQ(answer.size(), 1) << client.Transcript();
        // A case with a seq gets a failed response to that seq; a case without one is reported on
        // the console.
        if (test.Answered >= 0) {
            const QJsonObject failed = client.Response(test.Answered);
            EXPECT_FALSE(failed[u"success"].toBool());
            EXPECT_TRUE(failed[u"message"].toString().contains(QString::fromUtf8(test.Says)))
                << Dump(failed).toStdString();
        } else {
            EXPECT_TRUE(
                client.Output(QStringLiteral("console")).contains(QString::fromUtf8(test.Says)))
                << client.Transcript();
        }
        EXPECT_EQ(client.Finish(), 0);
        // Except in the longer-length case, the threads request inside the broken frame must never
        // be served.
        if (test.Answered != LostSeq) {
            EXPECT_FALSE(client.Answered(LostSeq)) << "a broken frame's request was served";
        }
    }
}

// Breakpoints and threads asked for before the launch: the breakpoint waits,
// is verified when the launch opens its routine, and stops a recursive call
// three deep, whose stack is read a page at a time.
TEST_F(DapTest, BreakpointBeforeLaunchAndStackPages)
{
    QTemporaryDir files;
    const QString text = DemoStatement(QStringLiteral("CATEGORY_DEPTH"));
    const QString path = WriteFile(files, QStringLiteral("category_depth.sql"), text);
    // The file holds the same text as the database, so this line is right for both.
    const int line = LineIn(text, QStringLiteral("DEPTH = 0;"));

    TDapClient client(Home->path());
    client.Body(QStringLiteral("initialize"));
    // Before any launch there is already one thread, with id 1.
    const QJsonArray threads = client.Body(QStringLiteral("threads"))[u"threads"].toArray();
    ASSERT_EQ(threads.size(), 1);
    EXPECT_EQ(threads[0][u"id"].toInt(), 1);
    // The breakpoint is set by file path before a routine is known, so it waits unverified.
    const QJsonObject pending =
        Breakpoints(client, {{QStringLiteral("path"), path}},
                    {QJsonObject{{QStringLiteral("line"), line}}})[u"breakpoints"][0]
            .toObject();
    EXPECT_FALSE(pending[u"verified"].toBool());
    EXPECT_TRUE(pending[u"message"].toString().startsWith(QStringLiteral("Pending")))
        << Dump(pending).toStdString();
    const int id = pending[u"id"].toInt();

    QJsonObject launch =
        Demo(QStringLiteral("CATEGORY_DEPTH"), {{QStringLiteral("CATEGORY_ID"), 3}});
    // The map ties CATEGORY_DEPTH to the file, so the pending breakpoint can be placed once the
    // launch opens the routine.
    launch.insert(QStringLiteral("sourceMap"),
                  QJsonObject{{QStringLiteral("CATEGORY_DEPTH"), path}});
    launch.insert(QStringLiteral("traceInto"), true);
    client.Body(QStringLiteral("launch"), launch);
    // The launch verifies the waiting breakpoint through a breakpoint event, with the same id,
    // line and path.
    const QJsonObject changed = client.Event(QStringLiteral("breakpoint"))[u"body"].toObject();
    EXPECT_EQ(changed[u"reason"].toString(), QStringLiteral("changed"));
    const QJsonObject verified = changed[u"breakpoint"].toObject();
    EXPECT_EQ(verified[u"id"].toInt(), id);
    EXPECT_TRUE(verified[u"verified"].toBool()) << Dump(changed).toStdString();
    EXPECT_EQ(verified[u"line"].toInt(), line);
    EXPECT_EQ(verified[u"source"][u"path"].toString(), path);
    client.Event(QStringLiteral("initialized"));
    client.Body(QStringLiteral("configurationDone"));

    // Category 3 lies under 2 under 1: each call stops at its start.
    QJsonObject stack;
    // Category 3 calls for 2, which calls for 1: each call stops at the same line, and the stack
    // grows by one frame each time.
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(depth);
        if (depth > 1)
            client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
        const QJsonObject stopped = client.Event(QStringLiteral("stopped"))[u"body"].toObject();
        EXPECT_EQ(stopped[u"reason"].toString(), QStringLiteral("breakpoint"));
        EXPECT_EQ(stopped[u"hitBreakpointIds"][0].toInt(), id) << Dump(stopped).toStdString();
        stack = client.Body(QStringLiteral("stackTrace"), {{QStringLiteral("threadId"), 1}});
        // totalFrames equals the depth: 1, 2, then 3 frames.
        EXPECT_EQ(stack[u"totalFrames"].toInt(), depth);
        EXPECT_EQ(stack[u"stackFrames"].toArray().size(), depth);
        EXPECT_EQ(Frame(stack, 0)[u"line"].toInt(), line);
        EXPECT_EQ(Frame(stack, 0)[u"source"][u"path"].toString(), path);
    }
    const QString innermost = QStringLiteral("CATEGORY_DEPTH(1)");
    const QString middle = QStringLiteral("CATEGORY_DEPTH(2)");
    const QString outermost = QStringLiteral("CATEGORY_DEPTH(3)");
    const struct
    {
        QJsonObject Arguments;
        QStringList Names;
    } pages[] = {
        {{}, {innermost, middle, outermost}},
        {{{QStringLiteral("levels"), 0}}, {innermost, middle, outermost}},
        {{{QStringLiteral("startFrame"), 0}, {QStringLiteral("levels"), 1}}, {innermost}},
        {{{QStringLiteral("startFrame"), 1}, {QStringLiteral("levels"), 1}}, {middle}},
        {{{QStringLiteral("startFrame"), 1}}, {middle, outermost}},
        {{{QStringLiteral("startFrame"), 2}, {QStringLiteral("levels"), 20}}, {outermost}},
        {{{QStringLiteral("startFrame"), 3}, {QStringLiteral("levels"), 1}}, {}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(Dump(page.Arguments).toStdString());
        QJsonObject arguments = page.Arguments;
        arguments.insert(QStringLiteral("threadId"), 1);
        const QJsonObject answer = client.Body(QStringLiteral("stackTrace"), arguments);
        EXPECT_EQ(answer[u"totalFrames"].toInt(), 3);
        QStringList names;
        for (const QJsonValue& frame : answer[u"stackFrames"].toArray())
            names << frame[u"name"].toString();
        EXPECT_EQ(names, page.Names);
    }
    // The page's frame is the frame of the whole stack: its variables are
    // that call's.
    const QJsonObject second =
        Frame(client.Body(QStringLiteral("stackTrace"), {{QStringLiteral("threadId"), 1},
                                                         {QStringLiteral("startFrame"), 1},
                                                         {QStringLiteral("levels"), 1}}),
              0);
    const QJsonArray scopes =
        client
            .Body(QStringLiteral("scopes"), {{QStringLiteral("frameId"), second[u"id"]}})[u"scopes"]
            .toArray();
    ASSERT_FALSE(scopes.isEmpty());
    EXPECT_EQ(VariableValue(
                  client.Body(QStringLiteral("variables"), {{QStringLiteral("variablesReference"),
                                                             scopes[0][u"variablesReference"]}}),
                  QStringLiteral("CATEGORY_ID")),
              QStringLiteral("2"));
    // Clears the breakpoint so the run ends without more stops.
    Breakpoints(client, {{QStringLiteral("path"), path}}, {});
    client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
    client.Event(QStringLiteral("terminated"));
    // Category 3 is at depth 2 below the top.
    EXPECT_TRUE(client.Output(QStringLiteral("stdout")).contains(QStringLiteral("DEPTH = 2")))
        << client.Transcript();
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 0);
}

// Lines and columns counted as the editor said in initialize, from 0 or 1,
// both ways: a breakpoint set on a line comes back on it and stops there,
// and the parser's hint is located on its line.
TEST_F(DapTest, LinesAndColumnsFollowTheEditorsBases)
{
    const struct
    {
        bool LinesStartAt1;
        bool ColumnsStartAt1;
    } bases[] = {{true, true}, {false, false}, {true, false}, {false, true}};
    for (const auto& base : bases) {
        SCOPED_TRACE(QStringLiteral("lines from %1, columns from %2")
                         .arg(base.LinesStartAt1 ? 1 : 0)
                         .arg(base.ColumnsStartAt1 ? 1 : 0)
                         .toStdString());
        TDapClient client(Home->path());
        client.Body(QStringLiteral("initialize"),
                    {{QStringLiteral("linesStartAt1"), base.LinesStartAt1},
                     {QStringLiteral("columnsStartAt1"), base.ColumnsStartAt1}});
        client.Body(QStringLiteral("launch"), OnServer(QStringLiteral("DAP_BASES"), {}));
        const QString source = client
                                   .Body(QStringLiteral("source"),
                                         {{QStringLiteral("sourceReference"), 1}})[u"content"]
                                   .toString();
        const int first = base.LinesStartAt1 ? 1 : 0;
        const int line = LineIn(source, QStringLiteral("X = X + 1")) - 1 + first;
        const int column = base.ColumnsStartAt1 ? 1 : 0;
        const QJsonObject hint =
            client.OutputWith(QStringLiteral("\"UNUSED\" is declared but never used"))[u"body"]
                .toObject();
        // toInt(-1) keeps a missing field from reading as 0, which is a valid line and column when
        // counting from 0.
        EXPECT_EQ(hint[u"line"].toInt(-1), LineIn(source, QStringLiteral("UNUSED")) - 1 + first)
            << Dump(hint).toStdString();
        // The hint is placed at the start of its line: column 1, or 0 when columns count from 0.
        EXPECT_EQ(hint[u"column"].toInt(-1), column);
        EXPECT_EQ(hint[u"source"][u"sourceReference"].toInt(), 1);
        const QJsonObject set =
            Breakpoints(client, DebuggedSource,
                        {QJsonObject{{QStringLiteral("line"), line}}})[u"breakpoints"][0]
                .toObject();
        // The breakpoint comes back on the same line and column, counted in the same base.
        EXPECT_TRUE(set[u"verified"].toBool()) << Dump(set).toStdString();
        EXPECT_EQ(set[u"line"].toInt(), line);
        EXPECT_EQ(set[u"column"].toInt(), column);
        client.Body(QStringLiteral("configurationDone"));
        EXPECT_EQ(client.Event(QStringLiteral("stopped"))[u"body"][u"reason"].toString(),
                  QStringLiteral("breakpoint"))
            << client.Transcript();
        const QJsonObject frame =
            Frame(client.Body(QStringLiteral("stackTrace"), {{QStringLiteral("threadId"), 1}}), 0);
        // The stop is reported in the editor's base as well.
        EXPECT_EQ(frame[u"line"].toInt(), line);
        EXPECT_EQ(frame[u"column"].toInt(), column);
        client.Body(QStringLiteral("disconnect"));
        EXPECT_EQ(client.Finish(), 0);
    }
}

// terminated and exited come at most once a debugging, however often the
// editor ends it.
TEST_F(DapTest, TerminatedAndExitedOnlyOnce)
{
    const struct
    {
        const char* Name;
        bool StopOnEntry;
        QStringList Then;
        // How many exited events each case expects.
        int Exited;
    } cases[] = {
        {"terminate twice while stopped",
         true,
         {QStringLiteral("terminate"), QStringLiteral("terminate"), QStringLiteral("disconnect")},
         0},
        {"terminate after the end",
         false,
         {QStringLiteral("terminate"), QStringLiteral("disconnect")},
         1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TDapClient client(Home->path());
        QJsonObject launch = Demo(QStringLiteral("LINE_PRICE"),
                                  {{QStringLiteral("PRODUCT_ID"), 1}, {QStringLiteral("QTY"), 2}});
        launch.insert(QStringLiteral("stopOnEntry"), test.StopOnEntry);
        Launch(client, launch);
        client.Body(QStringLiteral("configurationDone"));
        // The first case waits for its entry stop, the second for the end of the run.
        client.Event(test.StopOnEntry ? QStringLiteral("stopped") : QStringLiteral("terminated"));
        for (const QString& command : test.Then)
            client.Body(command);
        EXPECT_EQ(client.Finish(), 0);
        // Counts include events already taken, so this is the total over the whole session.
        EXPECT_EQ(client.Count(QStringLiteral("terminated")), 1) << client.Transcript();
        EXPECT_EQ(client.Count(QStringLiteral("exited")), test.Exited) << client.Transcript();
    }
}

} // namespace

// An editor sets breakpoints whenever the user does: while the routine runs
// they take effect at once, and the run goes on without a stop the editor
// did not ask for.
TEST_F(DapTest, BreakpointsSetWhileRunning)
{
    TDapClient client(Home->path());
    // N = 2000000000 keeps the loop running throughout the test.
    Launch(client, OnServer(QStringLiteral("DAP_LOOP"), {{QStringLiteral("N"), 2000000000}}));
    // The loop body's statement line, where the breakpoint set while running must stop.
    const int step = LineOf(client, 1, QStringLiteral("I = I + 1"));
    client.Body(QStringLiteral("configurationDone"));
    // Exception breakpoints set while the routine runs.
    client.Body(QStringLiteral("setExceptionBreakpoints"),
                {{QStringLiteral("filters"), QJsonArray{QStringLiteral("all")}}});
    // Set while the loop runs, the breakpoint is verified and stops the next pass through its
    // line.
    const QJsonObject set =
        Breakpoints(client, DebuggedSource, {QJsonObject{{QStringLiteral("line"), step}}});
    const QJsonObject answer = set[u"breakpoints"].toArray().at(0).toObject();
    EXPECT_TRUE(answer[u"verified"].toBool()) << client.Transcript();
    const QJsonObject hit = client.Event(QStringLiteral("stopped"))[u"body"].toObject();
    EXPECT_EQ(hit[u"reason"].toString(), QStringLiteral("breakpoint")) << client.Transcript();
    EXPECT_EQ(hit[u"hitBreakpointIds"].toArray().at(0).toInt(), answer[u"id"].toInt());
    EXPECT_EQ(Frame(client.Body(QStringLiteral("stackTrace"), {{QStringLiteral("threadId"), 1}}),
                    0)[u"line"]
                  .toInt(),
              step);

    // Without it, changes while it runs do not stop it; a pause does.
    Breakpoints(client, DebuggedSource, {});
    client.Body(QStringLiteral("continue"), {{QStringLiteral("threadId"), 1}});
    Breakpoints(client, DebuggedSource, {});
    client.Body(QStringLiteral("setExceptionBreakpoints"),
                {{QStringLiteral("filters"), QJsonArray{}}});
    client.Body(QStringLiteral("pause"), {{QStringLiteral("threadId"), 1}});
    EXPECT_EQ(client.Event(QStringLiteral("stopped"))[u"body"][u"reason"].toString(),
              QStringLiteral("pause"))
        << client.Transcript();
    // Two stops in all, the breakpoint and the pause, so none of the changes while running caused
    // a stop.
    EXPECT_EQ(client.Count(QStringLiteral("stopped")), 2) << client.Transcript();
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 0);
}

// A breakpoint's line in an answer is a line: one asked for on something that
// is none is answered without it, before the launch and after.
TEST_F(DapTest, BreakpointsOnWhatIsNoLine)
{
    TDapClient client(Home->path());
    client.Body(QStringLiteral("initialize"));
    const QJsonArray odd{QJsonObject{{QStringLiteral("line"), -3}},
                         QJsonObject{{QStringLiteral("line"), 1.5}},
                         QJsonObject{{QStringLiteral("line"), QStringLiteral("x")}}, QJsonObject{},
                         QJsonObject{{QStringLiteral("line"), 2}}};
    // A path with no file behind it, so no breakpoint in it can be verified.
    const QJsonObject nowhere{{QStringLiteral("path"), Home->filePath(QStringLiteral("no.sql"))}};
    const QJsonArray before = Breakpoints(client, nowhere, odd)[u"breakpoints"].toArray();
    client.Body(QStringLiteral("launch"), OnServer(QStringLiteral("DAP_LOOP"), {}));
    const QJsonArray after = Breakpoints(client, nowhere, odd)[u"breakpoints"].toArray();
    for (const QJsonArray& answers : {before, after}) {
        ASSERT_EQ(answers.size(), odd.size()) << client.Transcript();
        for (qsizetype i = 0; i < answers.size(); ++i) {
            const QJsonObject answer = answers[i].toObject();
            EXPECT_FALSE(answer[u"verified"].toBool());
            EXPECT_EQ(answer.contains(QStringLiteral("line")), i == answers.size() - 1)
                << Dump(answer).toStdString();
        }
    }
    EXPECT_EQ(after.last()[u"line"].toInt(), 2);
    client.Body(QStringLiteral("disconnect"));
    EXPECT_EQ(client.Finish(), 0);
}

// An editor stops an adapter that lingers with SIGTERM: it ends at once with
// the debugging rolled back, also while the routine runs (the client library
// would take the signal for itself).
TEST_F(DapTest, SigtermEndsARunningDebugging)
{
    TDapClient client(Home->path());
    // The loop runs for as long as the test lasts.
    Launch(client, OnServer(QStringLiteral("DAP_LOOP"), {{QStringLiteral("N"), 2000000000}}));
    client.Body(QStringLiteral("configurationDone"));
    // The adapter still answers requests while the routine runs.
    client.Body(QStringLiteral("threads"));
    // The signal goes out while the loop is running, not while it is stopped.
    client.Terminate();
    // The adapter exits with code 0 and reports the rollback on the console.
    EXPECT_EQ(client.Finish(), 0) << client.Transcript();
    EXPECT_TRUE(client.Output(QStringLiteral("console"))
                    .contains(QStringLiteral("The debug transaction was rolled back.")))
        << client.Transcript();
}
