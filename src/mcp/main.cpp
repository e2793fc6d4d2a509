// tamrin-mcp: the Model Context Protocol server of Tamrin. An AI assistant's
// client starts it and speaks JSON-RPC 2.0 over its standard input and
// output, one message a line.

#include "app/AppSettings.h"
#include "app/DataFolder.h"
#include "mcp/McpServer.h"
#include "support/TerminationSignals.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace {

const char* const Usage =
    "Usage: tamrin-mcp\n"
    "  The Model Context Protocol server of Tamrin for AI assistants: JSON-RPC 2.0,\n"
    "  one message a line, over the standard input and output. Its tools list the\n"
    "  registered databases and their routines, read a routine's source, run a\n"
    "  routine and drive debugging sessions; everything is rolled back unless\n"
    "  settings.ini in the application data folder says\n"
    "    [Assistants]\n"
    "    AllowCommit=true   (runs and debuggings may commit)\n"
    "    AllowSql=true      (the tool execute_sql runs any statement)\n"
    "  A registration's password comes from the keyring; $TAMRIN_USER and\n"
    "  $TAMRIN_PASSWORD serve where a registration keeps none.\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A write to a client that has gone must not end the program before it
    // rolls back.
    std::signal(SIGPIPE, SIG_IGN);
    // Watched before the client library is loaded, which takes SIGTERM and
    // SIGINT for itself where nobody else does.
    TTerminationSignals termination;
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty()) {
        QTextStream err(stderr);
        err << Usage;
        return args.size() == 1 &&
                       (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))
                   ? 0
                   : 2;
    }
    MoveEarlierDataFiles();

    TMcpChannel channel;
    TMcpServer server(ReadAssistantPermissions());
    QObject::connect(&channel, &TMcpChannel::received, &server, &TMcpServer::Take);
    QObject::connect(&channel, &TMcpChannel::tooLong, &server, &TMcpServer::TakeTooLong);
    QObject::connect(&channel, &TMcpChannel::closed, &server, &TMcpServer::Close);
    QObject::connect(&server, &TMcpServer::send, &channel, &TMcpChannel::Send);
    QObject::connect(&termination, &TTerminationSignals::terminationRequested, &server,
                     [&server](int) { server.Abandon(); });
    QObject::connect(&server, &TMcpServer::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app.exec();
    return 0;
}
