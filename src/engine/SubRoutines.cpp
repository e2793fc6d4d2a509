/*
 * Lets a routine's sub-routines run where the server cannot run them directly. A declared
 * sub-routine can stand as a routine source of its own, and it still sees the other sub-routines
 * declared beside it. Calls in an expression to private or sub-functions can be run by the
 * debugger and written back into the expression as typed literals. The same goes for results that
 * Trace Into brought back. A data statement can be wrapped in an EXECUTE BLOCK that carries the
 * visible sub-routine declarations, and a statement's :name parameters can be replaced by the
 * current values as literals.
 */
#include "engine/SubRoutines.h"

#include "engine/DebugRoutines.h"
#include "engine/DebugValues.h"
#include "engine/Debugger.h"
#include "engine/FunctionCalls.h"
#include "tokenizer/IBTokenizer.h"
#include "tokenizer/SQLTokenizer.h"

#include <algorithm>

// Holds a reference to parent, so the parent source must outlive this one. It keeps the whole
// declared list plus an index, so a sub-routine debugged on its own can still find its siblings.
TSubRoutineSource::TSubRoutineSource(const IDebugRoutineSource& parent,
                                     std::vector<TSubRoutineDeclaration> declared,
                                     std::size_t index)
    : FParent(parent), FDeclared(std::move(declared)), FIndex(index)
{
    Assert(FIndex < FDeclared.size(), DebugProcedureUnit);
}

int TSubRoutineSource::ObjectKind() const
{
    return Declaration().Function ? DebugObjectKind::StoredFunction
                                  : DebugObjectKind::StoredProcedure;
}

// A declaration F under parent P is named "P.F".
QString TSubRoutineSource::Name() const
{
    return FParent.Name() + QLatin1Char('.') + Declaration().Name;
}

std::vector<TDebugParameterInfo> TSubRoutineSource::Parameters() const
{
    return Declaration().Parameters;
}

QString TSubRoutineSource::DebugSource() const
{
    return Declaration().Source;
}

// Uses the routine's own list when it has one or has no source object. Otherwise it uses the list
// of the sub-routine source it was made from, so a sub-routine sees its siblings. Failing both, it
// returns the routine's own empty list.
const std::vector<TSubRoutineDeclaration>& VisibleSubRoutines(const TDebugProcedure& routine)
{
    if (!routine.SubRoutines.empty() || !routine.HasSourceObject())
        return routine.SubRoutines;
    if (const auto* sub = dynamic_cast<const TSubRoutineSource*>(routine.GetSourceObject()))
        return sub->Declared();
    return routine.SubRoutines;
}

// Both names go through StoredNameOf and the kind must match, so a procedure and a function of the
// same name are told apart. The first match wins.
const TSubRoutineDeclaration* FindSubRoutine(const std::vector<TSubRoutineDeclaration>& declared,
                                             const QString& name, bool function)
{
    const QString stored = StoredNameOf(name);
    for (const auto& declaration : declared)
        if (declaration.Function == function && StoredNameOf(declaration.Name) == stored)
            return &declaration;
    return nullptr;
}

bool SubstituteSubFunctionCalls(TDebugProcedure& routine, const QString& text, QString& result)
{
    const std::vector<TSubRoutineDeclaration>& declared = VisibleSubRoutines(routine);
    // A routine of a package calls the package's routines by names the
    // parser has qualified; the private ones the server does not run from
    // outside the package.
    const QString module =
        routine.HasSourceObject() ? routine.GetSourceObject()->ModuleName() : QString();
    const bool inModule = !module.isEmpty();
    // An unused kept result means Trace Into already ran a call in this text, so substitution is
    // needed even when no sub-routine is named.
    const bool entered = std::any_of(routine.FunctionResults.begin(), routine.FunctionResults.end(),
                                     [](const TFunctionResult& kept) { return !kept.Used; });
    // On false, result is left untouched and the caller keeps the text as it is.
    if ((declared.empty() && !inModule && !entered) || !routine.Debugger)
        return false;
    // A cheap textual pre-check so the text is tokenized only when a call could apply.
    bool mentioned = entered || (inModule && text.contains(QLatin1Char('.')) &&
                                 text.contains(module, Qt::CaseInsensitive));
    for (const auto& declaration : declared)
        if (declaration.Function &&
            text.contains(DequoteText(declaration.Name), Qt::CaseInsensitive))
            mentioned = true;
    if (!mentioned)
        return false;

    QString substituted;
    qsizetype copied = 0;
    bool found = false;
    for (const TCallInText& call : CallsInText(text)) {
        // Inside a call already replaced.
        if (call.Start < copied)
            continue;
        const QString callText = text.mid(call.Start, call.End - call.Start);
        // A result Trace Into brought back for this call.
        const auto kept =
            std::find_if(routine.FunctionResults.begin(), routine.FunctionResults.end(),
                         [&callText](const TFunctionResult& result) {
                             return !result.Used && result.CallText == callText;
                         });
        TDebugVariable returned;
        if (kept != routine.FunctionResults.end()) {
            // Marked used, so a second identical call text takes the next kept result rather than
            // this one again.
            kept->Used = true;
            returned = kept->Result;
        } else {
            // A qualified name inside a package is a candidate too. FindCallee decides, and only
            // private callees are run here; public ones are left to the server.
            if (!FindSubRoutine(declared, call.Name, true) &&
                !(inModule && call.Name.contains(QLatin1Char('.'))))
                continue;
            IDebugRoutineSource* source =
                routine.Debugger->FindCallee(routine, call.Name, DebugObjectKind::StoredFunction);
            if (!source || !source->IsPrivate())
                continue;
            returned = routine.Debugger->CallSubFunction(routine, *source, call.Arguments);
        }
        // Copies the text up to the call, then the literal, and moves past the closing
        // parenthesis.
        substituted += text.mid(copied, call.Start - copied);
        substituted += ValueToTypedSQLLiteral(returned);
        copied = call.End;
        found = true;
    }
    if (!found)
        return false;
    // Appends the text after the last replaced call.
    result = substituted + text.mid(copied);
    return true;
}

