/*
 * Declares the server-neutral database layer: abstract connection, transaction, statement, cursor,
 * dataset, stored procedure and script classes, plus the event objects and listener interfaces
 * through which connections and statements report changes. A connection keeps raw-pointer lists of
 * its listeners and of the statements and transactions attached to it, and it hands out new
 * cursors, datasets, statements and transactions as unique_ptr. Statements and transactions keep a
 * private pointer back to their connection, which TDBW_Connection reaches as a friend of both.
 * Implementations fill in the pure virtual server calls and call the base hooks at the points the
 * declarations require, such as DoBeforeConnect before a native connect and Execute or Open after
 * running the query.
 */
#pragma once

// The database access interfaces. Every statement Tamrin sends to a server
// goes through these classes: expression evaluation, the data statements and
// cursor loops of a debugged routine, metadata loading and the SQL editor.
// They know nothing of a particular server; the Firebird/InterBase
// implementation lives in db/firebird. Callers get concrete objects from the
// connectivity factory and use only what is declared here.

#include "support/Exceptions.h"
#include "support/StringList.h"
#include "support/Variant.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// --- enumerations ---------------------------------------------------------

enum class TDBW_ConnectivityType : std::uint8_t {
    ODBC = 0,
    ASTA = 1,
    InterBase = 2,
    ADO = 3,
    Firebird = 4,
    MSSQL = 5,
    Mimer = 6,
    MySQL = 7,
};
// Equals the number of enumerators in TDBW_ConnectivityType, whose values run from 0 to 7 without
// gaps; a new connectivity type needs this raised as well.
inline constexpr int ConnectivityTypeCount = 8;
QString ConnectivityTypeName(TDBW_ConnectivityType type);

// The kind of SQL a statement holds, as GetStatementType reports it; the values are written out,
// so every kind keeps its number when kinds are added.
enum class TDBW_StatementType : std::uint8_t {
    Unknown = 0,
    Select = 1,
    Insert = 2,
    Update = 3,
    Delete = 4,
    DDL = 5,
    Execute = 6,
    StartTransaction = 7,
    Commit = 8,
    Rollback = 9,
};
QString StatementTypeName(TDBW_StatementType type);

// Each level's value is also its bit position in TDBW_IsolationLevels: ReadCommitted is bit 0
// (mask 1) and Snapshot is bit 1 (mask 2), so a set supporting both is 3.
enum class TDBW_IsolationLevel : std::uint8_t { ReadCommitted = 0, Snapshot = 1 };
// Bit n set: level n supported.
using TDBW_IsolationLevels = unsigned;

struct TDBW_Isolation
{
    // A default-constructed isolation asks for Snapshot, which is also what a new transaction
    // holds until SetIsolation is called.
    TDBW_IsolationLevel Level = TDBW_IsolationLevel::Snapshot;
    // Carried for implementations; not interpreted here.
    int Options = 0;
};

enum class TDBW_ConnectionEventKind : std::uint8_t {
    Destroying = 0,
    Log = 1,
    StatementAttached = 3,
    StatementDetached = 4,
    Connected = 5,
    Disconnected = 6,
};

enum class TDBW_StatementEventKind : std::uint8_t {
    Destroying = 0,
    Opened = 1,
    Closed = 2,
    Executed = 3,
    SettingsChanged = 4,
    BeforeScroll = 5,
    AfterScroll = 6,
    Prepared = 8,
    MovedLast = 9,
};

// Field and parameter data types, by the values grids and callers compare.
enum TFieldType : int {
    ftUnknown = 0, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
    ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
    ftParams, ftStream,
};
// The listed values are ftBytes, ftVarBytes, ftBlob, ftGraphic, ftParadoxOle, ftDBaseOle,
// ftTypedBinary and ftOraBlob.
bool IsBinaryFieldType(TFieldType type);    // {12, 13, 15, 17, 19, 20, 21, 30}
// The listed values are ftMemo, ftFmtMemo, ftOraClob and ftWideMemo, the large-object types that
// hold text rather than raw bytes.
bool IsTextBlobFieldType(TFieldType type);  // {16, 18, 31, 39}

