// The values a routine starts with: inputs, a trigger's operation and its
// OLD and NEW rows, the value history and declared defaults.

#include "session/DebugSession.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "session/SessionFailure.h"
#include "session/SessionValues.h"

#include <algorithm>

namespace {

// Turns an SQL literal into the value of an input variable, converted as
// the server converts it; raises BadInput with a message that names the
// variable.
void AssignLiteralToInput(TDebugProcedure* routine, TDebugVariable* variable,
                          const QString& literal)
{
    // Trimming first lets the literal check and the NULL test below accept surrounding spaces,
    // while the error message still quotes the literal as it was given.
    const QString text = literal.trimmed();
    if (!IsSqlLiteral(text))
        Fail(TSessionFailure::BadInput,
             QStringLiteral("%1 is not an SQL literal (value for %2); write numbers as 12 or "
                            "-7.50, texts and dates in single quotes, TRUE, FALSE or NULL.")
                 .arg(literal, variable->Name));
    // NULL in any letter case sets the variable to null right here and never reaches
    // AssignInputText, so no conversion is attempted for it.
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        variable->Value = Variant::Null();
        return;
    }
    // A conversion error from AssignInputText becomes a BadInput failure that carries the
    // converter's own message.
    try {
        AssignInputText(routine, *variable, text);
    } catch (const EInputValueError& error) {
        Fail(TSessionFailure::BadInput, error.Message());
    }
}

} // namespace

// Procedure inputs go through SetInputTexts, while trigger texts go to SetTriggerValues with the
// current operation, so fromHistory has no effect for a trigger. FFromHistory is emptied at the
// start and again on a bad value, so it lists only the names a successful call filled from
// history.
TStartValues TDebugSession::SetInputs(const TInputTexts& texts, bool fromHistory)
{
    RequireStartValues();
    TIBDebugger& debugger = *FDebugger;
    FFromHistory.clear();
    try {
        if (IsTrigger()) {
            SetTriggerValues(debugger, FOperation, texts);
        } else {
            TInputTexts all = texts;
            if (fromHistory) {
                // The inputs left out take the values last used for a
                // procedure with these parameters.
                QStringList names;
                for (const TDebugVariable* variable : InputParameters(debugger))
                    names << variable->Name;
                // Only the entry FindLatest returns for these parameter names is consulted; with
                // no entry, the given texts are used alone.
                if (const TParamValuesEntry* entry = FHistory.FindLatest(names)) {
                    for (const TParamValue& value :
                         TParamValuesCache::ValuesFromEntry(*entry, names)) {
                        const bool given =
                            std::any_of(texts.begin(), texts.end(), [&value](const auto& text) {
                                return VariableNameMatches(value.Name, text.first);
                            });
                        // A history value is skipped when the caller gave that name, or when it is
                        // an empty text that is neither NULL nor DEFAULT. Example: the texts give
                        // A and history holds A=5 and B empty. A is kept as given, B is skipped,
                        // and nothing is appended.
                        if (given || (!value.IsNull && !value.UseDefault && value.Value.isEmpty()))
                            continue;
                        all.emplace_back(value.Name, InputTextOf(value));
                        FFromHistory << value.Name;
                    }
                }
            }
            const std::vector<TParamValue> stored = SetInputTexts(debugger, all);
            // History is written only for a call that asked for it, and only when SetInputTexts
            // reported stored values.
            if (fromHistory && !stored.empty())
                FHistory.StoreValues(stored);
        }
    } catch (const EInputValueError& error) {
        FFromHistory.clear();
        Fail(TSessionFailure::BadInput, error.Message());
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    }
    // FLastStop.Variables is rebuilt so the shown variables carry the values just set.
    FLastStop.Variables = BuildVariables(0);
    return StartValues();
}

// The debugger's trigger values are set for the new operation before FOperation changes, so a
// BadInput failure leaves the session's operation as it was. The history names are cleared.
void TDebugSession::SetTriggerOperation(TTriggerOperation operation)
{
    RequireStartValues();
    if (!IsTrigger())
        Fail(TSessionFailure::Refused,
             QStringLiteral("%1 is a procedure: it has no operation.").arg(RoutineName()));
    try {
        SetTriggerValues(*FDebugger, operation, {});
    } catch (const EInputValueError& error) {
        Fail(TSessionFailure::BadInput, error.Message());
    }
    FOperation = operation;
    FFromHistory.clear();
    FLastStop.Variables = BuildVariables(0);
}

// Only the routine's own Input and InputOutput variables qualify, and a context field of those
// kinds is refused as if it were absent.
void TDebugSession::SetInputLiteral(const QString& name, const QString& literal)
{
    RequireStartValues();
    TDebugVariable* variable = FDebugger->InitialValues()->FindOwnVariable(
        name, {DebugVariableKind::Input, DebugVariableKind::InputOutput});
    if (!variable || variable->IsContextField)
        Fail(TSessionFailure::BadInput,
             QStringLiteral("Procedure %1 has no input parameter %2.").arg(RoutineName(), name));
    AssignLiteralToInput(FDebugger->OuterProcedure, variable, literal);
}

void TDebugSession::SetTriggerLiteral(bool oldValue, const QString& column, const QString& literal)
{
    RequireStartValues();
    auto* source = dynamic_cast<IDebugTriggerSource*>(FSource);
    if (!IsTrigger() || !source)
        Fail(TSessionFailure::BadInput, QStringLiteral("%1 is no trigger.").arg(RoutineName()));
    // The dot belongs to the prefix for the lookups and is chopped off again for the error
    // message.
    const QString prefix = (oldValue ? source->OldPrefix() : source->NewPrefix()) + u'.';
    TDebugVariable* variable = nullptr;
    // The column as written, then as an exact name in double quotes, then in
    // back quotes, as the context variables may be named either way.
    for (const QString& candidate : {column, u'"' + column + u'"', u'`' + column + u'`'}) {
        // With column PRICE and a row prefix P, the lookups are P.PRICE, then P."PRICE", then
        // P.`PRICE`, stopping at the first one found.
        variable = FDebugger->InitialValues()->FindOwnVariable(prefix + candidate);
        if (variable)
            break;
    }
    if (!variable)
        Fail(TSessionFailure::BadInput, QStringLiteral("Trigger %1 has no %2 value for column %3.")
                                            .arg(RoutineName(), prefix.chopped(1), column));
    AssignLiteralToInput(FDebugger->OuterProcedure, variable, literal);
}

TStartValues TDebugSession::StartValues() const
{
    TStartValues values;
    values.Routine = RoutineName();
    values.Trigger = IsTrigger();
    values.Operation = FOperation;
    values.FromHistory = FFromHistory;
    // Without a debugger, only the routine, trigger flag, operation and history names are filled.
    // Otherwise Inputs lists the Input and InputOutput variables in the order InitialValues gives
    // them.
    if (FDebugger)
        for (const auto& variable : FDebugger->InitialValues()->Variables())
            if (variable->Kind == DebugVariableKind::Input ||
                variable->Kind == DebugVariableKind::InputOutput)
                values.Inputs.push_back(SessionValueOf(*variable, variable->Name));
    return values;
}

QString TDebugSession::DeclaredDefault(const QString& parameter)
{
    RequireDebugging();
    QString text;
    // The lambda writes text through its reference capture, so text stays empty if the lambda
    // never assigns it.
    try {
        AskServer([&] { text = DeclaredDefaultText(FDebugger->OuterProcedure, parameter); });
    } catch (const EDebuggerConnectionLost& error) {
        ConnectionFailed(error);
    }
    return text;
}
