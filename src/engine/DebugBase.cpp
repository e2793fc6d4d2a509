/*
 * Supports the debugger's routines and call stack: display text for statements, matching variable
 * names by SQL quoting rules, linking each statement to its routine, and call stack items holding
 * copies of variable values. TCallStack keeps the newest item at the front and moves popped items
 * to a separate list, which the next Push clears. An item's variables are copied in at Push, saved
 * and restored by StoreFrom and RestoreInto by name and kind, and shown in a caption built from
 * its input values or a trigger's row.
 */
#include "engine/DebugBase.h"

#include "db/DB.h"
#include "engine/DebugProcedure.h"
#include "engine/EvaluationCache.h"
#include "engine/DebugValues.h"

#include <QStringList>

#include <algorithm>
#include <map>

// Drops a leading ? and each colon that starts a variable name outside quotes: ?X = :Y + 1 shows
// as X = Y + 1, while a colon inside 'a:b' or right after a letter, digit, _ or $ stays.
QString StatementDisplayText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    const qsizetype start = text.startsWith(u'?') ? 1 : 0;
    QChar quote;
    for (qsizetype at = start; at < text.size(); ++at) {
        const QChar c = text[at];
        // Inside quotes only the matching closing quote matters; a doubled quote closes and
        // reopens, so its text stays inside.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u':' && at + 1 < text.size() &&
                   (text[at + 1].isLetter() || text[at + 1] == u'"' || text[at + 1] == u'_') &&
                   (shown.isEmpty() || !(shown.back().isLetterOrNumber() ||
                                         shown.back() == u'_' || shown.back() == u'$'))) {
            // A variable's colon: what the author wrote had none, or it
            // means nothing to the reader.
            continue;
        }
        shown += c;
    }
    return shown;
}

namespace {

bool IsQuoted(const QString& name)
{
    // A lone double quote is not quoted, since two characters are needed.
    return name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'));
}

QString WithoutQuotes(const QString& name)
{
    return IsQuoted(name) ? name.mid(1, name.size() - 2) : name;
}

} // namespace

// ---------------------------------------------------------------------------
// Variables

void CopyVariable(const TDebugVariable& source, TDebugVariable& target)
{
    // Kind and any field not listed here are left as they are; callers that create the target set
    // Kind themselves.
    target.Value = source.Value;
    target.InitialValue = source.InitialValue;
    target.DataType = source.DataType;
    target.Name = source.Name;
    target.TypeText = source.TypeText;
    target.TextType = source.TextType;
    target.Size = source.Size;
    target.Scale = source.Scale;
    target.NotNull = source.NotNull;
}

bool VariableNameMatches(const QString& declaredName, const QString& searchedName)
{
    const QString searched = searchedName.trimmed();
    // A quoted search is exact: it matches a declared name equal to it or one that becomes it when
    // quoted, so "Total" finds Total but not TOTAL.
    if (IsQuoted(searched))
        return declaredName == searched ||
               QLatin1Char('"') + declaredName + QLatin1Char('"') == searched;
    // An unquoted search ignores case and also matches a quoted declared name without its quotes:
    // total finds "Total".
    return declaredName.compare(searched, Qt::CaseInsensitive) == 0 ||
           (IsQuoted(declaredName) &&
            WithoutQuotes(declaredName).compare(searched, Qt::CaseInsensitive) == 0);
}

