#pragma once

// EXECUTE PROCEDURE. Stepping over it runs the called procedure on the server
// with the current argument values and copies its outputs into the
// RETURNING_VALUES variables; tracing into it is done by the debugger, which
// reads the argument lists the parser stored here.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugStatementInterfaces.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IDebugRoutineSource;
class TDBW_StoredProcedure;
struct TDebugParameterInfo;

inline constexpr const char* DebugProceduralStatementsUnit = "Classes/uDebugProceduralStatements";

// A call whose arguments the debugger can pass itself on trace into. A call
// follows the same rules whether it is stepped over or traced into.
class IDebugProcedureCall
{
public:
    virtual ~IDebugProcedureCall() = default;
    // The argument expressions, in parameter order, as the parser stored them.
    virtual QStringList GetInputExpressions() const = 0;
    // The argument expressions for the callee's inputs, in order: the
    // call's own, then the defaults of the trailing inputs it leaves out.
    // Raises an error of the call when it gives more arguments than there
    // are inputs or leaves out one without a default.
    virtual QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const = 0;
};

// The argument expressions for inputs: those given, then the defaults of
// the trailing inputs they leave out. Raises when more are given than there
// are inputs or one without a default is left out.
QStringList CallArguments(QStringList given, const std::vector<TDebugParameterInfo>& inputs);

// FOR SELECT columns FROM procedure(arguments), with nothing more: the
// procedure a loop reads, which the debugger can run itself row by row.
class TSelectedProcedure : public IDebugStatementInputParams,
                           public IDebugStatementInputVariables,
                           public IDebugProcedureCall
{
public:
    QStringList& GetInputParams() override { return InputParams; }
    void AddInputParam(const QString& text) override { InputParams << text; }
    // The arguments name the caller's variables by themselves.
    void AddInputVariable(TDebugVariable*) override {}
    QStringList GetInputExpressions() const override { return InputParams; }
    QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const override
    {
        return CallArguments(InputParams, inputs);
    }

    QString Name; // as written; a package's with the package's name
    // The outputs the select's columns read, in order; empty for "*".
    QStringList Columns;
    QStringList InputParams;
};

// A row a procedure returned, its outputs in declaration order by name.
using TProcedureRow = std::vector<std::pair<QString, Variant>>;

// The outputs of routine, a procedure's runtime copy, as it returns them.
TProcedureRow OutputRow(const TDebugProcedure& routine);

// The values of row the select's columns read, in order, checked against
// the count of targets.
std::vector<Variant> SelectedColumns(const TSelectedProcedure& selected, const TProcedureRow& row,
                                     std::size_t targets);

// A call whose results go into variables of the caller.
class IDebugProcedureCallResults
{
public:
    virtual ~IDebugProcedureCallResults() = default;
    // Raises an error of the call unless there is a RETURNING_VALUES target
    // for each of the callee's outputs.
    virtual void CheckOutputCount(int outputs) const = 0;
    // The callee's output values into the RETURNING_VALUES targets, first
    // to first, each converted and checked for its target: when one fails,
    // the call fails and no target has changed.
    virtual void StoreResults(const std::vector<Variant>& outputs) = 0;
};

// A call of a routine. Name() is the called procedure's name as written.
class TDebugProceduralStatement : public TDebugSingleStatement,
                                  public IDebugStatementOutputVariables,
                                  public IDebugStatementInputParams,
                                  public IDebugStatementInputVariables,
                                  public IDebugProcedureCall,
                                  public IDebugProcedureCallResults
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
    QStringList GetInputExpressions() const override { return InputParams; }
    QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const override;
    void CheckOutputCount(int outputs) const override;
    void StoreResults(const std::vector<Variant>& outputs) override;

    // Among InputVariables, the first named text, or text without a leading
    // ":" (names compared ignoring case); null when none.
    TDebugVariable* FindInputVariable(const QString& text) const;

    // The callee as the debugger's catalog knows it; null without one.
    IDebugRoutineSource* Callee() const;

    TDebugVariableRefs InputVariables;
    QStringList InputParams;
    TDebugVariableRefs OutputVariables;
};

// The class the debugger recognises for trace into.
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
