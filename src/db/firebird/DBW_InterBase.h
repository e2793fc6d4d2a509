#pragma once

// The database access classes for InterBase and Firebird servers, on the
// native layer over the client library. Every connection reports
// connectivity type 2 ("InterBase"), Firebird included.

#include "db/DB.h"
#include "db/firebird/FbAttachment.h"
#include "db/firebird/FbStatement.h"
#include "db/firebird/FbTransaction.h"

#include <map>
#include <memory>
#include <optional>

class TDBW_InterBaseProfiler;
class TDBW_InterBaseTransaction;

// Registers the InterBase classes with the connectivity factory under
// connectivity type 2. Call once at start-up; calling again does no harm.
void RegisterInterBaseConnectivity();

class TDBW_InterBaseConnection : public TDBW_Connection
{
public:
    TDBW_InterBaseConnection();
    ~TDBW_InterBaseConnection() override;

    void RetrieveDatabaseInfo() override;
    QString GetPassword() const override { return FPassword; }
    QString GetUserName() const override { return FUserName; }
    QString GetServer() const override { return FServer; }
    QString GetProtocol() const override { return FProtocol; }
    QString GetDatabase() const override { return FDatabase; }
    int GetSQLDialect() const override;
    void SetPassword(const QString& value) override { FPassword = value; }
    void SetUserName(const QString& value) override { FUserName = value; }
    void SetServer(const QString& value) override { FServer = value; }
    void SetProtocol(const QString& value) override { FProtocol = value; }
    void SetDatabase(const QString& value) override { FDatabase = value; }
    void SetSQLDialect(int value) override { FSQLDialect = value; }
    TDBW_ConnectivityType GetServerType() const override { return TDBW_ConnectivityType::InterBase; }
    bool GetConnected() const override { return FAttachment.Connected(); }
    QString GetServerVersion() const override;
    bool IsVersion7Server() const override;
    bool IsLocalConnection() const override;
    void Connect() override;
    void Disconnect() override;
    void DropDatabase() override;
    // Runs "SET SQL DIALECT n;" followed by the text of Params, which holds
    // the CREATE DATABASE statement (and whatever is to follow it).
    void CreateDatabase() override;
    bool Supports(int feature) const override { return feature == 3 || feature == 7; }
    QString GetErrorInfo(const std::exception& error, const QString& key) const override;
    QString GetInfo(const QString& name) const override;

    TFbAttachment& Attachment() { return FAttachment; }
    // Whether text values travel as Unicode: on when a character set other
    // than NONE is given, unless "NO_UNICODE_CLIENT" is "1".
    bool UnicodeClient() const { return FUnicodeClient; }
    // The statistics profiler of this attachment, made on first use with a
    // first snapshot; gone at every disconnect.
    TDBW_InterBaseProfiler& GetProfiler();
    // The database string the native layer opens: "path" for a local
    // connection, "server:path" otherwise, after the protocol rules.
    QString ConnectString() const;
    // The server name after the protocol rules; empty means local.
    QString EffectiveServer() const;

private:
    void LogError(const QString& heading, const QString& message);

    TFbAttachment FAttachment;
    std::unique_ptr<TDBW_InterBaseProfiler> FProfiler;
    QString FUserName;
    QString FPassword;
    QString FDatabase;
    QString FServer;
    QString FProtocol = QStringLiteral("2");
    int FSQLDialect = 3;
    bool FUnicodeClient = false;
};

class TDBW_InterBaseTransaction : public TDBW_Transaction
{
public:
    TDBW_InterBaseTransaction() = default;
    // An active read-write transaction is rolled back, never left open.
    ~TDBW_InterBaseTransaction() override;

    bool GetActive() const override;
    void SetConnection(TDBW_Connection* connection) override;
    bool GetReadOnly() const override { return FNativeIsolation == TFbIsolation::ReadOnlyReadCommitted; }
    void SetReadOnly(bool value) override;
    bool GetAutoCommit() const override { return FAutoCommit; }
    void SetAutoCommit(bool value) override;
    void SetIsolation(const TDBW_Isolation& isolation) override;
    void DoStart() override;
    void DoRollback() override;
    void DoCommit() override;
    void DoCommitRetaining() override;
    TDBW_IsolationLevels GetSupportedIsolations() const override { return 0b11; }

    // The native transaction, made when the transaction gets a connection.
    TFbTransaction& Native();
    // Starts the native transaction when it is not running, as statements
    // need one to run in.
    void EnsureActive();

private:
    void NativeEnded();
    void ApplyNativeIsolation(TFbIsolation isolation);

    std::unique_ptr<TFbTransaction> FNative;
    TFbIsolation FNativeIsolation = TFbIsolation::Snapshot;
    bool FAutoCommit = false;
};

