/*
 * Carries out OPEN, FETCH and CLOSE of declared cursors. Opening first closes any earlier state.
 * It then opens a leased prepared statement, or, when none can be acquired, a literal dataset
 * built from the SQL text with parameters filled from the routine's variables; the cursor holds
 * whichever it opened. Fetching works out a target row number from the direction and then arrives
 * there. Scrollable cursors cache the rows read so far in Rows and serve any position from that
 * cache, while forward-only ones just step the dataset. Position and AfterLast record where the
 * cursor stands, with Position 0 meaning before the first row.
 */
#include "engine/DebugCursorStatements.h"

#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"

#include <limits>

using namespace DebugDML;

namespace {

// The codes the server gives a FETCH from a cursor that is not open.
constexpr const char* NotOpenSQLCODE = "-902";
constexpr const char* NotOpenGDSCODE = "335544834";
// And a FETCH that starts past the last row or before the first.
constexpr const char* FetchOutsideSQLCODE = "-596";
constexpr const char* PastLastGDSCODE = "335544374";
constexpr const char* BeforeFirstGDSCODE = "335544644";

} // namespace

void CloseDeclaredCursor(TCursorInfo& cursor)
{
    // Position and the row cache are reset before the lease and dataset go, so a reopened cursor
    // starts at 0 with an empty cache.
    cursor.Position = 0;
    cursor.AfterLast = false;
    cursor.Rows.clear();
    cursor.Exhausted = false;
    // Giving a statement back closes its cursor; a named one is freed, never
    // kept for another use.
    if (cursor.Lease && cursor.Positioned)
        cursor.Lease->Discard();
    cursor.Lease.reset();
    if (!cursor.Cursor)
        return;
    // Errors from closing are swallowed, so the dataset is always released and the cursor ends up
    // closed.
    try {
        cursor.Cursor->Close();
    } catch (const std::exception&) {
    }
    cursor.Cursor.reset();
}

namespace {

TDBW_Dataset* OpenDataset(const TCursorInfo& cursor)
{
    // A lease that holds a statement takes precedence; otherwise the literal Cursor is used, and
    // only if it is a dataset.
    if (cursor.Lease && *cursor.Lease)
        return cursor.Lease->Get();
    return dynamic_cast<TDBW_Dataset*>(cursor.Cursor.get());
}

// Reads the rows of a scrollable cursor until it holds count of them or the
// result has no more; whether it holds count.
bool ReadCursorRows(TCursorInfo& cursor, TDBW_Dataset& dataset, int count)
{
    // For example, with two rows cached and a count of four, it calls Next twice and reads rows 3
    // and 4. If Eof shows first, Exhausted is set, so later calls read nothing more.
    while (static_cast<int>(cursor.Rows.size()) < count && !cursor.Exhausted) {
        // The dataset stands on the first row once opened.
        if (!cursor.Rows.empty())
            dataset.Next();
        if (dataset.GetEof()) {
            cursor.Exhausted = true;
            break;
        }
        std::vector<Variant> row;
        for (int i = 0; i < dataset.GetFieldCount(); ++i)
            row.push_back(dataset.FieldValue(i));
        cursor.Rows.push_back(std::move(row));
    }
    return static_cast<int>(cursor.Rows.size()) >= count;
}

} // namespace

void TDebugOpenCursorStatement::OpenLiteral(const QString& text)
{
    TDebugProcedure* routine = Routine();
    std::unique_ptr<TDBW_Dataset> dataset = CreateRoutineDataset(routine, true);
    QString sql;
    PrepareStatementText(routine, text, sql);
    dataset->SetSQLText(sql.trimmed());
    dataset->Prepare();
    for (int i = 0; i < dataset->GetParamCount(); ++i)
        if (const TDebugVariable* variable =
                FindParameterVariable(routine, dataset->GetParamName(i)))
            dataset->SetParamValue(i, ParameterValue(*variable));
    // A positioned cursor is given its server cursor name before Open.
    if (Cursor->Positioned)
        dataset->SetCursorName(ServerCursorName(*Cursor));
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
    // The same text, transformed for a positioned cursor, serves both the leased path and the
    // literal fallback.
    const QString text = Cursor->Positioned ? PositionedSelect(Cursor->SQLText) : Cursor->SQLText;
    if (TStatementLease lease = FTyped.Acquire(routine, text, true)) {
        auto held = std::make_unique<TStatementLease>(std::move(lease));
        // Held by the cursor before it opens: a named statement that fails
        // to open is freed, not given back.
        Cursor->Lease = std::move(held);
        if (Cursor->Positioned)
            (*Cursor->Lease)->SetCursorName(ServerCursorName(*Cursor));
        (*Cursor->Lease)->Open();
        Plan = AutoShowPlan(routine) ? Cursor->Lease->Plan() : QString();
    } else {
        RunLiteralInstead(routine, this, FTyped.State, [this, &text] { OpenLiteral(text); });
    }
    // A fresh open has fetched no row yet.
    RowCount = 0;
    routine->NotifyExecuteDML(this);
    routine->ReportMessage(this, QStringLiteral("Cursor"),
                           QStringLiteral("Cursor %1 opened.").arg(Cursor->CursorName));
}

