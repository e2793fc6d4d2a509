#pragma once

// A loopback TCP relay for tests: listens on 127.0.0.1 on a port of its own
// and forwards every connection to a target port, so that a test can pull
// the network out from under a client (Cut) while the server keeps running,
// or make it slow (SetDelay).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TTcpRelay
{
public:
    explicit TTcpRelay(int targetPort);
    ~TTcpRelay();
    TTcpRelay(const TTcpRelay&) = delete;
    TTcpRelay& operator=(const TTcpRelay&) = delete;

    int Port() const { return FPort; }
    // Closes every connection made so far, both ways; new connections are
    // still accepted. Returns once they are closed.
    void Cut();
    // Connections accepted so far.
    int Accepted() const;
    // Holds every piece of data passed on, either way, for milliseconds
    // before it goes on (0: none); a far server.
    void SetDelay(int milliseconds) { FDelay.store(milliseconds); }

private:
    struct TPair
    {
        int Client;
        int Server;
    };
    void Run();
    void Accept();
    void Forward(int from, int to, bool& closed);
    void CloseAll();
    void Wake(char command);

    int FTargetPort;
    int FListener = -1;
    int FPort = 0;
    int FWake[2] = {-1, -1};
    std::vector<TPair> FPairs; // owned by the relay thread
    mutable std::mutex FLock;
    std::condition_variable FCutDone;
    int FCuts = 0;
    int FAccepted = 0;
    std::atomic<int> FDelay{0};
    std::thread FThread;
};
