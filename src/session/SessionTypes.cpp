#include "session/SessionTypes.h"

QString SessionStateName(TSessionState state)
{
    switch (state) {
    case TSessionState::NotDebugging:
        return QStringLiteral("not debugging");
    case TSessionState::Idle:
        return QStringLiteral("idle");
    case TSessionState::Paused:
        return QStringLiteral("paused");
    case TSessionState::Running:
        return QStringLiteral("running");
    case TSessionState::Finished:
        return QStringLiteral("finished");
    }
    return QString();
}

QString VariableKindName(TVariableKind kind)
{
    switch (kind) {
    case TVariableKind::Local:
        return QStringLiteral("local");
    case TVariableKind::Input:
        return QStringLiteral("input");
    case TVariableKind::Output:
        return QStringLiteral("output");
    case TVariableKind::InputOutput:
        return QStringLiteral("input/output");
    case TVariableKind::Result:
        return QStringLiteral("result");
    case TVariableKind::Context:
        return QStringLiteral("context");
    }
    return QString();
}

QString StopReasonName(TStopReason reason)
{
    switch (reason) {
    case TStopReason::Start:
        return QStringLiteral("start");
    case TStopReason::Step:
        return QStringLiteral("step");
    case TStopReason::StepOut:
        return QStringLiteral("step out");
    case TStopReason::Run:
        return QStringLiteral("run");
    case TStopReason::Line:
        return QStringLiteral("line");
    case TStopReason::Breakpoint:
        return QStringLiteral("breakpoint");
    case TStopReason::Pause:
        return QStringLiteral("pause");
    case TStopReason::End:
        return QStringLiteral("end");
    case TStopReason::Exception:
        return QStringLiteral("exception");
    }
    return QString();
}

QString ExceptionStopsName(TExceptionStops stops)
{
    switch (stops) {
    case TExceptionStops::None:
        return QStringLiteral("none");
    case TExceptionStops::UserExceptions:
        return QStringLiteral("user");
    case TExceptionStops::AllErrors:
        return QStringLiteral("all");
    }
    return QString();
}
