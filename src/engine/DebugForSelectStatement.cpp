#include "engine/DebugForSelectStatement.h"

#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugSuspendExitStatements.h"
#include "engine/SubRoutines.h"

using namespace DebugDML;

// ---------------------------------------------------------------------------
// TDebugForSelectDoStatement

TDebugForSelectDoStatement::~TDebugForSelectDoStatement() = default;

std::unique_ptr<TDBW_Dataset> TDebugForSelectDoStatement::CreateQuery()
{
    return CreateRoutineDataset(Routine(), false);
}

void TDebugForSelectDoStatement::GetSQLText(QString& text)
{
    text = Positioned() ? PositionedSelect(Text()) : Text();
}

void TDebugForSelectDoStatement::ReleaseLease()
{
    if (Positioned())
        FLease.Discard();
    FLease.Return();
}

void TDebugForSelectDoStatement::PrepareCursorText(const QString& text, QString& result)
{
    PrepareStatementText(Routine(), text, result);
}

void TDebugForSelectDoStatement::GetCursorSQL(QString& text)
{
    text = FCursorSQL;
}

void TDebugForSelectDoStatement::BindParameters()
{
    // Parameters that name no variable stay unset.
    TDebugProcedure* routine = Routine();
    for (int i = 0; i < FCursor->GetParamCount(); ++i)
        if (const TDebugVariable* variable =
                FindParameterVariable(routine, FCursor->GetParamName(i)))
            FCursor->SetParamValue(i, ParameterValue(*variable));
}

bool TDebugForSelectDoStatement::OpenPrepared(const QString& text)
{
    TStatementLease lease = FTyped.Acquire(Routine(), text, true);
    if (!lease)
        return false;
    FCursorSQL = FTyped.Shown();
    if (Positioned())
        lease->SetCursorName(ServerCursorName(*AsCursor));
    lease->Open();
    FLease = std::move(lease);
    return true;
}

void TDebugForSelectDoStatement::OpenLiteral(const QString& text)
{
    FCursor = CreateQuery();
    FCursor->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
    PrepareCursorText(text, FCursorSQL);
    if (RunsInBlock) {
        FCursorSQL = SubRoutineSelectBlock(*Routine(), WithValuesWrittenIn(*Routine(), FCursorSQL),
                                           OutputVariables);
        // The block's own variables are no parameters.
        FCursor->SetParamCheck(false);
    }
    FCursorSQL = FCursorSQL.trimmed();
    FCursor->SetSQLText(FCursorSQL);
    FCursor->Prepare();
    BindParameters();
    if (Positioned())
        FCursor->SetCursorName(ServerCursorName(*AsCursor));
    FCursor->Open();
}

TDBW_Dataset& TDebugForSelectDoStatement::GetCursor()
{
    if (TDBW_Dataset* open = Cursor())
        return *open;
    TDebugProcedure* routine = Routine();
    try {
        QString text;
        GetSQLText(text);
        if (RunsInBlock)
            OpenLiteral(text);
        else if (!OpenPrepared(text))
            RunLiteralInstead(routine, this, FTyped.State, [&] { OpenLiteral(text); });
        TDBW_Dataset& cursor = *Cursor();
        if (cursor.GetFieldCount() != static_cast<int>(OutputVariables.size()))
            throw EDebuggerServerRuntimeError(
                QStringLiteral("Count of column list and variable list do not match."));
        if (AutoShowPlan(routine))
            Plan = FLease ? FLease.Plan() : cursor.GetPlan();
        routine->NotifyExecuteDML(this);
    } catch (const std::exception& error) {
        // A cursor that failed to open is not kept: the next attempt starts
        // from the beginning.
        FCursor.reset();
        ReleaseLease();
        HandleCursorError(error);
        throw;
    }
    return *Cursor();
}

void TDebugForSelectDoStatement::Execute()
{
    TDBW_Dataset* cursor = Cursor();
    if (cursor && cursor->GetActive() && !cursor->GetEof())
        StoreRowInVariables(*cursor, OutputVariables);
}

