/*
 * Implements the routine object that roots an interpreted execution tree, together with the
 * literal evaluation and parser-message state that interpreted routines share. A routine gets its
 * parameters as variables from its source object, and on its first step its locals and outputs
 * take their defaults. Its errors become a pending exception that is reported through the events
 * and reflected in SQLCODE and GDSCODE. It also keeps a pre-order index of the tree for
 * breakpoints and line lookup. CreateRuntimeCopy makes a fresh object for each call that shares
 * the transaction, events, evaluation cache and special variables, but loads its own variables and
 * builds its own tree.
 */
#include "engine/DebugProcedure.h"

#include "db/DB.h"
#include "engine/DebugRoutines.h"
#include "engine/Debugger.h"
#include "engine/EvaluationCache.h"
#include "engine/DebugValues.h"

#include <QRegularExpression>

#include <algorithm>
#include <typeinfo>

namespace {

// A quoted SQL string: 'text' with embedded quotes doubled.
bool IsQuotedStringLiteral(const QString& text)
{
    // Needs both quotes and at least two characters, so a lone "'" is rejected. "''" has an empty
    // inner text and counts as the empty string.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('\'')) || !text.endsWith(QLatin1Char('\'')))
        return false;
    const QString inner = text.mid(1, text.size() - 2);
    // Inside the quotes every quote must be doubled. "'it''s'" passes because the pair is skipped,
    // while "'a' || 'b'" fails on its first lone quote, so a concatenation is not taken as one
    // literal.
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] != QLatin1Char('\''))
            continue;
        if (i + 1 >= inner.size() || inner[i + 1] != QLatin1Char('\''))
            return false;
        // Skips the second quote of the pair so it is not read as the start of another.
        ++i;
    }
    return true;
}

QString StringLiteralContent(const QString& literal)
{
    // Only valid after IsQuotedStringLiteral has accepted literal. It strips the outer quotes and
    // halves each doubled quote, so "'it''s'" gives it's.
    return literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A quoted single word such as 'TODAY' may mean something to the server (a
// date word, a value the server converts), so it is left to the server. NOW
// and NULL are the exceptions the user means literally.
bool IsPlainWordLiteral(const QString& content)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    // 'TODAY' matches and stays with the server, while '12:00' and 'a b' do not match and are
    // taken as plain strings.
    if (!word.match(content).hasMatch())
        return false;
    const QString upper = content.toUpper();
    return upper != QStringLiteral("NOW") && upper != QStringLiteral("NULL");
}

// A number literal as the server reads it: integers stay exact integers,
// decimals exact decimals of their own scale, anything with an exponent a
// double. False when text is no number or not wanted for dataType.
bool ParseNumberLiteral(const QString& text, std::uint8_t dataType, Variant& value)
{
    // A dataType of 0 accepts any number. A non-numeric target type refuses the text here, and
    // value stays as it was.
    if (dataType != 0 && !IsNumericDataType(dataType))
        return false;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]*\\.([0-9]+)$"));
    if (integer.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok);
        // An integer too large for 64 bits fails here and falls through. It cannot match the
        // decimal pattern, which needs a point, so "12345678901234567890" ends as the double
        // 1.2345678901234567e19.
        if (ok) {
            value = Variant(static_cast<std::int64_t>(number));
            return true;
        }
    }
    const QRegularExpressionMatch fraction = decimal.match(text);
    // The captured fraction digits give the scale: "1.50" becomes an exact decimal of scale 2 and
    // ".5" one of scale 1. With more than 18 fraction digits, or when ParseDecimal refuses, the
    // text goes on to the double parse.
    if (fraction.hasMatch() && fraction.capturedLength(1) <= 18) {
        TDecimal exact;
        if (ParseDecimal(text, static_cast<int>(fraction.capturedLength(1)), exact)) {
            value = Variant(exact);
            return true;
        }
    }
    bool ok = false;
    // This catches exponent forms such as "1e3" (1000.0) and the cases above. When it fails too,
    // value is left untouched and false is returned.
    const double number = text.toDouble(&ok);
    if (ok)
        value = Variant(number);
    return ok;
}

} // namespace