// A statement, a forward-only cursor or a scrollable dataset: the three share
// their native statement handling.
class TDBW_InterBaseQuery
{
public:
    TDBW_InterBaseConnection* Connection = nullptr;
    TDBW_InterBaseTransaction* Transaction = nullptr;
    std::unique_ptr<TFbStatement> Native;
    bool ParamCheck = true;
    bool TrimChar = false;
    std::map<int, TParamType> Directions;

    void Bind(TDBW_Connection* connection, TDBW_Statement* owner);
    void BindTransaction(TDBW_Transaction* transaction);
    TFbStatement& Statement() const;
    // The transaction a statement runs in, started when it is not running.
    TDBW_InterBaseTransaction& Running(const char* what) const;
    void Prepare(const TStringList& sql);
    bool Prepared() const { return Native && Native->Prepared() && !Stale; }
    // Marks the prepared statement as outdated. The native handle is kept
    // and prepared again with the next text, which saves the server two
    // calls on every evaluation.
    void Unprepare();
    bool Stale = false;
    // After a statement ran in auto-commit mode: commit it.
    void AutoCommit() const;
    int ParamIndex(const QString& name) const;
    TFieldType FieldType(const TFbFieldInfo& field) const;
    TDBW_StatementType StatementType() const;
};

// The parameter handling and binding that statements, cursors and datasets
// share, on top of either base class.
template <class TBase> class TDBW_InterBaseQueryOf : public TBase
{
public:
    ~TDBW_InterBaseQueryOf() override { this->SQL.OnChange = nullptr; }

    TDBW_Transaction* GetTransaction() const override { return FQuery.Transaction; }
    void SetTransaction(TDBW_Transaction* transaction) override { FQuery.BindTransaction(transaction); }
    TDBW_Connection* GetConnection() const override { return FQuery.Connection; }
    void SetConnection(TDBW_Connection* connection) override { FQuery.Bind(connection, this); }
    bool GetPrepared() const override { return FQuery.Prepared(); }
    TDBW_StatementType GetStatementType() override { return FQuery.StatementType(); }

    QString GetParamAsStringByName(const QString& name) const override;
    void SetParamAsStringByName(const QString& name, const QString& value) override;
    Variant GetParamValueByName(const QString& name) const override;
    void SetParamValueByName(const QString& name, const Variant& value) override;
    QString GetParamAsString(int index) const override { return GetParamValue(index).AsString(); }
    void SetParamAsString(int index, const QString& value) override;
    int GetParamAsInteger(int index) const override { return GetParamValue(index).AsInteger(); }
    void SetParamAsInteger(int index, int value) override { SetParamValue(index, value); }
    std::int64_t GetParamAsInt64(int index) const override { return GetParamValue(index).AsInt64(); }
    void SetParamAsInt64(int index, std::int64_t value) override { SetParamValue(index, value); }
    double GetParamAsFloat(int index) const override { return GetParamValue(index).AsFloat(); }
    void SetParamAsFloat(int index, double value) override { SetParamValue(index, value); }
    Variant GetParamValue(int index) const override;
    void SetParamValue(int index, const Variant& value) override;
    TSqlTimestamp GetParamAsDateTime(int index) const override { return GetParamValue(index).AsTimestamp(); }
    void SetParamAsDateTime(int index, const TSqlTimestamp& value) override { SetParamValue(index, value); }

    bool GetParamCheck() const override { return FQuery.ParamCheck; }
    void SetParamCheck(bool value) override;
    int GetParamCount() override;
    TFieldType GetParamDataType(int index) override;
    void SetParamDataType(int, TFieldType) override {}
    TParamType GetParamDirection(int index) override;
    void SetParamDirection(int index, TParamType direction) override { FQuery.Directions[index] = direction; }
    void SetParamSize(int, int) override {}
    void SetParamSizeByName(const QString&, int) override {}
    bool CancelExecution() override;
    void SetParamFromStream(const QString& name, const QByteArray& data) override { SetParamValueByName(name, data); }
    void ClearParam(int index) override { SetParamValue(index, Variant::Null()); }
    QString GetParamName(int index) override { return FQuery.Statement().Param(index).Name; }
    void SetOption(const QString& name, const QString& value) override;
    void SetCursorName(const QString& name) override
    {
        EnsurePrepared();
        FQuery.Statement().SetCursorName(name);
    }

    TFbStatement& NativeStatement() { return FQuery.Statement(); }

protected:
    void EnsurePrepared()
    {
        if (!GetPrepared())
            this->Prepare();
    }
    TDBW_InterBaseQuery FQuery;
};

