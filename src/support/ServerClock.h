#pragma once

// The time this thread has spent waiting for a database server: the client
// library's calls that go to the server add to it, so that a caller can tell
// how much of its own work was the server's.

#include <cstdint>

namespace ServerClock {

// Nanoseconds this thread has spent in server calls so far.
std::int64_t Elapsed();

// Counts the time of one server call, from its making to its end. Calls
// made inside one are counted once.
class TCall
{
public:
    TCall();
    ~TCall();
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

private:
    std::int64_t FStart;
    bool FOutermost;
};

} // namespace ServerClock