bool IsNumericDataType(std::uint8_t dataType)
{
    return dataType >= 17 && dataType <= 30;
}

// ---------------------------------------------------------------------------
// TDebugProcedure

TDebugProcedure::TDebugProcedure(QString name, QString text, SourcePosition* position)
    : TDebugBeginEndBlock(nullptr, std::move(name), std::move(text), position)
{}

TDebugProcedure::~TDebugProcedure() = default;

TDBW_Dataset& TDebugProcedure::GetEvalQuery()
{
    // The dataset is made once, on the source object's connection. The Transaction check guards
    // against a routine that has no debug transaction at all.
    if (!FEvalQuery) {
        Assert(Transaction != nullptr, DebugProcedureUnit,
               QStringLiteral("No transaction assigned to TDebugProcedure, cannot get EvalQuery"));
        TDBW_Connection* connection = GetSourceObject()->Connection();
        Assert(
            connection != nullptr, DebugProcedureUnit,
            QStringLiteral("No connection assigned to the routine's schema, cannot get EvalQuery"));
        FEvalQuery = connection->CreateDataset();
        // A character value keeps its trailing blanks, whatever the type it
        // goes to: the server assigns a CHAR result (a CASE or IIF over
        // literals of different lengths) with its blanks to a VARCHAR too.
        FEvalQuery->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
    }
    // Rebinds on each call, so evaluations follow an autonomous transaction while one runs and go
    // back to the debug transaction after it ends.
    if (FEvalQuery->GetTransaction() != RunningTransaction())
        FEvalQuery->SetTransaction(RunningTransaction());
    return *FEvalQuery;
}

TEvaluationCache& TDebugProcedure::EvaluationCache()
{
    // A copy made before its original first asked for the cache inherits null, and settles here on
    // the debugger's shared cache or, without a debugger, on its own fresh one.
    if (!FEvaluationCache)
        FEvaluationCache =
            Debugger ? Debugger->SharedEvaluation() : std::make_shared<TEvaluationCache>();
    return *FEvaluationCache;
}

void TDebugProcedure::SetEvaluationCache(std::shared_ptr<TEvaluationCache> cache)
{
    FEvaluationCache = std::move(cache);
}

TTemplateCache& TDebugProcedure::Templates()
{
    if (!FTemplates)
        FTemplates = std::make_unique<TTemplateCache>();
    return *FTemplates;
}

void TDebugProcedure::EvaluateUserExpression(const QString& text, Variant& value,
                                             std::uint8_t dataType, int& status)
{
    // The guard puts back the earlier flag even when EvaluateExpression throws. A nested user
    // evaluation therefore restores the outer state rather than clearing it.
    struct TUserText
    {
        bool& Flag;
        bool Before;
        ~TUserText() { Flag = Before; }
    } scope{FUserText, FUserText};
    FUserText = true;
    EvaluateExpression(text, value, dataType, status);
}

IDebugRoutineSource* TDebugProcedure::GetSourceObject() const
{
    Assert(FSourceObject != nullptr, DebugProcedureUnit,
           QStringLiteral("No Source Object assigned to DebugProcedure."));
    return FSourceObject;
}

void TDebugProcedure::SetSourceObject(IDebugRoutineSource* source)
{
    FSourceObject = source;
    IsRecursive = source && source->CallsItself();
}

QString TDebugProcedure::GetDebugSource() const
{
    if (!FSourceObject)
        throw EDebuggerError(QStringLiteral("No debug source: no object assigned."));
    const QString source = FSourceObject->DebugSource();
    // Only a stored function's source loses its trailing whitespace; every other kind is returned
    // exactly as the source object gives it.
    if (FSourceObject->ObjectKind() != DebugObjectKind::StoredFunction)
        return source;
    qsizetype end = source.size();
    while (end > 0 && source[end - 1].isSpace())
        --end;
    return source.left(end);
}

