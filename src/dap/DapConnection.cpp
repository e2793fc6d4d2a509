#include "dap/DapConnection.h"

#include "support/Exceptions.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>

#include <unistd.h>

namespace {

const QByteArray HeaderEnd = QByteArrayLiteral("\r\n\r\n");

} // namespace

// --- framing ------------------------------------------------------------------------

void TDapFramer::Feed(const QByteArray& bytes)
{
    FBuffer += bytes;
}

std::optional<TDapFramer::TItem> TDapFramer::Next()
{
    if (FSkip > 0) {
        const qsizetype dropped = std::min(FSkip, FBuffer.size());
        FBuffer.remove(0, dropped);
        FSkip -= dropped;
        if (FSkip > 0)
            return std::nullopt;
    }
    const qsizetype end = FBuffer.indexOf(HeaderEnd);
    if (end < 0)
        return std::nullopt;
    qsizetype length = -1;
    for (const QByteArray& line : FBuffer.left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool ok = false;
        length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        if (!ok || length < 0)
            length = -1;
    }
    const qsizetype bodyStart = end + HeaderEnd.size();
    if (length < 0) {
        FBuffer.remove(0, bodyStart);
        return TItem{std::nullopt, QStringLiteral("A message without a valid Content-Length "
                                                  "header was dropped.")};
    }
    if (length > MaxBody) {
        FBuffer.remove(0, bodyStart);
        FSkip = length;
        return TItem{
            std::nullopt,
            QStringLiteral("A message of %1 bytes is too long; it was dropped.").arg(length)};
    }
    if (FBuffer.size() - bodyStart < length)
        return std::nullopt;
    const QByteArray body = FBuffer.mid(bodyStart, length);
    FBuffer.remove(0, bodyStart + length);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return TItem{std::nullopt,
                     QStringLiteral("A message that is no JSON object was dropped: %1")
                         .arg(error.error != QJsonParseError::NoError
                                  ? error.errorString()
                                  : QStringLiteral("not an object"))};
    return TItem{document.object(), QString()};
}

QByteArray FrameMessage(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    return QByteArrayLiteral("Content-Length: ") + QByteArray::number(body.size()) + HeaderEnd +
           body;
}

// --- transports -----------------------------------------------------------------------

TDapConnection::~TDapConnection() = default;

std::unique_ptr<TDapConnection> TDapConnection::ForStandardStreams()
{
    std::unique_ptr<TDapConnection> connection(new TDapConnection);
    TDapConnection* self = connection.get();
    connection->FInput = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(connection->FInput.get(), &QSocketNotifier::activated, self,
            [self] { self->ReadStandardInput(); });
    return connection;
}

std::unique_ptr<TDapConnection> TDapConnection::ForPort(quint16 port)
{
    std::unique_ptr<TDapConnection> connection(new TDapConnection);
    TDapConnection* self = connection.get();
    connection->FServer = new QTcpServer(self);
    if (!connection->FServer->listen(QHostAddress::LocalHost, port))
        throw Exception(QStringLiteral("Cannot listen on 127.0.0.1:%1: %2")
                            .arg(port)
                            .arg(connection->FServer->errorString()));
    connect(connection->FServer, &QTcpServer::newConnection, self, [self] {
        QTcpSocket* socket = self->FServer->nextPendingConnection();
        // One editor at a time: the first one is the debugger's.
        if (self->FSocket) {
            socket->close();
            socket->deleteLater();
            return;
        }
        self->FSocket = socket;
        self->FServer->close();
        connect(socket, &QTcpSocket::readyRead, self,
                [self] { self->Take(self->FSocket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, self, [self] {
            if (!self->FClosed) {
                self->FClosed = true;
                emit self->closed();
            }
        });
    });
    return connection;
}

void TDapConnection::ReadStandardInput()
{
    char buffer[65536];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        Take(QByteArray(buffer, count));
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    FInput->setEnabled(false);
    if (!FClosed) {
        FClosed = true;
        emit closed();
    }
}

void TDapConnection::Take(const QByteArray& bytes)
{
    FFramer.Feed(bytes);
    while (std::optional<TDapFramer::TItem> item = FFramer.Next()) {
        if (item->Message)
            emit received(*item->Message);
        else
            emit malformed(item->Error);
    }
}

void TDapConnection::Send(const QJsonObject& message)
{
    const QByteArray bytes = FrameMessage(message);
    if (FSocket) {
        FSocket->write(bytes);
        FSocket->flush();
        return;
    }
    if (FServer)
        return; // nobody is connected yet
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // the editor has gone; closed follows from the input
        }
        data += written;
        left -= written;
    }
}
