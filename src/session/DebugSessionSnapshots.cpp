// What the engine shows, turned into value snapshots: position, frames,
// variables, the end; evaluation and modification in a call of the stack,
// and the value lookup of hovers.

#include "session/DebugSession.h"

#include "engine/DebugDates.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/DebugValues.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "session/SessionFailure.h"
#include "session/SessionValues.h"
#include "tokenizer/SQLTokenizer.h"

#include <algorithm>

// The routine chosen for evaluation is, in order: the runtime instance of the current stack item,
// then the current routine, then the debugged routine.
TDebugProcedure* TDebugSession::EvaluationRoutine() const
{
    TIBDebugger& debugger = *FDebugger;
    if (debugger.CallStack().Count() > 0 && debugger.CallStack().CurrentStackItem()->RuntimeRoutine)
        return debugger.CallStack().CurrentStackItem()->RuntimeRoutine;
    return debugger.GetCurrentRoutine() ? debugger.GetCurrentRoutine() : debugger.OuterProcedure;
}

// While busy or without a debugger, only frame 0 is answered, from the last stop; other frames
// give an empty list. Frame 0 is accepted even with an empty stack, because BuildVariables then
// falls back to the current call stack item.
TVariableSnapshots TDebugSession::Variables(int frame) const
{
    if (IsBusy() || !FDebugger)
        return frame == 0 ? FLastStop.Variables : TVariableSnapshots();
    if (frame < 0 || (frame > 0 && frame >= FDebugger->CallStack().Count()))
        Fail(TSessionFailure::BadInput,
             QStringLiteral("There is no call %1 on the stack.").arg(frame));
    return BuildVariables(frame);
}

// The name is trimmed first. An engine error becomes BadInput with the engine's message, and the
// last stop's variables are rebuilt and signalled before the new variable is returned.
TVariableSnapshot TDebugSession::AddVariable(const QString& routineName, const QString& name)
{
    RequireDebugging();
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A variable needs a name."));
    TDebugProcedure* routine = RoutineNamed(routineName, true);
    TDebugVariable* variable = nullptr;
    try {
        AskServer([&] { variable = FDebugger->AddVariable(routine, trimmed); });
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    } catch (const EDebuggerError& error) {
        Fail(TSessionFailure::BadInput, error.Message());
    }
    FLastStop.Variables = BuildVariables(0);
    emit variablesChanged(FLastStop.Variables);
    return {VariableKindOf(*variable), SessionValueOf(*variable, variable->Name)};
}

// Any state in which the value cannot be read gives false rather than a failure: busy, no
// debugger, a frame out of range, no runtime instance, or an unknown name.
bool TDebugSession::SpecialVariable(int frame, const QString& name, std::int64_t& value) const
{
    if (IsBusy() || !FDebugger || frame < 0 ||
        frame >= FDebugger->CallStack().Count())
        return false;
    const TDebugProcedure* routine = FDebugger->CallStack().Items(frame)->RuntimeRoutine;
    if (!routine || !routine->HasSpecialVariable(name))
        return false;
    value = routine->GetSpecialVariable(name);
    return true;
}

TVariableSnapshots TDebugSession::BuildVariables(int frame) const
{
    TVariableSnapshots result;
    if (!FDebugger)
        return result;
    TIBDebugger& debugger = *FDebugger;
    // A frame past the end of the stack falls back to the current call stack item. A call with a
    // runtime instance lists that instance's variables, and otherwise the item's own.
    TCallStackItem* item = frame < debugger.CallStack().Count()
                               ? debugger.CallStack().Items(frame)
                               : debugger.GetCurrentCallStackItem();
    if (!item)
        return result;
    const TDebugVariableList& variables =
        item->RuntimeRoutine ? item->RuntimeRoutine->Variables() : item->Variables();
    for (const auto& variable : variables)
        result.push_back({VariableKindOf(*variable), SessionValueOf(*variable, variable->Name)});
    return result;
}

TFrameSnapshots TDebugSession::BuildFrames() const
{
    TFrameSnapshots frames;
    TIBDebugger& debugger = *FDebugger;
    TCallStack& stack = debugger.CallStack();
    for (int i = 0; i < stack.Count(); ++i) {
        TCallStackItem* item = stack.Items(i);
        // Each frame shows its paused line when that is 0 or more, and otherwise the line it was
        // called from. Frame 0 instead shows where the engine stands now, or -1 between
        // statements.
        int line = item->PausedLine >= 0 ? item->PausedLine : item->CallLine;
        if (i == 0)
            line = debugger.CurrentStatement ? debugger.CurrentStatement->Line() : -1;
        frames.push_back({item->GetDisplayName(), item->GetCaption(), line});
    }
    return frames;
}

