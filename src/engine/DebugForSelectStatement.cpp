#include "engine/DebugLoopStatements.h"

#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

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
    text = Text();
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

TDBW_Dataset& TDebugForSelectDoStatement::GetCursor()
{
    if (FCursor)
        return *FCursor;
    TDebugProcedure* routine = Routine();
    try {
        FCursor = CreateQuery();
        FCursor->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
        QString text;
        GetSQLText(text);
        PrepareCursorText(text, FCursorSQL);
        FCursorSQL = FCursorSQL.trimmed();
        FCursor->SetSQLText(FCursorSQL);
        FCursor->Prepare();
        BindParameters();
        FCursor->Open();
        if (FCursor->GetFieldCount() != static_cast<int>(OutputVariables.size()))
            throw EDebuggerServerRuntimeError(
                QStringLiteral("Count of column list and variable list do not match."));
        if (AutoShowPlan(routine))
            Plan = FCursor->GetPlan();
        routine->NotifyExecuteDML(this);
    } catch (const std::exception& error) {
        // A cursor that failed to open is not kept: the next attempt starts
        // from the beginning.
        FCursor.reset();
        HandleCursorError(error);
        throw;
    }
    return *FCursor;
}

void TDebugForSelectDoStatement::Execute()
{
    if (FCursor && FCursor->GetActive() && !FCursor->GetEof())
        StoreRowInVariables(*FCursor, OutputVariables);
}

bool TDebugForSelectDoStatement::IsLoopFinished()
{
    TDBW_Dataset& cursor = GetCursor();
    Execute();
    if (!cursor.GetActive() || cursor.GetEof()) {
        OnLoopFinished();
        return true;
    }
    cursor.Next();
    return false;
}

void TDebugForSelectDoStatement::Reset()
{
    TDebugLoopingStatement::Reset();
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
    statement->SetSQLText(sql);
    statement->Prepare();
    text = statement->GetPlan();
    if (!Routine()->Debugger || AutoShowPlan(Routine()))
        Plan = text;
    statement->UnPrepare();
}
