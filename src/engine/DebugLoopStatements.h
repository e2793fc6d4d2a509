#pragma once

// Loops: WHILE, FOR SELECT (and FOR EXECUTE STATEMENT, which builds on FOR
// SELECT). A loop keeps its body as its only child and counts its iterations
// in State; between iterations the debugger pauses at the body, not at the
// loop, because the body hands back to the loop when it has run.

#include "engine/DebugBaseInterpreted.h"
#include "engine/DebugProceduralStatements.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/EvaluationCache.h"

#include <memory>

class TDBW_Dataset;
class TDebugForSelectDoStatement;
class TDebugSuspendStatement;

inline constexpr const char* DebugLoopStatementsUnit = "Classes/uDebugLoopStatements";

class TDebugLoopingStatement : public TDebugCompoundStatement
{
public:
    using TDebugCompoundStatement::TDebugCompoundStatement;

    void Reset() override;
    TInterpretedDebugStatement* Step() override;
    // A loop accepts its body only.
    TInterpretedDebugStatement*
    AddStatement(std::unique_ptr<TInterpretedDebugStatement> child) override;

    // Ends the loop from within its body (LEAVE, BREAK): the blocks between
    // from and the loop are left, the loop's cursor closed. Returns where
    // execution goes on.
    TInterpretedDebugStatement* Leave(TInterpretedDebugStatement* from);
    // Goes on with the loop's next iteration from within its body
    // (CONTINUE): the blocks between from and the loop are left.
    TInterpretedDebugStatement* Continue(TInterpretedDebugStatement* from);

    QString Label; // "L1" of "L1: WHILE ..."; empty without a label

protected:
    virtual bool IsLoopFinished() = 0;
};

// LEAVE [label] and BREAK: the innermost loop around, or the one with the
// label, ends; with Continue set (CONTINUE [label]) it goes on with its next
// iteration instead.
class TDebugLeaveStatement : public TDebugSingleStatement
{
public:
    using TDebugSingleStatement::TDebugSingleStatement;
    TInterpretedDebugStatement* Step() override;

    QString Label; // empty for the innermost loop
    bool Continue = false;
};

// The loop statement would end: the innermost loop around statement, or
// the one labelled label; null when there is none.
TDebugLoopingStatement* FindEnclosingLoop(TInterpretedDebugStatement* statement,
                                          const QString& label);

// The loop reading routine, a procedure's runtime copy the debugger runs
// for a FOR SELECT; null when none does.
TDebugForSelectDoStatement* LoopReading(const TDebugProcedure& routine);

// WHILE (condition) DO; Text() is "?" followed by the condition.
class TDebugWhileDoStatement : public TDebugLoopingStatement
{
public:
    using TDebugLoopingStatement::TDebugLoopingStatement;

protected:
    bool IsLoopFinished() override;
};

// FOR SELECT ... INTO ... DO; Text() is the select without its INTO part.
class TDebugForSelectDoStatement : public TDebugLoopingStatement,
                                   public IDebugStatementOutputVariables,
                                   public IDebugStatementInfo
{
public:
    using TDebugLoopingStatement::TDebugLoopingStatement;
    ~TDebugForSelectDoStatement() override;
    bool HasOwnSavepoint() const override { return true; }

    // Stores the cursor's current row in the INTO variables.
    void Execute() override;
    void Reset() override;
    // While the debugger reads a procedure for the loop, the loop waits at
    // its own line for each next row, which the debugger fetches.
    TInterpretedDebugStatement* Step() override;
    void LeftByError() override { StopReading(); }
    void LeftByJump() override { StopReading(); }

    TDebugVariableRefs& GetOutputVariables() override { return OutputVariables; }
    void AddOutputVariable(TDebugVariable* variable) override
    {
        OutputVariables.push_back(variable);
    }
    void GetStatementSQL(QString& text) override { GetCursorSQL(text); }
    void GetStatementPlan(QString& text) override { text = Plan; }

    // The plan of the statement as written, prepared apart from the loop;
    // kept in Plan without a debugger or with "AUTO_SHOWPLAN".
    void GetPlan(QString& text);

    TDebugVariableRefs OutputVariables;
    QString Plan;
    // FOR SELECT ... AS CURSOR name: the routine's cursor of that name, not
    // owned; null without AS CURSOR.
    TCursorInfo* AsCursor = nullptr;

    // The loop reads only a procedure's rows; the debugger may run the
    // procedure itself instead of the server. Null for any other query.
    std::unique_ptr<TSelectedProcedure> Selected;
    // The runtime copy of Selected the debugger runs for the loop, from its
    // first row to its end (or until the loop is left); not owned.
    TDebugProcedure* Reading = nullptr;
    // The SUSPEND the procedure returned its last row with, where it goes
    // on at the next fetch; null before the first row.
    TDebugSuspendStatement* SuspendedAt = nullptr;

    // The debugger starts running procedure for the loop, before its
    // arguments are evaluated: the loop's scope is entered. Reading is set
    // once the call has started.
    void StartReading(const QString& procedure);
    // The procedure returned a row, its outputs in declaration order by
    // name: the columns go into the INTO variables and the body runs next,
    // which is returned. Raises when a value does not fit its variable.
    TInterpretedDebugStatement* RowRead(const TProcedureRow& row);
    // The procedure ended without an error: so does the loop. Returns where
    // execution goes on.
    TInterpretedDebugStatement* ReadingEnded();
    // Lets go of the procedure read (the loop failed or was left); its
    // work stays, as that of a closed cursor does.
    void StopReading();

protected:
    // Moves on to the next row (the first is read on opening) and stores
    // it: finished when there was none.
    bool IsLoopFinished() override;

    // The cursor, opened on first use.
    TDBW_Dataset& GetCursor();
    // The open cursor, or null.
    TDBW_Dataset* Cursor() const { return FLease ? FLease.Get() : FCursor.get(); }
    // Opens the cursor for text with a statement the cache keeps (FLease);
    // false when the literal form serves instead.
    virtual bool OpenPrepared(const QString& text);
    virtual std::unique_ptr<TDBW_Dataset> CreateQuery();
    // The SQL text the cursor was opened with.
    virtual void GetCursorSQL(QString& text);
    virtual void OnLoopFinished() {}
    virtual void HandleCursorError(const std::exception&) {}
    virtual void BindParameters();
    virtual void GetSQLText(QString& text);
    // The text of GetSQLText made ready for the server: variables of the
    // routine inlined or left as parameters.
    virtual void PrepareCursorText(const QString& text, QString& result);

    std::unique_ptr<TDBW_Dataset> FCursor;
    TStatementLease FLease;
    TTypedStatement FTyped;
    QString FCursorSQL;

private:
    // Opens the cursor for text with the values written in (FCursor).
    void OpenLiteral(const QString& text);
    bool Positioned() const { return AsCursor && AsCursor->Positioned; }
    // Lets go of the cursor's statement: a named one is freed, never kept.
    void ReleaseLease();
};
