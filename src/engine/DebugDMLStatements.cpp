/*
 * Runs a debugged routine's INSERT, UPDATE, DELETE and SELECT ... INTO against the server in the
 * routine's transaction, and holds the helpers these and other statements share to bind variables
 * as parameters and to store server values back into variables. Each Execute takes one of three
 * paths: inside an EXECUTE BLOCK when RunsInBlock is set, through a lease from FTyped when it
 * gives one, or else the literal form through RunLiteralInstead. All three paths end in the
 * class's private Run, which executes, sets RowCount, reports a message and notifies the routine.
 * The literal-form dataset (FStatement or FCursor) is freed after every execution, so each one
 * prepares afresh with the variables' current values. When a SELECT INTO reads a procedure's rows,
 * it also acts as that procedure's call site: it keeps the first row and fails on a second.
 */
#include "engine/DebugDMLStatements.h"

#include "db/DB.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugSuspendExitStatements.h"
#include "engine/DebugValues.h"
#include "engine/Debugger.h"
#include "engine/SubRoutines.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "support/TextHelpers.h"

#include <QRegularExpression>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace {

const QString WarningCategory = QStringLiteral("Warning");

// The three text types that ValueForVariable sends to FitText; any other type, BLOB included, goes
// through the switch instead.
bool IsCharacterType(std::uint8_t type)
{
    return type == DataTypes::Char || type == DataTypes::VarChar || type == DataTypes::CString;
}

// The server refuses a value that does not fit an integer variable; storing
// it anyway would show the user a value the routine can never hold.
std::int64_t CheckedInteger(std::int64_t value, const TDebugVariable& variable)
{
    CheckIntegerRange(value, QString::number(value), variable);
    return value;
}

// A text that does not fit the variable fails as it does on the server.
Variant TextForVariable(const Variant& value, const TDebugVariable& variable)
{
    return FitText(value.AsString(), variable);
}

