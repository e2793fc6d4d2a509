#include "engine/DebugProceduralStatements.h"

QStringList TDebugProceduralStatement::GetOutputTargets() const
{
    QStringList names;
    for (const TDebugVariable* variable : OutputVariables)
        names << variable->Name;
    return names;
}

TDebugVariable* TDebugProceduralStatement::FindInputVariable(const QString& text) const
{
    const QString bare =
        text.size() >= 2 && text.startsWith(QLatin1Char(':')) ? text.mid(1) : text;
    for (TDebugVariable* variable : InputVariables)
        if (variable->Name.compare(text, Qt::CaseInsensitive) == 0 ||
            variable->Name.compare(bare, Qt::CaseInsensitive) == 0)
            return variable;
    return nullptr;
}