bool TDebugForSelectDoStatement::IsLoopFinished()
{
    TDBW_Dataset& cursor = GetCursor();
    // Opening read the first row. The cursor moves on when the next
    // iteration starts, not before the body: its query may run a procedure
    // whose work must come after the body's, and a cursor WHERE CURRENT OF
    // names stands on the row of the body.
    if (State > 1)
        cursor.Next();
    Execute();
    if (!cursor.GetActive() || cursor.GetEof()) {
        OnLoopFinished();
        return true;
    }
    return false;
}

TInterpretedDebugStatement* TDebugForSelectDoStatement::Step()
{
    if (Running())
        return this;
    return TDebugLoopingStatement::Step();
}

QString TDebugForSelectDoStatement::CalleeName() const
{
    // A loop whose cursor the server has opened reads on from the server.
    return Selected && State == 0 ? Selected->Name : QString();
}

QStringList
TDebugForSelectDoStatement::ArgumentsFor(const std::vector<TDebugParameterInfo>& inputs) const
{
    return Selected->ArgumentsFor(inputs);
}

void TDebugForSelectDoStatement::CallStarting(const QString& routine)
{
    Assert(Selected != nullptr && Running() == nullptr && State == 0, DebugLoopStatementsUnit);
    Routine()->ScopeEntered(this);
    Routine()->ReportMessage(
        this, QStringLiteral("Loop"),
        QStringLiteral("The rows of %1 come from the debugger running it.").arg(routine));
}

TRowHandOver TDebugForSelectDoStatement::RowReturned(const TProcedureRow&,
                                                     TDebugSuspendStatement& suspend)
{
    TDebugProcedure* callee = suspend.Routine();
    callee->ReportMessage(&suspend, QStringLiteral("Suspend"),
                          QStringLiteral("Returning output parameters to the FOR SELECT "
                                         "of the caller."));
    callee->Suspended();
    WaitAt(suspend);
    return TRowHandOver::CallerTakes;
}

TInterpretedDebugStatement* TDebugForSelectDoStatement::TakeRow(const TProcedureRow& row)
{
    Assert(Running() != nullptr && StatementCount() == 1, DebugLoopStatementsUnit);
    StoreValuesInVariables(SelectedColumns(*Selected, row, OutputVariables.size()),
                           OutputVariables);
    ++State;
    CurrentChild = Statements(0);
    CurrentChild->Reset();
    return CurrentChild;
}

TInterpretedDebugStatement* TDebugForSelectDoStatement::CallEnded(TDebugProcedure&)
{
    TDebugProcedure* routine = Routine();
    LetGo();
    routine->ReportMessage(this, QStringLiteral("Loop"),
                           QStringLiteral("Loop executed %1 times.").arg(State));
    routine->ScopeLeft(this);
    return AfterCall();
}

void TDebugForSelectDoStatement::Reset()
{
    LetGo();
    TDebugLoopingStatement::Reset();
    // Giving a statement back closes its cursor.
    ReleaseLease();
    if (!FCursor)
        return;
    // Resetting must not fail: a cursor the server cannot close any more
    // (its transaction or connection gone) is simply let go.
    try {
        FCursor->Close();
    } catch (const std::exception&) {
    }
    FCursor.reset();
}

void TDebugForSelectDoStatement::GetPlan(QString& text)
{
    // The plan of the statement as written, whatever the variables hold.
    std::unique_ptr<TDBW_Dataset> statement = CreateQuery();
    QString sql;
    GetSQLText(sql);
    if (RunsInBlock) {
        // The block with the values the variables hold now.
        QString prepared;
        PrepareCursorText(sql, prepared);
        sql = SubRoutineSelectBlock(*Routine(), WithValuesWrittenIn(*Routine(), prepared),
                                    OutputVariables);
        statement->SetParamCheck(false);
    }
    statement->SetSQLText(sql);
    statement->Prepare();
    text = statement->GetPlan();
    if (!Routine()->Debugger || AutoShowPlan(Routine()))
        Plan = text;
    statement->UnPrepare();
}
