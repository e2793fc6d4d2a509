/*
 * Implements procedure calls for the debugger: it pairs argument texts with a callee's inputs and
 * their defaults, picks selected columns out of a returned row, and stores outputs into the
 * RETURNING_VALUES targets. It also runs EXECUTE PROCEDURE on the server when the call is stepped
 * over. Execute builds the input list from the catalog when the callee is known, and otherwise
 * from the prepared server call. It fills each input from a caller variable or by evaluating its
 * text, executes, then hands the outputs to StoreResults. The prepared call is kept per statement
 * and dropped by Reset or when the routine's transaction Ends value changes.
 */
#include "engine/DebugCallStatements.h"

#include "db/ConnectivityFactory.h"
#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/Debugger.h"
#include "engine/EvaluationCache.h"
#include "tokenizer/SQLTokenizer.h"

#include <algorithm>

QStringList CallArguments(QStringList given, const std::vector<TDebugParameterInfo>& inputs)
{
    // The loop starts at the first input with no given argument and stops at the first input
    // without a default. For example, one argument given and defaults (any, X, Y) yields three
    // arguments. With no default at the second input it stops there, and the count check throws;
    // it also throws when more arguments are given than there are inputs.
    for (std::size_t i = static_cast<std::size_t>(given.size()); i < inputs.size(); ++i) {
        if (inputs[i].DefaultValue.isEmpty())
            break;
        given << inputs[i].DefaultValue;
    }
    // The server would not have compiled such a call: the procedure is not
    // the one the routine was written against.
    if (given.size() != static_cast<qsizetype>(inputs.size()))
        throw EDebuggerInternalError(
            QStringLiteral("Count of parameter list and input expression list do not match."));
    return given;
}

std::vector<Variant> SelectedColumns(const TSelectedProcedure& selected, const TProcedureRow& row,
                                     std::size_t targets)
{
    std::vector<Variant> values;
    // With no column list every output goes in row order. Otherwise each named column is looked up
    // ignoring case, so a column named twice yields its value twice.
    if (selected.Columns.isEmpty()) {
        for (const auto& output : row)
            values.push_back(output.second);
    } else {
        for (const QString& column : selected.Columns) {
            const auto found = std::find_if(row.begin(), row.end(), [&column](const auto& output) {
                return output.first.compare(column, Qt::CaseInsensitive) == 0;
            });
            if (found == row.end())
                throw EDebuggerServerRuntimeError(QStringLiteral("Column unknown %1.").arg(column),
                                                  QStringLiteral("-206"),
                                                  QStringLiteral("335544578"));
            values.push_back(found->second);
        }
    }
    // The count is compared only after collecting, so an unknown column is reported before a count
    // mismatch.
    if (values.size() != targets)
        throw EDebuggerServerRuntimeError(
            QStringLiteral("Count of column list and variable list do not match."));
    return values;
}

QStringList
TDebugProceduralStatement::ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const
{
    return CallArguments(InputParams, inputs);
}

void TDebugProceduralStatement::CheckOutputCount(int outputs) const
{
    if (static_cast<int>(OutputVariables.size()) != outputs)
        throw EDebuggerInternalError(
            QStringLiteral("Count of parameter list and variable list do not match."));
}

TInterpretedDebugStatement* TDebugProceduralStatement::CallEnded(TDebugProcedure& callee)
{
    // Converted and checked as a call stepped over stores them; one that
    // does not fit fails the call.
    std::vector<Variant> outputs;
    // Only the values are kept; they reach the targets by position, not by name.
    for (const auto& output : OutputRow(callee))
        outputs.push_back(output.second);
    StoreResults(outputs);
    return AfterCall();
}

void TDebugProceduralStatement::StoreResults(const std::vector<Variant>& outputs)
{
    // The count is checked before anything is stored.
    CheckOutputCount(static_cast<int>(outputs.size()));
    DebugDML::StoreValuesInVariables(outputs, OutputVariables);
}

IDebugRoutineSource* TDebugProceduralStatement::Callee() const
{
    const TDebugger* debugger = Routine()->Debugger;
    // Without a debugger there is no catalog, and Execute then falls back to the server's
    // description of the call.
    return debugger ? debugger->FindCallee(*Routine(), Name(), DebugObjectKind::StoredProcedure)
                    : nullptr;
}

TDebugVariable* TDebugProceduralStatement::FindInputVariable(const QString& text) const
{
    // A lone ":" stays as it is rather than becoming an empty name.
    const QString bare = text.size() >= 2 && text.startsWith(QLatin1Char(':')) ? text.mid(1) : text;
    for (TDebugVariable* variable : InputVariables)
        if (variable->Name.compare(text, Qt::CaseInsensitive) == 0 ||
            variable->Name.compare(bare, Qt::CaseInsensitive) == 0)
            return variable;
    return nullptr;
}

