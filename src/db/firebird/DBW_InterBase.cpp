/*
 * Implements the InterBase/Firebird connectivity: a connection over a native attachment,
 * transactions over native transactions, statements, datasets, stored procedures, scripts and an
 * SQL monitor, all registered with the connectivity factory. Statements and datasets share a
 * TDBW_InterBaseQuery, which holds the native statement bound to the connection's attachment and
 * to the chosen transaction; each run goes through Running, which starts the transaction if needed
 * and rebinds the statement to it. Datasets either cache fetched rows so they can move back, or
 * work as forward-only cursors over the native statement. Scripts are split by SplitScript, handle
 * isql commands such as SET TERM, COMMIT and CREATE DATABASE themselves, and report errors through
 * their error handler.
 */
#include "db/firebird/DBW_InterBase.h"

#include "db/ConnectivityFactory.h"
#include "db/ScriptSplitter.h"
#include "db/firebird/DBW_InterBaseProfiler.h"
#include "db/firebird/FbCharsets.h"
#include "db/firebird/FbError.h"
#include "db/firebird/FbTrace.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <ibase.h>

namespace {

const char* const UnitName = "DB/InterBase/Connectivity/uDBW_InterBase";

// One-row query for the database's character set and description, with the owner of the
// RDB$DATABASE relation taken as the database owner.
const QString DatabaseInfoQuery = QStringLiteral(
    "select rdb$character_set_name, rdb$description, (select rdb$owner_name from rdb$relations "
    "where rdb$relation_name = 'RDB$DATABASE') as dbowner from rdb$database");

QString Message(const std::exception& error)
{
    // The library's own exceptions carry their message as text; any other std::exception gives
    // what() read as UTF-8.
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}

TFbIsolation NativeIsolation(TDBW_IsolationLevel level, TFbIsolation current)
{
    switch (level) {
    case TDBW_IsolationLevel::ReadCommitted:
        return TFbIsolation::ReadCommitted;
    case TDBW_IsolationLevel::Snapshot:
        return TFbIsolation::Snapshot;
    }
    // Levels other than the two mapped keep the native isolation already set.
    return current;
}

// A name as the server needs it in a statement: plain when it is an upper
// case identifier, in double quotes otherwise.
QString QuotedName(const QString& name)
{
    // Upper-case names such as MY_PROC stay plain; "my proc" becomes "\"my proc\"", and a double
    // quote inside a name is doubled.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

// --- registration ---------------------------------------------------------

void RegisterInterBaseConnectivity()
{
    TDBW_ConnectivityRecord record;
    record.ConnectivityType = TDBW_ConnectivityType::InterBase;
    record.CreateConnection = [] { return std::make_unique<TDBW_InterBaseConnection>(); };
    record.CreateTransaction = [](TDBW_Connection*) {
        return std::make_unique<TDBW_InterBaseTransaction>();
    };
    record.CreateStatement = [](TDBW_Connection*) {
        return std::make_unique<TDBW_InterBaseStatement>();
    };
    record.CreateStoredProcedure = [](TDBW_Connection*) {
        return std::make_unique<TDBW_InterBaseStoredProcedure>();
    };
    record.CreateCursor = [](TDBW_Connection*) {
        // A cursor is a dataset in forward-only mode; the plain dataset below caches its rows.
        return std::make_unique<TDBW_InterBaseDataset>(true);
    };
    record.CreateDataset = [](TDBW_Connection*) {
        return std::make_unique<TDBW_InterBaseDataset>(false);
    };
    record.CreateScript = [](TDBW_Connection*) { return std::make_unique<TDBW_InterBaseScript>(); };
    record.CreateSQLMonitor = [](TDBW_Connection*) {
        return std::make_unique<TDBW_InterBaseSQLMonitor>();
    };
    TDBW_ConnectivityFactory::RegisterConnectivity(record);
}

QString ExceptionNumberFromMessage(const QString& message)
{
    QString result;
    TStringList lines;
    // When several lines start with "exception", the last one wins; an empty string comes back
    // when none does.
    lines.SetText(message);
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Strings(i).trimmed();
        if (line.startsWith(QLatin1String("exception"), Qt::CaseInsensitive))
            result = line.mid(9).trimmed();
    }
    return result;
}

// --- connection -----------------------------------------------------------

TDBW_InterBaseConnection::TDBW_InterBaseConnection() = default;

TDBW_InterBaseConnection::~TDBW_InterBaseConnection()
{
    // Listeners hear of the end while the connection is still whole; the
    // native attachment then rolls back whatever still runs on it.
    ReleaseAttachments();
    // The profiler goes only after the attachments were released, as listeners still see a whole
    // connection during that step.
    FProfiler.reset();
}

int TDBW_InterBaseConnection::GetSQLDialect() const
{
    // Connected, the dialect is the one the database reports; otherwise the configured dialect,
    // which is what Connect asks for.
    return GetConnected() ? FAttachment.DatabaseDialect() : FSQLDialect;
}

QString TDBW_InterBaseConnection::EffectiveServer() const
{
    bool ok = false;
    // A protocol that is not a number counts as 2; protocol 0 and the server name "(local)" both
    // mean no server, that is a local connection.
    int protocol = FProtocol.toInt(&ok);
    if (!ok)
        protocol = 2;
    QString server = protocol == 0 ? QString() : FServer;
    if (server == QLatin1String("(local)"))
        server.clear();
    return server;
}

QString TDBW_InterBaseConnection::ConnectString() const
{
    const QString server = EffectiveServer();
    // With server "srv" and database "/data/x.fdb" the attach string is "srv:/data/x.fdb"; with no
    // server it is the path alone.
    return server.isEmpty() ? FDatabase : server + u':' + FDatabase;
}

bool TDBW_InterBaseConnection::IsLocalConnection() const
{
    return EffectiveServer().isEmpty();
}

void TDBW_InterBaseConnection::LogError(const QString& heading, const QString& message)
{
    Log(heading);
    LogLines(QStringLiteral("  "), message);
    Log(QString());
}

void TDBW_InterBaseConnection::Connect()
{
    DoBeforeConnect();
    TFbConnectParams params;
    const QString library = Params.Values(QStringLiteral("CLIENT_LIBRARY"));
    // A client library path is used only when the file exists; otherwise the attachment's default
    // library is used.
    if (!library.isEmpty() && QFileInfo::exists(library))
        params.ClientLibrary = library;
    params.CharacterSet = Params.Values(QStringLiteral("CHARACTER_SET"));
    params.Role = Params.Values(QStringLiteral("SQLROLE"));
    // Unicode mode needs a character set other than NONE and no NO_UNICODE_CLIENT=1; it makes
    // FieldType report VARCHAR and text blobs as wide types. With CHARACTER_SET=UTF8 and no
    // override it is on.
    FUnicodeClient = !params.CharacterSet.isEmpty() &&
                     params.CharacterSet.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0 &&
                     Params.Values(QStringLiteral("NO_UNICODE_CLIENT")) != QLatin1String("1");
    params.Database = ConnectString();
    params.UserName = FUserName;
    params.Password = FPassword;
    params.Dialect = FSQLDialect;
    try {
        FAttachment.Attach(params);
    } catch (const Exception& error) {
        // A failed attach is logged and rethrown, so DoAfterConnect runs only after a successful
        // one.
        LogError(QStringLiteral("< ERROR:"), error.Message());
        throw;
    }
    DoAfterConnect();
}

void TDBW_InterBaseConnection::Disconnect()
{
    // The profiler is built over this connection, so it is dropped before the attachment goes;
    // GetProfiler makes a new one when asked.
    FProfiler.reset();
    FAttachment.Detach();
    DoAfterDisconnect();
}

void TDBW_InterBaseConnection::DropDatabase()
{
    FProfiler.reset();
    FAttachment.Drop();
}

void TDBW_InterBaseConnection::CreateDatabase()
{
    TDBW_InterBaseScript script;
    script.SetConnection(this);
    // The connection's Params text is run as a script after a dialect line, so the script's CREATE
    // DATABASE branch gets the configured dialect.
    script.SetSQL(QStringLiteral("SET SQL DIALECT %1;\n").arg(FSQLDialect) + Params.Text());
    std::optional<QString> failure;
    script.OnError = [&failure](TDBW_Script*, std::int64_t, bool& doContinue, const QStringList&,
                                const QStringList& messageLines, int) {
        // The first error stops the script and its message lines are kept, so Execute returns
        // normally and the error is raised here as EDBW.
        failure = messageLines.join(u'\n');
        doContinue = false;
    };
    script.Execute();
    if (failure)
        throw EDBW(*failure);
}

void TDBW_InterBaseConnection::RetrieveDatabaseInfo()
{
    DatabaseInfo.Clear();
    auto info = [this](int item) { return FAttachment.InfoInteger(item); };
    DatabaseInfo.Add(QStringLiteral("PAGE_SIZE=%1").arg(info(FbInfo::PageSize)));
    DatabaseInfo.Add(QStringLiteral("DB_ALLOCATION=%1").arg(info(FbInfo::Allocation)));
    DatabaseInfo.Add(QStringLiteral("PAGE_BUFFERS=%1").arg(info(FbInfo::NumBuffers)));
    DatabaseInfo.Add(QStringLiteral("SWEEP_INTERVAL=%1").arg(info(FbInfo::SweepInterval)));
    DatabaseInfo.Add(QStringLiteral("FORCED_WRITES=%1").arg(info(FbInfo::ForcedWrites)));
    // The reported value is masked to its low seven bits.
    DatabaseInfo.Add(QStringLiteral("READ_ONLY=%1").arg(info(FbInfo::DbReadOnly) & 0x7F));
    DatabaseInfo.Add(QStringLiteral("NO_RESERVE=%1").arg(info(FbInfo::NoReserve)));
    const std::int64_t major = info(FbInfo::OdsVersion);
    const std::int64_t minor = info(FbInfo::OdsMinorVersion);
    DatabaseInfo.Add(QStringLiteral("ODS_VERSION=%1.%2").arg(major).arg(minor));
    // A single number for the on-disk structure: major 11 and minor 2 give 112.
    DatabaseInfo.Add(QStringLiteral("ODS=%1").arg(major * 10 + minor));

    // The description, character set and owner need a query, so they come from a short transaction
    // of their own; the info items above do not.
    std::unique_ptr<TDBW_Transaction> transaction = CreateTransaction();
    std::unique_ptr<TDBW_Cursor> cursor = CreateCursor();
    try {
        cursor->SetTransaction(transaction.get());
        transaction->StartTransaction();
        cursor->SetSQLText(DatabaseInfoQuery);
        cursor->Open();
        if (!cursor->GetEof()) {
            DatabaseInfo.Add(QStringLiteral("DATABASE_DESCRIPTION=") +
                             cursor->FieldAsStringByName(QStringLiteral("RDB$DESCRIPTION")));
            DatabaseInfo.Add(QStringLiteral("DATABASE_CHARACTERSET=") +
                             cursor->FieldAsStringByName(QStringLiteral("RDB$CHARACTER_SET_NAME")).trimmed());
            DatabaseInfo.Add(QStringLiteral("DATABASE_OWNER=") +
                             cursor->FieldAsStringByName(QStringLiteral("DBOWNER")).trimmed());
        }
        cursor->Close();
        // Any Exception from the query is caught below and the transaction rolled back, leaving
        // only the keys added before.
        transaction->Commit();
    } catch (const Exception&) {
        // The connect succeeds without the description keys.
        transaction->RollbackQuietly();
    }
}

QString TDBW_InterBaseConnection::GetServerVersion() const
{
    if (!GetConnected())
        return QString();
    const QStringList versions = FAttachment.ServerVersion();
    // Only the first line of the server's version report is returned; empty when not connected or
    // nothing is reported.
    return versions.isEmpty() ? QString() : versions.front();
}

bool TDBW_InterBaseConnection::IsVersion7Server() const
{
    return GetServerVersion().contains(QLatin1String("V7"));
}

QString TDBW_InterBaseConnection::GetErrorInfo(const std::exception& error, const QString& key) const
{
    // Keys are case-insensitive; MESSAGE works for any exception, the codes only for server
    // errors, and an unknown key gives an empty string.
    const QString upper = key.toUpper();
    if (upper == QLatin1String("MESSAGE"))
        return Message(error);
    const auto* server = dynamic_cast<const EIBCError*>(&error);
    if (!server)
        return QString();
    if (upper == QLatin1String("SQLCODE"))
        return QString::number(server->SqlCode());
    if (upper == QLatin1String("GDSCODE"))
        return QString::number(server->GdsCode());
    if (upper == QLatin1String("EXCEPTION_NUMBER"))
        return ExceptionNumberFromMessage(server->Message());
    return QString();
}

QString TDBW_InterBaseConnection::GetInfo(const QString& name) const
{
    if (name.compare(QLatin1String("CONNECTED_USERS"), Qt::CaseInsensitive) != 0 || !GetConnected())
        return QString();
    // CONNECTED_USERS is the only name answered; the user names come one per line.
    return FAttachment.UserNames().join(u'\n').trimmed();
}

TDBW_InterBaseProfiler& TDBW_InterBaseConnection::GetProfiler()
{
    if (!FProfiler) {
        FProfiler = std::make_unique<TDBW_InterBaseProfiler>(*this);
        // The first snapshot is taken at creation, so statistics read later are measured from that
        // point or from the latest snapshot.
        FProfiler->TakeSnapshot();
    }
    return *FProfiler;
}

// --- transaction ----------------------------------------------------------

TDBW_InterBaseTransaction::~TDBW_InterBaseTransaction() = default;

bool TDBW_InterBaseTransaction::GetActive() const
{
    // False without a native transaction, that is before an InterBase connection was set.
    return FNative && FNative->Active();
}

void TDBW_InterBaseTransaction::SetConnection(TDBW_Connection* connection)
{
    // A running transaction ends with the connection it ran on.
    FNative.reset();
    TDBW_Transaction::SetConnection(connection);
    if (auto* ib = dynamic_cast<TDBW_InterBaseConnection*>(connection))
        FNative = std::make_unique<TFbTransaction>(ib->Attachment(), FNativeIsolation);
}

TFbTransaction& TDBW_InterBaseTransaction::Native()
{
    if (!FNative)
        throw EDBW(QStringLiteral("The transaction has no connection."));
    return *FNative;
}

void TDBW_InterBaseTransaction::ApplyNativeIsolation(TFbIsolation isolation)
{
    // The isolation is remembered so a native transaction made later by SetConnection starts with
    // it.
    FNativeIsolation = isolation;
    if (FNative)
        FNative->SetIsolation(isolation);
}

void TDBW_InterBaseTransaction::SetReadOnly(bool value)
{
    // Leaving read-only mode reapplies the generic isolation, which replaces the read-only native
    // isolation set here.
    if (value)
        ApplyNativeIsolation(TFbIsolation::ReadOnlyReadCommitted);
    else
        SetIsolation(GetIsolation());
}

void TDBW_InterBaseTransaction::SetIsolation(const TDBW_Isolation& isolation)
{
    TDBW_Transaction::SetIsolation(isolation);
    ApplyNativeIsolation(NativeIsolation(isolation.Level, FNativeIsolation));
}

void TDBW_InterBaseTransaction::SetAutoCommit(bool value)
{
    RollbackQuietly();
    FAutoCommit = value;
}

void TDBW_InterBaseTransaction::NativeEnded()
{
    // InTransaction is cleared only when the native transaction really ended; after
    // CommitRetaining it stays active and so does the flag.
    if (!GetActive())
        InTransaction = false;
    DoChanged();
}

void TDBW_InterBaseTransaction::DoStart()
{
    Native().Start();
    NativeEnded();
}

void TDBW_InterBaseTransaction::DoRollback()
{
    Native().Rollback();
    NativeEnded();
}

void TDBW_InterBaseTransaction::DoCommit()
{
    Native().Commit();
    NativeEnded();
}

void TDBW_InterBaseTransaction::DoCommitRetaining()
{
    Native().CommitRetaining();
    NativeEnded();
}

void TDBW_InterBaseTransaction::EnsureActive()
{
    // Starts only when not already running, so repeated runs inside one transaction never restart
    // it.
    if (!GetActive())
        DoStart();
}

// --- shared query handling ------------------------------------------------

void TDBW_InterBaseQuery::Bind(TDBW_Connection* connection, TDBW_Statement* owner)
{
    auto* ib = dynamic_cast<TDBW_InterBaseConnection*>(connection);
    // Only InterBase connections, or none, may be bound; a null connection leaves the query
    // without a native statement.
    Assert(connection == nullptr || ib != nullptr, UnitName);
    Native.reset();
    Connection = ib;
    if (ib) {
        Native = std::make_unique<TFbStatement>(ib->Attachment());
        Native->SetParamCheck(ParamCheck);
        Native->SetTrimChar(TrimChar);
        // The transaction is attached only when it belongs to the same connection; Running rebinds
        // it before each use anyway.
        if (Transaction && Transaction->GetConnection() == connection)
            Native->SetTransaction(Transaction->Native());
    }
    if (owner)
        owner->TDBW_Statement::SetConnection(connection);
}

void TDBW_InterBaseQuery::BindTransaction(TDBW_Transaction* transaction)
{
    auto* ib = dynamic_cast<TDBW_InterBaseTransaction*>(transaction);
    Assert(transaction == nullptr || ib != nullptr, UnitName);
    Transaction = ib;
    if (Native && ib && ib->GetConnection() == Connection)
        Native->SetTransaction(ib->Native());
}

TFbStatement& TDBW_InterBaseQuery::Statement() const
{
    if (!Native)
        throw EDBW(QStringLiteral("The statement has no connection."));
    return *Native;
}

TDBW_InterBaseTransaction& TDBW_InterBaseQuery::Running(const char* what) const
{
    if (!Transaction)
        throw EDBW(QStringLiteral("Cannot %1 a statement without a transaction.")
                       .arg(QString::fromLatin1(what)));
    // The transaction is started if needed and the statement rebound to it on every run, so a
    // transaction set or restarted after Bind is the one used.
    Transaction->EnsureActive();
    Statement().SetTransaction(Transaction->Native());
    return *Transaction;
}

void TDBW_InterBaseQuery::Prepare(const TStringList& sql)
{
    Running("prepare");
    TFbStatement& statement = Statement();
    statement.SetParamCheck(ParamCheck);
    statement.SetTrimChar(TrimChar);
    // Prepare runs inside the started transaction; the SQL goes through the connection's text
    // conversion first, and recorded parameter directions are cleared.
    statement.Prepare(Connection->TextToServer(sql.Text()));
    Stale = false;
    Directions.clear();
}

void TDBW_InterBaseQuery::Unprepare()
{
    // Only marks the statement stale and closes an open cursor; the native statement object stays
    // for the next Prepare.
    Stale = true;
    if (Native && Native->CursorOpen())
        Native->Close();
}

void TDBW_InterBaseQuery::AutoCommit() const
{
    // A hard commit, not retaining, and only when the transaction is in auto-commit mode and
    // running.
    if (Transaction && Transaction->GetAutoCommit() && Transaction->GetActive())
        Transaction->Native().Commit();
}

int TDBW_InterBaseQuery::ParamIndex(const QString& name) const
{
    const int index = Statement().ParamIndex(name);
    if (index < 0)
        throw EDBW(QStringLiteral("Parameter \"%1\" not found.").arg(name));
    return index;
}

TFieldType TDBW_InterBaseQuery::FieldType(const TFbFieldInfo& field) const
{
    const bool unicode = Connection && Connection->UnicodeClient();
    switch (field.SqlType) {
    case SQL_SHORT:
        // A negative scale means a fixed-point value stored as an integer: a SQL_LONG column with
        // scale -2 is reported as ftFMTBcd, not ftInteger.
        return field.Scale < 0 ? ftFMTBcd : ftSmallint;
    case SQL_LONG:
        return field.Scale < 0 ? ftFMTBcd : ftInteger;
    case SQL_INT64:
        return field.Scale < 0 ? ftFMTBcd : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ftFloat;
    case SQL_TEXT:
        // CHAR stays fixed-length whatever the client mode, as callers
        // that pad or trim values test for ftFixedChar.
        return field.CharsetId == FbCharsets::Octets ? ftBytes : ftFixedChar;
    case SQL_VARYING:
        if (field.CharsetId == FbCharsets::Octets)
            return ftVarBytes;
        return unicode ? ftWideString : ftString;
    case SQL_TYPE_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
        return ftTime;
    case SQL_TIMESTAMP:
        return ftDateTime;
    case SQL_BOOLEAN:
        return ftBoolean;
    case SQL_BLOB:
        // Only sub-type 1 blobs are text; all others are binary.
        if (field.SubType == 1)
            return unicode ? ftWideMemo : ftMemo;
        return ftBlob;
    case SQL_ARRAY:
        return ftArray;
    default:
        return ftUnknown;
    }
}

TDBW_StatementType TDBW_InterBaseQuery::StatementType() const
{
    switch (Statement().StatementType()) {
    case FbStatementType::Select:
    // A SELECT ... FOR UPDATE counts as a plain select, and SET GENERATOR as DDL.
    case FbStatementType::SelectForUpdate:
        return TDBW_StatementType::Select;
    case FbStatementType::Insert:
        return TDBW_StatementType::Insert;
    case FbStatementType::Update:
        return TDBW_StatementType::Update;
    case FbStatementType::Delete:
        return TDBW_StatementType::Delete;
    case FbStatementType::Ddl:
    case FbStatementType::SetGenerator:
        return TDBW_StatementType::DDL;
    case FbStatementType::ExecProcedure:
        return TDBW_StatementType::Execute;
    case FbStatementType::StartTransaction:
        return TDBW_StatementType::StartTransaction;
    case FbStatementType::Commit:
        return TDBW_StatementType::Commit;
    case FbStatementType::Rollback:
        return TDBW_StatementType::Rollback;
    default:
        return TDBW_StatementType::Unknown;
    }
}

// --- parameters shared by statements and datasets -------------------------

template <class TBase>
QString TDBW_InterBaseQueryOf<TBase>::GetParamAsStringByName(const QString& name) const
{
    return GetParamAsString(FQuery.ParamIndex(name));
}

template <class TBase>
void TDBW_InterBaseQueryOf<TBase>::SetParamAsStringByName(const QString& name, const QString& value)
{
    // Parameter names are known only after prepare, so setters prepare first; the getters below
    // need an already prepared statement.
    EnsurePrepared();
    SetParamAsString(FQuery.ParamIndex(name), value);
}

template <class TBase>
Variant TDBW_InterBaseQueryOf<TBase>::GetParamValueByName(const QString& name) const
{
    return GetParamValue(FQuery.ParamIndex(name));
}

template <class TBase>
void TDBW_InterBaseQueryOf<TBase>::SetParamValueByName(const QString& name, const Variant& value)
{
    EnsurePrepared();
    SetParamValue(FQuery.ParamIndex(name), value);
}

template <class TBase>
void TDBW_InterBaseQueryOf<TBase>::SetParamAsString(int index, const QString& value)
{
    SetParamValue(index, value);
}

template <class TBase> Variant TDBW_InterBaseQueryOf<TBase>::GetParamValue(int index) const
{
    return FQuery.Statement().ParamValue(index);
}

template <class TBase>
void TDBW_InterBaseQueryOf<TBase>::SetParamValue(int index, const Variant& value)
{
    EnsurePrepared();
    FQuery.Statement().SetParam(index, value);
}

template <class TBase> void TDBW_InterBaseQueryOf<TBase>::SetParamCheck(bool value)
{
    FQuery.ParamCheck = value;
    // Unprepares so the next prepare applies the new parameter check.
    this->UnPrepare();
}

template <class TBase> int TDBW_InterBaseQueryOf<TBase>::GetParamCount()
{
    EnsurePrepared();
    return FQuery.Statement().ParamCount();
}

template <class TBase> TFieldType TDBW_InterBaseQueryOf<TBase>::GetParamDataType(int index)
{
    return FQuery.FieldType(FQuery.Statement().Param(index).Field);
}

template <class TBase> TParamType TDBW_InterBaseQueryOf<TBase>::GetParamDirection(int index)
{
    const auto set = FQuery.Directions.find(index);
    // Parameters with no recorded direction count as inputs.
    return set == FQuery.Directions.end() ? ptInput : set->second;
}

template <class TBase> bool TDBW_InterBaseQueryOf<TBase>::CancelExecution()
{
    // Asks the attachment to cancel whatever it runs; the result is false in every case.
    if (FQuery.Connection)
        FQuery.Connection->Attachment().Cancel();
    return false;
}

template <class TBase>
void TDBW_InterBaseQueryOf<TBase>::SetOption(const QString& name, const QString& value)
{
    if (name.compare(QLatin1String("TRIMCHAR"), Qt::CaseInsensitive) != 0)
        return;
    // Only "TRUE", in any case, turns trimming on; any other value turns it off. The native
    // statement gets it at once and again on each prepare.
    FQuery.TrimChar = value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    if (FQuery.Native)
        FQuery.Native->SetTrimChar(FQuery.TrimChar);
}

template class TDBW_InterBaseQueryOf<TDBW_Statement>;
template class TDBW_InterBaseQueryOf<TDBW_Dataset>;

// --- statement ------------------------------------------------------------

void TDBW_InterBaseStatement::SetParamAsStringByName(const QString& name, const QString& value)
{
    EnsurePrepared();
    SetParamAsString(FQuery.ParamIndex(name), value);
}

void TDBW_InterBaseStatement::SetParamAsString(int index, const QString& value)
{
    EnsurePrepared();
    try {
        // Any Exception from the native setter is reported as a truncation naming the parameter
        // and the value.
        FQuery.Statement().SetParam(index, value);
    } catch (const Exception&) {
        throw EDBW(QStringLiteral("String truncation for parameter \"%1\", value \"%2\".")
                       .arg(FQuery.Statement().Param(index).Name, value));
    }
}

void TDBW_InterBaseStatement::Prepare()
{
    FQuery.Prepare(SQL);
    DoPrepared();
}

void TDBW_InterBaseStatement::UnPrepare()
{
    FQuery.Unprepare();
}

void TDBW_InterBaseStatement::Execute()
{
    // The transaction is started before the prepare, which needs it.
    FQuery.Running("execute");
    if (!GetPrepared())
        FQuery.Prepare(SQL);
    FQuery.Statement().Execute();
    // In auto-commit mode the transaction is committed after each execution, before the base class
    // is told.
    FQuery.AutoCommit();
    TDBW_Statement::Execute();
}

// --- dataset --------------------------------------------------------------

TDBW_InterBaseDataset::TDBW_InterBaseDataset(bool cursorMode) : FCursorMode(cursorMode) {}

void TDBW_InterBaseDataset::Prepare()
{
    try {
        FQuery.Prepare(SQL);
    } catch (const Exception& error) {
        // Prepare errors are logged in server text only when a connection is bound, then rethrown.
        if (FQuery.Connection) {
            Log(QStringLiteral("< PREPARE ERROR:"));
            LogLines(QStringLiteral("  "), FQuery.Connection->TextFromServer(error.Message()));
            Log(QString());
        }
        throw;
    }
    DoPrepared();
}

void TDBW_InterBaseDataset::UnPrepare()
{
    // An open result is closed first, as its cursor belongs to the statement being unprepared.
    if (FActive)
        Close();
    FQuery.Unprepare();
}

void TDBW_InterBaseDataset::Reprepare()
{
    UnPrepare();
    Prepare();
}

void TDBW_InterBaseDataset::RunLogged(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Exception& error) {
        Log(QStringLiteral("< ERROR:"));
        LogLines(QStringLiteral("  "), FQuery.Connection ? FQuery.Connection->TextFromServer(error.Message())
                                                         : error.Message());
        Log(QString());
        throw;
    }
}

