#pragma once

// INSERT, UPDATE, DELETE and SELECT ... INTO, executed in the routine's debug
// transaction. The SQL text is the parser's; PrepareStatementText inlines
// values where the server takes literals and leaves variables after FROM and
// WHERE (and every BLOB) as parameters, which these statements bind.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugStatementInterfaces.h"

#include <memory>

class TDBW_Dataset;

inline constexpr const char* DebugDMLStatementsUnit = "Classes/uDebugDMLStatements";

class TDebugDMLStatement : public TDebugRowCountStatement, public IDebugStatementInfo
{
public:
    using TDebugRowCountStatement::TDebugRowCountStatement;

    // Prepares the statement and returns its plan.
    virtual void GetPlan(QString& text) = 0;
    // 1 select, 2 insert, 3 update, 4 delete, 0 otherwise.
    virtual int GetStatementKind() = 0;
    // The SQL text actually sent.
    virtual void GetPreparedSQL(QString& text) = 0;
    // The plan when the debugger has the option "AUTO_SHOWPLAN"; else empty.
    virtual void GetAutoPlan(QString& text) { text.clear(); }
    virtual void PrepareStatement() = 0;

    void GetStatementSQL(QString& text) override { GetPreparedSQL(text); }
    void GetStatementPlan(QString& text) override { GetAutoPlan(text); }
};

class TDebugDMLCommandStatement : public TDebugDMLStatement, public IDebugStatementOutputVariables
{
public:
    using TDebugDMLStatement::TDebugDMLStatement;
    ~TDebugDMLCommandStatement() override;

    void Execute() override;
    void Reset() override;
    void GetPlan(QString& text) override;
    int GetStatementKind() override { return 0; }
    void GetPreparedSQL(QString& text) override;
    void GetAutoPlan(QString& text) override;
    void PrepareStatement() override;
    virtual void GetCategory(QString& text) = 0;

    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override { OutputVariables.push_back(variable); }

    TDebugVariableRefs OutputVariables;

protected:
    std::unique_ptr<TDBW_Dataset> FStatement;
    QString FPreparedSQL;
    QString FPlan;
};

class TDebugInsertDMLStatement : public TDebugDMLCommandStatement
{
public:
    using TDebugDMLCommandStatement::TDebugDMLCommandStatement;
    int GetStatementKind() override { return 2; }
    void GetCategory(QString& text) override { text = QStringLiteral("Insert"); }
};

class TDebugUpdateDMLStatement : public TDebugDMLCommandStatement
{
public:
    using TDebugDMLCommandStatement::TDebugDMLCommandStatement;
    int GetStatementKind() override { return 3; }
    void GetCategory(QString& text) override { text = QStringLiteral("Update"); }
};

class TDebugDeleteDMLStatement : public TDebugDMLCommandStatement
{
public:
    using TDebugDMLCommandStatement::TDebugDMLCommandStatement;
    int GetStatementKind() override { return 4; }
    void GetCategory(QString& text) override { text = QStringLiteral("Delete"); }
};

// SELECT ... INTO ...; Text() is the select without its INTO part.
class TDebugSelectIntoDMLStatement : public TDebugDMLStatement,
                                     public IDebugStatementOutputVariables
{
public:
    using TDebugDMLStatement::TDebugDMLStatement;

    void Execute() override;
    void GetPlan(QString& text) override;
    int GetStatementKind() override { return 1; }
    void GetPreparedSQL(QString& text) override { text = PreparedSQL; }
    void GetAutoPlan(QString& text) override;
    void PrepareStatement() override;
    void GetCategory(QString&) {}

    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override { OutputVariables.push_back(variable); }

    TDebugVariableRefs OutputVariables;
    QString PreparedSQL;
    QString Plan;
};
