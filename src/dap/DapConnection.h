#pragma once

// How tamrin-dap talks with an editor: Debug Adapter Protocol messages, each
// a JSON object after a "Content-Length: N" header and an empty line, over
// the standard input and output or over one TCP connection on 127.0.0.1.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// Cuts a byte stream into messages. Headers other than Content-Length are
// allowed and ignored; a header block without a usable Content-Length is
// skipped with an error, as is a body that is no JSON object.
class TDapFramer
{
public:
    // The largest body taken; a longer one is refused, not buffered.
    static constexpr qsizetype MaxBody = 64 * 1024 * 1024;

    void Feed(const QByteArray& bytes);

    struct TItem
    {
        std::optional<QJsonObject> Message;
        QString Error; // why the frame was dropped, when Message is empty
    };
    // The next complete frame, or nothing until more bytes arrive.
    std::optional<TItem> Next();

private:
    QByteArray FBuffer;
    qsizetype FSkip = 0; // bytes of a refused body still to drop
};

// One message as bytes on the wire.
QByteArray FrameMessage(const QJsonObject& message);

class TDapConnection : public QObject
{
    Q_OBJECT

public:
    ~TDapConnection() override;

    // The standard input and output.
    static std::unique_ptr<TDapConnection> ForStandardStreams();
    // Listens on 127.0.0.1:port and takes the first editor that connects;
    // raises Exception when the port cannot be had.
    static std::unique_ptr<TDapConnection> ForPort(quint16 port);

    void Send(const QJsonObject& message);

signals:
    void received(const QJsonObject& message);
    void malformed(const QString& error);
    // The editor has gone (end of input, connection closed).
    void closed();

private:
    TDapConnection() = default;
    void Take(const QByteArray& bytes);
    void ReadStandardInput();

    TDapFramer FFramer;
    std::unique_ptr<QSocketNotifier> FInput;
    QTcpServer* FServer = nullptr;
    QTcpSocket* FSocket = nullptr;
    bool FClosed = false;
};