void TDBW_InterBaseDataset::Execute()
{
    FQuery.Running("execute");
    if (!GetPrepared())
        FQuery.Prepare(SQL);
    RunLogged([this] {
        // The snapshot is taken just before execution so the statistics cover this statement only.
        if (ProfileEnabled)
            FQuery.Connection->GetProfiler().TakeSnapshot();
        FQuery.Statement().Execute();
        // Selects are not logged here; other statements log their SQL and the rows they touched.
        if (FQuery.Statement().StatementType() != FbStatementType::Select) {
            LogLines(QStringLiteral("> "), SQL.Text());
            Log(QStringLiteral("< %1 rows affected").arg(FQuery.Statement().RowsAffected()));
            Log(QString());
        }
    });
    FQuery.AutoCommit();
    TDBW_Statement::Execute();
}

void TDBW_InterBaseDataset::Open(bool fetchAll)
{
    // Reopening closes the previous result first, which also auto-commits it when that mode is on.
    if (FActive)
        Close();
    FQuery.Running("open");
    if (!GetPrepared())
        Prepare();
    if (ProfileEnabled)
        FQuery.Connection->GetProfiler().TakeSnapshot();
    FQuery.Statement().Open();
    FActive = true;
    FServerExhausted = false;
    FRows.clear();
    FRow = -1;
    try {
        // One row is fetched at once to know whether the result is empty; a non-empty result then
        // stands on row 0.
        FEof = !FetchRow();
        if (!FEof)
            FRow = 0;
        // Fetching all rows applies only to cached datasets; a forward-only cursor keeps one row
        // at a time.
        if (fetchAll && !FCursorMode)
            while (FetchRow()) {
            }
    } catch (...) {
        // A fetch error closes the dataset before rethrowing, so it is never left half open.
        Close();
        throw;
    }
    TDBW_Cursor::Open(fetchAll);
}

