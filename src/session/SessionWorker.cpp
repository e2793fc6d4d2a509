#include "session/SessionWorker.h"

#include <QThread>

TSessionWorker::TSessionWorker() : FThread([this] { Loop(); }) {}

TSessionWorker::~TSessionWorker()
{
    Finish();
}

void TSessionWorker::Finish()
{
    if (!FThread.joinable())
        return;
    {
        std::lock_guard lock(FLock);
        FQuit = true;
    }
    FWake.notify_one();
    FThread.join();
}

void TSessionWorker::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(FLock);
        FJobs.push_back(std::move(job));
    }
    FWake.notify_one();
}

void TSessionWorker::Loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FQuit || !FJobs.empty(); });
            if (FJobs.empty())
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        job();
    }
}

void TSessionWorker::Deliver(std::function<void()> f)
{
    if (QThread::currentThread() == thread()) {
        f();
        return;
    }
    {
        std::lock_guard lock(FDeliveryLock);
        FDeliveries.push_back(std::move(f));
    }
    // A queued call reaches the owner's event loop from any thread; one
    // that finds the queue empty (taken with an earlier one) does nothing.
    // Called by name, the event is Qt's own making from end to end: a
    // functor call would leave a slot object of ours for the owner to read,
    // handed over through Qt's event queue, whose locks a thread checker
    // does not see.
    QMetaObject::invokeMethod(this, "TakeDeliveries", Qt::QueuedConnection);
}

void TSessionWorker::TakeDeliveries()
{
    for (;;) {
        std::function<void()> f;
        {
            std::lock_guard lock(FDeliveryLock);
            if (FDeliveries.empty())
                return;
            f = std::move(FDeliveries.front());
            FDeliveries.pop_front();
        }
        f();
    }
}