class TDBW_InterBaseStatement : public TDBW_InterBaseQueryOf<TDBW_Statement>
{
public:
    // A text that does not fit the parameter raises "String truncation for
    // parameter ..." naming both.
    void SetParamAsStringByName(const QString& name, const QString& value) override;
    void SetParamAsString(int index, const QString& value) override;
    void Execute() override;
    void Prepare() override;
    void UnPrepare() override;
    QString GetPlan() override { return FQuery.Statement().Plan(); }
    std::int64_t GetRowsAffected() override { return FQuery.Statement().RowsAffected(); }
};

class TDBW_InterBaseDataset : public TDBW_InterBaseQueryOf<TDBW_Dataset>
{
public:
    // cursorMode: a forward-only cursor that keeps only the current row.
    explicit TDBW_InterBaseDataset(bool cursorMode = false);

    void Execute() override;
    void Prepare() override;
    void UnPrepare() override;
    bool GetSupportsCancel() const override;
    QString GetPlan() override;
    QString GetStatistics() override;
    std::int64_t GetRowsAffected() override;

    int GetFieldCount() override;
    QString GetFieldName(int index) override;
    TFieldType GetFieldDataType(int index) override;
    int GetFieldSize(int index) override;
    int GetFieldDisplayWidth(int index) override;
    void Open(bool fetchAll = false) override;
    void Close() override;
    void Next() override;
    int GetState() override { return GetActive() ? 1 : 0; }
    bool GetActive() const override { return FActive; }
    bool GetEof() const override { return FEof; }
    bool FieldExists(const QString& name, bool caseSensitive) override;
    bool FieldIsBlob(const QString& name) override;

    bool FieldIsNullByName(const QString& name) override { return FieldIsNull(NamedField(name)); }
    QString FieldAsStringByName(const QString& name) override { return FieldAsString(NamedField(name)); }
    QByteArray FieldAsAnsiStringByName(const QString& name) override { return FieldAsAnsiString(NamedField(name)); }
    QByteArray FieldAsBytesByName(const QString& name) override { return FieldAsBytes(NamedField(name)); }
    int FieldAsIntegerByName(const QString& name) override { return FieldAsInteger(NamedField(name)); }
    double FieldAsFloatByName(const QString& name) override { return FieldAsFloat(NamedField(name)); }
    bool FieldAsBooleanByName(const QString& name) override { return FieldAsBoolean(NamedField(name)); }
    Variant FieldValueByName(const QString& name) override { return FieldValue(NamedField(name)); }
    TSqlTimestamp FieldAsDateTimeByName(const QString& name) override { return FieldAsDateTime(NamedField(name)); }
    std::int64_t FieldAsInt64ByName(const QString& name) override { return FieldAsInt64(NamedField(name)); }
    bool FieldIsNull(int index) override { return FieldValue(index).IsNull(); }
    QString FieldAsString(int index) override { return FieldValue(index).AsString(); }
    QByteArray FieldAsAnsiString(int index) override { return FieldAsString(index).toLocal8Bit(); }
    QByteArray FieldAsBytes(int index) override;
    int FieldAsInteger(int index) override;
    std::int64_t FieldAsInt64(int index) override;
    double FieldAsFloat(int index) override;
    bool FieldAsBoolean(int index) override;
    Variant FieldValue(int index) override;
    TSqlTimestamp FieldAsDateTime(int index) override;

    bool GetEditable() const override { return false; }
    void SetEditable(bool value) override;
    bool HasResultSet() override;
    void Reprepare() override;
    void First() override;
    void Prior() override;
    void Insert() override;
    void Cancel() override;
    void Delete() override;

    bool CursorMode() const { return FCursorMode; }
    // Rows read from the server so far (a dataset keeps them all).
    int RecordCount() const { return static_cast<int>(FRows.size()); }

protected:
    void DoMoveLast() override;

private:
    // The index of a field by the native lookup, which raises for an
    // unknown name.
    int NamedField(const QString& name);
    void CheckRow(int index) const;
    // Reads the next row from the server into the buffer; false at the end.
    bool FetchRow();
    void Scroll(int row);
    void RunLogged(const std::function<void()>& work);
    [[noreturn]] void NotEditable() const;

    const bool FCursorMode;
    bool FActive = false;
    bool FEof = true;
    bool FServerExhausted = false;
    std::vector<std::vector<Variant>> FRows;
    int FRow = -1;
};

class TDBW_InterBaseStoredProcedure : public TDBW_StoredProcedure
{
public:
    TDBW_InterBaseStoredProcedure() = default;
    ~TDBW_InterBaseStoredProcedure() override;

