#pragma once

// The thread a debugging session runs its moves on, and the way back to the
// thread that owns the session. Jobs run on the worker one after another,
// in the order posted. What a job hands back runs on the owner's thread, in
// the order handed over, when the owner's event loop comes round; nothing of
// the worker's making but the handed-over function crosses over.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TSessionWorker : public QObject
{
    Q_OBJECT

public:
    // Created on the owner's thread.
    TSessionWorker();
    // Finish, then deliveries not taken are dropped.
    ~TSessionWorker() override;

    // Runs the jobs posted to their end (a session pauses its move first)
    // and ends the thread; the jobs may still deliver meanwhile.
    void Finish();

    // Any thread.
    void Post(std::function<void()> job);
    // Runs f on the owner's thread: at once when called there, else queued
    // for the owner's event loop.
    void Deliver(std::function<void()> f);
    // Runs what was handed over and not yet run.
    Q_INVOKABLE void TakeDeliveries();

private:
    void Loop();

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    bool FQuit = false;
    std::mutex FDeliveryLock;
    std::deque<std::function<void()>> FDeliveries;
    std::thread FThread;
};
