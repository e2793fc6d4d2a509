/*
 * Frames Debug Adapter Protocol messages over a byte stream and carries them between an editor and
 * the server. TDapConnection feeds each chunk read from standard input or from the accepted TCP
 * socket into its TDapFramer, then drains Next until it yields nothing, emitting received for good
 * objects and malformed for reported frames. closed is emitted at most once, when input ends or
 * the socket disconnects. The framer keeps one buffer and a three-state machine: Header parses a
 * header block, Resync drops bytes up to the next Content-Length line, and Discard drops an
 * oversize body as it arrives. Outgoing messages are framed by FrameMessage and written to the
 * socket or to standard output.
 */
#include "dap/DapConnection.h"

#include "support/Exceptions.h"
#include "support/StandardOutput.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace {

const QByteArray LineEnd = QByteArrayLiteral("\r\n");
const QByteArray HeaderEnd = QByteArrayLiteral("\r\n\r\n");

// ASCII-only lowering, so matching does not depend on a locale; bytes that are not capital letters
// pass through unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A header name is a non-empty run of ASCII letters, digits, '-' and '_'.
bool IsHeaderName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name)
        if (!(IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'z') || c == '-' || c == '_'))
            return false;
    return true;
}

// Any byte is taken except control characters other than tab, and DEL; bytes from 0x80 up pass, so
// UTF-8 values are accepted.
bool IsHeaderValue(const QByteArray& value)
{
    for (const char c : value)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

// Whether line, a header line whose end has not arrived yet, may still
// become one.
bool CouldBeHeaderLine(QByteArray line)
{
    // The CR may have arrived already while its LF has not.
    if (line.endsWith('\r'))
        line.chop(1);
    const qsizetype colon = line.indexOf(':');
    // Without a colon yet, the bytes so far must be the start of a name; an empty line is allowed
    // because it may be the blank line that ends the block, whose CR came before its LF.
    if (colon < 0)
        return line.isEmpty() || IsHeaderName(line);
    return IsHeaderName(line.left(colon)) && IsHeaderValue(line.mid(colon + 1));
}

enum class TMatch
{
    No,
    Partial, // the bytes end before it is known
    Yes
};

// Whether a "Content-Length: N" line begins at at.
TMatch LengthLineAt(const QByteArray& bytes, qsizetype at)
{
    // Compared against lowered input bytes, so "CONTENT-LENGTH:" and "content-length:" both match.
    static const QByteArray name = QByteArrayLiteral("content-length:");
    // The longest length taken has fewer digits than this.
    constexpr qsizetype MaxDigits = 18;
    qsizetype i = at;
    const auto atEnd = [&] { return i >= bytes.size(); };
    for (const char c : name) {
        if (atEnd())
            return TMatch::Partial;
        if (Lower(bytes[i]) != c)
            return TMatch::No;
        ++i;
    }
    while (!atEnd() && IsBlank(bytes[i]))
        ++i;
    const qsizetype digitsFrom = i;
    while (!atEnd() && IsDigit(bytes[i]))
        ++i;
    const qsizetype digits = i - digitsFrom;
    while (!atEnd() && IsBlank(bytes[i]))
        ++i;
    // Checked before the end-of-bytes test, so a line that keeps growing with blanks or digits is
    // given up once it passes MaxHeaderLine bytes instead of being waited for without end.
    // Example: "Content-Length:" followed by 2000 spaces gives No before any CR arrives.
    if (i - at > TDapFramer::MaxHeaderLine || digits > MaxDigits)
        return TMatch::No;
    if (atEnd())
        return TMatch::Partial;
    // Example: "Content-Length: 12\r\n" gives Yes, "Content-Length: 12x" gives No at the 'x', and
    // "Content-Length: 12" at the end of the bytes gives Partial.
    if (digits == 0 || bytes[i] != '\r')
        return TMatch::No;
    ++i;
    if (atEnd())
        return TMatch::Partial;
    return bytes[i] == '\n' ? TMatch::Yes : TMatch::No;
}

struct TLengthLine
{
    qsizetype Position = -1; // -1: none
    bool Complete = false;   // else the bytes end before it is known
};

// The first "Content-Length: N" line that begins in [from, to). No JSON
// text holds one (its strings escape line breaks), so one found inside a
// body ends the body there.
TLengthLine FindLengthLine(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    for (qsizetype at = from; at < to; ++at) {
        // Only positions holding 'c' or 'C' are tried in full.
        if (Lower(bytes[at]) != 'c')
            continue;
        // A Partial ends the search at once: the bytes from that position on may still become a
        // header, so nothing after them can be judged yet.
        switch (LengthLineAt(bytes, at)) {
        case TMatch::Yes:
            return {at, true};
        case TMatch::Partial:
            return {at, false};
        case TMatch::No:
            break;
        }
    }
    // No line found: Position -1, Complete false.
    return {};
}

} // namespace