enum TParamType : int { ptUnknown = 0, ptInput, ptOutput, ptInputOutput, ptResult };

// The display text of a NULL field value.
extern const QString NullDisplayText;

// --- errors ---------------------------------------------------------------

class EDBW : public Exception
{
public:
    using Exception::Exception;
};

// --- notifications --------------------------------------------------------

class TDBW_Connection;
class TDBW_Transaction;
class TDBW_Statement;
class TDBW_SessionManager;

// Read-only view of one connection event; listeners receive it by const reference through
// IDBW_ConnectionListener::ConnectionEvent.
class IDBW_ConnectionEvent
{
public:
    virtual ~IDBW_ConnectionEvent() = default;
    virtual TDBW_Connection* GetConnection() const = 0;
    virtual TDBW_SessionManager* GetSessionManager() const = 0;
    virtual TDBW_ConnectionEventKind GetEventKind() const = 0;
    virtual QString GetMessage() const = 0;
    // For statement attach and detach: the statement concerned.
    virtual TDBW_Statement* GetData() const = 0;
};

// Stores the raw pointers it is given and does not delete them, so an event is usable only while
// the connection, session manager and statement it names are alive.
class TDBW_ConnectionEvent : public IDBW_ConnectionEvent
{
public:
    TDBW_ConnectionEvent(TDBW_Connection* connection, TDBW_SessionManager* sessionManager,
                         TDBW_ConnectionEventKind kind, QString message, TDBW_Statement* data);
    TDBW_Connection* GetConnection() const override { return FConnection; }
    TDBW_SessionManager* GetSessionManager() const override { return FSessionManager; }
    TDBW_ConnectionEventKind GetEventKind() const override { return FKind; }
    QString GetMessage() const override { return FMessage; }
    TDBW_Statement* GetData() const override { return FData; }

private:
    TDBW_Connection* FConnection;
    TDBW_SessionManager* FSessionManager;
    TDBW_ConnectionEventKind FKind;
    QString FMessage;
    TDBW_Statement* FData;
};

class IDBW_ConnectionListener
{
public:
    virtual ~IDBW_ConnectionListener() = default;
    virtual void ConnectionEvent(const IDBW_ConnectionEvent& event) = 0;
};

// Read-only view of one statement event, delivered to IDBW_StatementListener::StatementEvent.
class IDBW_StatementEvent
{
public:
    virtual ~IDBW_StatementEvent() = default;
    virtual TDBW_StatementEventKind GetEventKind() const = 0;
    virtual TDBW_Statement* GetStatement() const = 0;
};

// Holds the statement by raw pointer without deleting it, so the event is usable only while that
// statement lives.
class TDBW_StatementEvent : public IDBW_StatementEvent
{
public:
    TDBW_StatementEvent(TDBW_StatementEventKind kind, TDBW_Statement* statement)
        : FKind(kind), FStatement(statement)
    {
    }
    TDBW_StatementEventKind GetEventKind() const override { return FKind; }
    TDBW_Statement* GetStatement() const override { return FStatement; }

private:
    TDBW_StatementEventKind FKind;
    TDBW_Statement* FStatement;
};

class IDBW_StatementListener
{
public:
    virtual ~IDBW_StatementListener() = default;
    virtual void StatementEvent(const IDBW_StatementEvent& event) = 0;
};

// --- connection -----------------------------------------------------------

class TDBW_Cursor;
class TDBW_Dataset;

class TDBW_Connection
{
public:
    using TConnectionEventHandler = std::function<void(TDBW_Connection*)>;
    using TDispatchEventHandler = std::function<void(
        TDBW_Connection*, const std::vector<IDBW_ConnectionListener*>&, const IDBW_ConnectionEvent&)>;

    TDBW_Connection();
    virtual ~TDBW_Connection();
    // Copying is deleted because statements, transactions, listeners and the session manager refer
    // to a connection by its address; a copy would not be registered with any of them.
    TDBW_Connection(const TDBW_Connection&) = delete;
    TDBW_Connection& operator=(const TDBW_Connection&) = delete;