    TDBW_Transaction* GetTransaction() const override { return FQuery.Transaction; }
    void SetTransaction(TDBW_Transaction* transaction) override { FQuery.BindTransaction(transaction); }
    TDBW_Connection* GetConnection() const override { return FQuery.Connection; }
    void SetConnection(TDBW_Connection* connection) override { FQuery.Bind(connection, nullptr); }
    bool GetPrepared() const override { return FPrepared; }
    QString GetProcedureName() const override { return FName; }
    void SetProcedureName(const QString& name) override;
    QString GetPackageName() const override { return FPackage; }
    void SetPackageName(const QString& package) override;

    QString GetParamAsStringByName(const QString& name) const override { return GetParamValueByName(name).AsString(); }
    void SetParamAsStringByName(const QString& name, const QString& value) override { SetParamValueByName(name, value); }
    Variant GetParamValueByName(const QString& name) const override { return FParams[ParamIndex(name)].Value; }
    void SetParamValueByName(const QString& name, const Variant& value) override { SetParamValue(ParamIndex(name), value); }
    TSqlTimestamp GetParamAsDateTimeByName(const QString& name) const override { return GetParamValueByName(name).AsTimestamp(); }
    void SetParamAsDateTimeByName(const QString& name, const TSqlTimestamp& value) override { SetParamValueByName(name, value); }
    QString GetParamAsString(int index) const override { return GetParamValue(index).AsString(); }
    void SetParamAsString(int index, const QString& value) override { SetParamValue(index, value); }
    int GetParamAsInteger(int index) const override { return GetParamValue(index).AsInteger(); }
    void SetParamAsInteger(int index, int value) override { SetParamValue(index, value); }
    std::int64_t GetParamAsInt64(int index) const override { return GetParamValue(index).AsInt64(); }
    void SetParamAsInt64(int index, std::int64_t value) override { SetParamValue(index, value); }
    double GetParamAsFloat(int index) const override { return GetParamValue(index).AsFloat(); }
    void SetParamAsFloat(int index, double value) override { SetParamValue(index, value); }
    Variant GetParamValue(int index) const override;
    void SetParamValue(int index, const Variant& value) override;
    TSqlTimestamp GetParamAsDateTime(int index) const override { return GetParamValue(index).AsTimestamp(); }
    void SetParamAsDateTime(int index, const TSqlTimestamp& value) override { SetParamValue(index, value); }
    int GetParamCount() const override { return static_cast<int>(FParams.size()); }
    TFieldType GetParamDataType(int index) const override;
    TParamType GetParamDirection(int index) const override;
    void Execute() override;
    void Prepare() override;
    void UnPrepare() override;
    void ClearParamByName(const QString& name) override { ClearParam(ParamIndex(name)); }
    void ClearParam(int index) override { SetParamValue(index, Variant::Null()); }
    QString GetParamName(int index) const override;

private:
    struct TParam
    {
        QString Name;
        TParamType Direction = ptInput;
        TFieldType Type = ftUnknown;
        int NativeIndex = -1;  // input: parameter of the statement; output: column
        Variant Value = Variant::Null();
    };
    int ParamIndex(const QString& name) const;
    const TParam& CheckedParam(int index) const;

    TDBW_InterBaseQuery FQuery;
    QString FName;
    QString FPackage;
    bool FPrepared = false;
    std::vector<TParam> FParams;
};

class TDBW_InterBaseScript : public TDBW_Script
{
public:
    TDBW_Transaction* GetTransaction() const override { return FTransaction; }
    void SetTransaction(TDBW_Transaction* transaction) override;
    TDBW_Connection* GetConnection() const override { return FConnection; }
    void SetConnection(TDBW_Connection* connection) override;
    QString GetSQL() const override { return FSQL; }
    void SetSQL(const QString& sql) override { FSQL = sql; }
    // Runs the statements one by one in the transaction. "COMMIT" and
    // "ROLLBACK" end the transaction, "SET SQL DIALECT n" and "SET AUTODDL"
    // are taken as isql takes them.
    void Execute() override;

private:
    // Runs one statement; false when the error handler asked to stop.
    bool RunStatement(const QString& text, int& dialect, bool& autoDDL);

    TDBW_InterBaseConnection* FConnection = nullptr;
    TDBW_InterBaseTransaction* FTransaction = nullptr;
    QString FSQL;
};

class TDBW_InterBaseSQLMonitor : public TDBW_SQLMonitor
{
public:
    TDBW_InterBaseSQLMonitor();
    ~TDBW_InterBaseSQLMonitor() override;

    // "yyyy/mm/dd hh:nn:ss: text" for a native text at the given local time.
    static QString FormatText(const QDateTime& time, const QString& text);

private:
    int FListener;
};

// The user exception number named in a server error's message: the text
// after "exception " on the last line that starts with that word; empty when
// none does.
QString ExceptionNumberFromMessage(const QString& message);
