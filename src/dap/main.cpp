// tamrin-dap: the Debug Adapter Protocol server of Tamrin. An editor starts
// it and speaks DAP over its standard input and output, or, with --port N,
// connects to 127.0.0.1:N. --print-launch-schema prints the launch
// arguments it takes as a JSON Schema, for an editor's configuration.

#include "app/DataFolder.h"
#include "dap/DapConnection.h"
#include "dap/DapServer.h"
#include "dap/LaunchSchema.h"
#include "support/TerminationSignals.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

#include <csignal>

namespace {

const char* const Usage =
    "Usage: tamrin-dap [--port N | --print-launch-schema]\n"
    "  Speaks the Debug Adapter Protocol over the standard input and output,\n"
    "  or with --port N on 127.0.0.1:N for an editor that attaches.\n"
    "  --print-launch-schema prints the launch arguments as a JSON Schema.\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A write to an editor that has gone must not end the program before
    // it rolls back.
    std::signal(SIGPIPE, SIG_IGN);
    // Watched before the client library is loaded: it takes SIGTERM and
    // SIGINT for itself where nobody else does, and then a debugging that
    // runs never ends.
    TTerminationSignals termination;
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--print-launch-schema")}) {
        QTextStream(stdout) << QJsonDocument(LaunchSchema()).toJson();
        return 0;
    }
    MoveEarlierDataFiles();

    std::unique_ptr<TDapConnection> connection;
    try {
        if (args.isEmpty()) {
            connection = TDapConnection::ForStandardStreams();
        } else if (args.size() == 2 && args[0] == QLatin1String("--port")) {
            bool ok = false;
            const uint port = args[1].toUInt(&ok);
            if (!ok || port == 0 || port > 65535) {
                err << Usage;
                return 2;
            }
            connection = TDapConnection::ForPort(static_cast<quint16>(port));
        } else {
            err << Usage;
            return args.size() == 1 &&
                           (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))
                       ? 0
                       : 2;
        }
    } catch (const Exception& error) {
        err << error.Message() << '\n';
        return 2;
    }
    TDapServer server(*connection);
    // Asked to end (an editor stopping its adapter): as when the editor goes.
    QObject::connect(&termination, &TTerminationSignals::terminationRequested, &server,
                     &TDapServer::Abandon);
    QObject::connect(&server, &TDapServer::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app.exec();
    return server.ExitCode();
}
