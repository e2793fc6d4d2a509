/*
 * Binds a listener on a system-chosen loopback port and starts one thread running Run, which polls
 * a wake pipe, the listener and both sockets of every relayed pair. Data read on one side is
 * written whole to the other after the optional delay. Other threads reach that thread only
 * through one-byte commands on the pipe. Cut asks it to close all pairs and waits on a condition
 * variable for the cut counter to advance; the destructor sends the stop command, joins, then
 * closes what is left.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace {

// The one-byte commands written to the wake pipe.
constexpr char CutCommand = 'c';
constexpr char StopCommand = 'q';

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Appends errno's numeric value, so it has to be called right after the failing call.
[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("TcpRelay: ") + what + ": " + std::to_string(errno));
}

bool WriteAll(int socket, const char* data, ssize_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error rather than raise SIGPIPE and
        // end the test program; partial sends loop on.
        const ssize_t written = send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= written;
    }
    return true;
}

void CloseSocket(int socket)
{
    shutdown(socket, SHUT_RDWR);
    close(socket);
}

} // namespace

TTcpRelay::TTcpRelay(int targetPort) : FTargetPort(targetPort)
{
    if (pipe(FWake) != 0)
        Fail("pipe");
    FListener = socket(AF_INET, SOCK_STREAM, 0);
    if (FListener < 0)
        Fail("socket");
    // Port 0 lets the system pick a free port; getsockname then reads it back into FPort.
    sockaddr_in address = Loopback(0);
    if (bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("bind");
    if (listen(FListener, 16) != 0)
        Fail("listen");
    socklen_t length = sizeof address;
    if (getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("getsockname");
    FPort = ntohs(address.sin_port);
    // The thread starts last, once every descriptor it polls exists.
    FThread = std::thread([this] { Run(); });
}

TTcpRelay::~TTcpRelay()
{
    // Run returns on the stop command, so the join cannot block forever; pairs still open are
    // closed after it.
    Wake(StopCommand);
    FThread.join();
    CloseAll();
    close(FListener);
    close(FWake[0]);
    close(FWake[1]);
}

void TTcpRelay::Wake(char command)
{
    while (write(FWake[1], &command, 1) < 0 && errno == EINTR) {
    }
}

void TTcpRelay::Cut()
{
    std::unique_lock lock(FLock);
    // Waits for the counter to pass the value read before waking, so a cut that finished earlier
    // cannot satisfy this call; the lock is not held while writing to the pipe.
    const int target = FCuts + 1;
    lock.unlock();
    Wake(CutCommand);
    lock.lock();
    FCutDone.wait(lock, [&] { return FCuts >= target; });
}

int TTcpRelay::Accepted() const
{
    const std::lock_guard lock(FLock);
    return FAccepted;
}

void TTcpRelay::CloseAll()
{
    for (const TPair& pair : FPairs) {
        CloseSocket(pair.Client);
        CloseSocket(pair.Server);
    }
    FPairs.clear();
}

void TTcpRelay::Accept()
{
    const int client = accept(FListener, nullptr, nullptr);
    if (client < 0)
        return;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = Loopback(FTargetPort);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        if (server >= 0)
            close(server);
        CloseSocket(client);
        return;
    }
    FPairs.push_back(TPair{client, server});
    // FPairs takes no lock as only the relay thread uses it while running; the count is locked
    // because Accepted reads it from other threads.
    const std::lock_guard lock(FLock);
    ++FAccepted;
}

void TTcpRelay::Forward(int from, int to, bool& closed)
{
    char buffer[65536];
    // A read of 0 (peer closed) or an error marks the pair closed, as does a failed write; EINTR
    // leaves it to be polled again.
    const ssize_t received = recv(from, buffer, sizeof buffer, 0);
    if (received < 0 && errno == EINTR)
        return;
    if (received > 0 && FDelay.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(FDelay.load()));
    if (received <= 0 || !WriteAll(to, buffer, received))
        closed = true;
}

void TTcpRelay::Run()
{
    for (;;) {
        // The poll set is rebuilt every round: pipe at index 0, listener at 1, and pair i's client
        // and server at 2 + 2i and 3 + 2i, the layout read back below.
        std::vector<pollfd> polled{{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}};
        for (const TPair& pair : FPairs) {
            polled.push_back({pair.Client, POLLIN, 0});
            polled.push_back({pair.Server, POLLIN, 0});
        }
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A cut closes every pair and skips the rest of the round, since the gathered events refer
        // to sockets just closed.
        if (polled[0].revents & POLLIN) {
            char command = 0;
            if (read(FWake[0], &command, 1) == 1) {
                if (command == StopCommand)
                    return;
                CloseAll();
                const std::lock_guard lock(FLock);
                ++FCuts;
                FCutDone.notify_all();
                continue;
            }
        }
        std::vector<TPair> open;
        for (size_t i = 0; i < FPairs.size(); ++i) {
            const TPair pair = FPairs[i];
            bool closed = false;
            const short clientEvents = polled[2 + 2 * i].revents;
            const short serverEvents = polled[3 + 2 * i].revents;
            // Hang-up and error events also lead to a recv, which then sees 0 or an error and
            // closes the pair.
            if (clientEvents & (POLLIN | POLLHUP | POLLERR))
                Forward(pair.Client, pair.Server, closed);
            if (!closed && (serverEvents & (POLLIN | POLLHUP | POLLERR)))
                Forward(pair.Server, pair.Client, closed);
            if (closed) {
                CloseSocket(pair.Client);
                CloseSocket(pair.Server);
            } else {
                open.push_back(pair);
            }
        }
        FPairs = std::move(open);
        // Accepting after the pair loop keeps indexes in step with this round's poll set; a new
        // pair is first polled next round.
        if (polled[1].revents & POLLIN)
            Accept();
    }
}
