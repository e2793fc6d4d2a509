#pragma once

// INSERT, UPDATE, DELETE and SELECT ... INTO, executed in the routine's debug
// transaction. The SQL text is the parser's; PrepareStatementText inlines
// values where the server takes literals and leaves variables after FROM and
// WHERE (and every BLOB) as parameters, which these statements bind.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugCallStatements.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/EvaluationCache.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDBW_Connection;
class TDBW_Cursor;
class TDBW_Dataset;
class TDBW_Statement;

inline constexpr const char* DebugDMLStatementsUnit = "Classes/uDebugDMLStatements";

// What the statements that send SQL of their own (DML, SELECT INTO, FOR
// SELECT, EXECUTE PROCEDURE, EXECUTE STATEMENT) share.
namespace DebugDML {

// The connection the routine's statements run on: that of its source object,
// else that of its transaction.
TDBW_Connection& RoutineConnection(TDebugProcedure* routine);
// A dataset on the routine's connection in the routine's transaction; with
// keepBlanks fixed-length character values keep their trailing blanks.
std::unique_ptr<TDBW_Dataset> CreateRoutineDataset(TDebugProcedure* routine, bool keepBlanks);
// "Multiple rows in singleton select." with the codes the server gives it, so
// that WHEN SQLCODE -811 catches it as on the server.
EDebuggerServerRuntimeError MultipleRowsError();
// The routine's debugger has the option "AUTO_SHOWPLAN".
bool AutoShowPlan(const TDebugProcedure* routine);

// The variable the statement parameter `name` refers to: the routine's
// variable of that name, else the one whose name is `name` in double quotes;
// null when there is none.
TDebugVariable* FindParameterVariable(TDebugProcedure* routine, const QString& name);
// The value a variable passes to the server: an unassigned one is NULL.
Variant ParameterValue(const TDebugVariable& variable);

// A value read from the server as a value of variable's type (the
// representation every variable of that type holds). A NULL gives NULL.
// Raises when the value does not convert or does not fit, as the server
// does (a text longer than a character variable's Size included).
Variant ValueForVariable(const Variant& value, const TDebugVariable& variable);
// values[i] into variables[i], each converted by ValueForVariable; when one
// fails, no variable has changed.
void StoreValuesInVariables(const std::vector<Variant>& values,
                            const TDebugVariableRefs& variables);
// The cursor's current row, column i into variables[i].
void StoreRowInVariables(TDBW_Cursor& cursor, const TDebugVariableRefs& variables);

// The select of a cursor that WHERE CURRENT OF names, as it is opened on the
// server: FOR UPDATE (when not written), so that the server sends its rows
// one at a time and its cursor stands on the row the routine has fetched.
QString PositionedSelect(const QString& select);
// The name the cursor has on the server, made on first use and unique in
// the process: runtime copies of a routine (a recursion) have their own.
const QString& ServerCursorName(TCursorInfo& cursor);
// A positioned update or delete (text) as it is sent: WHERE CURRENT OF names
// the cursor's server name.
QString PositionedStatementText(const QString& text, TCursorInfo& cursor);

} // namespace DebugDML

// What a data statement does.
enum class TDMLStatementKind
{
    Other,
    Select,
    Insert,
    Update,
    Delete,
};

class TDebugDMLStatement : public TDebugRowCountStatement, public IDebugStatementInfo
{
public:
    using TDebugRowCountStatement::TDebugRowCountStatement;
    bool HasOwnSavepoint() const override { return true; }

    // Prepares the statement and returns its plan.
    virtual void GetPlan(QString& text) = 0;
    virtual TDMLStatementKind GetStatementKind() = 0;
    // The SQL text actually sent.
    virtual void GetPreparedSQL(QString& text) = 0;
    // The plan when the debugger has the option "AUTO_SHOWPLAN"; else empty.
    virtual void GetAutoPlan(QString& text) { text.clear(); }
    virtual void PrepareStatement() = 0;

    void GetStatementSQL(QString& text) override { GetPreparedSQL(text); }
    void GetStatementPlan(QString& text) override { GetAutoPlan(text); }

    // The statement calls sub-routines of the routine, which the server
    // knows only inside it: it is sent inside an EXECUTE BLOCK declaring
    // them, with the variables' values written in.
    bool RunsInBlock = false;
};

class TDebugDMLCommandStatement : public TDebugDMLStatement, public IDebugStatementOutputVariables
{
public:
    using TDebugDMLStatement::TDebugDMLStatement;
    ~TDebugDMLCommandStatement() override;