    virtual void DoAfterConnect();
    virtual void DoAfterDisconnect();
    virtual void DoBeforeConnect();
    virtual void Notify(TDBW_ConnectionEventKind kind, const QString& text, TDBW_Statement* data);
    virtual void Log(const QString& text);
    virtual void LogLines(const QString& prefix, const QString& text);
    virtual void RetrieveDatabaseInfo() = 0;
    virtual QString GetPassword() const = 0;
    virtual QString GetUserName() const = 0;
    virtual QString GetServer() const = 0;
    virtual QString GetProtocol() const = 0;
    virtual QString GetDatabase() const = 0;
    virtual int GetSQLDialect() const = 0;
    virtual void SetPassword(const QString& value) = 0;
    virtual void SetUserName(const QString& value) = 0;
    virtual void SetServer(const QString& value) = 0;
    virtual void SetProtocol(const QString& value) = 0;
    virtual void SetDatabase(const QString& value) = 0;
    virtual void SetSQLDialect(int value) = 0;
    virtual void SetSessionManager(TDBW_SessionManager* manager);
    virtual TDBW_ConnectivityType GetServerType() const = 0;
    virtual bool GetConnected() const = 0;
    virtual QString GetServerVersion() const = 0;
    // Defaults for implementations that do not override them: the server is not a version 7 server
    // and the connection counts as local.
    virtual bool IsVersion7Server() const { return false; }
    virtual bool IsLocalConnection() const { return true; }
    // Must call DoBeforeConnect first and DoAfterConnect after success.
    virtual void Connect() = 0;
    // Must call DoAfterDisconnect after the native disconnect.
    virtual void Disconnect() = 0;
    virtual void DropDatabase() = 0;
    virtual void CreateDatabase() = 0;
    virtual bool Supports(int feature) const;
    // A cursor for this connection with every name=value line of options
    // applied through SetOption. The caller owns it.
    virtual std::unique_ptr<TDBW_Cursor> CreateCursorWithOptions(const TStringList& options);
    // Both directions are identity in the base, so SQL and server text pass unchanged unless an
    // implementation overrides them.
    virtual QString TextToServer(const QString& sql) const { return sql; }
    virtual QString TextFromServer(const QString& text) const { return text; }
    // One aspect of an error raised by a database operation ("MESSAGE",
    // "SQLCODE", "GDSCODE", "EXCEPTION_NUMBER"); the base knows none.
    virtual QString GetErrorInfo(const std::exception& error, const QString& key) const;
    // Runs one statement that returns no rows. With ownTransaction the
    // statement runs in a transaction of its own that is committed, or rolled
    // back when anything fails.
    virtual void ExecuteSQL(const QString& sql, bool ownTransaction);
    virtual QString GetInfo(const QString& name) const;

    void AddListener(IDBW_ConnectionListener* listener);
    void RemoveListener(IDBW_ConnectionListener* listener);
    // TDBW_Connection is a friend of TDBW_Statement and TDBW_Transaction, which gives these
    // methods access to the private back pointers those classes keep.
    void AttachStatement(TDBW_Statement* statement);
    void DetachStatement(TDBW_Statement* statement);
    void AttachTransaction(TDBW_Transaction* transaction);
    void DetachTransaction(TDBW_Transaction* transaction);
    // These return references to the live vectors: contents change as statements, transactions and
    // listeners are attached or detached, and a std::vector iterator held across such a change may
    // be invalidated.
    const std::vector<TDBW_Statement*>& AttachedStatements() const { return FStatements; }
    const std::vector<TDBW_Transaction*>& AttachedTransactions() const { return FTransactions; }
    const std::vector<IDBW_ConnectionListener*>& Listeners() const { return FListeners; }
    TDBW_SessionManager* SessionManager() const { return FSessionManager; }

    // Each factory returns a new object that the caller owns through the unique_ptr.
    std::unique_ptr<TDBW_Cursor> CreateCursor();
    std::unique_ptr<TDBW_Dataset> CreateDataset();
    std::unique_ptr<TDBW_Statement> CreateStatement();
    std::unique_ptr<TDBW_Transaction> CreateTransaction();

