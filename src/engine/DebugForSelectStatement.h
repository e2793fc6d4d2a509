#pragma once

// FOR SELECT ... INTO ... DO: a loop over the rows of a query the server
// runs, or over those of a procedure the debugger runs itself, as the call
// site of that procedure.

#include "engine/DebugCallSite.h"
#include "engine/DebugCallStatements.h"
#include "engine/DebugLoopStatements.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/EvaluationCache.h"

#include <memory>

// FOR SELECT ... INTO ... DO; Text() is the select without its INTO part.
class TDebugForSelectDoStatement : public TDebugLoopingStatement,
                                   public IDebugStatementOutputVariables,
                                   public IDebugStatementInfo,
                                   public TDebugCallSite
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
    void LeftByError() override { LetGo(); }
    void LeftByJump() override { LetGo(); }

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
    // The query calls sub-routines of the routine: the cursor reads the
    // rows of an EXECUTE BLOCK declaring them.
    bool RunsInBlock = false;
    // FOR SELECT ... AS CURSOR name: the routine's cursor of that name, not
    // owned; null without AS CURSOR.
    TCursorInfo* AsCursor = nullptr;

    // The loop reads only a procedure's rows; the debugger may run the
    // procedure itself instead of the server. Null for any other query.
    std::unique_ptr<TSelectedProcedure> Selected;

    // The call site of the procedure the loop reads, while its cursor is
    // not open: the debugger runs it from its first row to its end (or
    // until the loop is left), and the loop waits at its own line for each
    // next row, which the debugger fetches.
    TDebugCallSite* CallSite() override { return Selected ? this : nullptr; }
    TInterpretedDebugStatement& CallStatement() override { return *this; }
    TCallWants Wants() const override { return TCallWants::Rows; }
    QString CalleeName() const override;
    QStringList ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const override;
    // The loop's scope is entered.
    void CallStarting(const QString& routine) override;
    TRowHandOver RowReturned(const TProcedureRow& row, TDebugSuspendStatement& suspend) override;
    // The columns go into the INTO variables and the body runs next.
    TInterpretedDebugStatement* TakeRow(const TProcedureRow& row) override;
    // The procedure ended without an error: so does the loop.
    TInterpretedDebugStatement* CallEnded(TDebugProcedure& callee) override;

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