// --- framing ------------------------------------------------------------------------

void TDapFramer::Feed(const QByteArray& bytes)
{
    FBuffer += bytes;
}

// Parses the header block at the buffer's start without consuming anything, one CRLF line at a
// time up to the empty line. It returns Complete with BodyStart just past the empty line, an
// incomplete header while the block may still be arriving, or an Error as soon as a line cannot be
// a header line. A later Content-Length line overrides an earlier one.
TDapFramer::THeader TDapFramer::ReadHeader() const
{
    THeader header;
    qsizetype at = 0;
    for (;;) {
        const qsizetype eol = FBuffer.indexOf(LineEnd, at);
        if (eol < 0) {
            const QByteArray rest = FBuffer.mid(at);
            // An unfinished last line is an error only when it is already too long, the buffer has
            // grown past the block limit, or its bytes so far cannot begin a header line;
            // otherwise the caller waits for more bytes.
            if (rest.size() > MaxHeaderLine || FBuffer.size() > MaxHeaderBlock ||
                !CouldBeHeaderLine(rest))
                header.Error = QStringLiteral("Bytes that are no message header were skipped.");
            return header;
        }
        const QByteArray line = FBuffer.mid(at, eol - at);
        if (line.isEmpty()) {
            header.Complete = true;
            header.BodyStart = eol + LineEnd.size();
            // Example: "Content-Length: 5\r\n\r\n" gives Length 5 and BodyStart 21 (17 bytes of
            // the line, 2 of its CRLF, 2 of the empty line).
            if (header.Length < 0)
                header.Error = QStringLiteral("A message without a valid Content-Length header "
                                              "was skipped.");
            return header;
        }
        const qsizetype colon = line.indexOf(':');
        // eol counts from the buffer's start, so this bounds the whole block, not just the current
        // line.
        if (colon < 0 || line.size() > MaxHeaderLine || eol > MaxHeaderBlock ||
            !IsHeaderName(line.left(colon)) || !IsHeaderValue(line.mid(colon + 1))) {
            header.Error = QStringLiteral("Bytes that are no message header were skipped.");
            return header;
        }
        if (line.left(colon).toLower() == "content-length") {
            const QByteArray value = line.mid(colon + 1).trimmed();
            bool ok = false;
            header.Length = value.toLongLong(&ok);
            // A value that does not parse as a whole number, or a negative one, makes the block
            // unusable.
            if (!ok || header.Length < 0) {
                header.Error = QStringLiteral("A message without a valid Content-Length header "
                                              "was skipped: \"%1\" is no length.")
                                   .arg(QString::fromUtf8(value));
                return header;
            }
        }
        at = eol + LineEnd.size();
    }
}

// Resync scans from the buffer's start, so without dropping at least one byte a bad block that
// begins with a valid Content-Length line would be matched again at the same place and never left.
TDapFramer::TItem TDapFramer::StartResync(const QString& error)
{
    // Past the first byte, so that the same bad header is not found again.
    FBuffer.remove(0, 1);
    // The scan progress belonged to the body just given up.
    FScanned = 0;
    FState = TState::Resync;
    return {std::nullopt, error + QStringLiteral(" Reading goes on at the next Content-Length "
                                                 "header.")};
}

// Cuts size bytes at bodyStart as the body and drops everything up to the body's end from the
// buffer. With a lengthError the body was cut short at a following Content-Length line; a JSON
// object read from it is still returned so that its request can be answered, and the state stays
// Header because the buffer now starts at that line.
TDapFramer::TItem TDapFramer::TakeBody(qsizetype bodyStart, qsizetype size,
                                       const QString& lengthError)
{
    const QByteArray body = FBuffer.mid(bodyStart, size);
    FBuffer.remove(0, bodyStart + size);
    FScanned = 0;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const bool object = error.error == QJsonParseError::NoError && document.isObject();
    if (!lengthError.isEmpty())
        return {object ? std::optional(document.object()) : std::nullopt, lengthError};
    if (object)
        return {document.object(), QString()};
    // A length shorter than the body leaves the body's rest where the next
    // header should be.
    FState = TState::Resync;
    return {std::nullopt,
            QStringLiteral("A message that is no JSON object was skipped: %1")
                .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                             : QStringLiteral("not an object"))};
}