bool TDBW_InterBaseDataset::FetchRow()
{
    // Once the server reported the end, no further fetch reaches it.
    if (FServerExhausted)
        return false;
    TFbStatement& statement = FQuery.Statement();
    if (!statement.Fetch()) {
        FServerExhausted = true;
        return false;
    }
    // Cached mode copies every column of the row; cursor mode reads values straight from the
    // statement.
    if (!FCursorMode) {
        std::vector<Variant> row;
        row.reserve(static_cast<size_t>(statement.ColumnCount()));
        for (int i = 0; i < statement.ColumnCount(); ++i)
            row.push_back(statement.Value(i));
        FRows.push_back(std::move(row));
    }
    return true;
}

void TDBW_InterBaseDataset::Close()
{
    // The state is reset before the base class hears of the close, and the auto-commit happens
    // only for a dataset that really was open.
    const bool wasActive = FActive;
    FActive = false;
    FEof = true;
    FRows.clear();
    FRow = -1;
    if (wasActive)
        TDBW_Cursor::Close();
    if (FQuery.Native && FQuery.Native->CursorOpen())
        FQuery.Native->Close();
    if (wasActive)
        FQuery.AutoCommit();
}

void TDBW_InterBaseDataset::Next()
{
    if (!FActive || FEof)
        return;
    if (FCursorMode) {
        FEof = !FetchRow();
        return;
    }
    // In cached mode the next row is either already cached or fetched now; when neither, Eof is
    // set and the current row stays where it was.
    if (FRow + 1 < RecordCount() || FetchRow())
        Scroll(FRow + 1);
    else
        FEof = true;
}

