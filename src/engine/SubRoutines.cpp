#include "engine/SubRoutines.h"

#include "engine/DebugRoutines.h"
#include "engine/Debugger.h"
#include "tokenizer/IBTokenizer.h"
#include "tokenizer/SQLTokenizer.h"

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

const std::vector<TSubRoutineDeclaration>& VisibleSubRoutines(const TDebugProcedure& routine)
{
    if (!routine.SubRoutines.empty() || !routine.HasSourceObject())
        return routine.SubRoutines;
    if (const auto* sub = dynamic_cast<const TSubRoutineSource*>(routine.GetSourceObject()))
        return sub->Declared();
    return routine.SubRoutines;
}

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
    if ((declared.empty() && !inModule) || !routine.Debugger)
        return false;
    bool mentioned =
        inModule && text.contains(QLatin1Char('.')) && text.contains(module, Qt::CaseInsensitive);
    for (const auto& declaration : declared)
        if (declaration.Function &&
            text.contains(DequoteText(declaration.Name), Qt::CaseInsensitive))
            mentioned = true;
    if (!mentioned)
        return false;

    TIBSQLTokenizer tokenizer;
    tokenizer.GetWordFactory()->SetStopAtDot(false);
    tokenizer.SetText(text);
    TTokenString tokens(&tokenizer, toIgnoreWhiteSpace | toIgnoreComments);
    const auto value = [&tokens](int index) -> QString {
        return index >= 0 && index < tokens.Count() ? tokens.Items(index)->Value : QString();
    };
    QString substituted;
    qsizetype copied = 0;
    bool found = false;
    for (int i = 0; i + 1 < tokens.Count(); ++i) {
        const TToken& token = *tokens.Items(i);
        if ((token.Kind != TokenKind::Word && token.Kind != TokenKind::Ident) ||
            value(i + 1) != QLatin1String("(") || value(i - 1) == QLatin1String(":") ||
            value(i - 1) == QLatin1String("."))
            continue;
        if (!FindSubRoutine(declared, token.Value, true) &&
            !(inModule && token.Value.contains(QLatin1Char('.'))))
            continue;
        // The arguments, split at the commas outside inner parentheses.
        std::vector<QString> arguments;
        qsizetype argumentStart = tokens.Items(i + 1)->Offset + 1;
        int depth = 0;
        int closing = -1;
        for (int k = i + 1; k < tokens.Count() && closing < 0; ++k) {
            const TToken& next = *tokens.Items(k);
            if (next.Value == QLatin1String("(")) {
                ++depth;
            } else if (next.Value == QLatin1String(")")) {
                if (--depth == 0) {
                    closing = k;
                    arguments.push_back(text.mid(argumentStart, next.Offset - argumentStart));
                }
            } else if (next.Value == QLatin1String(",") && depth == 1) {
                arguments.push_back(text.mid(argumentStart, next.Offset - argumentStart));
                argumentStart = next.Offset + 1;
            }
        }
        if (closing < 0)
            break;
        if (arguments.size() == 1 && arguments.front().trimmed().isEmpty())
            arguments.clear();
        IDebugRoutineSource* source =
            routine.Debugger->FindCallee(routine, token.Value, DebugObjectKind::StoredFunction);
        if (!source || !source->IsPrivate())
            continue;
        const TDebugVariable returned =
            routine.Debugger->CallSubFunction(routine, *source, arguments);
        substituted += text.mid(copied, token.Offset - copied);
        substituted += ValueToTypedSQLLiteral(returned);
        copied = tokens.Items(closing)->Offset + 1;
        i = closing;
        found = true;
    }
    if (!found)
        return false;
    result = substituted + text.mid(copied);
    return true;
}