void TDebugProcedure::ClearException()
{
    FPendingException.ExceptionName.clear();
    FPendingException.SQLCODE.clear();
    FPendingException.GDSCODE.clear();
    FPendingException.Message.clear();
    FPendingException.Statement = nullptr;
}

void TDebugProcedure::ReadErrorInfo(const std::exception& error, QString& sqlcode, QString& gdscode,
                                    QString& message) const
{
    sqlcode.clear();
    gdscode.clear();
    // Only a server runtime error carries codes; any other error leaves both empty. The message
    // comes from the engine's own Exception type when it is one, otherwise from what().
    if (const auto* server = dynamic_cast<const EDebuggerServerRuntimeError*>(&error)) {
        sqlcode = server->SQLCODE;
        gdscode = server->GDSCODE;
    }
    const auto* ours = dynamic_cast<const Exception*>(&error);
    message = ours ? ours->Message() : QString::fromUtf8(error.what());
}

void TDebugProcedure::HandleException(const std::exception& error, TDebugStatement* statement)
{
    FPendingException.ClassName = PlainClassName(typeid(error));
    QString message;
    ReadErrorInfo(error, FPendingException.SQLCODE, FPendingException.GDSCODE, message);
    // Without a name, the message is what makes the error pending.
    if (message.trimmed().isEmpty())
        message = QStringLiteral("%1 raised without a message.").arg(FPendingException.ClassName);
    // The special variables change only when the error brought a code, so an error without codes
    // leaves the values of an earlier one in place.
    if (!FPendingException.SQLCODE.isEmpty())
        SetSpecialVariable(QStringLiteral("SQLCODE"), FPendingException.SQLCODE.toLongLong());
    if (!FPendingException.GDSCODE.isEmpty())
        SetSpecialVariable(QStringLiteral("GDSCODE"), FPendingException.GDSCODE.toLongLong());
    // Only a user exception has a name; the database classes give it its
    // stored name when the server raised one.
    const auto* raised = dynamic_cast<const EDebuggerServerRuntimeError*>(&error);
    // An error that did not come from the server always gets an empty name.
    SetException(raised ? raised->ExceptionName : QString(), message, statement);
}

void TDebugProcedure::SetException(const QString& name, const QString& message,
                                   TDebugStatement* statement)
{
    FPendingException.ExceptionName = name;
    FPendingException.Message = message;
    FPendingException.Statement = statement;
    // The undo warning comes before the exception text, and the event is raised last, after both
    // messages have been reported.
    const int model = GetExceptionModel();
    if (model == 1 || model == 3)
        ReportMessage(nullptr, QStringLiteral("Warning"),
                      QStringLiteral("An exception has occurred - during actual execution all data "
                                     "changes in the current BEGIN..END block are undone."));
    // The "SQLCODE/GDSCODE: message" form is used only when both codes are present. With just one
    // of them, the plain message is shown.
    if (!FPendingException.SQLCODE.isEmpty() && !FPendingException.GDSCODE.isEmpty())
        ReportMessage(
            nullptr, QStringLiteral("Exception"),
            QStringLiteral("%1/%2: %3")
                .arg(FPendingException.SQLCODE, FPendingException.GDSCODE, message.trimmed()));
    else
        ReportMessage(nullptr, QStringLiteral("Exception"), message.trimmed());
    if (OnExceptionRaised)
        OnExceptionRaised(this, statement);
}

void TDebugProcedure::RegisterStatement(TDebugStatement*)
{
    // Any node added to the tree makes the flat list stale; the next GetAllStatements rebuilds it.
    FAllStatementsBuilt = false;
}

void TDebugProcedure::Reset()
{
    TDebugBeginEndBlock::Reset();
    // Each node in the pre-order list is reset, not just the block's direct children. Breakpoints
    // survive a reset, and only their hit counts start again from zero.
    for (TInterpretedDebugStatement* statement : GetAllStatements())
        statement->Reset();
    ClearException();
    for (const auto& breakpoint : FBreakpoints)
        breakpoint->Hits = 0;
}