    TStringList Params;
    TStringList DatabaseInfo;
    bool IsClone = false;
    TConnectionEventHandler OnBeforeConnect;
    TConnectionEventHandler OnAfterConnect;
    TConnectionEventHandler OnAfterDisconnect;
    TDispatchEventHandler OnDispatchEvent;

protected:
    // Implementations call this first in their destructor, while they are
    // still whole: listeners hear of the end and the attached transactions
    // and statements let go of the connection.
    void ReleaseAttachments();

private:
    std::vector<IDBW_ConnectionListener*> FListeners;
    std::vector<TDBW_Statement*> FStatements;
    std::vector<TDBW_Transaction*> FTransactions;
    TDBW_SessionManager* FSessionManager = nullptr;
    // Set by ReleaseAttachments; starts false for a new connection.
    bool FReleased = false;
};

// --- transaction ----------------------------------------------------------

class TDBW_Transaction
{
public:
    // Abstract transaction. Implementations supply DoStart, DoCommit, DoCommitRetaining and
    // DoRollback, while callers use the non-virtual StartTransaction, Commit and Rollback workflow
    // declared below.
    TDBW_Transaction() = default;
    virtual ~TDBW_Transaction();
    // Copying is deleted because a connection's transaction list and any saved Ends value refer to
    // one particular object.
    TDBW_Transaction(const TDBW_Transaction&) = delete;
    TDBW_Transaction& operator=(const TDBW_Transaction&) = delete;

    virtual void DoChanged();
    virtual bool GetActive() const = 0;
    // Modified counts only while the transaction is active: an inactive transaction reports false
    // even if the Modified flag was left set.
    virtual bool GetModified() const { return GetActive() && Modified; }
    virtual void MarkModified();
    virtual TDBW_Connection* GetConnection() const { return FConnection; }
    virtual void SetConnection(TDBW_Connection* connection);
    virtual bool GetReadOnly() const = 0;
    virtual void SetReadOnly(bool value) = 0;
    virtual bool GetAutoCommit() const = 0;
    virtual void SetAutoCommit(bool value) = 0;
    virtual TDBW_Isolation GetIsolation() const { return FIsolation; }
    // Stores whatever is passed without checking it against GetSupportedIsolations.
    virtual void SetIsolation(const TDBW_Isolation& isolation) { FIsolation = isolation; }
    virtual void DoStart() = 0;
    virtual void DoRollback() = 0;
    virtual void DoCommit() = 0;
    virtual void DoCommitRetaining() = 0;
    // Zero means no bit is set, so the base reports no supported isolation level unless an
    // implementation overrides this.
    virtual TDBW_IsolationLevels GetSupportedIsolations() const { return 0; }

    // The workflow every caller uses; each does nothing in auto-commit mode.
    void StartTransaction();
    void Commit(bool retaining = false);
    void Rollback();
    // Rolls back when connected, swallowing any error.
    void RollbackQuietly();

    std::function<void(TDBW_Transaction*)> OnChange;
    bool InTransaction = false;
    bool Modified = false;
    // How many times the transaction has been committed or rolled back:
    // what was kept for one transaction can tell that it has ended.
    std::uint64_t Ends = 0;

private:
    friend class TDBW_Connection;
    // Null until the transaction is bound to a connection; GetConnection returns it unless
    // overridden.
    TDBW_Connection* FConnection = nullptr;
    // Begins as Snapshot with Options 0, taken from TDBW_Isolation's member defaults.
    TDBW_Isolation FIsolation;
};

// --- statement ------------------------------------------------------------

class TDBW_Statement
{
public:
    TDBW_Statement();
    virtual ~TDBW_Statement();
    // Copying is deleted because the connection's statement list and the statement's listeners
    // refer to it by address.
    TDBW_Statement(const TDBW_Statement&) = delete;
    TDBW_Statement& operator=(const TDBW_Statement&) = delete;