void TDBW_InterBaseDataset::Scroll(int row)
{
    DoBeforeScroll();
    FRow = row;
    // Any move lands on a real row, so Eof is cleared.
    FEof = false;
    DoAfterScroll();
}

void TDBW_InterBaseDataset::First()
{
    // Forward-only cursors keep no earlier rows to go back to.
    if (FCursorMode)
        throw EDBW(QStringLiteral("A forward-only cursor cannot move back."));
    if (FActive && RecordCount() > 0)
        Scroll(0);
}

void TDBW_InterBaseDataset::Prior()
{
    if (FCursorMode)
        throw EDBW(QStringLiteral("A forward-only cursor cannot move back."));
    if (FActive && FRow > 0)
        Scroll(FRow - 1);
}

void TDBW_InterBaseDataset::DoMoveLast()
{
    if (FCursorMode)
        throw EDBW(QStringLiteral("A forward-only cursor cannot move to its last row."));
    if (!FActive)
        return;
    // Moving to the last row fetches the rest of the result into the cache first.
    while (FetchRow()) {
    }
    if (RecordCount() > 0)
        Scroll(RecordCount() - 1);
}

void TDBW_InterBaseDataset::NotEditable() const
{
    throw EDBW(QStringLiteral("The rows of this dataset cannot be edited."));
}

