#pragma once

// EXECUTE STATEMENT and FOR EXECUTE STATEMENT: the statement expression is
// evaluated on the server to give the SQL text, which then runs like a
// singleton select or a DML statement, or is looped over like FOR SELECT.

#include "engine/DebugForSelectStatement.h"
#include "engine/DebugStatementInterfaces.h"

#include "support/StringList.h"

#include <memory>
#include <utility>
#include <vector>

class TDBW_Dataset;

inline constexpr const char* DebugDynamicStatementsUnit = "Classes/uDebugDynamicStatements";

// Where and how a dynamic statement runs. The parser sets nothing, so it runs
// on the routine's own connection and transaction with positional parameters
// from the (empty) Parameters list.
class IDynamicDebugStatementOptions
{
public:
    virtual ~IDynamicDebugStatementOptions() = default;
    virtual std::unique_ptr<TDBW_Dataset> CreateQuery() = 0;
    // Parameter i of query is set as a string to entry i of Parameters.
    virtual void BindParameters(TDBW_Dataset& query) = 0;
    // A statement with sql prepared (the executed text changes from one
    // execution to the next), with its parameters bound: kept by the
    // routine's cache unless the evaluation mode is literal.
    virtual TStatementLease PrepareQuery(const QString& sql, bool keepBlanks,
                                         std::unique_ptr<TDBW_Dataset>& own) = 0;
    virtual TStringList& GetParameters() = 0;
    // The values of the statement's parameters as expressions of the
    // routine, by name (a parameter :NAME of the text) or, with an empty
    // name, in order; evaluated when the statement runs. When there are
    // any, they are bound instead of Parameters.
    virtual void SetArguments(std::vector<std::pair<QString, QString>> arguments) = 0;
};

class TDynamicDebugStatementOptions : public IDynamicDebugStatementOptions
{
public:
    explicit TDynamicDebugStatementOptions(TInterpretedDebugStatement* statement)
        : Statement(statement)
    {}
    std::unique_ptr<TDBW_Dataset> CreateQuery() override;
    void BindParameters(TDBW_Dataset& query) override;
    TStatementLease PrepareQuery(const QString& sql, bool keepBlanks,
                                 std::unique_ptr<TDBW_Dataset>& own) override;
    TStringList& GetParameters() override { return Parameters; }
    void SetArguments(std::vector<std::pair<QString, QString>> arguments) override
    {
        Arguments = std::move(arguments);
    }

    TInterpretedDebugStatement* Statement; // the owning node
    TStringList Parameters;
    std::vector<std::pair<QString, QString>> Arguments;
};

// EXECUTE STATEMENT expression [INTO targets]; Text() is the expression.
class TDebugExecuteStatement : public TDebugRowCountStatement,
                               public IDebugStatementOutputVariables,
                               public IDebugStatementInfo
{
public:
    using TDebugRowCountStatement::TDebugRowCountStatement;
    bool HasOwnSavepoint() const override { return true; }
    ~TDebugExecuteStatement() override;

    void Initialize() override;
    void Execute() override;
    // The statement runs on its own: the routine's count goes on.
    int WrittenRowsAfter(int before) const override { return before; }

    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override { OutputVariables.push_back(variable); }
    void GetStatementSQL(QString& text) override { text = ExecutedSQL; }
    void GetStatementPlan(QString& text) override { text = Plan; }
    IDynamicDebugStatementOptions* GetOptions() const { return Options.get(); }

    TDebugVariableRefs OutputVariables;
    QString ExecutedSQL;
    QString Plan;
    std::unique_ptr<TDynamicDebugStatementOptions> Options;
};

// FOR EXECUTE STATEMENT expression INTO targets DO.
class TDebugForExecuteDoStatement : public TDebugForSelectDoStatement
{
public:
    using TDebugForSelectDoStatement::TDebugForSelectDoStatement;
    ~TDebugForExecuteDoStatement() override;

    void Initialize() override;
    IDynamicDebugStatementOptions* GetOptions() const { return Options.get(); }

    QString ExecutedSQL;
    std::unique_ptr<TDynamicDebugStatementOptions> Options;

protected:
    bool OpenPrepared(const QString& text) override;
    std::unique_ptr<TDBW_Dataset> CreateQuery() override;
    void GetCursorSQL(QString& text) override;
    void OnLoopFinished() override;
    void HandleCursorError(const std::exception& error) override;
    void BindParameters() override;
    void GetSQLText(QString& text) override;
    void PrepareCursorText(const QString& text, QString& result) override;
};