TInterpretedDebugStatement* TDebugProcedure::Step()
{
    // A null CurrentChild means the call has not begun yet, so defaults are applied once per call.
    // Inputs and in-out parameters keep the values the caller passed.
    if (!CurrentChild)
        for (const auto& variable : Variables()) {
            if (variable->DefaultValue.isEmpty() || (variable->Kind != DebugVariableKind::Local &&
                                                     variable->Kind != DebugVariableKind::Output))
                continue;
            Variant value;
            int status = 0;
            // The status is ignored here. In the base class only number literals get a value from
            // EvaluateExpression.
            EvaluateExpression(variable->DefaultValue, value, variable->DataType, status);
            AssignVariable(this, variable->Name, value, variable.get(), true);
        }
    return TDebugBeginEndBlock::Step();
}

void TDebugProcedure::LoadRoutineVariables(IDebugRoutineSource* routine)
{
    Assert(routine != nullptr, DebugProcedureUnit);
    const auto take = [this](const TDebugParameterInfo& parameter, std::uint8_t kind) {
        TDebugVariable* variable = AddVariable();
        variable->Name = parameter.Name;
        variable->Kind = kind;
        variable->DataType = parameter.DataType;
        variable->Size = parameter.Size;
        variable->TypeText = parameter.TypeText;
        variable->Scale = parameter.Scale;
        variable->DefaultValue = parameter.DefaultValue;
        variable->TextType = parameter.TextType;
    };
    const std::vector<TDebugParameterInfo> parameters = routine->Parameters();
    switch (routine->ObjectKind()) {
    case DebugObjectKind::StoredProcedure:
        // Inputs and in-out parameters come first, in declaration order. Outputs follow, and any
        // output whose name is already a variable is skipped, so each name appears once.
        for (const auto& parameter : parameters)
            if (parameter.Direction == TDebugParameterDirection::Input ||
                parameter.Direction == TDebugParameterDirection::InputOutput)
                take(parameter, parameter.Direction == TDebugParameterDirection::InputOutput
                                    ? DebugVariableKind::InputOutput
                                    : DebugVariableKind::Input);
        for (const auto& parameter : parameters)
            if (parameter.Direction == TDebugParameterDirection::Output &&
                !FindVariableIn(Variables(), parameter.Name))
                take(parameter, DebugVariableKind::Output);
        break;
    case DebugObjectKind::StoredFunction:
        // A function's parameters all become inputs here. Its result is added only by the
        // interpreted override.
        for (const auto& parameter : parameters)
            if (parameter.Direction != TDebugParameterDirection::Result)
                take(parameter, DebugVariableKind::Input);
        break;
    default:
        // Triggers, modules and any other kind raise rather than load nothing.
        throw EDebuggerError(QStringLiteral("Unsupported routine type in debugger."));
    }
}

void TDebugProcedure::EvaluateExpression(const QString& text, Variant& value, std::uint8_t dataType,
                                         int& status)
{
    status = 0;
    // The base class answers only numbers. A text it cannot read leaves value untouched while
    // status still reports 0.
    ParseNumberLiteral(text.trimmed(), dataType, value);
}

void TDebugProcedure::AssignStateTo(TDebugProcedure&) const {}