    virtual void DoPrepared();
    virtual TDBW_Transaction* GetTransaction() const = 0;
    virtual void SetTransaction(TDBW_Transaction* transaction) = 0;
    virtual TDBW_Connection* GetConnection() const = 0;
    virtual void SetConnection(TDBW_Connection* connection);
    // Returns a reference to the SQL member, so edits made through it, like those made by
    // SetSQLText, change the text without going through the virtual SetSQL; an override of SetSQL
    // does not see them.
    virtual TStringList& GetSQL() { return SQL; }
    virtual void SetSQL(const TStringList& lines);
    void SetSQLText(const QString& text) { SQL.SetText(text); }
    virtual bool GetPrepared() const = 0;
    virtual TDBW_StatementType GetStatementType() = 0;

    virtual QString GetParamAsStringByName(const QString& name) const = 0;
    virtual void SetParamAsStringByName(const QString& name, const QString& value) = 0;
    virtual Variant GetParamValueByName(const QString& name) const = 0;
    virtual void SetParamValueByName(const QString& name, const Variant& value) = 0;
    virtual QString GetParamAsString(int index) const = 0;
    virtual void SetParamAsString(int index, const QString& value) = 0;
    virtual int GetParamAsInteger(int index) const = 0;
    virtual void SetParamAsInteger(int index, int value) = 0;
    virtual std::int64_t GetParamAsInt64(int index) const = 0;
    virtual void SetParamAsInt64(int index, std::int64_t value) = 0;
    virtual double GetParamAsFloat(int index) const = 0;
    virtual void SetParamAsFloat(int index, double value) = 0;
    virtual Variant GetParamValue(int index) const = 0;
    virtual void SetParamValue(int index, const Variant& value) = 0;
    virtual TSqlTimestamp GetParamAsDateTime(int index) const = 0;
    virtual void SetParamAsDateTime(int index, const TSqlTimestamp& value) = 0;
    // Unless overridden, the date-only and time-only parameter accessors forward to the timestamp
    // accessors and pass the whole TSqlTimestamp.
    virtual TSqlTimestamp GetParamAsDate(int index) const { return GetParamAsDateTime(index); }
    virtual void SetParamAsDate(int index, const TSqlTimestamp& value) { SetParamAsDateTime(index, value); }
    virtual TSqlTimestamp GetParamAsTime(int index) const { return GetParamAsDateTime(index); }
    virtual void SetParamAsTime(int index, const TSqlTimestamp& value) { SetParamAsDateTime(index, value); }

    virtual bool GetParamCheck() const = 0;
    virtual void SetParamCheck(bool value) = 0;
    // The parameter metadata accessors are non-const.
    virtual int GetParamCount() = 0;
    virtual TFieldType GetParamDataType(int index) = 0;
    virtual void SetParamDataType(int index, TFieldType type) = 0;
    virtual TParamType GetParamDirection(int index) = 0;
    virtual void SetParamDirection(int index, TParamType direction) = 0;
    virtual void SetParamSize(int index, int size) = 0;
    virtual void SetParamSizeByName(const QString& name, int size) = 0;
    virtual void Log(const QString& text);
    virtual void LogLines(const QString& prefix, const QString& text);
    // Runs the statement. Implementations run it first and call this last:
    // it reports the execution and marks the transaction modified.
    virtual void Execute();
    virtual void Prepare() = 0;
    virtual void UnPrepare() = 0;
    // Asks the server to break off a running execution; may be called from
    // another thread.
    virtual bool CancelExecution() { return false; }
    virtual bool GetSupportsCancel() const { return false; }
    virtual void SetParamFromStream(const QString& name, const QByteArray& data) = 0;
    virtual void ClearParam(int index) = 0;
    virtual QString GetParamName(int index) = 0;
    virtual QString GetPlan() = 0;
    // Names the cursor of the prepared query, so that statements of the same
    // connection can update or delete its current row (WHERE CURRENT OF).
    virtual void SetCursorName(const QString& name);
    virtual QString GetStatistics() { return QString(); }
    virtual std::int64_t GetRowsAffected() = 0;
    // CreateCursorWithOptions passes each name=value line of its options here.
    virtual void SetOption(const QString& name, const QString& value);

    void AddListener(IDBW_StatementListener* listener);
    void RemoveListener(IDBW_StatementListener* listener);
    void NotifyStatementEvent(TDBW_StatementEventKind kind);
    int CountInputParams();
    int CountOutputParams();

