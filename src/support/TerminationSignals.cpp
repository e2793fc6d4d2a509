/*
 * Turns termination signals into a Qt signal: the handler writes the signal number as one byte to
 * a socket pair, and a QSocketNotifier on the other end runs Read in the event loop, which emits
 * terminationRequested once per byte. WriteEnd is the only state shared with the handler.
 */
#include "support/TerminationSignals.h"

#include "support/Exceptions.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Watched[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handlers; -1 when nobody watches.
std::atomic<int> WriteEnd{-1};

extern "C" void OnTerminationSignal(int signalNumber)
{
    // errno is saved and restored so that the interrupted code never sees it changed by the
    // handler's write.
    const int saved = errno;
    const int socket = WriteEnd.load();
    if (socket >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // Nothing to do when it fails: the socket is full of requests already.
        [[maybe_unused]] const ssize_t written = ::write(socket, &byte, 1);
    }
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent)
{
    // Non-blocking ends keep the handler's write from stalling and let Read's loop stop once the
    // socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, FSockets) != 0)
        throw Exception(QStringLiteral("Cannot watch the termination signals: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Published before Reclaim installs the handlers, so the first signal already finds a socket.
    WriteEnd.store(FSockets[0]);
    FNotifier = new QSocketNotifier(FSockets[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Read(); });
    Reclaim();
}

void TTerminationSignals::Reclaim()
{
    if (WriteEnd.load() < 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : Watched)
        ::sigaction(signalNumber, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    // The defaults return before the sockets close, so no handler writes to a closed descriptor.
    for (const int signalNumber : Watched)
        ::signal(signalNumber, SIG_DFL);
    WriteEnd.store(-1);
    ::close(FSockets[0]);
    ::close(FSockets[1]);
}

void TTerminationSignals::Read()
{
    unsigned char byte = 0;
    while (::read(FSockets[1], &byte, 1) == 1)
        emit terminationRequested(byte);
}
