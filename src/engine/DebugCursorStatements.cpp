#include "engine/DebugCursorStatements.h"

#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

using namespace DebugDML;

namespace {

// The codes the server gives a FETCH from a cursor that is not open.
constexpr const char* NotOpenSQLCODE = "-902";
constexpr const char* NotOpenGDSCODE = "335544834";

} // namespace

void CloseDeclaredCursor(TCursorInfo& cursor)
{
    cursor.FetchCount = 0;
    // Giving a statement back closes its cursor.
    cursor.Lease.reset();
    if (!cursor.Cursor)
        return;
    try {
        cursor.Cursor->Close();
    } catch (const std::exception&) {
    }
    cursor.Cursor.reset();
}

namespace {

TDBW_Dataset* OpenDataset(const TCursorInfo& cursor)
{
    if (cursor.Lease && *cursor.Lease)
        return cursor.Lease->Get();
    return dynamic_cast<TDBW_Dataset*>(cursor.Cursor.get());
}

} // namespace

void TDebugOpenCursorStatement::OpenLiteral()
{
    TDebugProcedure* routine = Routine();
    std::unique_ptr<TDBW_Dataset> dataset = CreateRoutineDataset(routine, true);
    QString sql;
    PrepareStatementText(routine, Cursor->SQLText, sql);
    dataset->SetSQLText(sql.trimmed());
    dataset->Prepare();
    for (int i = 0; i < dataset->GetParamCount(); ++i)
        if (const TDebugVariable* variable =
                FindParameterVariable(routine, dataset->GetParamName(i)))
            dataset->SetParamValue(i, ParameterValue(*variable));
    dataset->Open();
    Plan = AutoShowPlan(routine) ? dataset->GetPlan() : QString();
    Cursor->Cursor = std::move(dataset);
}

void TDebugOpenCursorStatement::Execute()
{
    TDebugCursorStatement::Execute();
    TDebugProcedure* routine = Routine();
    // Opening an open cursor starts it again from its first row.
    CloseDeclaredCursor(*Cursor);
    if (TStatementLease lease = FTyped.Acquire(routine, Cursor->SQLText, true)) {
        lease->Open();
        Plan = AutoShowPlan(routine) ? lease.Plan() : QString();
        Cursor->Lease = std::make_unique<TStatementLease>(std::move(lease));
    } else {
        RunLiteralInstead(routine, this, FTyped.State, [this] { OpenLiteral(); });
    }
    Cursor->FetchCount = 0;
    RowCount = 0;
    routine->NotifyExecuteDML(this);
    routine->ReportMessage(this, QStringLiteral("Cursor"),
                           QStringLiteral("Cursor %1 opened.").arg(Cursor->CursorName));
}

void TDebugFetchCursorStatement::Execute()
{
    TDebugCursorStatement::Execute();
    TDebugProcedure* routine = Routine();
    TDBW_Dataset* dataset = OpenDataset(*Cursor);
    if (!dataset || !dataset->GetActive())
        throw EDebuggerServerRuntimeError(QStringLiteral("Cursor is not open"),
                                          QString::fromLatin1(NotOpenSQLCODE),
                                          QString::fromLatin1(NotOpenGDSCODE));
    if (dataset->GetFieldCount() != static_cast<int>(OutputVariables.size()))
        throw EDebuggerServerRuntimeError(
            QStringLiteral("Count of column list and variable list do not match."));
    // The dataset stands on its first row once opened.
    if (Cursor->FetchCount > 0 && !dataset->GetEof())
        dataset->Next();
    ++Cursor->FetchCount;
    if (dataset->GetEof()) {
        RowCount = 0;
        routine->NotifyExecuteDML(this);
        routine->ReportMessage(this, QStringLiteral("Cursor"),
                               QStringLiteral("Cursor %1: no more rows.").arg(Cursor->CursorName));
        return;
    }
    StoreRowInVariables(*dataset, OutputVariables);
    RowCount = 1;
    routine->NotifyExecuteDML(this);
}

void TDebugCloseCursorStatement::Execute()
{
    TDebugCursorStatement::Execute();
    // Closing a closed cursor does nothing, as on the server.
    CloseDeclaredCursor(*Cursor);
    RowCount = 0;
}
