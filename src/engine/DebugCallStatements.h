#pragma once

// The calls of procedures: EXECUTE PROCEDURE, and the procedure a FOR SELECT
// or singleton SELECT reads. Stepping over EXECUTE PROCEDURE runs the called
// procedure on the server with the current argument values and copies its
// outputs into the RETURNING_VALUES variables; tracing into a call is done by
// the debugger through the call site, which reads the argument lists the
// parser stored here.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugCallSite.h"
#include "engine/DebugStatementInterfaces.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IDebugRoutineSource;
class TDBW_StoredProcedure;
struct TDebugParameterInfo;

inline constexpr const char* DebugCallStatementsUnit = "Classes/uDebugCallStatements";

// The argument expressions for inputs: those given, then the defaults of
// the trailing inputs they leave out. Raises when more are given than there
// are inputs or one without a default is left out.
QStringList CallArguments(QStringList given, const std::vector<TDebugParameterInfo>& inputs);

// FOR SELECT columns FROM procedure(arguments), with nothing more: the
// procedure a loop reads, which the debugger can run itself row by row.
class TSelectedProcedure : public IDebugStatementInputParams, public IDebugStatementInputVariables
{
public:
    QStringList& GetInputParams() override { return InputParams; }
    void AddInputParam(const QString& text) override { InputParams << text; }
    // The arguments name the caller's variables by themselves.
    void AddInputVariable(TDebugVariable*) override {}
    QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const
    {
        return CallArguments(InputParams, inputs);
    }

    QString Name; // as written; a package's with the package's name
    // The outputs the select's columns read, in order; empty for "*".
    QStringList Columns;
    QStringList InputParams;
};

// The values of row the select's columns read, in order, checked against
// the count of targets.
std::vector<Variant> SelectedColumns(const TSelectedProcedure& selected, const TProcedureRow& row,
                                     std::size_t targets);

// A call of a routine. Name() is the called procedure's name as written.
class TDebugProceduralStatement : public TDebugSingleStatement,
                                  public IDebugStatementOutputVariables,
                                  public IDebugStatementInputParams,
                                  public IDebugStatementInputVariables,
                                  public TDebugCallSite
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;

    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override
    {
        OutputVariables.push_back(variable);
    }
    QStringList& GetInputParams() override { return InputParams; }
    void AddInputParam(const QString& text) override { InputParams << text; }
    void AddInputVariable(TDebugVariable* variable) override { InputVariables.push_back(variable); }
    // The call site: the callee's outputs go into the RETURNING_VALUES
    // targets at its end.
    TDebugCallSite* CallSite() override { return this; }
    TInterpretedDebugStatement& CallStatement() override { return *this; }
    TCallWants Wants() const override { return TCallWants::Outputs; }
    QString CalleeName() const override { return Name(); }
    QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const override;
    void CheckOutputCount(int outputs) const override;
    TInterpretedDebugStatement* CallEnded(TDebugProcedure& callee) override;
    // The callee's output values into the RETURNING_VALUES targets, first
    // to first, each converted and checked for its target: when one fails,
    // the call fails and no target has changed.
    void StoreResults(const std::vector<Variant>& outputs);

    // Among InputVariables, the first named text, or text without a leading
    // ":" (names compared ignoring case); null when none.
    TDebugVariable* FindInputVariable(const QString& text) const;

    // The callee as the debugger's catalog knows it; null without one.
    IDebugRoutineSource* Callee() const;

    TDebugVariableRefs InputVariables;
    QStringList InputParams;
    TDebugVariableRefs OutputVariables;
};

// EXECUTE PROCEDURE, as the parser builds it.
class TDebugExecuteProcedureStatement : public TDebugProceduralStatement
{
public:
    using TDebugProceduralStatement::TDebugProceduralStatement;
};

// EXECUTE PROCEDURE name [(args)] [RETURNING_VALUES targets]: the step-over
// execution through the database layer's stored procedure object.
class TDebugExecuteProcedureStatementWithSpecifiedOutputParams
    : public TDebugExecuteProcedureStatement
{
public:
    using TDebugExecuteProcedureStatement::TDebugExecuteProcedureStatement;
    ~TDebugExecuteProcedureStatementWithSpecifiedOutputParams() override;
    void Execute() override;
    void Reset() override;

private:
    // The call as the server describes it. Unless the evaluation mode is
    // literal it is kept from one execution to the next, for as long as the
    // debug transaction lasts.
    TDBW_StoredProcedure& PreparedCall();
    std::unique_ptr<TDBW_StoredProcedure> FCall;
    std::uint64_t FCallTransactionEnds = 0;
};