void TDBW_InterBaseDataset::SetEditable(bool value)
{
    // Turning editing off is accepted; turning it on raises, as do Insert, Cancel and Delete.
    if (value)
        NotEditable();
}

void TDBW_InterBaseDataset::Insert()
{
    NotEditable();
}

void TDBW_InterBaseDataset::Cancel()
{
    NotEditable();
}

void TDBW_InterBaseDataset::Delete()
{
    NotEditable();
}

bool TDBW_InterBaseDataset::HasResultSet()
{
    return FActive && GetStatementType() == TDBW_StatementType::Select;
}

bool TDBW_InterBaseDataset::GetSupportsCancel() const
{
    // Cancel support is a connection setting: SUPPORTS_STATEMENT_CANCEL must be exactly "1".
    return FQuery.Connection &&
           FQuery.Connection->Params.Values(QStringLiteral("SUPPORTS_STATEMENT_CANCEL")) ==
               QLatin1String("1");
}

QString TDBW_InterBaseDataset::GetPlan()
{
    const QString plan = FQuery.Statement().Plan();
    return FQuery.Connection ? FQuery.Connection->TextFromServer(plan) : plan;
}

QString TDBW_InterBaseDataset::GetStatistics()
{
    if (!FQuery.Connection)
        return QString();
    return FQuery.Connection->GetProfiler().GetStatistics();
}