// The loop repeats only after Discard or Resync have reached a header; every return either yields
// an item or means more bytes are needed. The connection calls Next until it yields nothing.
std::optional<TDapFramer::TItem> TDapFramer::Next()
{
    for (;;) {
        switch (FState) {
        case TState::Discard: {
            // A refused body that holds the next header was shorter than
            // its length said: the next message starts there.
            const qsizetype window = std::min(FDiscard, FBuffer.size());
            // Only the bytes the refused length still covers are searched; bytes after them belong
            // to the next frame.
            const TLengthLine next = FindLengthLine(FBuffer, 0, window);
            const qsizetype dropped = next.Position >= 0 ? next.Position : window;
            FBuffer.remove(0, dropped);
            // Example: FDiscard 100 with 40 bytes buffered and no line found drops 40, leaves 60
            // to drop and waits. A complete line in the window ends the discard there; a partial
            // one keeps FDiscard less what was dropped, so the next call searches again from that
            // line.
            FDiscard = next.Complete ? 0 : FDiscard - dropped;
            if (FDiscard > 0)
                return std::nullopt;
            FState = TState::Header;
            continue;
        }
        case TState::Resync: {
            const TLengthLine next = FindLengthLine(FBuffer, 0, FBuffer.size());
            // A partial line leaves the buffer starting at it and waits for more; with no line at
            // all the whole buffer is dropped.
            FBuffer.remove(0, next.Position >= 0 ? next.Position : FBuffer.size());
            if (!next.Complete)
                return std::nullopt;
            FState = TState::Header;
            continue;
        }
        case TState::Header:
            break;
        }
        if (FBuffer.isEmpty())
            return std::nullopt;
        const THeader header = ReadHeader();
        if (!header.Error.isEmpty())
            return StartResync(header.Error);
        if (!header.Complete)
            return std::nullopt;
        // An oversize body is never buffered: the header is dropped now, the body is skipped in
        // Discard as it arrives, and the frame is reported once here.
        if (header.Length > MaxBody) {
            FBuffer.remove(0, header.BodyStart);
            FDiscard = header.Length;
            FState = TState::Discard;
            return TItem{std::nullopt,
                         QStringLiteral("A message of %1 bytes is longer than the %2 taken; it "
                                        "was skipped.")
                             .arg(header.Length)
                             .arg(MaxBody)};
        }
        // Body bytes buffered so far, at most the announced length.
        const qsizetype have = std::min(FBuffer.size() - header.BodyStart, header.Length);
        // The search resumes FScanned bytes into the body, so a body arriving in many chunks is
        // not searched again from its start each time; a partial match is searched again from its
        // own position.
        const TLengthLine next =
            FindLengthLine(FBuffer, header.BodyStart + FScanned, header.BodyStart + have);
        // A complete Content-Length line inside the announced body means the body was shorter than
        // its length: the message ends at that line.
        if (next.Complete)
            return TakeBody(header.BodyStart, next.Position - header.BodyStart,
                            QStringLiteral("A message's Content-Length of %1 is longer than its "
                                           "body of %2 bytes; it was not taken.")
                                .arg(header.Length)
                                .arg(next.Position - header.BodyStart));
        if (have < header.Length) {
            FScanned =
                (next.Position >= 0 ? next.Position : header.BodyStart + have) - header.BodyStart;
            return std::nullopt;
        }
        // Exactly the announced length is taken; any bytes after it stay in the buffer as the next
        // header.
        return TakeBody(header.BodyStart, header.Length, QString());
    }
}

// Compact JSON keeps the body on one line, and Content-Length is the size of the encoded bytes,
// not of characters.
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
    // The notifier fires whenever standard input has data or reaches its end; each firing reads
    // once.
    connection->FInput = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(connection->FInput.get(), &QSocketNotifier::activated, self,
            [self] { self->ReadStandardInput(); });
    return connection;
}

std::unique_ptr<TDapConnection> TDapConnection::ForPort(quint16 port)
{
    std::unique_ptr<TDapConnection> connection(new TDapConnection);
    TDapConnection* self = connection.get();
    // Parented to the connection, so the server is deleted with it.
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
        // Once an editor is taken the server stops listening, so later editors cannot connect at
        // all.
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
    // One read of at most 64 KiB per activation; bytes left in the pipe make the notifier fire
    // again.
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        Take(QByteArray(buffer, count));
        return;
    }
    // An interrupted read or no data right now is not an end; a count of 0 (end of input) or any
    // other error ends the connection.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Disabling the notifier keeps it from firing again and again on an input that has ended.
    FInput->setEnabled(false);
    if (!FClosed) {
        FClosed = true;
        emit closed();
    }
}

void TDapConnection::Take(const QByteArray& bytes)
{
    FFramer.Feed(bytes);
    // One chunk may complete several frames, so Next is drained until it needs more bytes.
    while (std::optional<TDapFramer::TItem> item = FFramer.Next()) {
        if (item->Error.isEmpty())
            emit received(*item->Message);
        else
            emit malformed(item->Error, item->Message.value_or(QJsonObject()));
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
    // While listening with no editor connected, the message is dropped.
    if (FServer)
        return; // nobody is connected yet
    // A write that fails means the editor has gone; closed follows from the
    // input.
    WriteToStandardOutput(bytes);
}
