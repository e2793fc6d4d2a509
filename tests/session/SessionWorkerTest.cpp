// The worker thread of a debugging session on its own: jobs in the order
// posted, from any thread; what they hand back reaches the owner's thread
// in the order handed over; Finish runs what was posted; nothing handed back
// runs once the worker is gone. Run under ThreadSanitizer too.

#include "../support/TestApplication.h"

#include "session/SessionWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Processes the owner's events until done says so or seconds pass.
bool TurnUntil(const std::function<bool()>& done, int seconds = 20)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(SessionWorkerTest, JobsRunInOrderAndHandBackInOrderOnTheOwner)
{
    EnsureApplication();
    TSessionWorker worker;
    QThread* owner = QThread::currentThread();
    std::vector<int> ran;         // the worker's
    std::vector<int> handedBack;  // the owner's
    std::atomic<int> offOwner{0}; // deliveries run elsewhere
    constexpr int Jobs = 500;
    for (int job = 0; job < Jobs; ++job)
        worker.Post([&, job] {
            if (QThread::currentThread() == owner)
                ++offOwner; // a job on the owner is as wrong
            ran.push_back(job);
            worker.Deliver([&, job] {
                if (QThread::currentThread() != owner)
                    ++offOwner;
                handedBack.push_back(job);
            });
        });
    ASSERT_TRUE(TurnUntil([&] { return handedBack.size() == Jobs; }));
    EXPECT_EQ(offOwner.load(), 0);
    for (int job = 0; job < Jobs; ++job) {
        EXPECT_EQ(handedBack[job], job);
        EXPECT_EQ(ran[job], job);
    }
    // On the owner's own thread a delivery runs at once.
    bool atOnce = false;
    worker.Deliver([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

TEST(SessionWorkerTest, PostedFromManyThreadsEveryJobRunsOnce)
{
    EnsureApplication();
    TSessionWorker worker;
    constexpr int Threads = 4;
    constexpr int PerThread = 200;
    std::vector<int> seen(Threads * PerThread, 0); // the worker's alone
    std::vector<int> lastOf(Threads, -1);          // the worker's alone
    bool ordered = true;                           // the worker's alone
    std::atomic<int> delivered{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t)
        posters.emplace_back([&, t] {
            // Each thread's own jobs keep their order.
            for (int i = 0; i < PerThread; ++i)
                worker.Post([&, t, i] {
                    ++seen[t * PerThread + i];
                    if (i <= lastOf[t])
                        ordered = false;
                    lastOf[t] = i;
                    worker.Deliver([&] { ++delivered; });
                });
        });
    for (std::thread& poster : posters)
        poster.join();
    ASSERT_TRUE(TurnUntil([&] { return delivered.load() == Threads * PerThread; }));
    worker.Finish();
    for (int count : seen)
        EXPECT_EQ(count, 1);
    EXPECT_TRUE(ordered);
}

TEST(SessionWorkerTest, FinishRunsWhatWasPostedAndLateDeliveriesAreDropped)
{
    EnsureApplication();
    auto ran = std::make_shared<std::atomic<int>>(0);
    auto deliveredAfter = std::make_shared<std::atomic<int>>(0);
    {
        TSessionWorker worker;
        for (int job = 0; job < 50; ++job)
            worker.Post([&worker, ran, deliveredAfter] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++*ran;
                worker.Deliver([deliveredAfter] { ++*deliveredAfter; });
            });
        worker.Finish();
        EXPECT_EQ(ran->load(), 50);
        // Posted after the end: never run, and Finish again is harmless.
        worker.Post([ran] { ++*ran; });
        worker.Finish();
    }
    // The worker is gone with its deliveries: the events queued for them
    // find nothing to run.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran->load(), 50);
    EXPECT_EQ(deliveredAfter->load(), 0);
}

} // namespace