    // The statement text as a list of lines; public, so it can also be changed directly.
    TStringList SQL;
    std::function<void(TDBW_Statement*)> OnPrepared;
    bool LogEnabled = false;
    bool ProfileEnabled = false;
    bool EventsDisabled = false;

protected:
    // The connection this statement is attached to, as the base knows it.
    TDBW_Connection* AttachedConnection() const { return FAttachedTo; }

private:
    friend class TDBW_Connection;
    std::vector<IDBW_StatementListener*> FListeners;
    // Null until a connection attaches the statement; AttachedConnection reports it to derived
    // classes.
    TDBW_Connection* FAttachedTo = nullptr;
};

// --- cursor ---------------------------------------------------------------

class TDBW_Cursor : public TDBW_Statement
{
public:
    // Exact name first, then both names in upper case; raises
    // "Fieldname "%s" not found." when neither finds a column.
    virtual int FieldIndex(const QString& name);
    virtual int GetFieldCount() = 0;
    virtual QString GetFieldName(int index) = 0;
    virtual TFieldType GetFieldDataType(int index) = 0;
    virtual int GetFieldSize(int index) = 0;
    virtual int GetFieldDisplayWidth(int index) = 0;
    // Implementations run the query first and call this last.
    virtual void Open(bool fetchAll = false);
    virtual void Close();
    // The default only prepares the statement; an implementation overrides this when opening a
    // cursor needs more.
    virtual void PrepareCursor() { Prepare(); }
    virtual void Next() = 0;
    virtual int GetState() = 0;
    virtual bool GetActive() const = 0;
    virtual bool GetEof() const = 0;
    // caseSensitive chooses whether a column differing only in letter case counts as present.
    virtual bool FieldExists(const QString& name, bool caseSensitive) = 0;
    virtual bool FieldIsBlob(const QString& name) = 0;

    virtual bool FieldIsNullByName(const QString& name) = 0;
    virtual QString FieldAsStringByName(const QString& name) = 0;
    virtual QByteArray FieldAsAnsiStringByName(const QString& name) = 0;
    virtual QByteArray FieldAsBytesByName(const QString& name) = 0;
    virtual int FieldAsIntegerByName(const QString& name) = 0;
    virtual double FieldAsFloatByName(const QString& name) = 0;
    virtual bool FieldAsBooleanByName(const QString& name) = 0;
    virtual Variant FieldValueByName(const QString& name) = 0;
    virtual TSqlTimestamp FieldAsDateTimeByName(const QString& name) = 0;
    virtual std::int64_t FieldAsInt64ByName(const QString& name) = 0;
    virtual bool FieldIsNull(int index) = 0;
    virtual bool IsFixedLengthField(const QString& name);
    virtual QString FieldAsString(int index) = 0;
    virtual QByteArray FieldAsAnsiString(int index) = 0;
    virtual QByteArray FieldAsBytes(int index) = 0;
    virtual int FieldAsInteger(int index) = 0;
    virtual std::int64_t FieldAsInt64(int index) = 0;
    virtual double FieldAsFloat(int index) = 0;
    virtual bool FieldAsBoolean(int index) = 0;
    virtual Variant FieldValue(int index) = 0;
    virtual TSqlTimestamp FieldAsDateTime(int index) = 0;

    // The text a grid shows for a value of a column of the given type.
    static QString GetFieldDisplayText(const Variant& value, TFieldType type);
};

// --- dataset --------------------------------------------------------------

class TDBW_Dataset : public TDBW_Cursor
{
public:
    void DoPrepared() override;
    // The scroll hooks only raise statement events, so listeners see BeforeScroll and AfterScroll
    // around every move an implementation brackets with these calls.
    virtual void DoBeforeScroll() { NotifyStatementEvent(TDBW_StatementEventKind::BeforeScroll); }
    virtual void DoAfterScroll() { NotifyStatementEvent(TDBW_StatementEventKind::AfterScroll); }
    // Before a row is posted or deleted.
    virtual void DoBeforeChange();
    virtual bool GetEditable() const = 0;
    virtual void SetEditable(bool value) = 0;
    // By default a dataset has a result set exactly when it is active.
    virtual bool HasResultSet() { return GetActive(); }
    virtual QString GetOrderByClause() const;
    virtual void Reprepare() = 0;
    virtual void First() = 0;
    virtual void Prior() = 0;
    virtual void Insert() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;
    virtual QString GetSQLWithClauses() const;

