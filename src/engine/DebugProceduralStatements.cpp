/*
 * Runs a stored procedure from a routine and puts its output parameters into the statement's named
 * variables. The procedure is prepared on the routine's connection and transaction. Its input
 * parameters are bound in declaration order to the argument texts, each the value of a matching
 * input variable or an evaluated expression. After the procedure runs, its output parameters are
 * handed in order to the output variables.
 */
#include "engine/DebugProceduralStatements.h"

#include "db/ConnectivityFactory.h"
#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"
#include "tokenizer/SQLTokenizer.h"

QStringList TDebugProceduralStatement::GetOutputTargets() const
{
    QStringList names;
    for (const TDebugVariable* variable : OutputVariables)
        names << variable->Name;
    return names;
}

TDebugVariable* TDebugProceduralStatement::FindInputVariable(const QString& text) const
{
    // A leading colon is stripped only when something follows it: ":A" is looked up as "A" too,
    // while ":" stays ":". The first variable matching either form, without regard to case, wins.
    const QString bare = text.size() >= 2 && text.startsWith(QLatin1Char(':')) ? text.mid(1) : text;
    for (TDebugVariable* variable : InputVariables)
        if (variable->Name.compare(text, Qt::CaseInsensitive) == 0 ||
            variable->Name.compare(bare, Qt::CaseInsensitive) == 0)
            return variable;
    return nullptr;
}

// ---------------------------------------------------------------------------
// TDebugExecuteProcedureStatementWithSpecifiedOutputParams

void TDebugExecuteProcedureStatementWithSpecifiedOutputParams::Execute()
{
    TDebugExecuteProcedureStatement::Execute();
    TDebugProcedure* routine = Routine();
    Assert(routine->Transaction != nullptr, DebugProceduralStatementsUnit,
           QStringLiteral("No transaction assigned to the routine, cannot call a procedure"));
    std::unique_ptr<TDBW_StoredProcedure> call =
        TDBW_ConnectivityFactory::CreateStoredProcedure(&DebugDML::RoutineConnection(routine));
    call->SetTransaction(routine->Transaction);
    call->SetProcedureName(StoredNameOf(Name()));
    call->Prepare();

    // An input-output parameter counts as input here and as output below, so it takes an argument
    // and also fills a variable.
    const auto isInput = [&call](int index) {
        const TParamType direction = call->GetParamDirection(index);
        return direction == ptInput || direction == ptInputOutput;
    };
    const auto isOutput = [&call](int index) {
        const TParamType direction = call->GetParamDirection(index);
        return direction == ptOutput || direction == ptInputOutput;
    };

    int argument = 0;
    for (int i = 0; i < call->GetParamCount(); ++i) {
        if (!isInput(i))
            continue;
        // More input parameters than argument texts fails before anything is sent to the server.
        if (argument >= InputParams.size())
            throw EDebuggerInternalError(
                QStringLiteral("Count of parameter list and input expression list do not match."));
        const QString text = InputParams[argument++].trimmed();
        if (const TDebugVariable* variable = FindInputVariable(text)) {
            call->SetParamValue(i, DebugDML::ParameterValue(*variable));
            continue;
        }
        Variant value;
        int status = 0;
        routine->EvaluateExpression(text, value, 0, status);
        // An expression that yields no value is passed as SQL NULL.
        call->SetParamValue(i, value.IsUnassigned() ? Variant::Null() : value);
    }
    // An argument no parameter takes means the procedure is not the one the
    // routine was written against; the server would refuse the call.
    if (argument < InputParams.size())
        throw EDebuggerInternalError(
            QStringLiteral("Count of parameter list and input expression list do not match."));

    call->Execute();

    std::vector<Variant> results;
    int parameter = 0;
    for (TDebugVariable* variable : OutputVariables) {
        // Parameters that are not outputs are skipped. With parameters (in A, out B, inout C) and
        // two output variables, the first variable gets B (index 1) and the second gets C (index
        // 2).
        while (parameter < call->GetParamCount() && !isOutput(parameter))
            ++parameter;
        if (parameter >= call->GetParamCount())
            throw EDebuggerInternalError(
                QStringLiteral("Count of parameter list and variable list do not match."));
        results.push_back(
            DebugDML::ValueForVariable(call->GetParamValue(parameter++), *variable));
    }
    // The values are stored only after every one of them has been converted, so a count mismatch
    // or a conversion error leaves all variables unchanged.
    for (std::size_t i = 0; i < results.size(); ++i)
        OutputVariables[i]->Value = results[i];
}