std::int64_t TDBW_InterBaseDataset::GetRowsAffected()
{
    // An open cached dataset reports its record count; otherwise the server's count from the
    // statement is used.
    if (FActive && !FCursorMode)
        return RecordCount();
    return FQuery.Statement().RowsAffected();
}

int TDBW_InterBaseDataset::GetFieldCount()
{
    // Field information needs a prepared statement, so it prepares on demand.
    if (!GetPrepared())
        Prepare();
    return FQuery.Statement().ColumnCount();
}

QString TDBW_InterBaseDataset::GetFieldName(int index)
{
    const TFbFieldInfo& column = FQuery.Statement().Column(index);
    // The alias from the select list wins over the column's name.
    return column.Alias.isEmpty() ? column.Name : column.Alias;
}

TFieldType TDBW_InterBaseDataset::GetFieldDataType(int index)
{
    return FQuery.FieldType(FQuery.Statement().Column(index));
}

int TDBW_InterBaseDataset::GetFieldSize(int index)
{
    const TFbFieldInfo& column = FQuery.Statement().Column(index);
    if (column.IsText()) {
        const TFbCharset* charset = FbFindCharset(column.CharsetId);
        const int bytesPerChar = charset ? std::max(1, charset->BytesPerChar) : 1;
        // Text lengths come in bytes, so they are divided by the character set's bytes per
        // character: 40 bytes in a 4-byte set give 10. An unknown set or a zero width counts as 1.
        return column.Length / bytesPerChar;
    }
    return column.Length;
}

int TDBW_InterBaseDataset::GetFieldDisplayWidth(int index)
{
    switch (GetFieldDataType(index)) {
    case ftSmallint:
        return 6;
    case ftInteger:
        return 11;
    case ftLargeint:
    case ftFMTBcd:
        return 20;
    case ftFloat:
        return 24;
    case ftDate:
        return 10;
    case ftTime:
        return 13;
    case ftDateTime:
        return 24;
    case ftBoolean:
        return 5;
    case ftBlob:
    case ftMemo:
    case ftWideMemo:
        return 10;
    default:
        // Types without a fixed width use the field size, and at least 1.
        return std::max(1, GetFieldSize(index));
    }
}

