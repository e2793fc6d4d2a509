#include "engine/SubRoutines.h"

#include "engine/DebugRoutines.h"
#include "engine/Debugger.h"
#include "engine/FunctionCalls.h"
#include "tokenizer/SQLTokenizer.h"
#include "engine/DebugValues.h"

#include <algorithm>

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
    const bool entered = std::any_of(routine.FunctionResults.begin(), routine.FunctionResults.end(),
                                     [](const TFunctionResult& kept) { return !kept.Used; });
    if ((declared.empty() && !inModule && !entered) || !routine.Debugger)
        return false;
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
            kept->Used = true;
            returned = kept->Result;
        } else {
            if (!FindSubRoutine(declared, call.Name, true) &&
                !(inModule && call.Name.contains(QLatin1Char('.'))))
                continue;
            IDebugRoutineSource* source =
                routine.Debugger->FindCallee(routine, call.Name, DebugObjectKind::StoredFunction);
            if (!source || !source->IsPrivate())
                continue;
            returned = routine.Debugger->CallSubFunction(routine, *source, call.Arguments);
        }
        substituted += text.mid(copied, call.Start - copied);
        substituted += ValueToTypedSQLLiteral(returned);
        copied = call.End;
        found = true;
    }
    if (!found)
        return false;
    result = substituted + text.mid(copied);
    return true;
}
