/*
 * Times server calls per thread with a scoped counter: each TCall raises a thread-local depth, and
 * only the outermost one reads the steady clock and adds its span to the thread's total.
 */
#include "support/ServerClock.h"

#include <chrono>

namespace ServerClock {

namespace {

thread_local std::int64_t Total = 0;
thread_local int Depth = 0;

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::int64_t Elapsed()
{
    return Total;
}

TCall::TCall() : FStart(0), FOutermost(Depth++ == 0)
{
    if (FOutermost)
        FStart = Now();
}

TCall::~TCall()
{
    --Depth;
    if (FOutermost)
        Total += Now() - FStart;
}

} // namespace ServerClock