int TDBW_InterBaseDataset::NamedField(const QString& name)
{
    const int index = FQuery.Statement().ColumnIndex(name);
    if (index < 0)
        throw EDBW(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

bool TDBW_InterBaseDataset::FieldExists(const QString& name, bool caseSensitive)
{
    // The inexact search relies on the statement's column lookup; the exact one compares the names
    // as GetFieldName gives them, aliases first.
    if (!caseSensitive)
        return FQuery.Statement().ColumnIndex(name) >= 0;
    for (int i = 0; i < GetFieldCount(); ++i)
        if (GetFieldName(i) == name)
            return true;
    return false;
}

bool TDBW_InterBaseDataset::FieldIsBlob(const QString& name)
{
    return FQuery.Statement().Column(NamedField(name)).IsBlob();
}

void TDBW_InterBaseDataset::CheckRow(int index) const
{
    // Values exist only while the dataset is open and on a row.
    if (!FActive || FEof)
        throw EDBW(QStringLiteral("The dataset has no current row."));
    if (index < 0 || index >= FQuery.Statement().ColumnCount())
        throw EDBW(QStringLiteral("Field index %1 out of range.").arg(index));
}

Variant TDBW_InterBaseDataset::FieldValue(int index)
{
    CheckRow(index);
    // Cursor mode reads the row the statement stands on; cached mode reads the stored row at FRow.
    if (FCursorMode)
        return FQuery.Statement().Value(index);
    return FRows[static_cast<size_t>(FRow)][static_cast<size_t>(index)];
}

QByteArray TDBW_InterBaseDataset::FieldAsBytes(int index)
{
    const Variant value = FieldValue(index);
    return value.IsNull() ? QByteArray() : value.AsBytes();
}

int TDBW_InterBaseDataset::FieldAsInteger(int index)
{
    const Variant value = FieldValue(index);
    // Null reads as 0 here, as 0.0, false or an empty value in the readers around it.
    return value.IsNull() ? 0 : value.AsInteger();
}

std::int64_t TDBW_InterBaseDataset::FieldAsInt64(int index)
{
    const Variant value = FieldValue(index);
    if (value.IsNull())
        return 0;
    // Only ftLargeint columns are read as 64-bit values; others go through AsInteger.
    if (GetFieldDataType(index) == ftLargeint)
        return value.AsInt64();
    return value.AsInteger();
}

double TDBW_InterBaseDataset::FieldAsFloat(int index)
{
    const Variant value = FieldValue(index);
    return value.IsNull() ? 0.0 : value.AsFloat();
}

bool TDBW_InterBaseDataset::FieldAsBoolean(int index)
{
    const Variant value = FieldValue(index);
    return !value.IsNull() && value.AsBoolean();
}

TSqlTimestamp TDBW_InterBaseDataset::FieldAsDateTime(int index)
{
    const Variant value = FieldValue(index);
    if (value.IsNull())
        return TSqlTimestamp{};
    // A time of day alone stands on the day that counts as 0.
    if (value.GetType() == Variant::Type::Time)
        return TSqlTimestamp{QDate(1899, 12, 30), value.AsTime()};
    return value.AsTimestamp();
}

// --- stored procedure -----------------------------------------------------

TDBW_InterBaseStoredProcedure::~TDBW_InterBaseStoredProcedure() = default;

void TDBW_InterBaseStoredProcedure::SetProcedureName(const QString& name)
{
    // A new name unprepares, drops the parameters and clears any package, so the package has to be
    // set after the name.
    UnPrepare();
    FParams.clear();
    FName = name;
    FPackage.clear();
}

void TDBW_InterBaseStoredProcedure::SetPackageName(const QString& package)
{
    UnPrepare();
    FParams.clear();
    FPackage = package;
}

int TDBW_InterBaseStoredProcedure::ParamIndex(const QString& name) const
{
    // Names are matched case-insensitively; a missing one raises EDBW.
    for (size_t i = 0; i < FParams.size(); ++i)
        if (FParams[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    throw EDBW(QStringLiteral("Parameter \"%1\" not found.").arg(name));
}

const TDBW_InterBaseStoredProcedure::TParam& TDBW_InterBaseStoredProcedure::CheckedParam(int index) const
{
    if (index < 0 || index >= GetParamCount())
        throw EDBW(QStringLiteral("Parameter index %1 out of range.").arg(index));
    return FParams[static_cast<size_t>(index)];
}

Variant TDBW_InterBaseStoredProcedure::GetParamValue(int index) const
{
    return CheckedParam(index).Value;
}

void TDBW_InterBaseStoredProcedure::SetParamValue(int index, const Variant& value)
{
    const TParam& param = CheckedParam(index);
    // An input is checked against its type at once, as the server will get it.
    if (param.Direction == ptInput && FPrepared)
        FQuery.Statement().SetParam(param.NativeIndex, value);
    FParams[static_cast<size_t>(index)].Value = value;
}

TFieldType TDBW_InterBaseStoredProcedure::GetParamDataType(int index) const
{
    return CheckedParam(index).Type;
}

TParamType TDBW_InterBaseStoredProcedure::GetParamDirection(int index) const
{
    return CheckedParam(index).Direction;
}

QString TDBW_InterBaseStoredProcedure::GetParamName(int index) const
{
    return CheckedParam(index).Name;
}

void TDBW_InterBaseStoredProcedure::Prepare()
{
    if (FName.isEmpty())
        throw EDBW(QStringLiteral("No procedure name given."));
    // Starts the transaction, which the lookup of the parameter names below runs in.
    FQuery.Running("prepare");
    // The parameter names and order come from the system tables; the types
    // from the server's description of the call.
    TFbStatement names(FQuery.Connection->Attachment(), FQuery.Transaction->Native());
    // Procedures of packages (ODS 12 on) may share a stand-alone procedure's
    // name; without a package name the call means the stand-alone one, as
    // for the schema's loader.
    const bool hasPackages = FQuery.Connection->Attachment().InfoInteger(FbInfo::OdsVersion) >= 12;
    if (!FPackage.isEmpty() && !hasPackages)
        throw EDBW(QStringLiteral("The server has no packages."));
    names.Prepare(
        QStringLiteral(
            "select trim(rdb$parameter_name), rdb$parameter_type from rdb$procedure_parameters "
            "where rdb$procedure_name = :name ") +
        (!hasPackages         ? QString()
         : FPackage.isEmpty() ? QStringLiteral("and rdb$package_name is null ")
                              : QStringLiteral("and rdb$package_name = :package ")) +
        QStringLiteral("order by rdb$parameter_type, rdb$parameter_number"));
    // The name is parameter 0 and the package, when given, parameter 1, in the order they appear
    // in the query.
    names.SetParam(0, FName);
    if (!FPackage.isEmpty())
        names.SetParam(1, FPackage);
    names.Open();
    QStringList inputs;
    QStringList outputs;
    while (names.Fetch())
        (names.Value(1).AsInteger() == 0 ? inputs : outputs) << names.Value(0).AsString();
    names.Close();

    QStringList markers;
    for (int i = 0; i < inputs.size(); ++i)
        markers << QStringLiteral("?");
    // With package PK, name P and two inputs the call becomes "execute procedure PK.P(?, ?)"; with
    // no inputs no brackets are added.
    QString sql = QStringLiteral("execute procedure ") +
                  (FPackage.isEmpty() ? QString() : QuotedName(FPackage) + u'.') +
                  QuotedName(FName);
    if (!markers.isEmpty())
        sql += u'(' + markers.join(QStringLiteral(", ")) + u')';
    TFbStatement& statement = FQuery.Statement();
    // The call uses positional markers only, so the parameter check is turned off.
    statement.SetParamCheck(false);
    statement.Prepare(sql);
    FQuery.Stale = false;

    FParams.clear();
    for (int i = 0; i < inputs.size(); ++i)
        FParams.push_back(TParam{inputs[i], ptInput, FQuery.FieldType(statement.Param(i).Field), i,
                                 Variant::Null()});
    // Outputs beyond the statement's column count are left out; NativeIndex is the position among
    // inputs or among outputs.
    for (int i = 0; i < outputs.size() && i < statement.ColumnCount(); ++i)
        FParams.push_back(TParam{outputs[i], ptOutput, FQuery.FieldType(statement.Column(i)), i,
                                 Variant::Null()});
    FPrepared = true;
}

void TDBW_InterBaseStoredProcedure::UnPrepare()
{
    FQuery.Unprepare();
    FPrepared = false;
}

void TDBW_InterBaseStoredProcedure::Execute()
{
    // Prepare runs Running itself; the second Running then binds the statement to the transaction
    // for the execution.
    if (!FPrepared)
        Prepare();
    FQuery.Running("execute");
    TFbStatement& statement = FQuery.Statement();
    for (const TParam& param : FParams)
        if (param.Direction == ptInput)
            statement.SetParam(param.NativeIndex, param.Value);
    statement.Execute();
    for (TParam& param : FParams)
        if (param.Direction == ptOutput)
            param.Value = statement.HasRow() ? statement.Value(param.NativeIndex) : Variant::Null();
}

// --- script ---------------------------------------------------------------

void TDBW_InterBaseScript::SetTransaction(TDBW_Transaction* transaction)
{
    auto* ib = dynamic_cast<TDBW_InterBaseTransaction*>(transaction);
    // Only InterBase transactions, or none, are accepted.
    Assert(transaction == nullptr || ib != nullptr, UnitName);
    FTransaction = ib;
}

void TDBW_InterBaseScript::SetConnection(TDBW_Connection* connection)
{
    auto* ib = dynamic_cast<TDBW_InterBaseConnection*>(connection);
    Assert(connection == nullptr || ib != nullptr, UnitName);
    FConnection = ib;
}

void TDBW_InterBaseScript::Execute()
{
    Assert(FConnection != nullptr, UnitName);
    QElapsedTimer timer;
    timer.start();
    // Without a transaction of its own the script brings one, in which every
    // statement commits as it runs.
    std::unique_ptr<TDBW_InterBaseTransaction> own;
    // The script's own transaction is dropped at the end of Execute, so each run without a given
    // transaction gets a fresh one.
    if (!FTransaction) {
        own = std::make_unique<TDBW_InterBaseTransaction>();
        own->SetAutoCommit(true);
        own->SetConnection(FConnection);
        FTransaction = own.get();
    }
    Stopped = false;
    CancelPending = false;
    int dialect = FConnection->GetSQLDialect();
    // Auto DDL starts on exactly when the transaction auto-commits; SET AUTODDL can change it
    // during the run.
    bool autoDDL = FTransaction->GetAutoCommit();
    // Without a connection a transaction cannot start yet; the CREATE DATABASE branch starts it
    // once the database exists.
    if (!FTransaction->GetAutoCommit() && FConnection->GetConnected())
        FTransaction->StartTransaction();
    for (const TScriptStatement& statement : SplitScript(FSQL)) {
        // A cancel takes effect between statements, never inside one.
        if (CancelPending)
            break;
        StartLine = statement.StartLine;
        StartColumn = statement.StartColumn;
        EndLine = statement.EndLine;
        EndColumn = statement.EndColumn;
        bool omit = false;
        DoBeforeStatement(statement.Text, omit);
        if (omit) {
            Log(QStringLiteral("< Skipped:"));
            continue;
        }
        LogLines(QStringLiteral("> "), statement.Text);
        // A false result, from an error the handler chose not to continue after, stops the script.
        if (!RunStatement(FConnection->TextFromServer(statement.Text), dialect, autoDDL))
            break;
    }
    if (own) {
        FTransaction = nullptr;
        own.reset();
    }
    const qint64 ms = timer.elapsed();
    // 75500 ms gives "1 min, 15.500 sec" and 2345 ms gives "2.345 sec"; milliseconds are padded to
    // three digits.
    if (ms >= 60000)
        Log(QStringLiteral("> script processed in %1 min, %2.%3 sec")
                .arg(ms / 60000)
                .arg(ms / 1000 % 60)
                .arg(ms % 1000, 3, 10, QLatin1Char('0')));
    else
        Log(QStringLiteral("> script processed in %1.%2 sec")
                .arg(ms / 1000)
                .arg(ms % 1000, 3, 10, QLatin1Char('0')));
    Log(QString());
}

bool TDBW_InterBaseScript::RunStatement(const QString& text, int& dialect, bool& autoDDL)
{
    // isql commands are recognised after any comment written before them.
    const QString command = StripLeadingComments(text).trimmed();
    static const QRegularExpression setDialect(QStringLiteral(R"(^SET\s+SQL\s+DIALECT\s+(\d)$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression setAutoDDL(QStringLiteral(R"(^SET\s+AUTO(DDL)?\s+(ON|OFF)$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commit(QStringLiteral(R"(^COMMIT(\s+WORK)?$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral(R"(^ROLLBACK(\s+WORK)?$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createDatabase(
        QStringLiteral(R"(^CREATE\s+(DATABASE|SCHEMA)\b)"), QRegularExpression::CaseInsensitiveOption);
    try {
        // The new dialect is used for later CREATE DATABASE statements and is also set on the
        // connection.
        if (const auto m = setDialect.match(command); m.hasMatch()) {
            dialect = m.captured(1).toInt();
            FConnection->SetSQLDialect(dialect);
        } else if (const auto m2 = setAutoDDL.match(command); m2.hasMatch()) {
            // Both "SET AUTODDL" and "SET AUTO" match; group 2 holds ON or OFF.
            autoDDL = m2.captured(2).compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
        } else if (commit.match(command).hasMatch()) {
            // After a COMMIT or ROLLBACK a transaction that does not auto-commit is restarted, so
            // later statements run in a transaction.
            FTransaction->Commit();
            if (!FTransaction->GetAutoCommit())
                FTransaction->StartTransaction();
        } else if (rollback.match(command).hasMatch()) {
            FTransaction->Rollback();
            if (!FTransaction->GetAutoCommit())
                FTransaction->StartTransaction();
        } else if (createDatabase.match(command).hasMatch()) {
            const QString library = FConnection->Params.Values(QStringLiteral("CLIENT_LIBRARY"));
            // The client library is passed only when the file exists; the whole statement text
            // goes to the attachment with the script's current dialect.
            FConnection->Attachment().ExecuteCreateDatabase(
                text, dialect, QFileInfo::exists(library) ? library : QString());
            // The transaction is bound to the attachment that now exists.
            FTransaction->SetConnection(FConnection);
            if (!FTransaction->GetAutoCommit())
                FTransaction->StartTransaction();
        } else {
            TFbStatement statement(FConnection->Attachment());
            // Routine bodies use ":name" for their own variables.
            statement.SetParamCheck(false);
            // Each plain statement gets its own native statement, bound to the running
            // transaction.
            FTransaction->EnsureActive();
            statement.SetTransaction(FTransaction->Native());
            statement.Prepare(text);
            statement.Execute();
            const bool ddl = statement.StatementType() == FbStatementType::Ddl;
            // In auto-commit mode every statement commits; otherwise only DDL does, and only while
            // auto DDL is on. The commit keeps the transaction running.
            if (FTransaction->GetAutoCommit() || (ddl && autoDDL))
                FTransaction->Native().CommitRetaining();
        }
        return true;
    } catch (const Exception& error) {
        const QString message = FConnection->TextFromServer(error.Message());
        Log(QStringLiteral("< ERROR:"));
        LogLines(QStringLiteral("  "), message);
        Log(QString());
        // Errors continue the script unless the error handler sets doContinue to false; the
        // handler gets the GDS code, the text, the message and the SQL code.
        bool doContinue = true;
        DoErrorText(FConnection->GetErrorInfo(error, QStringLiteral("GDSCODE")).toLongLong(), doContinue,
                    text, message, FConnection->GetErrorInfo(error, QStringLiteral("SQLCODE")).toInt());
        return doContinue;
    }
}

// --- SQL monitor ----------------------------------------------------------

TDBW_InterBaseSQLMonitor::TDBW_InterBaseSQLMonitor()
{
    // Every trace text is stamped with the current time and passed on; the listener captures this,
    // so it is removed in the destructor.
    FListener = TFbTrace::AddListener(
        [this](const QString& text) { DoSQL(FormatText(QDateTime::currentDateTime(), text)); });
}

TDBW_InterBaseSQLMonitor::~TDBW_InterBaseSQLMonitor()
{
    TFbTrace::RemoveListener(FListener);
}

QString TDBW_InterBaseSQLMonitor::FormatText(const QDateTime& time, const QString& text)
{
    // The stamp is year/month/day and 24-hour time, followed by ": " and the text.
    return time.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QStringLiteral(": ") + text;
}