    void SetCaption(const QString& caption);
    void SetCreateIndicatorFields(bool value);
    void MoveLast();

    QString Caption;
    bool CreateIndicatorFields = false;
    // Public flag, false for a new dataset.
    bool MovingLast = false;
    TStringList OrderBy;  // column name = direction text
    // Held apart from SQL; GetSQLWithClauses gives the statement text with the clauses in place.
    QString WhereClause;

protected:
    // Moves to the last row; MoveLast brackets it.
    virtual void DoMoveLast() = 0;
};

// --- stored procedure -----------------------------------------------------

class TDBW_StoredProcedure
{
public:
    // Abstract stored-procedure call, independent of TDBW_Statement: name the procedure, Prepare
    // to fetch its parameter list, set inputs by name or index, Execute, then read outputs.
    TDBW_StoredProcedure() = default;
    virtual ~TDBW_StoredProcedure() = default;
    // Copying is deleted, in line with the other server objects, which are used through pointers.
    TDBW_StoredProcedure(const TDBW_StoredProcedure&) = delete;
    TDBW_StoredProcedure& operator=(const TDBW_StoredProcedure&) = delete;

    virtual TDBW_Transaction* GetTransaction() const = 0;
    virtual void SetTransaction(TDBW_Transaction* transaction) = 0;
    virtual TDBW_Connection* GetConnection() const = 0;
    virtual void SetConnection(TDBW_Connection* connection) = 0;
    virtual bool GetPrepared() const = 0;
    virtual QString GetProcedureName() const = 0;
    // A new name discards the old parameter list.
    virtual void SetProcedureName(const QString& name) = 0;
    // Aliases of GetProcedureName and SetProcedureName, so setting a name through either discards
    // the parameter list in the same way.
    virtual QString GetStoredProcName() const { return GetProcedureName(); }
    virtual void SetStoredProcName(const QString& name) { SetProcedureName(name); }
    // The module (a Firebird package) the procedure belongs to; empty, as a
    // new procedure name leaves it, for a stand-alone one.
    virtual QString GetPackageName() const = 0;
    virtual void SetPackageName(const QString& package) = 0;

    virtual QString GetParamAsStringByName(const QString& name) const = 0;
    virtual void SetParamAsStringByName(const QString& name, const QString& value) = 0;
    virtual Variant GetParamValueByName(const QString& name) const = 0;
    virtual void SetParamValueByName(const QString& name, const Variant& value) = 0;
    virtual TSqlTimestamp GetParamAsDateTimeByName(const QString& name) const = 0;
    virtual void SetParamAsDateTimeByName(const QString& name, const TSqlTimestamp& value) = 0;
    virtual QString GetParamAsString(int index) const = 0;
    virtual void SetParamAsString(int index, const QString& value) = 0;
    virtual int GetParamAsInteger(int index) const = 0;
    virtual void SetParamAsInteger(int index, int value) = 0;
    virtual std::int64_t GetParamAsInt64(int index) const = 0;
    virtual void SetParamAsInt64(int index, std::int64_t value) = 0;
    virtual double GetParamAsFloat(int index) const = 0;
    virtual void SetParamAsFloat(int index, double value) = 0;
    virtual Variant GetParamValue(int index) const = 0;
    virtual void SetParamValue(int index, const Variant& value) = 0;
    virtual TSqlTimestamp GetParamAsDateTime(int index) const = 0;
    virtual void SetParamAsDateTime(int index, const TSqlTimestamp& value) = 0;
    // Unlike TDBW_Statement, the parameter list accessors here are const.
    virtual int GetParamCount() const = 0;
    virtual TFieldType GetParamDataType(int index) const = 0;
    virtual TParamType GetParamDirection(int index) const = 0;
    virtual void Execute() = 0;
    // Fetches the parameter list of the named procedure from the server.
    virtual void Prepare() = 0;
    virtual void UnPrepare() = 0;
    virtual void ClearParamByName(const QString& name) = 0;
    virtual void ClearParam(int index) = 0;
    virtual QString GetParamName(int index) const = 0;
};

