#pragma once

// Runs TInterpretedDebugger::Run on a worker thread. While it runs, the
// debugger's events are handed to the thread that created this object and
// served there, one at a time and in order, while the worker waits; the
// handlers the debugger had before are put back when this object is
// destroyed, however Run ended. The owner must keep processing events until
// the thread has finished (see ExecuteAndWait).

#include "engine/Debugger.h"

#include <QThread>

#include <exception>

class TDebugRunThread : public QThread
{
public:
    TDebugRunThread(TInterpretedDebugger* debugger, int target);
    ~TDebugRunThread() override;

    // The error that ended Run, if any.
    std::exception_ptr FatalException() const { return FFatalException; }

    // Starts the thread and serves its events until it has finished.
    void ExecuteAndWait();

protected:
    void run() override;

private:
    void HookDebuggerEvents();
    void UnhookDebuggerEvents();
    // Calls handler on the owner thread and waits for it to return.
    void Synchronize(const std::function<void()>& handler);

    TInterpretedDebugger* FDebugger;
    int FTarget;
    std::exception_ptr FFatalException;
    TDebugger::TMessageEvent FSavedOnMessage;
    TDebugger::TExecuteDMLEvent FSavedOnExecuteDML;
    TDebugger::TOutputResultsEvent FSavedOnOutputResults;
    TDebugger::TRoutineEvent FSavedOnSuspend;
    TDebugger::TRoutineEvent FSavedOnRoutineFinished;
};