    void Execute() override;
    void Reset() override;
    int WrittenRowsAfter(int) const override { return RowCount; }
    void GetPlan(QString& text) override;
    TDMLStatementKind GetStatementKind() override { return TDMLStatementKind::Other; }
    void GetPreparedSQL(QString& text) override;
    void GetAutoPlan(QString& text) override;
    void PrepareStatement() override;
    virtual void GetCategory(QString& text) = 0;

    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override
    {
        OutputVariables.push_back(variable);
    }

    TDebugVariableRefs OutputVariables;
    // UPDATE or DELETE ... WHERE CURRENT OF: the cursor named, not owned.
    // The statement is prepared against the cursor open at each execution
    // and never kept.
    TCursorInfo* CurrentOf = nullptr;

protected:
    // The text sent: WHERE CURRENT OF names the cursor's server name.
    QString SentText();
    // The literal form's statement: made on first use, freed after each
    // execution so that every execution prepares afresh with the
    // variables' current values.
    std::unique_ptr<TDBW_Dataset> FStatement;
    QString FPreparedSQL;
    // The plan of the last execution, kept with "AUTO_SHOWPLAN".
    QString FPlan;
    TTypedStatement FTyped;

private:
    void Run(TDBW_Dataset& statement, const std::function<QString()>& plan);
};

class TDebugInsertDMLStatement : public TDebugDMLCommandStatement
{
public:
    using TDebugDMLCommandStatement::TDebugDMLCommandStatement;
    TDMLStatementKind GetStatementKind() override { return TDMLStatementKind::Insert; }
    void GetCategory(QString& text) override { text = QStringLiteral("Insert"); }
};

class TDebugUpdateDMLStatement : public TDebugDMLCommandStatement
{
public:
    using TDebugDMLCommandStatement::TDebugDMLCommandStatement;
    TDMLStatementKind GetStatementKind() override { return TDMLStatementKind::Update; }
    void GetCategory(QString& text) override { text = QStringLiteral("Update"); }
};

class TDebugDeleteDMLStatement : public TDebugDMLCommandStatement
{
public:
    using TDebugDMLCommandStatement::TDebugDMLCommandStatement;
    TDMLStatementKind GetStatementKind() override { return TDMLStatementKind::Delete; }
    void GetCategory(QString& text) override { text = QStringLiteral("Delete"); }
};

// SELECT ... INTO ...; Text() is the select without its INTO part.
class TDebugSelectIntoDMLStatement : public TDebugDMLStatement,
                                     public IDebugStatementOutputVariables,
                                     public TDebugCallSite
{
public:
    using TDebugDMLStatement::TDebugDMLStatement;

    void Execute() override;
    void GetPlan(QString& text) override;
    TDMLStatementKind GetStatementKind() override { return TDMLStatementKind::Select; }
    void GetPreparedSQL(QString& text) override { text = PreparedSQL; }
    void GetAutoPlan(QString& text) override;
    void PrepareStatement() override;
    void GetCategory(QString&) {}

    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override
    {
        OutputVariables.push_back(variable);
    }

    TDebugVariableRefs OutputVariables;
    QString PreparedSQL;
    QString Plan;

    // The select reads only a procedure's rows: Trace Into runs the
    // procedure in the debugger. Null for any other query.
    std::unique_ptr<TSelectedProcedure> Selected;

    // The call site of the procedure the select reads: the first row it
    // returns is kept while the procedure goes on to show there is no
    // other; a second fails the select, with a ROW_COUNT of 0.
    TDebugCallSite* CallSite() override { return Selected ? this : nullptr; }
    TInterpretedDebugStatement& CallStatement() override { return *this; }
    TCallWants Wants() const override { return TCallWants::Row; }
    QString CalleeName() const override { return Selected->Name; }
    QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const override
    {
        return Selected->ArgumentsFor(inputs);
    }
    TRowHandOver RowReturned(const TProcedureRow& row, TDebugSuspendStatement& suspend) override;
    TInterpretedDebugStatement* TakeRow(const TProcedureRow& row) override;
    // The procedure ended: its row goes into the INTO variables (a ROW_COUNT
    // of 1), or none changes when it returned none (0). Raises when a value
    // does not fit its variable.
    TInterpretedDebugStatement* CallEnded(TDebugProcedure& callee) override;
    void LetGo() override;
    void Reset() override;

    ~TDebugSelectIntoDMLStatement() override;

protected:
    // The literal form's cursor of the running execution; PrepareStatement
    // makes, prepares and binds it.
    std::unique_ptr<TDBW_Dataset> FCursor;
    TTypedStatement FTyped;

private:
    // The first row the procedure returned; the select takes it when the
    // procedure ends without returning another.
    std::optional<TProcedureRow> FFirstRow;
    void Run(TDBW_Dataset& cursor, const std::function<QString()>& plan);
};