// --- script ---------------------------------------------------------------

class TDBW_Script
{
public:
    using TBeforeStatementHandler =
        std::function<void(TDBW_Script*, const QString& statement, bool& omit)>;
    using TErrorHandler =
        std::function<void(TDBW_Script*, std::int64_t gdsCode, bool& doContinue,
                           const QStringList& statementLines, const QStringList& messageLines,
                           int sqlCode)>;

    // Abstract SQL script runner. Execute runs the text from SetSQL, reports each statement
    // through DoBeforeStatement and failures through DoError or DoErrorText, which pass them to
    // the OnBeforeStatement and OnError handlers.
    TDBW_Script() = default;
    virtual ~TDBW_Script() = default;
    TDBW_Script(const TDBW_Script&) = delete;
    TDBW_Script& operator=(const TDBW_Script&) = delete;

    virtual void DoBeforeStatement(const QString& text, bool& omit);
    virtual void DoError(std::int64_t gdsCode, bool& doContinue, const QStringList& statementLines,
                         const QStringList& messageLines, int sqlCode);
    virtual void DoErrorText(std::int64_t gdsCode, bool& doContinue, const QString& statementText,
                             const QString& message, int sqlCode);
    virtual void Log(const QString& text);
    virtual void LogLines(const QString& prefix, const QString& text);
    virtual TDBW_Transaction* GetTransaction() const = 0;
    virtual void SetTransaction(TDBW_Transaction* transaction) = 0;
    virtual TDBW_Connection* GetConnection() const = 0;
    virtual void SetConnection(TDBW_Connection* connection) = 0;
    virtual QString GetSQL() const = 0;
    virtual void SetSQL(const QString& sql) = 0;
    virtual void Execute() = 0;
    // Virtual, so an implementation can break off a running script; CancelPending and Stopped are
    // the public flags available to track that state.
    virtual void Cancel();

    TBeforeStatementHandler OnBeforeStatement;
    TErrorHandler OnError;
    bool LogEnabled = false;
    // Start and end positions of a text region, all zero for a new script.
    int StartLine = 0;
    int StartColumn = 0;
    int EndLine = 0;
    int EndColumn = 0;
    bool CancelPending = false;
    bool Stopped = false;
};

// --- SQL monitor and sessions ---------------------------------------------

class TDBW_SQLMonitor
{
public:
    TDBW_SQLMonitor() = default;
    virtual ~TDBW_SQLMonitor() = default;
    TDBW_SQLMonitor(const TDBW_SQLMonitor&) = delete;
    TDBW_SQLMonitor& operator=(const TDBW_SQLMonitor&) = delete;

    // Does nothing when no OnSQL handler is set; otherwise the handler receives this monitor and
    // the text.
    void DoSQL(const QString& text)
    {
        if (OnSQL)
            OnSQL(this, text);
    }

    std::function<void(TDBW_SQLMonitor*, const QString&)> OnSQL;
};

// Registry of connections held by raw pointer; Global returns the single static manager, and
// connections can be given a manager through SetSessionManager.
class TDBW_SessionManager
{
public:
    TDBW_SessionManager() = default;
    // Copying is deleted because connections keep a pointer to their manager and Global hands out
    // a reference to one shared instance.
    TDBW_SessionManager(const TDBW_SessionManager&) = delete;
    TDBW_SessionManager& operator=(const TDBW_SessionManager&) = delete;

    void Add(TDBW_Connection* connection);
    void Remove(TDBW_Connection* connection);
    // The reference stays tied to the manager's vector, so Add and Remove change what it shows and
    // may invalidate iterators held across them.
    const std::vector<TDBW_Connection*>& Connections() const { return FConnections; }

    static TDBW_SessionManager& Global();

private:
    std::vector<TDBW_Connection*> FConnections;
};