std::unique_ptr<TDebugProcedure> TDebugProcedure::CreateRuntimeCopy()
{
    std::unique_ptr<TDebugProcedure> copy = CreateInstance();
    Assert(copy != nullptr, DebugProcedureUnit);
    copy->RoutineName = RoutineName;
    copy->SchemaName = SchemaName;
    copy->ModuleName = ModuleName;
    copy->Transaction = Transaction;
    copy->OnMessage = OnMessage;
    copy->OnExecuteDML = OnExecuteDML;
    copy->OnOutputResults = OnOutputResults;
    copy->OnExceptionRaised = OnExceptionRaised;
    copy->Debugger = Debugger;
    copy->FEvaluationCache = FEvaluationCache;
    // SetSourceObject recomputes IsRecursive from the source, and the next line then overwrites it
    // with the original's flag.
    copy->SetSourceObject(FSourceObject);
    copy->IsRecursive = IsRecursive;
    // The copy starts with the caller's SQLCODE, GDSCODE and ROW_COUNT values.
    copy->FSpecialVariables = FSpecialVariables;
    // Class state is handed over before the variables are loaded and the tree is built, so both of
    // those steps already see it.
    AssignStateTo(*copy);
    // Variables are loaded afresh from the source object, so the copy never sees the original's
    // runtime values.
    if (FSourceObject && (FSourceObject->ObjectKind() == DebugObjectKind::StoredProcedure ||
                          FSourceObject->ObjectKind() == DebugObjectKind::StoredFunction))
        copy->LoadRoutineVariables(FSourceObject);
    if (TreeGenerated)
        copy->GenerateExecutionTree();
    return copy;
}

std::int64_t TDebugProcedure::GetSpecialVariable(const QString& name) const
{
    bool ok = false;
    // A missing name or a non-integer value both read as 0.
    const std::int64_t value = FSpecialVariables.Values(name.toUpper()).toLongLong(&ok);
    return ok ? value : 0;
}

void TDebugProcedure::SetSpecialVariable(const QString& name, std::int64_t value)
{
    FSpecialVariables.SetValue(name.toUpper(), QString::number(value));
}

bool TDebugProcedure::HasSpecialVariable(const QString& name) const
{
    // Also matches a name as written, although SetSpecialVariable always stores upper case.
    return FSpecialVariables.IndexOfName(name) >= 0 ||
           FSpecialVariables.IndexOfName(name.toUpper()) >= 0;
}

void TDebugProcedure::CollectStatements(TInterpretedDebugStatement* node)
{
    FAllStatements.push_back(node);
    // Pre-order: a node comes before everything nested in it, and recursion descends only through
    // multi-statement nodes.
    if (auto* multi = dynamic_cast<TDebugMultiStatement*>(node))
        for (int i = 0; i < multi->StatementCount(); ++i)
            CollectStatements(multi->Statements(i));
}

const std::vector<TInterpretedDebugStatement*>& TDebugProcedure::GetAllStatements()
{
    if (!FAllStatementsBuilt) {
        FAllStatements.clear();
        for (int i = 0; i < StatementCount(); ++i)
            CollectStatements(Statements(i));
        FAllStatementsBuilt = true;
    }
    return FAllStatements;
}

TInterpretedDebugStatement* TDebugProcedure::FindStatementAtLine(int line)
{
    // When several statements start on one line, the first in pre-order wins, which is the
    // outermost one.
    for (TInterpretedDebugStatement* statement : GetAllStatements())
        if (statement->Position() && statement->Line() == line)
            return statement;
    return nullptr;
}

TBreakPointInfo* TDebugProcedure::FindBreakpoint(int line) const
{
    for (const auto& breakpoint : FBreakpoints)
        if (breakpoint->Line == line)
            return breakpoint.get();
    return nullptr;
}

TBreakPointInfo* TDebugProcedure::AddBreakpoint(int line)
{
    TInterpretedDebugStatement* statement = FindStatementAtLine(line);
    // A line where no statement begins gets no breakpoint and returns null.
    if (!statement)
        return nullptr;
    auto breakpoint = std::make_unique<TBreakPointInfo>();
    breakpoint->Line = line;
    breakpoint->Statement = statement;
    FBreakpoints.push_back(std::move(breakpoint));
    return FBreakpoints.back().get();
}

std::unique_ptr<TBreakPointInfo>
TDebugProcedure::RemoveBreakpointFromList(TBreakPointInfo* breakpoint)
{
    auto found = std::find_if(FBreakpoints.begin(), FBreakpoints.end(),
                              [breakpoint](const auto& own) { return own.get() == breakpoint; });
    // An unknown record returns null and leaves the list unchanged.
    if (found == FBreakpoints.end())
        return nullptr;
    std::unique_ptr<TBreakPointInfo> removed = std::move(*found);
    FBreakpoints.erase(found);
    return removed;
}

