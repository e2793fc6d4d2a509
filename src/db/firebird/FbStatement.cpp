/*
 * Wraps one Firebird DSQL statement handle through the client library's isc_dsql calls. Prepare
 * allocates the handle once and, when parameter checking is on, rewrites named markers to "?". It
 * then prepares the text in the active transaction and has Describe build the input and output
 * descriptor areas, the parameter list and the columns. SetParam converts values into the input
 * area and keeps blob contents until Execute or Open stores them as new blobs; Execute, Open,
 * Fetch and Close then run the statement and walk its rows, which Value and IsNull read from the
 * output area. Handles and cursors are tied to generation counters of the attachment and
 * transaction, so state left over from an earlier attach or an ended transaction is treated as
 * gone.
 */
#include "db/firebird/FbStatement.h"

#include <QRegularExpression>

#include "db/firebird/FbAttachment.h"
#include "db/firebird/FbBlob.h"
#include "db/firebird/FbCharsets.h"
#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"
#include "db/firebird/FbInfoBuffer.h"
#include "db/firebird/FbSqlText.h"
#include "db/firebird/FbTrace.h"
#include "db/firebird/FbTransaction.h"
#include "support/ServerClock.h"

#include <utility>

namespace {

// Return value of isc_dsql_fetch when the cursor has no more rows; Fetch treats it as end of data,
// not as an error.
constexpr ISC_STATUS FetchEnd = 100;

// True for both select kinds, the statement types that open a server cursor.
bool IsSelect(int type)
{
    return type == FbStatementType::Select || type == FbStatementType::SelectForUpdate;
}

} // namespace

TFbStatement::TFbStatement(TFbAttachment& attachment) : FAttachment(attachment.State()) {}

TFbStatement::TFbStatement(TFbAttachment& attachment, TFbTransaction& transaction)
    : TFbStatement(attachment)
{
    SetTransaction(transaction);
}

// Drop clears FHandle before it asks the server, so after an error here the handle is still
// forgotten; only Exception is caught.
TFbStatement::~TFbStatement()
{
    try {
        Drop();
    } catch (const Exception&) {
        // Drop forgets the handle whatever the server answers.
    }
}

// The attachment check compares shared state objects, so a transaction of another attachment is
// refused before any open cursor is touched.
void TFbStatement::SetTransaction(TFbTransaction& transaction)
{
    if (transaction.State()->Attachment != FAttachment)
        throw EFbError(QStringLiteral("The transaction belongs to another attachment"));
    if (FCursorOpen)
        Close();
    FTransaction = transaction.State();
}

// Asks the server at most once per preparation: FStatementType is set to 0 before the call, so a
// reply without the type item yields 0 and is kept. An unprepared statement or a dead handle
// answers 0 without a call.
int TFbStatement::StatementType() const
{
    if (FStatementType < 0 && FPrepared && HandleAlive()) {
        FStatementType = 0;
        const auto typeInfo = FbParseInfo(SqlInfo(isc_info_sql_stmt_type), isc_info_sql_stmt_type);
        for (const TFbInfoItem& item : typeInfo)
            if (item.Tag == isc_info_sql_stmt_type)
                FStatementType =
                    static_cast<int>(FbInfoNumber(item.Data.constData(), item.Data.size()));
    }
    return std::max(FStatementType, 0);
}