// Without a running debugger, only Routine is set, from the session's routine name. While running,
// it becomes the current routine. AtEnd means there is no current statement, and Depth is the
// number of stack calls.
TPosition TDebugSession::BuildPosition() const
{
    TPosition position;
    position.Routine = RoutineName();
    if (!FDebugger || !FDebugger->Running)
        return position;
    TIBDebugger& debugger = *FDebugger;
    position.Executing = true;
    if (TDebugProcedure* routine = debugger.GetCurrentRoutine())
        position.Routine = routine->RoutineName;
    position.Line = debugger.CurrentStatement ? debugger.CurrentStatement->Line() : -1;
    position.AtEnd = debugger.CurrentStatement == nullptr;
    position.Finished = debugger.IsFinished();
    position.Depth = debugger.CallStack().Count();
    return position;
}

// Values are given only for a trigger whose source is an IDebugTriggerSource and whose outermost
// run exists. A context field whose name begins with the chosen prefix and a dot, ignoring case,
// is listed without that part: with prefix P, a field P.ID is listed as ID.
TSessionValues TDebugSession::ContextValues(bool old) const
{
    TSessionValues values;
    auto* source = dynamic_cast<IDebugTriggerSource*>(FSource);
    if (!FDebugger || !IsTrigger() || !source || !FDebugger->OutermostRuntime)
        return values;
    const QString prefix = (old ? source->OldPrefix() : source->NewPrefix()) + u'.';
    for (const auto& variable : FDebugger->OutermostRuntime->Variables())
        if (variable->IsContextField && variable->Name.startsWith(prefix, Qt::CaseInsensitive))
            values.push_back(SessionValueOf(*variable, variable->Name.mid(prefix.size())));
    return values;
}

TEndSnapshot TDebugSession::BuildEnd() const
{
    TIBDebugger& debugger = *FDebugger;
    TEndSnapshot end;
    end.Routine = RoutineName();
    end.Kind = FKind;
    end.Trigger = IsTrigger();
    // An exception is reported only when an outermost run exists. Outputs are given only for
    // non-triggers, and New and Old stay empty for those.
    end.Exception = debugger.OutermostRuntime && debugger.EndedWithException();
    if (end.Exception) {
        const TExceptionInfo info = debugger.GetExceptionInfo();
        end.ExceptionInfo = {info.ExceptionName, info.SQLCODE, info.GDSCODE, info.Message};
    }
    if (!IsTrigger() && debugger.OutermostRuntime)
        end.Outputs = OutputValuesOf(*debugger.OutermostRuntime);
    end.New = ContextValues(false);
    end.Old = ContextValues(true);
    return end;
}

// Frame 0 is the current call stack item even when the stack is empty, so the result can be null.
// Any other frame must lie inside the stack.
TCallStackItem* TDebugSession::CallAt(int frame) const
{
    TIBDebugger& debugger = *FDebugger;
    if (frame == 0)
        return debugger.GetCurrentCallStackItem();
    if (frame < 0 || frame >= debugger.CallStack().Count())
        Fail(TSessionFailure::BadInput,
             QStringLiteral("There is no call %1 on the stack.").arg(frame));
    return debugger.CallStack().Items(frame);
}

TDebugProcedure* TDebugSession::RuntimeRoutineOf(TCallStackItem* item) const
{
    if (item && item->RuntimeRoutine)
        return item->RuntimeRoutine;
    return EvaluationRoutine();
}

// A trimmed-empty expression fails. A name that matches a variable of the chosen call is answered
// from that variable without asking the server.
TEvaluation TDebugSession::Evaluate(const QString& expression, int frame)
{
    RequireDebugging();
    TEvaluation result;
    result.Expression = expression;
    if (expression.trimmed().isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("Evaluation needs an expression."));
    TCallStackItem* item = CallAt(frame);
    TDebugVariableList* variables = !item                  ? nullptr
                                    : item->RuntimeRoutine ? &item->RuntimeRoutine->Variables()
                                                           : &item->Variables();
    // A variable of the call shows its own value.
    if (TDebugVariable* variable = variables ? FindVariableIn(*variables, expression) : nullptr) {
        result.IsVariable = true;
        result.Value = SessionValueOf(*variable, variable->Name);
        result.Text = result.Value.Text;
        return result;
    }
    Variant value;
    int status = 0;
    try {
        // The server sees the values of the call's own routine instance.
        AskServer([&] {
            RuntimeRoutineOf(item)->EvaluateUserExpression(expression, value, 0, status);
        });
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    } catch (const std::exception& error) {
        result.Failed = true;
        result.Error = QStringLiteral("Invalid Expression: %1").arg(expression);
        result.Reason = ErrorMessageText(error);
        return result;
    }
    result.Value = ExpressionValue(expression, value);
    result.Text = result.Value.Text;
    // A text that reads like a NULL is shown as it is, not as a quoted text.
    if (const QString* string = value.IfString())
        if (*string == QLatin1String("NULL") || *string == QLatin1String("<null>"))
            result.Text = *string;
    return result;
}