void TDebugProcedure::BreakpointEnabledChanged(TBreakPointInfo*, bool) {}

SourcePosition* TDebugProcedure::AddPosition(const SourcePosition& position)
{
    // The returned pointer stays valid until ClearPositions.
    FPositions.push_back(position);
    return &FPositions.back();
}

void TDebugProcedure::ReportMessage(TDebugStatement* statement, const QString& category,
                                    const QString& text)
{
    if (OnMessage)
        OnMessage(this, statement, category, text);
}

void TDebugProcedure::OutputResults(const QStringList& values)
{
    if (OnOutputResults)
        OnOutputResults(this, values);
}

void TDebugProcedure::NotifyExecuteDML(TDebugStatement* statement)
{
    // The event fires before ROW_COUNT is updated. Only row-count statements change ROW_COUNT and
    // the written-row total.
    if (OnExecuteDML)
        OnExecuteDML(this, statement);
    if (auto* counted = dynamic_cast<TDebugRowCountStatement*>(statement)) {
        SetSpecialVariable(QStringLiteral("ROW_COUNT"), counted->RowCount);
        FWrittenRows = counted->WrittenRowsAfter(FWrittenRows);
    }
}

// ---------------------------------------------------------------------------
// TInterpretedDebugProcedure

void TInterpretedDebugProcedure::LoadRoutineVariables(IDebugRoutineSource* routine)
{
    TDebugProcedure::LoadRoutineVariables(routine);
    // After the base loading, a function also gets its result variable. It carries no default
    // value, since it is assigned only by the routine's code.
    if (routine->ObjectKind() != DebugObjectKind::StoredFunction)
        return;
    for (const auto& parameter : routine->Parameters()) {
        if (parameter.Direction != TDebugParameterDirection::Result)
            continue;
        TDebugVariable* result = AddVariable();
        result->Name = parameter.Name;
        result->Kind = DebugVariableKind::Result;
        result->DataType = parameter.DataType;
        result->Size = parameter.Size;
        result->TypeText = parameter.TypeText;
        result->Scale = parameter.Scale;
        result->TextType = parameter.TextType;
    }
}

void EvaluateLiteral(const QString& text, Variant& value, std::uint8_t dataType)
{
    const QString trimmed = text.trimmed();
    // NULL is matched ignoring case, as "null" or "Null".
    if (trimmed.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0) {
        value = Variant::Null();
        return;
    }
    if (IsQuotedStringLiteral(trimmed)) {
        const QString content = StringLiteralContent(trimmed);
        // A plain quoted word such as 'TODAY' leaves value unchanged so the server can read it.
        // 'now', 'null' and any text that is not a word become the string itself.
        if (!IsPlainWordLiteral(content))
            value = content;
        return;
    }
    ParseNumberLiteral(trimmed, dataType, value);
}

TStringList& TInterpretedRoutineState::GetKnownNames(const std::function<void()>& load)
{
    // The list exists before load runs, so a load that reaches it through GetKnownNames again gets
    // the same list instead of looping. The load runs only on first use.
    if (!FKnownNames) {
        FKnownNames = std::make_unique<TStringList>();
        load();
    }
    return *FKnownNames;
}

bool TInterpretedRoutineState::HasMessages(std::initializer_list<TMessageLevel> levels) const
{
    for (int i = 0; i < FMessages.Count(); ++i) {
        // Each message's object is its source position. Messages without a position cannot match
        // any level.
        const auto* position = static_cast<const SourcePosition*>(FMessages.Objects(i));
        if (position &&
            std::find(levels.begin(), levels.end(), position->MessageLevel) != levels.end())
            return true;
    }
    return false;
}

void TInterpretedRoutineState::AddMessage(TMessageLevel level, SourcePosition* position,
                                          const QString& text)
{
    // A position's level only rises, so its worst message decides it. The message is kept even
    // when position is null.
    if (position && position->MessageLevel < level)
        position->MessageLevel = level;
    FMessages.AddObject(text, position);
}
