/*
 * Turns the session's enums into the lower-case words front ends print, decides which state
 * changes a session may make, ranks message categories by severity and words the summary shown
 * when a routine ends. Each name function switches over every enumerator and falls back to an
 * empty string for a value outside the enum. RoutineKindTitle and EndSummary build on
 * RoutineKindName, and TSessionMessage::Severity calls SeverityOfCategory.
 */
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

bool IsStateChangeAllowed(TSessionState from, TSessionState to)
{
    using S = TSessionState;
    // Staying in the same state always counts as allowed, so a repeated report of the current
    // state never fails the check.
    if (from == to)
        return true;
    // NotDebugging only goes to Idle; every other state may drop to NotDebugging. Running to Idle
    // is refused: a move must first stop at Paused or Finished before a Reset.
    switch (from) {
    case S::NotDebugging:
        return to == S::Idle;
    case S::Idle:
        return to == S::Running || to == S::NotDebugging;
    case S::Running:
        return to == S::Paused || to == S::Finished || to == S::NotDebugging;
    case S::Paused:
    // Paused and Finished share their rules: a new move (Running), a Reset (Idle) or Stop.
    // Finished to Paused is refused, so a finished routine can only move on through Running.
    case S::Finished:
        return to == S::Running || to == S::Idle || to == S::NotDebugging;
    }
    // Reached only for a from value outside the enum.
    return false;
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

QString RoutineKindName(TRoutineKind kind)
{
    switch (kind) {
    case TRoutineKind::Procedure:
        return QStringLiteral("procedure");
    case TRoutineKind::Function:
        return QStringLiteral("function");
    case TRoutineKind::Trigger:
        return QStringLiteral("trigger");
    }
    return QString();
}

QString RoutineKindTitle(TRoutineKind kind)
{
    // Only the first letter is raised: "procedure" becomes "Procedure".
    QString title = RoutineKindName(kind);
    title[0] = title[0].toUpper();
    return title;
}

QString MessageSeverityName(TMessageSeverity severity)
{
    switch (severity) {
    case TMessageSeverity::Hint:
        return QStringLiteral("hint");
    case TMessageSeverity::Information:
        return QStringLiteral("information");
    case TMessageSeverity::Warning:
        return QStringLiteral("warning");
    case TMessageSeverity::Error:
        return QStringLiteral("error");
    }
    return QString();
}

TMessageSeverity SeverityOfCategory(const QString& category)
{
    // The parser's categories end in their level ("Parser error"); the
    // debugger's are one word.
    const QString last = category.section(u' ', -1).toLower();
    if (last == QLatin1String("error") || last == QLatin1String("exception"))
        return TMessageSeverity::Error;
    if (last == QLatin1String("warning"))
        return TMessageSeverity::Warning;
    if (last == QLatin1String("hint"))
        return TMessageSeverity::Hint;
    return TMessageSeverity::Information;
}

QString EndSummary(const TEndSnapshot& end)
{
    const QString kind = RoutineKindTitle(end.Kind);
    // With an exception, the title comes first and the trimmed message follows after a blank line.
    // Without one, a function gives "Function Finished".
    if (end.Exception)
        return QStringLiteral("%1 was aborted because of an exception, changes have been rolled "
                              "back.\n\nException message:\n%2")
            .arg(kind, end.ExceptionInfo.Message.trimmed());
    return QStringLiteral("%1 Finished").arg(kind);
}