int TDebugFetchCursorStatement::Target(TDBW_Dataset& dataset, bool& stay)
{
    TCursorInfo& cursor = *Cursor;
    stay = false;
    // Counting reads the whole remaining result into the cache.
    const auto count = [&cursor, &dataset] {
        ReadCursorRows(cursor, dataset, std::numeric_limits<int>::max());
        return static_cast<int>(cursor.Rows.size());
    };
    const auto offset = [this] {
        Variant value;
        int status = 0;
        Routine()->EvaluateExpression(Offset, value, 0, status);
        // A NULL offset is rejected before it is converted to a row number.
        if (value.IsEmpty())
            throw EDebuggerServerRuntimeError(QStringLiteral("The row number of FETCH is NULL."));
        return static_cast<int>(value.AsInt64());
    };
    switch (Direction) {
    case TFetchDirection::Next:
        // Once past the last row, NEXT fails instead of returning no row again.
        if (cursor.AfterLast)
            throw EDebuggerServerRuntimeError(
                QStringLiteral("attempt to fetch past the last record in a record stream"),
                QString::fromLatin1(FetchOutsideSQLCODE), QString::fromLatin1(PastLastGDSCODE));
        return cursor.Position + 1;
    case TFetchDirection::Prior:
        if (!cursor.AfterLast && cursor.Position == 0)
            throw EDebuggerServerRuntimeError(
                QStringLiteral("attempt to fetch before the first record in a record stream"),
                QString::fromLatin1(FetchOutsideSQLCODE), QString::fromLatin1(BeforeFirstGDSCODE));
        // From after the last row, PRIOR goes to the last row. From row 1 it targets 0, which
        // Arrive treats as before the first.
        return cursor.AfterLast ? count() : cursor.Position - 1;
    case TFetchDirection::First:
        return 1;
    case TFetchDirection::Last:
        return count();
    case TFetchDirection::Absolute: {
        const int row = offset();
        // A negative row counts from the end. With 5 rows, -1 gives 5+1-1=5, the last row, and -6
        // gives 0, before the first.
        return row >= 0 ? row : count() + 1 + row;
    }
    case TFetchDirection::Relative: {
        const int by = offset();
        // The server moves nowhere and gives no row.
        if (by == 0) {
            stay = true;
            return cursor.Position;
        }
        // After the last row, moves count from one past the end. With 5 rows, RELATIVE -2 gives
        // 6-2=4.
        return (cursor.AfterLast ? count() + 1 : cursor.Position) + by;
    }
    }
    // Reached only when Direction holds none of the listed values.
    return cursor.Position + 1;
}

void TDebugFetchCursorStatement::Arrive(TDBW_Dataset& dataset, int target)
{
    TCursorInfo& cursor = *Cursor;
    bool found = false;
    // A target below 1 reads nothing and leaves the cursor before the first row.
    if (target >= 1) {
        // Row N of a scrollable cursor is Rows[N-1], read on demand up to N.
        if (cursor.Scrollable) {
            found = ReadCursorRows(cursor, dataset, target);
            if (found)
                StoreValuesInVariables(cursor.Rows[static_cast<std::size_t>(target - 1)],
                                       OutputVariables);
        } else {
            // A forward-only cursor only ever moves to the next row; the
            // dataset stands on the first one once opened.
            if (cursor.Position > 0)
                dataset.Next();
            found = !dataset.GetEof();
            if (found)
                StoreRowInVariables(dataset, OutputVariables);
        }
    }
    if (found) {
        cursor.Position = target;
        cursor.AfterLast = false;
    } else if (target < 1) {
        cursor.Position = 0;
        cursor.AfterLast = false;
    } else {
        cursor.Position = target;
        cursor.AfterLast = true;
    }
    RowCount = found ? 1 : 0;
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
    // The column count is checked before moving, so a mismatch leaves the cursor where it stood.
    if (dataset->GetFieldCount() != static_cast<int>(OutputVariables.size()))
        throw EDebuggerServerRuntimeError(
            QStringLiteral("Count of column list and variable list do not match."));
    bool stay = false;
    const int target = Target(*dataset, stay);
    // RELATIVE 0 neither moves nor fetches, so RowCount is 0 and the no-more-rows message is
    // reported.
    if (stay)
        RowCount = 0;
    else
        Arrive(*dataset, target);
    routine->NotifyExecuteDML(this);
    if (RowCount == 0)
        routine->ReportMessage(this, QStringLiteral("Cursor"),
                               QStringLiteral("Cursor %1: no more rows.").arg(Cursor->CursorName));
}

void TDebugCloseCursorStatement::Execute()
{
    TDebugCursorStatement::Execute();
    // Closing a closed cursor does nothing, as on the server.
    CloseDeclaredCursor(*Cursor);
    // No row is fetched by a close, so the statement reports none.
    RowCount = 0;
}