bool TFbStatement::StartsAsQuery(const QString& sql)
{
    static const QRegularExpression query(
        QStringLiteral(R"(^(\s+|--[^\r\n]*|/\*.*?\*/)*(SELECT|WITH)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return query.match(sql).hasMatch();
}

// The handle is only usable while the attachment is attached and its Generation still equals the
// one recorded by Allocate; any other value means the handle came from an earlier attach.
bool TFbStatement::HandleAlive() const
{
    return FHandle != 0 && FAttachment->Attached() && FAttachment->Generation == FGeneration;
}

const TFbClientLibrary& TFbStatement::Api() const
{
    return FAttachment->Api();
}

const TFbTransactionState& TFbStatement::ActiveTransaction() const
{
    if (!FTransaction)
        throw EFbError(QStringLiteral("The statement has no transaction"));
    if (!FTransaction->Active())
        throw EFbError(QStringLiteral("The transaction is not active"));
    return *FTransaction;
}

QString TFbStatement::TraceSql() const
{
    return FbMaskPasswords(FServerSql);
}

// A live handle is reused; otherwise FHandle and FGeneration are set only after Check passes, so a
// failed allocation leaves FHandle at 0.
void TFbStatement::Allocate()
{
    if (HandleAlive())
        return;
    const TFbClientLibrary& api = Api();
    FHandle = 0;
    isc_db_handle database = FAttachment->Handle;
    isc_stmt_handle handle = 0;
    TFbTrace::Call("isc_dsql_allocate_statement");
    TFbStatus status;
    api.isc_dsql_allocate_statement(status.Get(), &database, &handle);
    FAttachment->Check(status);
    FHandle = handle;
    FGeneration = FAttachment->Generation;
}

// Clears every cursor and prepared flag first, and FHandle before the server call, so the object
// ends up unprepared even when isc_dsql_free_statement fails and Check throws.
void TFbStatement::Drop()
{
    FCursorOpen = false;
    FSingletonRow = false;
    FHasRow = false;
    FPrepared = false;
    if (!HandleAlive()) {
        FHandle = 0;
        return;
    }
    isc_stmt_handle handle = FHandle;
    FHandle = 0;
    TFbTrace::Call("isc_dsql_free_statement", [] { return QStringLiteral("drop"); });
    TFbStatus status;
    FAttachment->Library->isc_dsql_free_statement(status.Get(), &handle, DSQL_drop);
    FAttachment->Check(status);
}

// Resets the client-side description of the prepared statement but keeps the server handle, so
// Prepare can prepare into it again.
void TFbStatement::Forget()
{
    FPrepared = false;
    FHasRow = false;
    FSql.clear();
    FServerSql.clear();
    FStatementType = -1;
    FParams.clear();
    FParamValues.clear();
    FBlobContents.clear();
    FColumns.clear();
}

void TFbStatement::Unprepare()
{
    Forget();
    Drop();
}

void TFbStatement::Prepare(const QString& sql)
{
    const ServerClock::TCall serverCall;
    // Taken before any state changes, so a missing or inactive transaction leaves the current
    // preparation and cursor as they were.
    const TFbTransactionState& transaction = ActiveTransaction();
    if (FCursorOpen)
        Close();
    Forget();
    // A statement handle is prepared again and again; it is only freed by
    // Unprepare and the destructor.
    Allocate();

    FRules.ConnectionCharsetId = FAttachment->CharsetId;
    std::vector<QString> markers;
    FSql = sql;
    // With checking on, FbParseSqlParams replaces named markers and returns one marker name per
    // "?" in text order; Describe matches these names against the server's positions.
    if (FParamCheck) {
        TFbParsedSql parsed = FbParseSqlParams(sql);
        FServerSql = parsed.Text;
        markers.assign(parsed.Markers.begin(), parsed.Markers.end());
    } else {
        FServerSql = sql;
    }
    QByteArray text;
    // The text is converted into the connection character set; a character that set cannot hold
    // stops the prepare before the server is called.
    if (!FbEncodeText(FbCharsets::None, FServerSql, FAttachment->CharsetId, text))
        throw EFbError(QStringLiteral("The statement has characters that the connection "
                                      "character set cannot represent"));

    const TFbClientLibrary& api = Api();
    isc_tr_handle tr = transaction.Handle;
    isc_stmt_handle handle = FHandle;
    // Gives the prepare call room for 16 column descriptions; Describe asks again with the exact
    // size when the server reports more.
    FOutput.Resize(16);
    TFbTrace::Call("isc_dsql_prepare", [this] { return TraceSql(); });
    TFbStatus status;
    // A length of 0 lets the client measure the terminated text, which may be
    // longer than an unsigned short.
    api.isc_dsql_prepare(status.Get(), &tr, &handle, 0, text.constData(),
                         static_cast<unsigned short>(FAttachment->Dialect), FOutput.Get());
    FAttachment->Check(status);
    // If the description fails, FPrepared stays false and Forget clears the partial parameters and
    // columns, while the handle is kept for the next Prepare.
    try {
        Describe(std::move(markers));
    } catch (...) {
        Forget();
        throw;
    }
    FPrepared = true;
}

void TFbStatement::Describe(std::vector<QString> markers)
{
    const TFbClientLibrary& api = Api();
    isc_stmt_handle handle = FHandle;
    TFbStatus status;
    // isc_dsql_prepare already filled FOutput when the columns fit in its slots; only a larger
    // count needs the describe call.
    if (!FOutput.Fits()) {
        FOutput.Resize(FOutput.Count());
        TFbTrace::Call("isc_dsql_describe");
        api.isc_dsql_describe(status.Get(), &handle, SQLDA_VERSION1, FOutput.Get());
        FAttachment->Check(status);
    }
    FOutput.Bind(false);

    FInput.Resize(16);
    // A text without markers has no parameters: the server is not asked to
    // describe them, which saves a call on every evaluation the debugger
    // sends (those carry their values as literals).
    const bool withoutMarkers = FParamCheck && markers.empty();
    if (!withoutMarkers) {
        TFbTrace::Call("isc_dsql_describe_bind");
        api.isc_dsql_describe_bind(status.Get(), &handle, SQLDA_VERSION1, FInput.Get());
        FAttachment->Check(status);
    }
    if (!FInput.Fits()) {
        FInput.Resize(FInput.Count());
        TFbTrace::Call("isc_dsql_describe_bind");
        api.isc_dsql_describe_bind(status.Get(), &handle, SQLDA_VERSION1, FInput.Get());
        FAttachment->Check(status);
    }
    FInput.Bind(true);

    // The statement type is asked for when it is first needed.
    FStatementType = -1;

    // Each server position takes the marker name at the same index. Example: markers A, B, A give
    // positions 0, 1, 2; A becomes one parameter with positions 0 and 2, and B one with position
    // 1, so ParamCount is 2 while FBlobContents has 3 slots.
    const int positions = FInput.Count();
    // A differing count means the local parsing and the server disagree, so the names could not be
    // mapped to positions.
    if (FParamCheck && static_cast<int>(markers.size()) != positions)
        throw EFbError(QStringLiteral("The statement has %1 parameter markers, but the server "
                                      "found %2 parameters")
                           .arg(markers.size())
                           .arg(positions));
    for (int position = 0; position < positions; ++position) {
        // Unchecked text and plain "?" give empty names, which never merge, so each such position
        // is its own parameter.
        const QString name = FParamCheck ? markers[static_cast<size_t>(position)] : QString();
        const int existing = name.isEmpty() ? -1 : ParamIndex(name);
        if (existing >= 0) {
            FParams[static_cast<size_t>(existing)].Positions.push_back(position);
            continue;
        }
        FParams.push_back(TFbParam{name, {position}, TFbFieldInfo::FromVar(FInput.Var(position))});
    }
    FParamValues.assign(FParams.size(), Variant::Null());
    FBlobContents.assign(static_cast<size_t>(positions), std::nullopt);
    for (int i = 0; i < FOutput.Count(); ++i)
        FColumns.push_back(TFbFieldInfo::FromVar(FOutput.Var(i)));
}

// Requests a single info item ended by isc_info_end; the lambda fills whatever buffer FbReadInfo
// hands it, with the buffer size passed as a short.
QByteArray TFbStatement::SqlInfo(char item) const
{
    const TFbClientLibrary& api = Api();
    const char items[] = {item, isc_info_end};
    isc_stmt_handle handle = FHandle;
    return FbReadInfo(item, [&](QByteArray& buffer) {
        TFbTrace::Call("isc_dsql_sql_info", [item] { return QString::number(item); });
        TFbStatus status;
        api.isc_dsql_sql_info(status.Get(), &handle, sizeof items, items,
                              static_cast<short>(buffer.size()), buffer.data());
        FAttachment->Check(status);
    });
}

void TFbStatement::CheckPrepared() const
{
    if (!FPrepared || !HandleAlive())
        throw EFbError(QStringLiteral("The statement is not prepared"));
}

// Decodes the plan item from the connection character set and trims the blank lines around it; a
// reply without a plan item gives an empty string.
QString TFbStatement::Plan() const
{
    CheckPrepared();
    for (const TFbInfoItem& item :
         FbParseInfo(SqlInfo(isc_info_sql_get_plan), isc_info_sql_get_plan))
        if (item.Tag == isc_info_sql_get_plan)
            return FbDecodeText(FbCharsets::None, item.Data, FAttachment->CharsetId).trimmed();
    return QString();
}

const TFbParam& TFbStatement::Param(int index) const
{
    if (index < 0 || index >= ParamCount())
        throw EFbError(QStringLiteral("Parameter index %1 out of range (%2 parameters)")
                           .arg(index)
                           .arg(ParamCount()));
    return FParams[static_cast<size_t>(index)];
}

int TFbStatement::ParamIndex(const QString& name) const
{
    for (int i = 0; i < ParamCount(); ++i)
        if (FParams[static_cast<size_t>(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Example: an unnamed parameter at index 0 is labelled 1, and a parameter named ID is labelled
// "ID"; the label names the parameter in conversion errors. There is no range check, so callers
// pass an index already checked.
QString TFbStatement::ParamLabel(int index) const
{
    const QString& name = FParams[static_cast<size_t>(index)].Name;
    return name.isEmpty() ? QString::number(index + 1) : u'"' + name + u'"';
}

void TFbStatement::SetParam(int index, const Variant& value)
{
    const TFbParam& param = Param(index);
    const QString label = ParamLabel(index);
    try {
        for (const int position : param.Positions) {
            XSQLVAR& var = FInput.Var(position);
            auto& blob = FBlobContents[static_cast<size_t>(position)];
            // Blob positions keep the converted contents for WriteBlobs and are only marked NULL
            // or not here; the blob id is written at execute time. The low bit of sqltype is
            // masked off because it only marks nullability.
            if ((var.sqltype & ~1) == SQL_BLOB) {
                blob.reset();
                if (!value.IsEmpty())
                    blob = FbBlobContents(var, value, FRules, label);
                FbSetNull(var, value.IsEmpty());
            } else {
                FbWriteValue(var, value, FRules, label);
            }
        }
    } catch (...) {
        // A failure at one position may follow successful writes at others, so every position of
        // the parameter is reset to NULL, matching the NULL stored as its value.
        for (const int position : param.Positions) {
            FBlobContents[static_cast<size_t>(position)].reset();
            FbSetNull(FInput.Var(position), true);
        }
        FParamValues[static_cast<size_t>(index)] = Variant::Null();
        throw;
    }
    // Only a successful conversion stores the value; an unassigned value is recorded as NULL.
    FParamValues[static_cast<size_t>(index)] = value.IsUnassigned() ? Variant::Null() : value;
}

void TFbStatement::SetParam(const QString& name, const Variant& value)
{
    const int index = ParamIndex(name);
    if (index < 0)
        throw EFbError(QStringLiteral("Parameter \"%1\" not found").arg(name));
    SetParam(index, value);
}

const Variant& TFbStatement::ParamValue(int index) const
{
    // Called only for its range check.
    Param(index);
    return FParamValues[static_cast<size_t>(index)];
}

void TFbStatement::ClearParams()
{
    for (int i = 0; i < ParamCount(); ++i)
        SetParam(i, Variant::Null());
}

// Runs at every Execute and Open, so each run stores the contents as new blobs in the current
// transaction and writes their ids into the input area. NULL and non-blob positions have no
// contents and are skipped.
void TFbStatement::WriteBlobs()
{
    for (int position = 0; position < FInput.Count(); ++position) {
        const auto& contents = FBlobContents[static_cast<size_t>(position)];
        if (contents)
            FbSetBlobId(FInput.Var(position), FbWriteBlob(*FTransaction, *contents));
    }
}

void TFbStatement::Execute()
{
    const ServerClock::TCall serverCall;
    CheckPrepared();
    // A select goes through Open, so calling Execute on a query opens its cursor.
    if (IsSelect(StatementType())) {
        Open();
        return;
    }
    const int type = StatementType();
    if (type == FbStatementType::StartTransaction || type == FbStatementType::Commit ||
        type == FbStatementType::Rollback)
        throw EFbError(QStringLiteral("Transactions are started and ended through the "
                                      "transaction object, not by a statement"));
    const TFbTransactionState& transaction = ActiveTransaction();
    const TFbClientLibrary& api = Api();
    FHasRow = false;
    WriteBlobs();
    isc_tr_handle tr = transaction.Handle;
    isc_stmt_handle handle = FHandle;
    // The client gets a null descriptor when there are no parameters.
    XSQLDA* input = FInput.Count() > 0 ? FInput.Get() : nullptr;
    const bool procedure = StatementType() == FbStatementType::ExecProcedure;
    // For EXECUTE PROCEDURE the attachment's changed-row count is read before and after, and the
    // difference becomes FProcedureChanges, covering changes made inside the procedure and its
    // triggers.
    const std::int64_t changedBefore = procedure ? FbChangedRows(*FAttachment) : 0;
    TFbStatus status;
    // With output columns, isc_dsql_execute2 returns the single row into FOutput at once, so it
    // becomes the current row without a fetch.
    if (FOutput.Count() > 0) {
        TFbTrace::Call("isc_dsql_execute2", [this] { return TraceSql(); });
        api.isc_dsql_execute2(status.Get(), &tr, &handle, SQLDA_VERSION1, input, FOutput.Get());
        FAttachment->Check(status);
        FHasRow = true;
    } else {
        TFbTrace::Call("isc_dsql_execute", [this] { return TraceSql(); });
        api.isc_dsql_execute(status.Get(), &tr, &handle, SQLDA_VERSION1, input);
        FAttachment->Check(status);
    }
    FProcedureChanges = procedure ? FbChangedRows(*FAttachment) - changedBefore : 0;
}

void TFbStatement::Open()
{
    const ServerClock::TCall serverCall;
    CheckPrepared();
    // A text that starts with SELECT or WITH is a query, which spares the
    // server a question on every evaluation.
    const bool query = StartsAsQuery(FServerSql) || IsSelect(StatementType());
    // Apart from queries, only an EXECUTE PROCEDURE with output columns has a row to offer.
    if (!query && (StatementType() != FbStatementType::ExecProcedure || FOutput.Count() == 0))
        throw EFbError(QStringLiteral("The statement returns no cursor"));
    if (FCursorOpen)
        Close();
    // Non-query path: Execute leaves the single output row in FOutput. The cursor exists only
    // locally, so Fetch returns that row once and Close does not call the server.
    if (!query) {
        Execute();
        FCursorOpen = true;
        FSingletonRow = true;
        FCursorGeneration = ActiveTransaction().Generation;
        FEof = false;
        FFetched = 0;
        return;
    }
    const TFbTransactionState& transaction = ActiveTransaction();
    const TFbClientLibrary& api = Api();
    WriteBlobs();
    isc_tr_handle tr = transaction.Handle;
    isc_stmt_handle handle = FHandle;
    XSQLDA* input = FInput.Count() > 0 ? FInput.Get() : nullptr;
    TFbTrace::Call("isc_dsql_execute", [this] { return TraceSql(); });
    TFbStatus status;
    api.isc_dsql_execute(status.Get(), &tr, &handle, SQLDA_VERSION1, input);
    FAttachment->Check(status);
    FCursorOpen = true;
    // The transaction generation is recorded so that Fetch and Close can tell whether the
    // transaction has ended since.
    FCursorGeneration = transaction.Generation;
    FEof = false;
    FHasRow = false;
    FFetched = 0;
}

void TFbStatement::SetCursorName(const QString& name)
{
    CheckPrepared();
    const QByteArray text = name.toUtf8();
    isc_stmt_handle handle = FHandle;
    TFbTrace::Call("isc_dsql_set_cursor_name", [&name] { return name; });
    TFbStatus status;
    Api().isc_dsql_set_cursor_name(status.Get(), &handle, text.constData(), 0);
    FAttachment->Check(status);
}

bool TFbStatement::Fetch()
{
    const ServerClock::TCall serverCall;
    if (!FCursorOpen)
        throw EFbError(QStringLiteral("The cursor is not open"));
    FHasRow = false;
    if (FEof)
        return false;
    // Example: the first Fetch sees FFetched 0, so FEof stays false, HasRow becomes true and
    // FFetched becomes 1; the second sees FFetched 1 and sets FEof.
    if (FSingletonRow) {
        // The row came with the execution; there is no second one.
        FEof = FFetched > 0;
        FHasRow = !FEof;
        FFetched = 1;
        return FHasRow;
    }
    // The cursor was opened under an earlier transaction generation, so its server cursor no
    // longer exists.
    if (FTransaction->Generation != FCursorGeneration)
        throw EFbError(QStringLiteral("The cursor was closed when its transaction ended"));
    const TFbClientLibrary& api = Api();
    isc_stmt_handle handle = FHandle;
    TFbTrace::Call("isc_dsql_fetch");
    TFbStatus status;
    const ISC_STATUS result =
        api.isc_dsql_fetch(status.Get(), &handle, SQLDA_VERSION1, FOutput.Get());
    // End of data is tested before Check because the fetch reports it through its return value,
    // not as an error; FEof then makes later calls return false without asking the server.
    if (result == FetchEnd) {
        FEof = true;
        return false;
    }
    FAttachment->Check(status);
    FHasRow = true;
    ++FFetched;
    return true;
}

void TFbStatement::Close()
{
    const ServerClock::TCall serverCall;
    if (!FCursorOpen)
        return;
    FCursorOpen = false;
    FHasRow = false;
    // The flags are cleared before the server call, so the cursor counts as closed even if the
    // free call fails.
    const bool singleton = std::exchange(FSingletonRow, false);
    // Ending the transaction closed the cursor on the server already.
    if (singleton || !HandleAlive() || FTransaction->Generation != FCursorGeneration)
        return;
    isc_stmt_handle handle = FHandle;
    TFbTrace::Call("isc_dsql_free_statement", [] { return QStringLiteral("close"); });
    TFbStatus status;
    // DSQL_close closes only the cursor; the prepared statement and its handle stay for another
    // Open, unlike DSQL_drop in Drop.
    Api().isc_dsql_free_statement(status.Get(), &handle, DSQL_close);
    FAttachment->Check(status);
}

const TFbFieldInfo& TFbStatement::Column(int index) const
{
    if (index < 0 || index >= ColumnCount())
        throw EFbError(QStringLiteral("Column index %1 out of range (%2 columns)")
                           .arg(index)
                           .arg(ColumnCount()));
    return FColumns[static_cast<size_t>(index)];
}

int TFbStatement::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[static_cast<size_t>(i)].Alias.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[static_cast<size_t>(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TFbStatement::ColumnLabel(int index) const
{
    const TFbFieldInfo& column = FColumns[static_cast<size_t>(index)];
    // Quotes the alias or, when there is none, the column name; used to name the column in
    // conversion errors.
    return u'"' + (column.Alias.isEmpty() ? column.Name : column.Alias) + u'"';
}

bool TFbStatement::IsNull(int index) const
{
    Column(index);
    if (!FHasRow)
        throw EFbError(QStringLiteral("There is no current row"));
    return FbIsNull(FOutput.Var(index));
}

Variant TFbStatement::Value(int index) const
{
    Column(index);
    if (!FHasRow)
        throw EFbError(QStringLiteral("There is no current row"));
    // FbReadValue calls this reader only when it meets a blob id, so the blob is read in the
    // transaction active at that moment.
    const TFbBlobReader readBlob = [this](const ISC_QUAD& id) {
        return FbReadBlob(ActiveTransaction(), id);
    };
    return FbReadValue(FOutput.Var(index), FRules, readBlob, ColumnLabel(index));
}

Variant TFbStatement::Value(const QString& name) const
{
    const int index = ColumnIndex(name);
    if (index < 0)
        throw EFbError(QStringLiteral("Column \"%1\" not found").arg(name));
    return Value(index);
}

std::int64_t TFbStatement::RowsAffected() const
{
    CheckPrepared();
    // Selects report the rows read here and procedures the difference taken in Execute; every kind
    // other than insert, update and delete counts 0.
    switch (StatementType()) {
    case FbStatementType::Select:
    case FbStatementType::SelectForUpdate:
        return FFetched;
    case FbStatementType::ExecProcedure:
        return FProcedureChanges;
    case FbStatementType::Insert:
    case FbStatementType::Update:
    case FbStatementType::Delete:
        break;
    default:
        return 0;
    }
    // UPDATE OR INSERT may insert or update, MERGE may do all three, and
    // the server describes them as one kind or another: every row the
    // statement itself changed counts, whatever the kind of change. The
    // counts are the statement's own, without the work of its triggers.
    std::int64_t changed = 0;
    for (const TFbInfoItem& item :
         FbParseInfo(SqlInfo(isc_info_sql_records), isc_info_sql_records)) {
        if (item.Tag != isc_info_sql_records)
            continue;
        // Counts by kind in the same tag, length, value layout, ended by
        // isc_info_end.
        const QByteArray& data = item.Data;
        // Each entry is a tag byte, a two-byte length and a value of that length, and the test
        // keeps the three-byte header inside the data. Example: an insert entry with length 4 adds
        // its four-byte count and moves pos on by 7.
        for (qsizetype pos = 0; pos + 3 <= data.size();) {
            const int tag = static_cast<unsigned char>(data.at(pos));
            if (tag == isc_info_end)
                break;
            const qsizetype length = FbInfoNumber(data.constData() + pos + 1, 2) & 0xFFFF;
            if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count ||
                tag == isc_info_req_delete_count)
                changed += FbInfoNumber(data.constData() + pos + 3, length);
            pos += 3 + length;
        }
    }
    return changed;
}
