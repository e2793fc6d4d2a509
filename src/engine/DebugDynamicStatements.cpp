/*
 * Turns a statement expression into SQL text by evaluating it on the server, then prepares that
 * text, binds its parameters and runs it: once, as DML or as a select of at most one row into the
 * INTO variables, or as the cursor of a FOR loop. TDynamicDebugStatementOptions holds what both
 * statements share: creating the dataset, preparing it and binding parameters. Each statement
 * creates its options in Initialize, so Initialize must run before Execute or before the cursor
 * opens. In literal evaluation mode PrepareQuery leaves the returned lease default-constructed and
 * the dataset lives in the caller's own pointer; otherwise the lease from the routine's cache
 * holds it.
 */
#include "engine/DebugDynamicStatements.h"

#include "db/DB.h"
#include "engine/DebugDMLStatements.h"
#include "engine/DebugProcedure.h"

using namespace DebugDML;

namespace {

// The SQL text a statement expression stands for: the server's value of the
// expression, "NULL" for a NULL one, a text in single quotes without them.
QString DynamicSQLText(TInterpretedDebugStatement* statement)
{
    Variant value;
    int status = 0;
    statement->Routine()->EvaluateExpression(statement->Text(), value, 0, status);
    if (value.IsEmpty())
        return QStringLiteral("NULL");
    QString text = value.AsString();
    // Only a value both starting and ending with a quote is unquoted, with doubled quotes halved:
    // 'it''s' gives it's, while a lone ' is kept as it is.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// TDynamicDebugStatementOptions

std::unique_ptr<TDBW_Dataset> TDynamicDebugStatementOptions::CreateQuery()
{
    return CreateRoutineDataset(Statement->Routine(), false);
}

void TDynamicDebugStatementOptions::BindParameters(TDBW_Dataset& query)
{
    if (Arguments.empty()) {
        // The list is empty, so a text with parameter markers fails here
        // with the list's index error.
        for (int i = 0; i < query.GetParamCount(); ++i)
            query.SetParamAsString(i, Parameters.Strings(i));
        return;
    }
    TDebugProcedure* routine = Statement->Routine();
    int position = 0;
    // Arguments are evaluated in list order; position advances only for unnamed ones, so unnamed
    // arguments fill markers left to right whatever named ones sit between them.
    for (const auto& [name, expression] : Arguments) {
        Variant value;
        int status = 0;
        routine->EvaluateExpression(expression, value, 0, status);
        // An expression that yields no value at all is bound as NULL.
        if (value.IsUnassigned())
            value = Variant::Null();
        if (name.isEmpty()) {
            // With two markers, a third unnamed argument lands here and throws.
            if (position >= query.GetParamCount())
                throw EDebuggerServerRuntimeError(
                    QStringLiteral("Input parameters mismatch: the statement has %1 parameters.")
                        .arg(query.GetParamCount()));
            query.SetParamValue(position++, value);
            continue;
        }
        // A name may stand for several markers of the text.
        bool found = false;
        for (int i = 0; i < query.GetParamCount(); ++i)
            if (query.GetParamName(i).compare(name, Qt::CaseInsensitive) == 0) {
                query.SetParamValue(i, value);
                found = true;
            }
        // The name is compared without regard to case, so :name and :NAME match the same marker.
        if (!found)
            throw EDebuggerServerRuntimeError(
                QStringLiteral("Named parameter %1 is not in the statement.").arg(name));
    }
}

TStatementLease TDynamicDebugStatementOptions::PrepareQuery(const QString& sql, bool keepBlanks,
                                                            std::unique_ptr<TDBW_Dataset>& own)
{
    TDebugProcedure* routine = Statement->Routine();
    TStatementLease lease;
    TDBW_Dataset* query = nullptr;
    // In literal mode a fresh dataset is prepared each time and handed to the caller through own;
    // otherwise the cache finds or prepares a statement for this exact text, so either way the
    // parameters are bound afterwards.
    if (routine->EvaluationCache().Mode == TEvaluationMode::Literal) {
        own = CreateQuery();
        if (keepBlanks)
            own->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
        own->SetSQLText(sql);
        own->Prepare();
        query = own.get();
    } else {
        Assert(routine->Transaction != nullptr, DebugDynamicStatementsUnit);
        lease = routine->EvaluationCache().Acquire(RoutineConnection(routine),
                                                   *routine->Transaction, sql, keepBlanks, true,
                                                   routine->RunningTransaction());
        query = lease.Get();
    }
    BindParameters(*query);
    return lease;
}

// ---------------------------------------------------------------------------
// TDebugExecuteStatement

TDebugExecuteStatement::~TDebugExecuteStatement() = default;

void TDebugExecuteStatement::Initialize()
{
    TDebugRowCountStatement::Initialize();
    Options = std::make_unique<TDynamicDebugStatementOptions>(this);
}

void TDebugExecuteStatement::Execute()
{
    TDebugRowCountStatement::Execute();
    TDebugProcedure* routine = Routine();
    try {
        // Kept trimmed so GetStatementSQL reports the text that actually ran.
        ExecutedSQL = DynamicSQLText(this).trimmed();
        std::unique_ptr<TDBW_Dataset> own;
        TStatementLease lease = Options->PrepareQuery(ExecutedSQL, false, own);
        // The lease is empty in literal mode, so the dataset is then the one PrepareQuery put in
        // own.
        TDBW_Dataset* query = lease ? lease.Get() : own.get();
        // When plans are not shown, Plan is cleared rather than left from an earlier run.
        Plan = AutoShowPlan(routine) ? (lease ? lease.Plan() : query->GetPlan()) : QString();

        if (query->GetStatementType() != TDBW_StatementType::Select) {
            query->Execute();
            RowCount = static_cast<int>(query->GetRowsAffected());
            routine->NotifyExecuteDML(this);
            return;
        }

        query->Open();
        // A select of three columns into two variables fails here, before any variable is written.
        if (query->GetFieldCount() != static_cast<int>(OutputVariables.size()))
            throw EDebuggerServerRuntimeError(
                QStringLiteral("Count of column list and variable list do not match."));
        // ROW_COUNT is what the select found, so the routine hears of it once
        // the count is known.
        if (query->GetEof()) {
            RowCount = 0;
            routine->NotifyExecuteDML(this);
            routine->ReportMessage(this, QStringLiteral("Warning"),
                                   QStringLiteral("No rows returned."));
        } else {
            // The row is stored before reading on, and RowCount is already 1 when the error for a
            // second row is thrown.
            StoreRowInVariables(*query, OutputVariables);
            query->Next();
            RowCount = 1;
            routine->NotifyExecuteDML(this);
            if (!query->GetEof())
                throw MultipleRowsError();
        }
        query->Close();
    } catch (const EDebuggerServerRuntimeError& error) {
        // Step hands the error to the routine as its pending exception.
        routine->ReportMessage(this, QStringLiteral("Error"), error.Message());
        throw;
    }
}

// ---------------------------------------------------------------------------
// TDebugForExecuteDoStatement

TDebugForExecuteDoStatement::~TDebugForExecuteDoStatement() = default;

void TDebugForExecuteDoStatement::Initialize()
{
    TDebugForSelectDoStatement::Initialize();
    Options = std::make_unique<TDynamicDebugStatementOptions>(this);
}

std::unique_ptr<TDBW_Dataset> TDebugForExecuteDoStatement::CreateQuery()
{
    return Options->CreateQuery();
}

void TDebugForExecuteDoStatement::GetCursorSQL(QString& text)
{
    // Reports ExecutedSQL, the text from the last GetSQLText call, not the FCursorSQL the base
    // reports.
    text = ExecutedSQL;
}

void TDebugForExecuteDoStatement::OnLoopFinished()
{
    TDebugForSelectDoStatement::OnLoopFinished();
}

void TDebugForExecuteDoStatement::HandleCursorError(const std::exception& error)
{
    TDebugForSelectDoStatement::HandleCursorError(error);
}

void TDebugForExecuteDoStatement::BindParameters()
{
    Options->BindParameters(*FCursor);
}

bool TDebugForExecuteDoStatement::OpenPrepared(const QString& text)
{
    // Returning false makes the base open the cursor by the literal route, which still goes
    // through these options for the dataset and the binding.
    if (Routine()->EvaluationCache().Mode == TEvaluationMode::Literal)
        return false;
    PrepareCursorText(text, FCursorSQL);
    FCursorSQL = FCursorSQL.trimmed();
    std::unique_ptr<TDBW_Dataset> own;
    // Blanks are kept for the cursor, unlike EXECUTE STATEMENT; the lease moves into FLease so the
    // cursor stays open from one iteration to the next.
    TStatementLease lease = Options->PrepareQuery(FCursorSQL, true, own);
    lease->Open();
    FLease = std::move(lease);
    return true;
}

void TDebugForExecuteDoStatement::GetSQLText(QString& text)
{
    // Evaluated anew each time the cursor opens, since the expression may give a different text on
    // each run; trimming happens when the text is prepared.
    ExecutedSQL = DynamicSQLText(this);
    text = ExecutedSQL;
}

void TDebugForExecuteDoStatement::PrepareCursorText(const QString& text, QString& result)
{
    // The executed text runs on the server as it is, where the routine's
    // variables mean nothing: a column that happens to share a variable's
    // name must stay a column.
    result = text;
}