namespace {

// EXECUTE BLOCK [RETURNS (returns)] AS, the sub-routines, BEGIN body END.
QString SubRoutineBlock(const TDebugProcedure& routine, const QString& returns, const QString& body)
{
    QString block = QStringLiteral("EXECUTE BLOCK");
    if (!returns.isEmpty())
        block += QStringLiteral(" RETURNS (") + returns + u')';
    block += QStringLiteral(" AS\n");
    // Declared ahead first, then defined in the order the routine defines
    // them: each is declared before any definition calls it, as in the
    // routine.
    std::vector<const TSubRoutineDeclaration*> defined;
    // Forward declarations are emitted in the visible order; full definitions are then sorted by
    // their offset in the routine.
    for (const TSubRoutineDeclaration& declaration : VisibleSubRoutines(routine)) {
        if (!declaration.AheadText.isEmpty())
            block += declaration.AheadText + u'\n';
        if (!declaration.Text.isEmpty())
            defined.push_back(&declaration);
    }
    std::stable_sort(defined.begin(), defined.end(),
                     [](const auto* a, const auto* b) { return a->TextOffset < b->TextOffset; });
    for (const TSubRoutineDeclaration* declaration : defined)
        block += declaration->Text + u'\n';
    return block + QStringLiteral("BEGIN\n") + body + QStringLiteral("\nEND");
}

} // namespace

QString SubRoutineCommandBlock(const TDebugProcedure& routine, const QString& statement)
{
    // ROW_COUNT is captured and suspended as the block's single row, so the caller reads the
    // number of rows affected.
    return SubRoutineBlock(routine, QStringLiteral("TAMRIN_ROWS INTEGER"),
                           statement.trimmed() +
                               QStringLiteral(";\nTAMRIN_ROWS = ROW_COUNT;\nSUSPEND;"));
}

QString SubRoutineSelectBlock(const TDebugProcedure& routine, const QString& select,
                              const std::vector<TDebugVariable*>& targets)
{
    QStringList columns;
    QStringList into;
    // Each target gets a column TAMRIN_C1, TAMRIN_C2, and so on, typed as that variable. With two
    // targets, the select ends "INTO :TAMRIN_C1, :TAMRIN_C2".
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const QString type = ServerTypeText(*targets[i]);
        if (type.isEmpty())
            throw EDebuggerError(QStringLiteral("The type of %1 cannot be named, so the statement "
                                                "calling a sub-routine cannot be run.")
                                     .arg(targets[i]->Name));
        const QString name = QStringLiteral("TAMRIN_C%1").arg(i + 1);
        columns << name + u' ' + type;
        into << u':' + name;
    }
    return SubRoutineBlock(routine, columns.join(QStringLiteral(", ")),
                           QStringLiteral("FOR ") + select.trimmed() + QStringLiteral("\nINTO ") +
                               into.join(QStringLiteral(", ")) + QStringLiteral("\nDO SUSPEND;"));
}

QString WithValuesWrittenIn(TDebugProcedure& routine, const QString& sql)
{
    TIBSQLTokenizer tokenizer;
    tokenizer.GetWordFactory()->SetStopAtDot(false);
    tokenizer.SetText(sql);
    TTokenString tokens(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
    QString written;
    qsizetype copied = 0;
    // Stops one token short because each match needs a colon and the token after it.
    for (int i = 0; i + 1 < tokens.Count(); ++i) {
        const TToken& colon = *tokens.Items(i);
        const TToken& name = *tokens.Items(i + 1);
        // The name must start right after the colon, so ": X" with a space between is not taken as
        // a parameter.
        if (colon.Value != QLatin1String(":") || name.Offset != colon.Offset + 1 ||
            (name.Kind != TokenKind::Word && name.Kind != TokenKind::Ident))
            continue;
        const TDebugVariable* variable = routine.FindVariable(name.Value);
        // Names that are not variables of the routine stay as written.
        if (!variable)
            continue;
        // A space goes before the literal so that it never runs into the preceding token.
        written +=
            sql.mid(copied, colon.Offset - copied) + u' ' + ValueToTypedSQLLiteral(*variable);
        copied = name.Offset + name.Value.size();
        // Skips the name token that was just replaced.
        ++i;
    }
    return written + sql.mid(copied);
}