// ---------------------------------------------------------------------------
// TDebugExecuteProcedureStatementWithSpecifiedOutputParams

TDebugExecuteProcedureStatementWithSpecifiedOutputParams::
    ~TDebugExecuteProcedureStatementWithSpecifiedOutputParams() = default;

void TDebugExecuteProcedureStatementWithSpecifiedOutputParams::Reset()
{
    TDebugExecuteProcedureStatement::Reset();
    FCall.reset();
}

TDBW_StoredProcedure& TDebugExecuteProcedureStatementWithSpecifiedOutputParams::PreparedCall()
{
    TDebugProcedure* routine = Routine();
    Assert(routine->Transaction != nullptr, DebugCallStatementsUnit,
           QStringLiteral("No transaction assigned to the routine, cannot call a procedure"));
    // In literal mode a new call is prepared for every execution.
    const bool keep = routine->EvaluationCache().Mode != TEvaluationMode::Literal;
    // The kept call is reused only while it is still prepared and the transaction's Ends value
    // matches the one recorded when it was prepared.
    if (FCall && keep && FCallTransactionEnds == routine->Transaction->Ends &&
        FCall->GetPrepared()) {
        // Inside IN AUTONOMOUS TRANSACTION the call runs in that transaction.
        if (FCall->GetTransaction() != routine->RunningTransaction())
            FCall->SetTransaction(routine->RunningTransaction());
        return *FCall;
    }
    FCall = TDBW_ConnectivityFactory::CreateStoredProcedure(&DebugDML::RoutineConnection(routine));
    FCall->SetTransaction(routine->RunningTransaction());
    QString package;
    QString name;
    // The package and procedure parts of the written name go to the stored procedure object
    // separately.
    SplitQualifiedName(Name(), package, name);
    FCall->SetProcedureName(name);
    FCall->SetPackageName(package);
    FCall->Prepare();
    // Recorded so that a later execution can tell whether the transaction it was prepared in has
    // ended since.
    FCallTransactionEnds = routine->Transaction->Ends;
    return *FCall;
}

void TDebugExecuteProcedureStatementWithSpecifiedOutputParams::Execute()
{
    TDebugExecuteProcedureStatement::Execute();
    TDebugProcedure* routine = Routine();
    TDBW_StoredProcedure* call = &PreparedCall();

    const auto isInput = [&call](int index) {
        const TParamType direction = call->GetParamDirection(index);
        return direction == ptInput || direction == ptInputOutput;
    };
    const auto isOutput = [&call](int index) {
        const TParamType direction = call->GetParamDirection(index);
        return direction == ptOutput || direction == ptInputOutput;
    };

    // The inputs with their defaults as the catalog knows them; without a
    // catalog, as the server describes the call, without defaults.
    std::vector<TDebugParameterInfo> inputs;
    // Only catalog parameters whose direction is Input are kept, so their defaults can fill
    // trailing arguments the call leaves out.
    if (IDebugRoutineSource* callee = Callee()) {
        for (const TDebugParameterInfo& parameter : callee->Parameters())
            if (parameter.Direction == TDebugParameterDirection::Input)
                inputs.push_back(parameter);
    } else {
        for (int i = 0; i < call->GetParamCount(); ++i)
            if (isInput(i)) {
                inputs.emplace_back();
                inputs.back().Name = call->GetParamName(i);
            }
    }
    // Output positions always come from the server's description, so results are read in the
    // server's parameter order.
    std::vector<int> outputIndexes;
    for (int i = 0; i < call->GetParamCount(); ++i)
        if (isOutput(i))
            outputIndexes.push_back(i);
    // Both checks run before any parameter is set, so a count mismatch fails the call before it
    // reaches the server.
    const QStringList arguments = ArgumentsFor(inputs);
    CheckOutputCount(static_cast<int>(outputIndexes.size()));

    int argument = 0;
    for (int i = 0; i < call->GetParamCount(); ++i) {
        if (!isInput(i))
            continue;
        // The argument index advances only over input parameters, pairing the arguments with the
        // inputs in server order; QStringList::value does not fail past the end of the list.
        const QString text = arguments.value(argument++).trimmed();
        // An argument that names a caller input variable, with or without ":", is passed straight
        // from that variable. Any other text is evaluated as an expression.
        if (const TDebugVariable* variable = FindInputVariable(text)) {
            call->SetParamValue(i, DebugDML::ParameterValue(*variable));
            continue;
        }
        Variant value;
        int status = 0;
        routine->EvaluateExpression(text, value, 0, status);
        // An expression that leaves its value unassigned is passed as NULL.
        call->SetParamValue(i, value.IsUnassigned() ? Variant::Null() : value);
    }

    call->Execute();

    std::vector<Variant> results;
    // The values are read after execution, by the server indexes collected above.
    for (int index : outputIndexes)
        results.push_back(call->GetParamValue(index));
    StoreResults(results);
}
