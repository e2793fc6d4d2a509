/*
 * Counts the parameters of a stored procedure or function by direction and flattens a statement
 * tree. Only InputOutput parameters count on both sides. The tree is walked depth first, and only
 * TDebugMultiStatement nodes are opened.
 */
#include "engine/DebugStatementTree.h"

#include "engine/DebugProcedure.h"

namespace {

// output picks which directions count. For example, parameters In, Out and InOut give an input
// count of 2 and an output count of 2.
int CountParameters(TDebugProcedure* routine, bool output)
{
    IDebugRoutineSource* source = routine->GetSourceObject();
    const int kind = source->ObjectKind();
    // The message names HasInputParams even when HasOutputParams asked.
    if (kind != DebugObjectKind::StoredProcedure && kind != DebugObjectKind::StoredFunction)
        throw EDebuggerError(QStringLiteral("Unknown routine type in HasInputParams."));
    int count = 0;
    for (const TDebugParameterInfo& parameter : source->Parameters()) {
        const bool isInput = parameter.Direction == TDebugParameterDirection::Input ||
                             parameter.Direction == TDebugParameterDirection::InputOutput;
        const bool isOutput = parameter.Direction == TDebugParameterDirection::Output ||
                              parameter.Direction == TDebugParameterDirection::InputOutput;
        if (output ? isOutput : isInput)
            ++count;
    }
    return count;
}

// Pre-order: a node is listed before the statements it holds. Any node that is not a
// TDebugMultiStatement is treated as a leaf.
void CollectStatements(TInterpretedDebugStatement* statement,
                       std::vector<TInterpretedDebugStatement*>& list)
{
    list.push_back(statement);
    if (auto* multi = dynamic_cast<TDebugMultiStatement*>(statement))
        for (int i = 0; i < multi->StatementCount(); ++i)
            CollectStatements(multi->Statements(i), list);
}

} // namespace

bool HasInputParams(TDebugProcedure* routine)
{
    return CountParameters(routine, false) > 0;
}

bool HasOutputParams(TDebugProcedure* routine)
{
    return CountParameters(routine, true) > 0;
}

std::vector<TInterpretedDebugStatement*> GetAllStatements(TInterpretedDebugStatement* statement)
{
    std::vector<TInterpretedDebugStatement*> list;
    // A null statement gives an empty list.
    if (statement)
        CollectStatements(statement, list);
    return list;
}