TDebugVariable* FindVariableIn(const TDebugVariableList& list, const QString& name,
                               TVariableKinds kinds)
{
    // The first variable of an allowed kind whose name matches is returned; later duplicates are
    // never found.
    for (const auto& variable : list)
        if (kinds.Contains(variable->Kind) && VariableNameMatches(variable->Name, name))
            return variable.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Records

TCursorInfo::TCursorInfo() = default;
TCursorInfo::~TCursorInfo() = default;

// ---------------------------------------------------------------------------
// TDebugStatement

TDebugStatement::TDebugStatement(SourcePosition* position, QString name, QString text)
    : FText(std::move(text)), FName(std::move(name)), FPosition(position)
{}

TDebugStatement::~TDebugStatement() = default;

void TDebugStatement::Initialize()
{
    // Nodes reach their routine only through this link, so a runtime copy's
    // nodes see that copy's variables and pending exception, never a global.
    for (TDebugStatement* node = this; node; node = node->ParentStatement()) {
        // The walk starts at this statement itself, so a routine links to itself; no routine above
        // raises an internal error.
        if (auto* routine = dynamic_cast<TDebugProcedure*>(node)) {
            FRoutine = routine;
            return;
        }
    }
    throw EDebuggerInternalError(QStringLiteral("No debug procedure found"));
}

// Statements that do not override these do nothing when executed or reset.
void TDebugStatement::Execute() {}

void TDebugStatement::Reset() {}

// ---------------------------------------------------------------------------
// TCallStackItem

void TCallStackItem::CopyVariablesFrom(const TDebugVariableList& list)
{
    for (const auto& source : list) {
        auto copy = std::make_unique<TDebugVariable>();
        CopyVariable(*source, *copy);
        copy->Kind = source->Kind;
        // Each copy starts from its initial value, not the value the source holds now.
        copy->Value = copy->InitialValue;
        FVariables.push_back(std::move(copy));
    }
}

void TCallStackItem::StoreFrom(const TDebugVariableList& list)
{
    for (const auto& source : list) {
        // A stored variable is matched by name and its own kind only.
        TDebugVariable* own = FindOwnVariable(source->Name, {source->Kind});
        if (!own) {
            // A new record would otherwise be a local variable and never be
            // found again under the kind it was stored for.
            FVariables.push_back(std::make_unique<TDebugVariable>());
            own = FVariables.back().get();
            own->Kind = source->Kind;
        }
        CopyVariable(*source, *own);
    }
}

void TCallStackItem::RestoreInto(TDebugVariableList& list) const
{
    // Only variables already stored are restored; others keep their current values.
    for (auto& target : list)
        if (const TDebugVariable* own = FindOwnVariable(target->Name, {target->Kind}))
            CopyVariable(*own, *target);
}

TDebugVariableList& TCallStackItem::GetRuntimeVariables()
{
    // A running routine's variables come first; the item's own copies only when it owns values.
    if (RuntimeRoutine)
        return RuntimeRoutine->Variables();
    if (OwnsValues)
        return FVariables;
    throw EDebuggerError(QStringLiteral("No runtime variables for this callstack item."));
}

TDebugVariable* TCallStackItem::FindRuntimeVariable(const QString& name, TVariableKinds kinds)
{
    return FindVariableIn(GetRuntimeVariables(), name, kinds);
}

TDebugVariable* TCallStackItem::FindOwnVariable(const QString& name, TVariableKinds kinds) const
{
    return FindVariableIn(FVariables, name, kinds);
}

QString TCallStackItem::GetSpecialVariable(const QString& name) const
{
    // Special variables exist only while a runtime routine is attached; the number comes back as
    // text.
    if (!RuntimeRoutine)
        throw EDebuggerError(
            QStringLiteral("No runtime special variables for this callstack item."));
    return QString::number(RuntimeRoutine->GetSpecialVariable(name));
}

QString TCallStackItem::GetDisplayName() const
{
    Assert(DesignRoutine != nullptr, DebugBaseUnit);
    QString name = DesignRoutine->RoutineName;
    // Schema, then module, then routine name, joined by dots: S.M.R.
    if (!DesignRoutine->ModuleName.isEmpty())
        name = DesignRoutine->ModuleName + QLatin1Char('.') + name;
    if (DesignRoutine->UsesSchemaQualifiedNames())
        name = DesignRoutine->SchemaName + QLatin1Char('.') + name;
    return name;
}

QString TCallStackItem::GetCaption() const
{
    QStringList arguments;
    // A trigger's row is named field by field, OLD before NEW; a context
    // the operation leaves all NULL (OLD of an insert, NEW of a delete) is
    // left out, so that the values read as the row they are.
    QStringList contextFields;
    std::map<QString, bool> contextHasValue;
    for (const auto& variable : FVariables) {
        if (!variable->IsContextField)
            continue;
        const QString context = variable->Name.section(u'.', 0, 0);
        // A context counts as having values once any one of its fields is not empty.
        contextHasValue[context] = contextHasValue[context] || !variable->Value.IsEmpty();
    }
    for (const auto& variable : FVariables) {
        if (variable->IsContextField) {
            if (contextHasValue[variable->Name.section(u'.', 0, 0)])
                contextFields << variable->Name + QLatin1Char('=') +
                                     ValueToDisplayText(variable->Value);
        } else if (variable->Kind == DebugVariableKind::Input ||
                   variable->Kind == DebugVariableKind::InputOutput) {
            arguments << ValueToDisplayText(variable->Value);
        }
    }
    // A stable sort moving every OLD. field ahead of the rest while keeping each group's order:
    // NEW.A, OLD.A becomes OLD.A, NEW.A.
    std::stable_sort(contextFields.begin(), contextFields.end(),
                     [](const QString& left, const QString& right) {
                         return left.startsWith(QLatin1String("OLD.")) &&
                                !right.startsWith(QLatin1String("OLD."));
                     });
    arguments += contextFields;
    // With no input values and no shown row the caption is the bare name, without empty
    // parentheses.
    if (arguments.isEmpty())
        return GetDisplayName();
    return GetDisplayName() + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// ---------------------------------------------------------------------------
// TCallStack

TCallStackItem* TCallStack::Items(int index) const
{
    Assert(index >= 0 && index < Count(), DebugBaseUnit);
    return FItems[static_cast<std::size_t>(index)].get();
}

TCallStackItem* TCallStack::CurrentStackItem() const
{
    Assert(!FItems.empty(), DebugBaseUnit,
           QStringLiteral("No CurrentStackItem if there's no call-stack."));
    // The front is the current, most recently pushed item.
    return FItems.front().get();
}

TCallStackItem* TCallStack::FindByRoutine(const TDebugProcedure* routine) const
{
    // The first match is the most recent item for the routine.
    for (const auto& item : FItems)
        if (item->DesignRoutine == routine)
            return item.get();
    return nullptr;
}

TCallStackItem* TCallStack::Push(TDebugProcedure* routine)
{
    Assert(routine != nullptr, DebugBaseUnit);
    auto item = std::make_unique<TCallStackItem>();
    item->DesignRoutine = routine;
    item->CallLine = 0;
    // Variables are copied in only for a routine without a module name or for the first item on
    // the stack.
    if (routine->ModuleName.isEmpty() || FItems.empty())
        item->CopyVariablesFrom(routine->Variables());
    FItems.insert(FItems.begin(), std::move(item));
    // Popped items are kept only until the next Push.
    FPopped.clear();
    return FItems.front().get();
}

void TCallStack::Pop()
{
    Assert(!FItems.empty(), DebugBaseUnit);
    // Popped items are appended, so index 0 of Popped is the first one popped since the last Push.
    FPopped.push_back(std::move(FItems.front()));
    FItems.erase(FItems.begin());
}

void TCallStack::Clear()
{
    // Popped items are left in place.
    FItems.clear();
}

TCallStackItem* TCallStack::Popped(int index) const
{
    Assert(index >= 0 && index < PoppedCount(), DebugBaseUnit);
    return FPopped[static_cast<std::size_t>(index)].get();
}
