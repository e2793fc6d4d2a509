/*
 * Runs the debugger on the worker while its events are served on the owner thread. The constructor
 * saves each event handler the debugger has and puts in a wrapper that passes the event to the
 * saved handler through Synchronize, a blocking queued call, so the worker stops until the owner
 * thread has served it. The destructor first waits for the worker, then puts the saved handlers
 * back. ExecuteAndWait runs a local event loop so those queued calls are served while Run goes on.
 */
#include "engine/DebugRunThread.h"

#include <QEventLoop>
#include <QMetaObject>

TDebugRunThread::TDebugRunThread(TInterpretedDebugger* debugger, int target)
    : FDebugger(debugger), FTarget(target)
{
    Assert(debugger != nullptr, DebuggerUnit);
    // Hooked before start, so every event the worker raises goes through a wrapper.
    HookDebuggerEvents();
}

TDebugRunThread::~TDebugRunThread()
{
    // The wrappers capture this, so Run must have returned before the saved handlers come back and
    // the object goes.
    wait();
    UnhookDebuggerEvents();
}

void TDebugRunThread::Synchronize(const std::function<void()>& handler)
{
    // This object lives on the owner thread, so a blocking queued call on it
    // runs there and returns only when the handler has returned. An error of
    // the handler is carried back and raised on the worker.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        this,
        [&handler, &error]() {
            try {
                handler();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // Synchronize runs only on the worker: from the owner thread, a blocking queued call would
    // wait on itself.
    if (error)
        std::rethrow_exception(error);
}

void TDebugRunThread::HookDebuggerEvents()
{
    FSavedOnMessage = FDebugger->OnMessage;
    FDebugger->OnMessage = [this](TDebugProcedure* routine, TDebugStatement* statement,
                                  const QString& category, const QString& text) {
        // With no saved handler the event is dropped and the worker does not wait. Capturing by
        // reference is sound because Synchronize blocks until the call is over.
        if (FSavedOnMessage)
            Synchronize([&] { FSavedOnMessage(routine, statement, category, text); });
    };
    FSavedOnExecuteDML = FDebugger->OnExecuteDML;
    FDebugger->OnExecuteDML = [this](TDebugProcedure* routine, TDebugStatement* statement) {
        if (FSavedOnExecuteDML)
            Synchronize([&] { FSavedOnExecuteDML(routine, statement); });
    };
    FSavedOnOutputResults = FDebugger->OnOutputResults;
    FDebugger->OnOutputResults = [this](TDebugProcedure* procedure, TDebugProcedure* routine,
                                        const QStringList& values) {
        if (FSavedOnOutputResults)
            Synchronize([&] { FSavedOnOutputResults(procedure, routine, values); });
    };
    FSavedOnSuspend = FDebugger->OnSuspend;
    FDebugger->OnSuspend = [this](TDebugProcedure* procedure, TDebugProcedure* runtime) {
        if (FSavedOnSuspend)
            Synchronize([&] { FSavedOnSuspend(procedure, runtime); });
    };
    FSavedOnRoutineFinished = FDebugger->OnRoutineFinished;
    FDebugger->OnRoutineFinished = [this](TDebugProcedure* procedure, TDebugProcedure* runtime) {
        if (FSavedOnRoutineFinished)
            Synchronize([&] { FSavedOnRoutineFinished(procedure, runtime); });
    };
}

void TDebugRunThread::UnhookDebuggerEvents()
{
    FDebugger->OnMessage = FSavedOnMessage;
    FDebugger->OnExecuteDML = FSavedOnExecuteDML;
    FDebugger->OnOutputResults = FSavedOnOutputResults;
    FDebugger->OnSuspend = FSavedOnSuspend;
    FDebugger->OnRoutineFinished = FSavedOnRoutineFinished;
}

void TDebugRunThread::run()
{
    try {
        // Any error is caught so it reaches FatalException instead of leaving run.
        FDebugger->Run(FTarget);
    } catch (...) {
        // The shell shows the state reached; the error is kept for whoever
        // wants to know why the run ended.
        FFatalException = std::current_exception();
    }
}

void TDebugRunThread::ExecuteAndWait()
{
    QEventLoop loop;
    // Queued so that a finished signal sent before exec starts still reaches the loop once it
    // runs.
    QObject::connect(this, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    start();
    loop.exec();
    // finished is sent from the worker before it has fully stopped; wait ensures it has.
    wait();
}