// The first frame of the last stop that belongs to the routine is used: special variables are
// tried first, then the call's variables. An unknown name there gives an empty text, and a routine
// with no frame gives "No running instance.".
QString TDebugSession::HoverText(const QString& routine, const QString& name) const
{
    if (name.isEmpty() || !FDebugger || IsBusy())
        return QString();
    const TFrameSnapshots& frames = FLastStop.Frames;
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        if (frames[frame].Routine != routine)
            continue;
        std::int64_t special = 0;
        if (SpecialVariable(static_cast<int>(frame), name, special))
            return QStringLiteral("%1 = %2").arg(name).arg(special);
        TCallStackItem* item = FDebugger->CallStack().Items(static_cast<int>(frame));
        const TDebugVariableList& variables =
            item->RuntimeRoutine ? item->RuntimeRoutine->Variables() : item->Variables();
        if (const TDebugVariable* variable = FindVariableIn(variables, name))
            return QStringLiteral("%1 = %2").arg(name, SessionValueOf(*variable, variable->Name).Text);
        return QString();
    }
    return QStringLiteral("No running instance.");
}

TSessionValue TDebugSession::Modify(const QString& name, const QString& expression)
{
    RequireDebugging();
    // Modify always acts on the current call, whatever frame Evaluate was given.
    TCallStackItem* item = FDebugger->GetCurrentCallStackItem();
    TDebugVariableList* variables = !item                  ? nullptr
                                    : item->RuntimeRoutine ? &item->RuntimeRoutine->Variables()
                                                           : &item->Variables();
    TDebugVariable* variable = variables ? FindVariableIn(*variables, name.trimmed()) : nullptr;
    if (!variable)
        Fail(TSessionFailure::BadInput,
             QStringLiteral("Undeclared identifier: %1").arg(name.trimmed()));
    QString newValue = expression.trimmed();
    if (newValue.isEmpty())
        Fail(TSessionFailure::BadInput, QStringLiteral("A new value is needed for %1.").arg(name));
    // A date or time typed as such is a string literal for the server.
    if (IsDateTimeText(newValue) && !newValue.startsWith(u'\''))
        newValue = QuoteText(newValue);
    // The message is built once because it is used both inside the lambda and in the handler
    // below.
    const QString invalid = QStringLiteral("Invalid Expression: %1").arg(newValue);
    try {
        AskServer([&] {
            Variant value;
            int status = 0;
            EvaluationRoutine()->EvaluateUserExpression(newValue, value, variable->DataType,
                                                        status);
            // A status of 1 or more counts as an invalid expression even when nothing was thrown.
            if (status >= 1)
                Fail(TSessionFailure::BadInput, invalid);
            // Before the start this is the value the routine starts with;
            // either way it is converted to the variable's type as an
            // assignment is.
            AssignVariable(EvaluationRoutine(), variable->Name, value, variable, true);
        });
    } catch (const ESessionError&) {
        throw;
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    } catch (const std::exception& error) {
        Fail(TSessionFailure::BadInput, invalid + QStringLiteral(": ") + ErrorMessageText(error));
    }
    // The value is read back after the assignment, so it shows what the variable holds once
    // converted; variables are then rebuilt and signalled.
    const TSessionValue stored = SessionValueOf(*variable, variable->Name);
    FLastStop.Variables = BuildVariables(0);
    emit variablesChanged(FLastStop.Variables);
    // Watches that read the variable show its new value.
    RefreshWatches();
    return stored;
}

TProfileSnapshots TDebugSession::BuildProfile() const
{
    TProfileSnapshots profile;
    if (!FDebugger)
        return profile;
    // Each profiled routine gets one snapshot, with its lines in the order the engine's profile
    // gives them, holding hits and client and server times in nanoseconds.
    for (const auto& [routine, lines] : FDebugger->Profile()) {
        TRoutineProfileSnapshot snapshot;
        snapshot.Routine = routine->RoutineName;
        for (const auto& [line, counted] : lines)
            snapshot.Lines.push_back(
                {line, counted.Hits, counted.Nanoseconds, counted.ServerNanoseconds});
        profile.push_back(std::move(snapshot));
    }
    // In the order of the routines' names, whatever their addresses.
    std::sort(profile.begin(), profile.end(),
              [](const auto& a, const auto& b) { return a.Routine < b.Routine; });
    return profile;
}
