/*
 * Turns typed start values into the initial variables of a prepared debugger. For a procedure or
 * function, ResolveInputValues matches each name to an input parameter and parses its text into
 * NULL, DEFAULT or a literal; SetInputValues then checks every name, resets all inputs to NULL and
 * stores each value, evaluating declared defaults on the server and converting literals through
 * LiteralText and the engine's assignment. For a trigger, SetTriggerValues maps OLD and NEW names
 * to row variables, checks them against the chosen operation, then resets and assigns the same way
 * before recording the operation. Name checks finish before any variable changes; conversion
 * errors arise only after the reset.
 */
#include "app/InputValues.h"

#include "db/DB.h"
#include "engine/DebugRoutines.h"
#include "engine/Debugger.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "schema/DBW_DBObjects.h"
#include "tokenizer/SQLTokenizer.h"
#include "engine/DebugValues.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

bool IsWord(const QString& text, const char* word)
{
    // Trimmed and case-insensitive: " null " matches NULL, while 'NULL' in quotes does not.
    return text.trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsInput(const TDebugVariable& variable)
{
    // Context fields are left out even when their kind is input.
    return !variable.IsContextField && (variable.Kind == DebugVariableKind::Input ||
                                        variable.Kind == DebugVariableKind::InputOutput);
}

TDebugProcedure* OuterRoutine(TDebugger& debugger)
{
    // Both must exist; callers run this first so that later code can dereference InitialValues
    // without checking again.
    if (!debugger.OuterProcedure || !debugger.InitialValues())
        throw EInputValueError(
            QStringLiteral("The debugger is not prepared: there are no start values to set."));
    return debugger.OuterProcedure;
}

QString Unquoted(const QString& name)
{
    // Strips the outer double quotes and undoubles inner ones: "A""B" gives A"B. A name without
    // both quotes comes back unchanged.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

// The value an SQL literal stands for, as the text the conversions take: a
// quoted string (also after DATE, TIME or TIMESTAMP) without its quotes,
// anything else as typed. quoted tells which.
QString LiteralText(const QString& name, const QString& input, bool& quoted)
{
    QString text = input.trimmed();
    // The lookahead requires a quoted string running to the end, so DATE '2024-01-31' loses its
    // keyword while DATE alone or DATE x keeps it as plain text.
    static const QRegularExpression typed(QStringLiteral("^(DATE|TIME|TIMESTAMP)\\s+(?='.*'$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch prefix = typed.match(text);
    if (prefix.hasMatch())
        text = text.mid(prefix.capturedLength());
    quoted = text.startsWith(u'\'');
    if (!quoted) {
        // A closing quote without an opening one is refused: abc' raises, while abc is returned as
        // typed.
        if (prefix.hasMatch() || text.endsWith(u'\''))
            throw EInputValueError(
                QStringLiteral("The value \"%1\" of \"%2\" is not a valid SQL literal.")
                    .arg(input, name));
        return text;
    }
    // One string: every inner quote doubled.
    QString value;
    // The scan starts after the opening quote; a doubled quote adds one quote, and a single quote
    // closes the string only as the last character. 'O''Brien' gives O'Brien; 'a'b' stops at the
    // quote before b and is refused, and a lone ' never closes.
    qsizetype i = 1;
    bool closed = false;
    while (i < text.size()) {
        if (text[i] == u'\'') {
            if (i + 1 < text.size() && text[i + 1] == u'\'') {
                value += u'\'';
                i += 2;
                continue;
            }
            closed = i == text.size() - 1;
            break;
        }
        value += text[i++];
    }
    if (!closed)
        throw EInputValueError(
            QStringLiteral("The value \"%1\" of \"%2\" is not a valid SQL literal: a string "
                           "must be in single quotes, with every quote inside it doubled.")
                .arg(input, name));
    return value;
}

[[noreturn]] void RaiseConversion(const TDebugVariable& variable, const QString& text,
                                  const QString& reason)
{
    throw EInputValueError(QStringLiteral("Cannot use \"%1\" as the value of \"%2\" (%3): %4")
                               .arg(text, variable.Name, variable.TypeText, reason.trimmed()));
}

// Converts value to variable's type through the engine's assignment.
void Assign(TDebugProcedure* routine, TDebugVariable& variable, const QString& shownText,
            Variant value)
{
    // The engine's own errors and EInputValueError are caught first and rethrown unchanged; any
    // other std::exception is reworded with the variable's name, its type and the text the user
    // saw.
    try {
        AssignVariable(routine, variable.Name, value, &variable, true);
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const EInputValueError&) {
        throw;
    } catch (const std::exception& error) {
        RaiseConversion(variable, shownText, ErrorMessageText(error));
    }
}

bool IsTextType(std::uint8_t dataType)
{
    // Any type that is not boolean, numeric or a date or time type counts as text, including types
    // not listed here.
    return dataType != DataTypes::Boolean && !IsNumericDataType(dataType) &&
           dataType != DataTypes::Date && dataType != DataTypes::Time &&
           dataType != DataTypes::DateTime && dataType != DataTypes::Timestamp;
}

TDebugVariable* FindExact(const TDebugVariableList& list, const QString& name)
{
    for (const auto& variable : list)
        if (variable->Name == name)
            return variable.get();
    return nullptr;
}

// Every variable of list that name matches; a name in double quotes matches
// exactly, another ignoring case.
std::vector<TDebugVariable*> Matching(const std::vector<TDebugVariable*>& list, const QString& name)
{
    std::vector<TDebugVariable*> found;
    for (TDebugVariable* variable : list)
        if (VariableNameMatches(variable->Name, name))
            found.push_back(variable);
    // When several names match, one spelled exactly like name is returned alone; otherwise all are
    // returned, and the caller reports more than one as ambiguous.
    if (found.size() > 1)
        for (TDebugVariable* variable : found)
            if (variable->Name == name)
                return {variable};
    return found;
}

QString RoutineKindName(TDebugProcedure* routine)
{
    // Only used in messages; a routine without a source object counts as a procedure.
    if (routine->HasSourceObject() &&
        routine->GetSourceObject()->ObjectKind() == DebugObjectKind::StoredFunction)
        return QStringLiteral("function");
    return QStringLiteral("procedure");
}

// The default text as the server stores it: "= value" or "DEFAULT value".
QString StripDefaultKeyword(const QString& source)
{
    // Removes a leading DEFAULT word or "=" and the spaces after it: "= 0" gives 0 and "DEFAULT
    // 'x'" gives 'x'. The \b keeps a longer word starting with DEFAULT intact.
    static const QRegularExpression keyword(QStringLiteral("^\\s*(DEFAULT\\b|=)\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString text = source;
    text.remove(keyword);
    return text.trimmed();
}

void SetDefault(TDebugProcedure* routine, TDebugVariable& variable)
{
    const QString source = DeclaredDefaultText(routine, variable.Name);
    if (source.isEmpty())
        throw EInputValueError(
            QStringLiteral("The parameter \"%1\" has no declared default; DEFAULT cannot be used "
                           "for it.")
                .arg(variable.Name));
    Variant value;
    try {
        int status = 0;
        // The server evaluates the default text in the variable's data type; status is not read
        // afterwards.
        routine->EvaluateExpression(source, value, variable.DataType, status);
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& error) {
        RaiseConversion(variable, QStringLiteral("DEFAULT ") + source, ErrorMessageText(error));
    }
    // An empty result is stored as NULL without going through the assignment.
    if (value.IsEmpty()) {
        variable.Value = Variant::Null();
        return;
    }
    // Other results pass through the same assignment as typed text; errors quote the text as
    // "DEFAULT" followed by the source.
    Assign(routine, variable, QStringLiteral("DEFAULT ") + source, value);
}

} // namespace

TParamValue ParseInputText(const QString& name, const QString& text)
{
    TParamValue value;
    value.Name = name;
    if (IsWord(text, "NULL"))
        value.IsNull = true;
    else if (IsWord(text, "DEFAULT"))
        value.UseDefault = true;
    else
        value.Value = text.trimmed();
    return value;
}

QString InputTextOf(const TParamValue& value)
{
    // NULL is tested first, so a value with both flags reads back as NULL.
    if (value.IsNull)
        return QStringLiteral("NULL");
    if (value.UseDefault)
        return QStringLiteral("DEFAULT");
    return value.Value;
}

std::vector<TDebugVariable*> InputParameters(TDebugger& debugger)
{
    // Called only for its check; the result is not needed here.
    OuterRoutine(debugger);
    std::vector<TDebugVariable*> inputs;
    for (const auto& variable : debugger.InitialValues()->Variables())
        if (IsInput(*variable))
            inputs.push_back(variable.get());
    return inputs;
}

std::vector<TParamValue> ResolveInputValues(TDebugger& debugger, const TInputTexts& texts)
{
    TDebugProcedure* routine = OuterRoutine(debugger);
    const std::vector<TDebugVariable*> inputs = InputParameters(debugger);
    // Keyed by variable, so the same parameter given under two spellings that both match it is
    // caught as a duplicate.
    std::map<TDebugVariable*, QString> given;
    for (const auto& [name, text] : texts) {
        const std::vector<TDebugVariable*> found = Matching(inputs, name.trimmed());
        if (found.empty())
            throw EInputValueError(QStringLiteral("The %1 \"%2\" has no input parameter \"%3\".")
                                       .arg(RoutineKindName(routine), routine->RoutineName, name));
        if (found.size() > 1)
            throw EInputValueError(
                QStringLiteral("The name \"%1\" is ambiguous: write it in double quotes.")
                    .arg(name));
        if (!given.emplace(found.front(), text).second)
            throw EInputValueError(QStringLiteral("The parameter \"%1\" is given more than once.")
                                       .arg(found.front()->Name));
    }
    std::vector<TParamValue> values;
    for (TDebugVariable* input : inputs) {
        const auto text = given.find(input);
        // A parameter that is not named gets an explicit NULL, so the result lists the inputs in
        // declaration order whatever order the texts came in.
        if (text == given.end()) {
            TParamValue value;
            value.Name = input->Name;
            value.IsNull = true;
            values.push_back(value);
        } else {
            values.push_back(ParseInputText(input->Name, text->second));
        }
    }
    return values;
}

void SetInputValues(TDebugger& debugger, const std::vector<TParamValue>& values)
{
    TDebugProcedure* routine = OuterRoutine(debugger);
    const std::vector<TDebugVariable*> inputs = InputParameters(debugger);
    // Checked first: nothing is set when a name is wrong.
    std::vector<TDebugVariable*> targets;
    for (const TParamValue& value : values) {
        TDebugVariable* variable = nullptr;
        // An exact name is tried first; if the list repeats one, the last match wins. Matching is
        // the fallback and counts only when it finds exactly one, so an ambiguous name is reported
        // as missing.
        for (TDebugVariable* input : inputs)
            if (input->Name == value.Name)
                variable = input;
        if (!variable) {
            const std::vector<TDebugVariable*> found = Matching(inputs, value.Name);
            if (found.size() == 1)
                variable = found.front();
        }
        if (!variable)
            throw EInputValueError(
                QStringLiteral("The %1 \"%2\" has no input parameter \"%3\".")
                    .arg(RoutineKindName(routine), routine->RoutineName, value.Name));
        targets.push_back(variable);
    }
    // Every input is reset before any assignment, so inputs absent from values end up NULL; a
    // conversion failure partway leaves the earlier values set and the rest NULL.
    for (TDebugVariable* input : inputs)
        input->Value = Variant::Null();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TParamValue& value = values[i];
        // targets was filled in the same order as values, so index i pairs each value with its
        // variable.
        TDebugVariable& variable = *targets[i];
        if (value.IsNull)
            variable.Value = Variant::Null();
        else if (value.UseDefault)
            SetDefault(routine, variable);
        else
            AssignInputText(routine, variable, value.Value);
    }
}

std::vector<TParamValue> SetInputTexts(TDebugger& debugger, const TInputTexts& texts)
{
    std::vector<TParamValue> values = ResolveInputValues(debugger, texts);
    SetInputValues(debugger, values);
    return values;
}

void AssignInputText(TDebugProcedure* routine, TDebugVariable& variable, const QString& text)
{
    bool quoted = false;
    const QString value = LiteralText(variable.Name, text, quoted);
    // An unquoted empty text is refused for non-text types, so an empty text for an integer raises
    // "no value given"; '' in quotes still goes to the conversion.
    if (!quoted && value.isEmpty() && !IsTextType(variable.DataType))
        RaiseConversion(variable, text, QStringLiteral("no value given."));
    // After unquoting, a value that still starts and ends with a quote (from '''x''', giving 'x')
    // bypasses the assignment and is fitted to the variable directly.
    if (IsTextType(variable.DataType) && value.size() >= 2 && value.startsWith(u'\'') &&
        value.endsWith(u'\'')) {
        // The assignment would take these quotes for those of a literal.
        try {
            variable.Value = FitText(value, variable);
        } catch (const std::exception& error) {
            RaiseConversion(variable, text, ErrorMessageText(error));
        }
        return;
    }
    // The original text, not the unquoted value, is what error messages show.
    Assign(routine, variable, text, Variant(value));
}

QString DeclaredDefaultText(TDebugProcedure* routine, const QString& parameterName)
{
    Assert(routine != nullptr, "uInputValues");
    const bool function = routine->HasSourceObject() && routine->GetSourceObject()->ObjectKind() ==
                                                            DebugObjectKind::StoredFunction;
    // The name is undoubled before QuoteText, so a double-quoted parameter name and a plain one
    // both reach the query as the stored name.
    const QString name = QuoteText(Unquoted(parameterName));
    const QString owner = QuoteText(routine->RoutineName);
    // Only the parameter's own default counts: the server does not give a
    // parameter its domain's default when the caller leaves it out.
    const QString sql =
        function ? QStringLiteral("select rdb$default_source from rdb$function_arguments "
                                  "where rdb$function_name = %1 and rdb$argument_name = %2 "
                                  "and rdb$package_name is null")
                       .arg(owner, name)
                 : QStringLiteral("select rdb$default_source from rdb$procedure_parameters "
                                  "where rdb$procedure_name = %1 and rdb$parameter_name = %2 "
                                  "and rdb$parameter_type = 0")
                       .arg(owner, name);
    TDBW_Dataset& query = routine->GetEvalQuery();
    // The evaluation query is shared with the routine, so an open one is closed before its SQL is
    // replaced.
    if (query.GetActive())
        query.Close();
    query.SetSQLText(sql);
    QString source;
    try {
        query.Open();
        // No row or a NULL column leaves source empty, and the result is then empty.
        if (!query.GetEof() && !query.FieldIsNull(0))
            source = query.FieldAsString(0);
    } catch (const std::exception&) {
        // A server without parameter defaults (InterBase, Firebird 1.x)
        // has no such columns: no parameter has a default there.
        source.clear();
    }
    try {
        // A failing close is ignored so that it cannot hide the text already read.
        query.Close();
    } catch (...) {
    }
    return StripDefaultKeyword(source);
}

TTriggerOperation ParseTriggerOperation(const QString& text)
{
    if (IsWord(text, "INSERT"))
        return TTriggerOperation::Insert;
    if (IsWord(text, "UPDATE"))
        return TTriggerOperation::Update;
    if (IsWord(text, "DELETE"))
        return TTriggerOperation::Delete;
    throw EInputValueError(
        QStringLiteral("Unknown trigger operation \"%1\": use insert, update or delete.")
            .arg(text));
}

QString TriggerOperationName(TTriggerOperation operation)
{
    switch (operation) {
    case TTriggerOperation::Insert:
        return QStringLiteral("INSERT");
    case TTriggerOperation::Update:
        return QStringLiteral("UPDATE");
    case TTriggerOperation::Delete:
        return QStringLiteral("DELETE");
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}

unsigned TriggerOperations(TDebugger& debugger)
{
    const unsigned all =
        TriggerOperation::Insert | TriggerOperation::Update | TriggerOperation::Delete;
    IDebugRoutineSource* source = debugger.GetDebuggedTrigger();
    if (!source || !source->Schema())
        return all;
    auto* trigger = dynamic_cast<IDBW_Trigger*>(
        source->Schema()->GetObjectList(ObjectTypes::Trigger).FindByName(source->Name()));
    // A trigger not found in the schema, or one with no known operation bit, is taken to fire on
    // all three, so missing schema data never blocks a run.
    if (!trigger || (trigger->GetOperations() & all) == 0)
        return all;
    // Masking drops any bits other than the three operations.
    return trigger->GetOperations() & all;
}

unsigned TriggerOperationBit(TTriggerOperation operation)
{
    switch (operation) {
    case TTriggerOperation::Insert:
        return TriggerOperation::Insert;
    case TTriggerOperation::Update:
        return TriggerOperation::Update;
    case TTriggerOperation::Delete:
        return TriggerOperation::Delete;
    }
    return 0;
}

void SetTriggerValues(TDebugger& debugger, TTriggerOperation operation, const TInputTexts& values)
{
    TDebugProcedure* routine = OuterRoutine(debugger);
    auto* trigger = dynamic_cast<TDebugTrigger*>(routine);
    auto* source = routine->HasSourceObject()
                       ? dynamic_cast<IDebugTriggerSource*>(routine->GetSourceObject())
                       : nullptr;
    if (!trigger || !source)
        throw EInputValueError(QStringLiteral("The debugged routine is not a trigger."));

    if ((TriggerOperations(debugger) & TriggerOperationBit(operation)) == 0)
        throw EInputValueError(QStringLiteral("The trigger \"%1\" does not fire on %2.")
                                   .arg(routine->RoutineName, TriggerOperationName(operation)));

    const QString oldPrefix = source->OldPrefix();
    const QString newPrefix = source->NewPrefix();
    const std::vector<TDebugColumnInfo> columns = source->Columns();
    TDebugVariableList& variables = debugger.InitialValues()->Variables();

    // The context variable of a value name, checked against the operation.
    const auto target = [&](const QString& valueName) -> TDebugVariable* {
        const QString name = valueName.trimmed();
        const qsizetype dot = name.indexOf(u'.');
        // The dot must follow a prefix: X or .X yields an empty prefix, which matches neither
        // prefix and is refused.
        const QString prefix = dot > 0 ? name.left(dot).trimmed() : QString();
        const bool isOld = prefix.compare(oldPrefix, Qt::CaseInsensitive) == 0;
        const bool isNew = prefix.compare(newPrefix, Qt::CaseInsensitive) == 0;
        if (!isOld && !isNew)
            throw EInputValueError(
                QStringLiteral("\"%1\" names no row value: write %2.column or %3.column.")
                    .arg(valueName, oldPrefix, newPrefix));
        const QString columnName = name.mid(dot + 1).trimmed();
        const TDebugColumnInfo* column = nullptr;
        // A quoted column must match exactly; an unquoted one matches ignoring case and keeps
        // searching for an exact spelling, otherwise the last case-insensitive match stays. With
        // columns Name and NAME, NAME picks NAME.
        const bool exact = columnName.startsWith(u'"');
        for (const TDebugColumnInfo& candidate : columns)
            if (exact ? candidate.Name == Unquoted(columnName)
                      : candidate.Name.compare(columnName, Qt::CaseInsensitive) == 0) {
                column = &candidate;
                if (candidate.Name == columnName)
                    break;
            }
        if (!column)
            throw EInputValueError(
                QStringLiteral("The table of trigger \"%1\" has no column \"%2\".")
                    .arg(routine->RoutineName, columnName));
        if (isOld && operation == TTriggerOperation::Insert)
            throw EInputValueError(
                QStringLiteral("An INSERT has no %1 values: \"%2\" cannot be given.")
                    .arg(oldPrefix, valueName));
        if (isNew && operation == TTriggerOperation::Delete)
            throw EInputValueError(
                QStringLiteral("A DELETE has no %1 values: \"%2\" cannot be given.")
                    .arg(newPrefix, valueName));
        if (isNew && column->Computed)
            throw EInputValueError(
                QStringLiteral("The column \"%1\" is computed and has no %2 value.")
                    .arg(column->Name, newPrefix));
        const QString prefixText = isOld ? oldPrefix : newPrefix;
        // The row variable may be stored under the plain, double-quoted or backquoted column name;
        // these are tried in turn, then the own-variable lookup with the plain form.
        const QString candidates[] = {prefixText + u'.' + column->Name,
                                      prefixText + QStringLiteral(".\"") + column->Name + u'"',
                                      prefixText + QStringLiteral(".`") + column->Name + u'`'};
        for (const QString& candidate : candidates)
            if (TDebugVariable* variable = FindExact(variables, candidate))
                return variable;
        if (TDebugVariable* variable = debugger.InitialValues()->FindOwnVariable(candidates[0]))
            return variable;
        throw EInputValueError(QStringLiteral("The trigger \"%1\" has no row value \"%2\".")
                                   .arg(routine->RoutineName, candidates[0]));
    };

    std::vector<std::pair<TDebugVariable*, QString>> assignments;
    for (const auto& [name, text] : values) {
        TDebugVariable* variable = target(name);
        // Duplicates are found by variable, so two spellings of the same column are caught.
        for (const auto& done : assignments)
            if (done.first == variable)
                throw EInputValueError(QStringLiteral("The value \"%1\" is given more than once.")
                                           .arg(variable->Name));
        // DEFAULT is refused here, before any variable has been reset.
        if (IsWord(text, "DEFAULT"))
            throw EInputValueError(
                QStringLiteral("DEFAULT is no value of a row: give a value or NULL for \"%1\".")
                    .arg(variable->Name));
        assignments.emplace_back(variable, text);
    }

    // A trigger has no parameters: every input variable is a row value.
    for (const auto& variable : variables)
        if (variable->Kind == DebugVariableKind::Input)
            variable->Value = Variant::Null();
    for (const auto& [variable, text] : assignments) {
        // NULL is handled here because AssignInputText takes only literals.
        if (IsWord(text, "NULL"))
            variable->Value = Variant::Null();
        else
            AssignInputText(routine, *variable, text);
    }
    // The operation is recorded only after every value is assigned; a conversion failure leaves
    // the previous operation in place.
    trigger->SetOperation(operation);
}