// A variable with a nonzero Scale is converted by AsDecimal with the absolute scale. For example,
// Scale -2 converts with AsDecimal(2), and the integer range check is not applied.
Variant IntegerForVariable(const Variant& value, const TDebugVariable& variable)
{
    const int scale = std::abs(variable.Scale);
    if (scale != 0)
        return value.AsDecimal(scale);
    if (const QByteArray* bytes = value.IfBytes()) {
        // A database key read into an integer variable: its bytes as a
        // big-endian number. A SMALLINT cannot hold one and keeps its value.
        if (variable.DataType == DataTypes::SmallInt)
            return variable.Value;
        return CheckedInteger(BytesToInt64(*bytes), variable);
    }
    return CheckedInteger(value.AsInt64(), variable);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared by the statements that send SQL of their own

namespace DebugDML {

EDebuggerServerRuntimeError MultipleRowsError()
{
    return EDebuggerServerRuntimeError(QStringLiteral("Multiple rows in singleton select."),
                                       QStringLiteral("-811"), QStringLiteral("335544652"));
}

// The source object's connection wins over the transaction's. When neither is present, the Assert
// stops the statement before anything is sent.
TDBW_Connection& RoutineConnection(TDebugProcedure* routine)
{
    Assert(routine != nullptr, DebugDMLStatementsUnit);
    TDBW_Connection* connection =
        routine->HasSourceObject() ? routine->GetSourceObject()->Connection() : nullptr;
    if (!connection && routine->Transaction)
        connection = routine->Transaction->GetConnection();
    Assert(connection != nullptr, DebugDMLStatementsUnit,
           QStringLiteral("No connection assigned to the routine, cannot run a statement"));
    return *connection;
}

// Precondition: routine->Transaction is set. The dataset runs in RunningTransaction(), and the
// caller owns the returned dataset.
std::unique_ptr<TDBW_Dataset> CreateRoutineDataset(TDebugProcedure* routine, bool keepBlanks)
{
    Assert(routine->Transaction != nullptr, DebugDMLStatementsUnit,
           QStringLiteral("No transaction assigned to the routine, cannot run a statement"));
    std::unique_ptr<TDBW_Dataset> dataset = RoutineConnection(routine).CreateDataset();
    if (keepBlanks)
        dataset->SetOption(QStringLiteral("TRIMCHAR"), QStringLiteral("FALSE"));
    dataset->SetTransaction(routine->RunningTransaction());
    return dataset;
}

bool AutoShowPlan(const TDebugProcedure* routine)
{
    return routine->Debugger && routine->Debugger->HasOption(QStringLiteral("AUTO_SHOWPLAN"));
}

TDebugVariable* FindParameterVariable(TDebugProcedure* routine, const QString& name)
{
    if (TDebugVariable* variable = FindVariableIn(routine->Variables(), name))
        return variable;
    return FindVariableIn(routine->Variables(), QLatin1Char('"') + name + QLatin1Char('"'));
}

Variant ParameterValue(const TDebugVariable& variable)
{
    return variable.Value.IsUnassigned() ? Variant::Null() : variable.Value;
}

// A NULL is handled before any look at the type, so every type gives Null for it; CheckNotNull is
// the only check it meets.
Variant ValueForVariable(const Variant& value, const TDebugVariable& variable)
{
    if (value.IsEmpty()) {
        CheckNotNull(variable, value);
        return Variant::Null();
    }
    const std::uint8_t type = variable.DataType;
    if (IsCharacterType(type))
        return TextForVariable(value, variable);
    // Types not listed here, and non-character values for them, pass through unchanged.
    switch (type) {
    case DataTypes::SmallInt:
    case DataTypes::Integer:
    case DataTypes::BigInt:
        return IntegerForVariable(value, variable);
    case DataTypes::Decimal:
    case DataTypes::Numeric:
        return value.AsDecimal(std::abs(variable.Scale));
    case DataTypes::Float:
    case DataTypes::DoublePrecision:
        return value.AsFloat();
    case DataTypes::Date:
        return value.AsDate();
    case DataTypes::Time:
        return value.AsTime();
    case DataTypes::DateTime:
    case DataTypes::Timestamp:
        return value.AsTimestamp();
    case DataTypes::Boolean:
        return value.AsBoolean();
    case DataTypes::Blob:
        // Text blobs arrive as text, binary ones as bytes; a value of
        // another kind is stored as its text.
        if (value.IfString() || value.IfBytes())
            return value;
        return value.AsString();
    default:
        return value;
    }
}

// values.at throws std::out_of_range when there are fewer values than variables; any values beyond
// the count of variables are ignored.
void StoreValuesInVariables(const std::vector<Variant>& values, const TDebugVariableRefs& variables)
{
    // Every value is converted before any variable changes, so a value that
    // does not convert leaves all of them as they were.
    std::vector<Variant> converted;
    converted.reserve(variables.size());
    for (std::size_t i = 0; i < variables.size(); ++i)
        converted.push_back(ValueForVariable(values.at(i), *variables[i]));
    for (std::size_t i = 0; i < variables.size(); ++i)
        variables[i]->Value = converted[i];
}

void StoreRowInVariables(TDBW_Cursor& cursor, const TDebugVariableRefs& variables)
{
    std::vector<Variant> values;
    values.reserve(variables.size());
    for (std::size_t i = 0; i < variables.size(); ++i)
        values.push_back(cursor.FieldValue(static_cast<int>(i)));
    StoreValuesInVariables(values, variables);
}

// Three cases. A text that already says FOR UPDATE comes back trimmed. "SELECT a FROM t WITH LOCK"
// becomes "SELECT a FROM t FOR UPDATE WITH LOCK", because the match starts at WITH. Anything else
// gets " FOR UPDATE" appended.
QString PositionedSelect(const QString& select)
{
    static const QRegularExpression forUpdate(QStringLiteral("\\bFOR\\s+UPDATE\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression withLock(QStringLiteral("\\bWITH\\s+LOCK\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString text = select.trimmed();
    if (forUpdate.match(text).hasMatch())
        return text;
    const QRegularExpressionMatch lock = withLock.match(text);
    if (lock.hasMatch())
        return text.left(lock.capturedStart()) + QStringLiteral("FOR UPDATE ") + lock.captured();
    return text + QStringLiteral(" FOR UPDATE");
}

const QString& ServerCursorName(TCursorInfo& cursor)
{
    // One counter serves every cursor in the process, so names number up from 1 in order of first
    // use. Once set, a cursor's ServerName is never replaced.
    static std::atomic<int> counter{0};
    if (cursor.ServerName.isEmpty())
        cursor.ServerName = QStringLiteral("TAMRIN_CURSOR_%1").arg(++counter);
    return cursor.ServerName;
}

// The pattern takes the name, plain or double-quoted with doubled quotes inside, only at the very
// end of the text. Everything before the name is kept, so "DELETE FROM t WHERE CURRENT OF c" ends
// in the server name. A text the pattern does not match is sent as written.
QString PositionedStatementText(const QString& text, TCursorInfo& cursor)
{
    // The parser has checked that the statement ends WHERE CURRENT OF name.
    static const QRegularExpression currentOf(
        QStringLiteral("\\bCURRENT\\s+OF\\s+(\"[^\"]*(\"\"[^\"]*)*\"|[^\\s;]+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = currentOf.match(text);
    if (!match.hasMatch())
        return text;
    return text.left(match.capturedStart(1)) + ServerCursorName(cursor);
}

} // namespace DebugDML

using namespace DebugDML;

namespace {

// Used only to name the class in PrepareStatement's error; Select and Other share the base class's
// name.
QString CommandClassName(TDMLStatementKind kind)
{
    switch (kind) {
    case TDMLStatementKind::Insert:
        return QStringLiteral("TDebugInsertDMLStatement");
    case TDMLStatementKind::Update:
        return QStringLiteral("TDebugUpdateDMLStatement");
    case TDMLStatementKind::Delete:
        return QStringLiteral("TDebugDeleteDMLStatement");
    case TDMLStatementKind::Select:
    case TDMLStatementKind::Other:
        break;
    }
    return QStringLiteral("TDebugDMLCommandStatement");
}

// Messages of this code's Exception type are preferred over what(), which is the fallback for any
// other exception.
QString ErrorMessage(const std::exception& error)
{
    const auto* ours = dynamic_cast<const Exception*>(&error);
    return ours ? ours->Message() : QString::fromUtf8(error.what());
}

} // namespace

// ---------------------------------------------------------------------------
// TDebugDMLCommandStatement

TDebugDMLCommandStatement::~TDebugDMLCommandStatement() = default;

// The dataset is created and prepared at most once while it lives, but every call binds the input
// parameters again from the variables' current values. An input parameter with no matching
// variable raises an internal error naming the class.
void TDebugDMLCommandStatement::PrepareStatement()
{
    TDebugProcedure* routine = Routine();
    if (!FStatement)
        FStatement = CreateRoutineDataset(routine, true);
    if (!FStatement->GetPrepared()) {
        QString sql;
        PrepareStatementText(routine, SentText(), sql);
        if (RunsInBlock) {
            // Inside the block, the variables' values are written into the text, so only the
            // block's own names remain in it.
            sql = SubRoutineCommandBlock(*routine, WithValuesWrittenIn(*routine, sql));
            // The block's own variables are no parameters.
            FStatement->SetParamCheck(false);
        }
        FPreparedSQL = sql.trimmed();
        FStatement->SetSQLText(sql);
        FStatement->Prepare();
    }
    for (int i = 0; i < FStatement->GetParamCount(); ++i) {
        if (FStatement->GetParamDirection(i) == ptOutput)
            continue;
        const QString name = FStatement->GetParamName(i);
        const TDebugVariable* variable = FindParameterVariable(routine, name);
        if (!variable)
            throw EDebuggerInternalError(CommandClassName(GetStatementKind()) +
                                         QStringLiteral(".PrepareStatement: variable ") + name +
                                         QStringLiteral(" not found in procedure."));
        FStatement->SetParamValue(i, ParameterValue(*variable));
    }
}

// The typed path records FTyped.Shown() as the prepared SQL; the other two paths set it in
// PrepareStatement.
void TDebugDMLCommandStatement::Execute()
{
    TDebugDMLStatement::Execute();
    TDebugProcedure* routine = Routine();
    try {
        if (RunsInBlock) {
            PrepareStatement();
            Run(*FStatement, [this] { return FStatement->GetPlan(); });
        } else if (TStatementLease lease = FTyped.Acquire(routine, SentText(), true)) {
            FPreparedSQL = FTyped.Shown();
            // The lease of a WHERE CURRENT OF statement is discarded when this scope ends, even
            // when Run throws, because it is bound to the cursor open now.
            struct TForget
            {
                TStatementLease& Lease;
                bool Positioned;
                ~TForget()
                {
                    if (Positioned)
                        Lease.Discard();
                }
            } forget{lease, CurrentOf != nullptr};
            Run(*lease, [&lease] { return lease.Plan(); });
        } else {
            RunLiteralInstead(routine, this, FTyped.State, [this] {
                PrepareStatement();
                Run(*FStatement, [this] { return FStatement->GetPlan(); });
            });
        }
    } catch (const std::exception& error) {
        // Freed on failure as well, so the next execution prepares afresh; the exception is
        // rethrown after the routine is told.
        FStatement.reset();
        // The failed statement is still the last one sent; its handler
        // reads a ROW_COUNT of 0, as on the server.
        RowCount = 0;
        routine->NotifyExecuteDML(this);
        routine->ReportMessage(this, QStringLiteral("Error"), ErrorMessage(error));
        throw;
    }
    FStatement.reset();
}

QString TDebugDMLCommandStatement::SentText()
{
    return CurrentOf ? PositionedStatementText(Text(), *CurrentOf) : Text();
}

// The plan function is called only with AUTO_SHOWPLAN, so fetching a plan costs nothing otherwise.
void TDebugDMLCommandStatement::Run(TDBW_Dataset& statement, const std::function<QString()>& plan)
{
    TDebugProcedure* routine = Routine();
    int affected = 0;
    if (RunsInBlock) {
        // The block's one row gives the statement's ROW_COUNT.
        statement.Open();
        // The block's single row carries the count in column 0. No row at all counts as 0.
        affected = statement.GetEof() ? 0 : static_cast<int>(statement.FieldValue(0).AsInt64());
        statement.Close();
    } else {
        statement.Execute();
        affected = static_cast<int>(statement.GetRowsAffected());
    }
    // WHERE CURRENT OF: the server's ROW_COUNT counts on from the rows
    // written before (1, 2, 3 along a loop's cursor).
    RowCount = CurrentOf ? routine->WrittenRows() + affected : affected;
    if (AutoShowPlan(routine))
        FPlan = plan();
    else
        FPlan.clear();
    QString category;
    GetCategory(category);
    // The message carries this statement's own count, not the running total that RowCount holds
    // for positioned statements.
    routine->ReportMessage(this, category, QStringLiteral("%1 rows affected.").arg(affected));
    routine->NotifyExecuteDML(this);
}

// Statements that were never prepared have nothing to release and return at once.
void TDebugDMLCommandStatement::Reset()
{
    TDebugDMLStatement::Reset();
    if (!FStatement)
        return;
    // Resetting must not fail: a statement the server cannot release any
    // more is simply let go.
    try {
        if (FStatement->GetPrepared())
            FStatement->UnPrepare();
    } catch (const std::exception&) {
    }
    FStatement.reset();
}

// The dataset is freed whether or not the plan is read, so the next Execute prepares again with
// the values the variables hold then.
void TDebugDMLCommandStatement::GetPlan(QString& text)
{
    try {
        PrepareStatement();
        text = FStatement->GetPlan();
    } catch (...) {
        FStatement.reset();
        throw;
    }
    FStatement.reset();
}

void TDebugDMLCommandStatement::GetPreparedSQL(QString& text)
{
    text = FPreparedSQL;
}

void TDebugDMLCommandStatement::GetAutoPlan(QString& text)
{
    text = AutoShowPlan(Routine()) ? FPlan : QString();
}

// ---------------------------------------------------------------------------
// TDebugSelectIntoDMLStatement

TDebugSelectIntoDMLStatement::~TDebugSelectIntoDMLStatement() = default;

// Mirrors TDebugDMLCommandStatement::PrepareStatement, but the block also returns the INTO
// columns, and it uses Text() because a SELECT has no WHERE CURRENT OF.
void TDebugSelectIntoDMLStatement::PrepareStatement()
{
    TDebugProcedure* routine = Routine();
    if (!FCursor)
        FCursor = CreateRoutineDataset(routine, true);
    if (!FCursor->GetPrepared()) {
        QString sql;
        PrepareStatementText(routine, Text(), sql);
        if (RunsInBlock) {
            sql = SubRoutineSelectBlock(*routine, WithValuesWrittenIn(*routine, sql),
                                        OutputVariables);
            // The block's own variables are no parameters.
            FCursor->SetParamCheck(false);
        }
        PreparedSQL = sql.trimmed();
        FCursor->SetSQLText(sql);
        FCursor->Prepare();
    }
    for (int i = 0; i < FCursor->GetParamCount(); ++i) {
        if (FCursor->GetParamDirection(i) == ptOutput)
            continue;
        const QString name = FCursor->GetParamName(i);
        const TDebugVariable* variable = FindParameterVariable(routine, name);
        if (!variable)
            throw EDebuggerInternalError(QStringLiteral("Variable ") + name +
                                         QStringLiteral(" not found"));
        FCursor->SetParamValue(i, ParameterValue(*variable));
    }
}

// The typed path takes precedence over the literal one; the block path bypasses both.
void TDebugSelectIntoDMLStatement::Execute()
{
    TDebugDMLStatement::Execute();
    TDebugProcedure* routine = Routine();
    // Whatever happens, the cursor is closed and freed: the next execution
    // prepares afresh.
    struct TFreeCursor
    {
        std::unique_ptr<TDBW_Dataset>& Cursor;
        ~TFreeCursor() { Cursor.reset(); }
    } freeCursor{FCursor};

    if (RunsInBlock) {
        PrepareStatement();
        Run(*FCursor, [this] { return FCursor->GetPlan(); });
        return;
    }
    if (TStatementLease lease = FTyped.Acquire(routine, Text(), true)) {
        PreparedSQL = FTyped.Shown();
        Run(*lease, [&lease] { return lease.Plan(); });
        return;
    }
    // FCursor is cleared before the literal attempt, so a dataset left by the failed typed attempt
    // is not reused.
    RunLiteralInstead(routine, this, FTyped.State, [this] {
        FCursor.reset();
        PrepareStatement();
        Run(*FCursor, [this] { return FCursor->GetPlan(); });
    });
}

// The column count is checked only when there are INTO variables; for example, two variables
// against a three-column select raise before any row is read.
void TDebugSelectIntoDMLStatement::Run(TDBW_Dataset& cursor, const std::function<QString()>& plan)
{
    TDebugProcedure* routine = Routine();
    cursor.Open();
    if (!OutputVariables.empty() &&
        cursor.GetFieldCount() != static_cast<int>(OutputVariables.size()))
        throw EDebuggerServerRuntimeError(
            QStringLiteral("Count of column list and variable list do not match."));
    Plan = AutoShowPlan(routine) ? plan() : QString();

    // ROW_COUNT is what the statement found, so the routine hears of it once
    // the count is known.
    if (cursor.GetEof()) {
        RowCount = 0;
        routine->NotifyExecuteDML(this);
        routine->ReportMessage(this, WarningCategory, QStringLiteral("No rows returned."));
    } else if (!OutputVariables.empty()) {
        // The server finds out about a second row before it assigns the
        // first: a select that finds several leaves every target as it was.
        std::vector<Variant> first;
        first.reserve(OutputVariables.size());
        for (std::size_t i = 0; i < OutputVariables.size(); ++i)
            first.push_back(cursor.FieldValue(static_cast<int>(i)));
        // The second read decides the outcome: end of data gives a ROW_COUNT of 1, another row
        // gives 0 and the error.
        cursor.Next();
        // The handler of the error reads a ROW_COUNT of 0, as on the server.
        RowCount = cursor.GetEof() ? 1 : 0;
        routine->NotifyExecuteDML(this);
        if (!cursor.GetEof())
            throw MultipleRowsError();
        // The values go in only after the routine has been notified with a ROW_COUNT of 1, so a
        // value that does not fit raises after that notice.
        StoreValuesInVariables(first, OutputVariables);
    } else {
        // Without INTO variables, every row is output as name=value pairs, and ROW_COUNT is the
        // number of rows shown.
        int rows = 0;
        for (; !cursor.GetEof(); cursor.Next()) {
            QStringList values;
            for (int i = 0; i < cursor.GetFieldCount(); ++i)
                values << cursor.GetFieldName(i) + QLatin1Char('=') +
                              ValueToDisplayText(cursor.FieldValue(i));
            routine->OutputResults(values);
            ++rows;
        }
        RowCount = rows;
        routine->NotifyExecuteDML(this);
    }
    cursor.Close();
}

// FFirstRow doubles as the flag: once it holds a row, any further row is the failing second one.
TRowHandOver TDebugSelectIntoDMLStatement::RowReturned(const TProcedureRow& row,
                                                       TDebugSuspendStatement& suspend)
{
    // The server reads on after the first row to make sure there is no
    // other.
    if (!FFirstRow) {
        FFirstRow = row;
        suspend.Routine()->ReportMessage(
            &suspend, QStringLiteral("Suspend"),
            QStringLiteral("First row for the SELECT of the caller; the "
                           "procedure goes on to show there is no other."));
        return TRowHandOver::CalleeGoesOn;
    }
    suspend.Routine()->ReportMessage(
        &suspend, QStringLiteral("Suspend"),
        QStringLiteral("A second row: the SELECT of the caller fails."));
    // The caller takes the second row, which leads to TakeRow raising the error.
    WaitAt(suspend);
    return TRowHandOver::CallerTakes;
}

// LetGo clears the kept first row, so nothing is stored in the INTO variables.
TInterpretedDebugStatement* TDebugSelectIntoDMLStatement::TakeRow(const TProcedureRow&)
{
    // The select is one statement: when it fails, all the procedure did
    // for it is undone. Its handler reads a ROW_COUNT of 0, as on the
    // server.
    Running()->Abandoned();
    LetGo();
    RowCount = 0;
    Routine()->NotifyExecuteDML(this);
    throw MultipleRowsError();
}

TInterpretedDebugStatement* TDebugSelectIntoDMLStatement::CallEnded(TDebugProcedure&)
{
    // The row is moved out before LetGo, which would otherwise clear it.
    const std::optional<TProcedureRow> row = std::move(FFirstRow);
    LetGo();
    TDebugProcedure* routine = Routine();
    RowCount = row ? 1 : 0;
    routine->NotifyExecuteDML(this);
    if (!row)
        routine->ReportMessage(this, WarningCategory, QStringLiteral("No rows returned."));
    else
        StoreValuesInVariables(SelectedColumns(*Selected, *row, OutputVariables.size()),
                               OutputVariables);
    return AfterCall();
}

// Clears both the base call-site state and the kept row, so a later call starts with no first row.
void TDebugSelectIntoDMLStatement::LetGo()
{
    TDebugCallSite::LetGo();
    FFirstRow.reset();
}

void TDebugSelectIntoDMLStatement::Reset()
{
    LetGo();
    TDebugDMLStatement::Reset();
}

// Plan is kept when there is no debugger, or when the debugger has AUTO_SHOWPLAN.
void TDebugSelectIntoDMLStatement::GetPlan(QString& text)
{
    if (RunsInBlock) {
        // The block with the values the variables hold now.
        FCursor.reset();
        PrepareStatement();
        text = FCursor->GetPlan();
        FCursor.reset();
        if (!Routine()->Debugger || AutoShowPlan(Routine()))
            Plan = text;
        return;
    }
    // The plan of the statement as written, whatever the variables hold.
    std::unique_ptr<TDBW_Dataset> statement = CreateRoutineDataset(Routine(), true);
    statement->SetSQLText(Text());
    statement->Prepare();
    text = statement->GetPlan();
    if (!Routine()->Debugger || AutoShowPlan(Routine()))
        Plan = text;
    statement->UnPrepare();
}

void TDebugSelectIntoDMLStatement::GetAutoPlan(QString& text)
{
    text = AutoShowPlan(Routine()) ? Plan : QString();
}
