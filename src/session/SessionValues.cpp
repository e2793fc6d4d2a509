/*
 * Builds the session's value snapshots from the engine's variables and parser messages, and the
 * texts front ends show for routine listings and typed literals. SessionValueOf and
 * ExpressionValue both turn an unassigned Variant into NULL before ValueToDisplayText renders it,
 * so the stored value and its text agree. OutputValuesOf runs a runtime's variables through that
 * same conversion. ParserMessagesOf reads each message's level and line from the source position
 * attached to it. The regular expressions are function-local statics, built once on first use.
 */
#include "session/SessionValues.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "schema/DBW_DBObjects.h"
#include "session/DebugSession.h"
#include "engine/DebugValues.h"

#include <QRegularExpression>
#include <QStringList>

TSessionValue SessionValueOf(const TDebugVariable& variable, const QString& name)
{
    // Unassigned becomes NULL, so the value and its display text both show NULL.
    const Variant value = variable.Value.IsUnassigned() ? Variant::Null() : variable.Value;
    return TSessionValue{name,  variable.DataType, variable.Scale,
                         value, variable.TypeText, ValueToDisplayText(value)};
}

TSessionValue ExpressionValue(const QString& name, const Variant& value)
{
    // DataType, Scale and TypeText keep their defaults (0 and empty), which mark a value whose
    // type the server chose.
    TSessionValue result;
    result.Name = name;
    result.Value = value.IsUnassigned() ? Variant::Null() : value;
    result.Text = ValueToDisplayText(result.Value);
    return result;
}

TVariableKind VariableKindOf(const TDebugVariable& variable)
{
    // Checked before Kind: a trigger's OLD or NEW column is reported as Context whatever kind it
    // carries.
    if (variable.IsContextField)
        return TVariableKind::Context;
    switch (variable.Kind) {
    case DebugVariableKind::Input:
        return TVariableKind::Input;
    case DebugVariableKind::Output:
        return TVariableKind::Output;
    case DebugVariableKind::InputOutput:
        return TVariableKind::InputOutput;
    case DebugVariableKind::Result:
        return TVariableKind::Result;
    // Any kind not listed above falls back to Local.
    default:
        return TVariableKind::Local;
    }
}

TSessionValues OutputValuesOf(TDebugProcedure& runtime)
{
    TSessionValues values;
    // Context fields are skipped even when their kind is Output. Result is included, so a
    // function's returned value appears among the outputs under the variable's own name.
    for (const auto& variable : runtime.Variables())
        if (!variable->IsContextField && (variable->Kind == DebugVariableKind::Output ||
                                          variable->Kind == DebugVariableKind::InputOutput ||
                                          variable->Kind == DebugVariableKind::Result))
            values.push_back(SessionValueOf(*variable, variable->Name));
    return values;
}

TSessionMessages ParserMessagesOf(IInterpretedDebugRoutine& routine, const QString& routineName,
                                  const QString& prefix)
{
    TSessionMessages result;
    const TStringList& messages = routine.GetMessages();
    for (int i = 0; i < messages.Count(); ++i) {
        // The object stored with each message string is its SourcePosition. A message without one
        // gets the Error level and line -1.
        const auto* position = static_cast<const SourcePosition*>(messages.Objects(i));
        // The level is kept on the message's position, which shows the worst
        // message at that token.
        const TMessageLevel level = position ? position->MessageLevel : TMessageLevel::Error;
        result.push_back(TSessionMessage{ParserMessageCategory(level),
                                         position ? position->Line : -1,
                                         prefix + messages.Strings(i), routineName});
    }
    return result;
}

namespace {

QString ParameterList(TDBW_InterfaceList& parameters)
{
    QStringList items;
    for (int i = 0; i < parameters.Count(); ++i)
        if (const auto* parameter = parameters.ItemAs<IDBW_Parameter>(i))
            items << parameter->GetName() + u' ' + parameter->GetTypeText();
    return items.join(QStringLiteral(", "));
}

} // namespace

QString ProcedureSignature(IDBW_Routine& procedure)
{
    // Inputs come first, then "returns". The separating blank is added only when the input part is
    // not empty, so a function without inputs gives "returns INTEGER".
    QString signature;
    if (procedure.GetInputParameters().Count() > 0)
        signature = QStringLiteral("(%1)").arg(ParameterList(procedure.GetInputParameters()));
    // dynamic_cast tells a function from a procedure. For a function, only the return parameter is
    // shown and its output parameters are not listed.
    if (const auto* function = dynamic_cast<IDBW_Function*>(&procedure)) {
        // A function returns one value: its type alone.
        if (const IDBW_RoutineParameter* returned = function->GetReturnParameter())
            signature += (signature.isEmpty() ? QString() : QStringLiteral(" ")) +
                         QStringLiteral("returns ") + returned->GetTypeText();
        return signature;
    }
    if (procedure.GetOutputParameters().Count() > 0)
        signature +=
            (signature.isEmpty() ? QString() : QStringLiteral(" ")) +
            QStringLiteral("returns (%1)").arg(ParameterList(procedure.GetOutputParameters()));
    return signature;
}

bool IsSqlLiteral(const QString& text)
{
    // The pattern is anchored at both ends: it accepts 12, -7.50, .5, 3. and 1e10, and refuses
    // "1,5" and "12abc".
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    static const QRegularExpression keyword(QStringLiteral("^(TRUE|FALSE|NULL)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A quote inside the text is doubled; the text ends with the closing one.
    static const QRegularExpression string(QStringLiteral("^'([^']|'')*'$"));
    // The string pattern refuses "'a' || 'b'", because a quote inside it is not doubled.
    return number.match(text).hasMatch() || keyword.match(text).hasMatch() ||
           string.match(text).hasMatch();
}

QString OneLine(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Replacement works on the by-value copy. trimmed then drops the blank left at either end: "
    // a\n  b " gives "a b".
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}
