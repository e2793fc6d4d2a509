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
// allowed and ignored. A frame that is not one (a header block without a
// usable Content-Length, bytes that are no header, a length the body does
// not have, a body that is no JSON object) is reported once and skipped, and
// reading goes on at the next "Content-Length: N" line: a wrong frame never
// costs the ones after it.
class TDapFramer
{
public:
    // The largest body taken; a longer one is skipped as it arrives, never
    // buffered.
    static constexpr qsizetype MaxBody = 64 * 1024 * 1024;
    // A header line or block longer than these is no header.
    static constexpr qsizetype MaxHeaderLine = 1024;
    static constexpr qsizetype MaxHeaderBlock = 16 * 1024;

    void Feed(const QByteArray& bytes);

    struct TItem
    {
        // The message; for a malformed frame the JSON object that could
        // still be read from it (its length was wrong), if any, so that it
        // can be answered.
        std::optional<QJsonObject> Message;
        QString Error; // why the frame is malformed; empty for a good one
    };
    // The next complete frame or malformed one, or nothing until more bytes
    // arrive.
    std::optional<TItem> Next();

private:
    enum class TState
    {
        Header,  // the buffer starts where a header block should
        Resync,  // dropping bytes up to the next Content-Length line
        Discard, // dropping the body of a refused frame as it arrives
    };
    struct THeader
    {
        QString Error; // the block is no header; empty when it is one
        bool Complete = false;
        qsizetype Length = -1; // -1: no Content-Length
        qsizetype BodyStart = 0;
    };
    THeader ReadHeader() const;
    TItem StartResync(const QString& error);
    TItem TakeBody(qsizetype bodyStart, qsizetype size, const QString& lengthError);

    QByteArray FBuffer;
    TState FState = TState::Header;
    qsizetype FDiscard = 0; // bytes of a refused body still to drop
    qsizetype FScanned = 0; // bytes of a pending body already searched for a header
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
    // A frame that is no message; readable is what JSON object could still
    // be read from it (empty when none), so that it can be answered.
    void malformed(const QString& error, const QJsonObject& readable);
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
