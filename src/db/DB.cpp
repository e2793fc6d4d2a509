/*
 * Base classes of the database wrappers, plus helpers that name enum values. A connection keeps
 * raw pointers to its attached transactions, statements and listeners and reports events to the
 * listeners. Transactions and statements point back to their connection, and SetConnection, Attach
 * and Detach keep both sides consistent, as do the destructors and ReleaseAttachments.
 * Transactions track their modified and in-transaction state and count how often they end.
 * Cursors, datasets and scripts add field lookup, display text, clause building, moving to the
 * last row and error handling on top of the statement's listener events. The session manager only
 * keeps a list of connections.
 */
#include "db/DB.h"

#include "db/ConnectivityFactory.h"

#include <algorithm>

// The text GetFieldDisplayText returns for an empty Variant.
const QString NullDisplayText = QStringLiteral("<null>");

namespace {

template <class T> bool Contains(const std::vector<T*>& list, const T* item)
{
    // Compares pointers, not the objects they point to.
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T> void Erase(std::vector<T*>& list, const T* item)
{
    // Erase-remove drops every occurrence of the pointer; a pointer that is absent leaves the list
    // unchanged.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

QStringList Lines(const QString& text)
{
    // Line splitting is whatever TStringList::SetText does, and every LogLines and DoErrorText
    // below relies on it.
    TStringList lines;
    lines.SetText(text);
    QStringList result;
    for (int i = 0; i < lines.Count(); ++i)
        result << lines.Strings(i);
    return result;
}

} // namespace

QString ConnectivityTypeName(TDBW_ConnectivityType type)
{
    static const char* const names[ConnectivityTypeCount] = {
        "ODBC", "ASTA", "InterBase", "ADO", "Firebird", "Microsoft SQL Server", "Mimer SQL",
        "MySQL"};
    const int index = static_cast<int>(type);
    // Indexes the names by the enum's value, so their order must follow the enum. A value at or
    // past ConnectivityTypeCount gives an empty string.
    return index < ConnectivityTypeCount ? QString::fromLatin1(names[index]) : QString();
}

QString StatementTypeName(TDBW_StatementType type)
{
    static const char* const names[] = {"[unknown]", "Select",     "Insert",
                                        "Update",    "Delete",     "DDL",
                                        "Execute",   "Start Transaction", "Commit Transaction",
                                        "Rollback Transaction"};
    const int index = static_cast<int>(type);
    // There are ten names in the enum's order. A value of 10 or more is shown as "[unknown]".
    return index < 10 ? QString::fromLatin1(names[index]) : QString::fromLatin1(names[0]);
}

bool IsBinaryFieldType(TFieldType type)
{
    // Only these raw binary types count; the text blob types are handled by IsTextBlobFieldType
    // below.
    switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        return true;
    default:
        return false;
    }
}

bool IsTextBlobFieldType(TFieldType type)
{
    return type == ftMemo || type == ftFmtMemo || type == ftOraClob || type == ftWideMemo;
}

// --- TDBW_ConnectionEvent -------------------------------------------------

TDBW_ConnectionEvent::TDBW_ConnectionEvent(TDBW_Connection* connection,
                                           TDBW_SessionManager* sessionManager,
                                           TDBW_ConnectionEventKind kind, QString message,
                                           TDBW_Statement* data)
    : FConnection(connection), FSessionManager(sessionManager), FKind(kind),
      FMessage(std::move(message)), FData(data)
{
}

// --- TDBW_Connection ------------------------------------------------------

TDBW_Connection::TDBW_Connection() = default;

TDBW_Connection::~TDBW_Connection()
{
    // Releases first, so the Destroying event goes out while the connection is still in its
    // session manager's list.
    ReleaseAttachments();
    if (FSessionManager)
        FSessionManager->Remove(this);
}

void TDBW_Connection::ReleaseAttachments()
{
    // FReleased makes the release happen only once, whether it was called before destruction or
    // comes from the destructor.
    if (FReleased)
        return;
    FReleased = true;
    Notify(TDBW_ConnectionEventKind::Destroying, QString(), nullptr);
    // A copy is walked because SetConnection(nullptr) calls DetachTransaction, which erases from
    // FTransactions during the loop.
    const std::vector<TDBW_Transaction*> transactions = FTransactions;
    for (TDBW_Transaction* transaction : transactions)
        transaction->SetConnection(nullptr);
    // Statements belong to their owners, who may free them later: they must
    // not reach back into a connection that is gone.
    for (TDBW_Statement* statement : FStatements)
        statement->FAttachedTo = nullptr;
    // The statements are dropped without DetachStatement, so no StatementDetached events are sent
    // for them. Clearing the listeners means nothing is told after Destroying.
    FStatements.clear();
    FListeners.clear();
}

void TDBW_Connection::DoAfterConnect()
{
    // The database info is read before the user's OnAfterConnect handler runs, so the handler can
    // use it; the Connected event comes last.
    RetrieveDatabaseInfo();
    if (OnAfterConnect)
        OnAfterConnect(this);
    Notify(TDBW_ConnectionEventKind::Connected, QString(), nullptr);
}

void TDBW_Connection::DoAfterDisconnect()
{
    if (OnAfterDisconnect)
        OnAfterDisconnect(this);
    Notify(TDBW_ConnectionEventKind::Disconnected, QString(), nullptr);
}

void TDBW_Connection::DoBeforeConnect()
{
    if (OnBeforeConnect)
        OnBeforeConnect(this);
}

void TDBW_Connection::Notify(TDBW_ConnectionEventKind kind, const QString& text,
                             TDBW_Statement* data)
{
    const TDBW_ConnectionEvent event(this, FSessionManager, kind, text, data);
    // A set OnDispatchEvent takes over delivery completely: the listeners are then not called by
    // the loop below.
    if (OnDispatchEvent) {
        OnDispatchEvent(this, FListeners, event);
        return;
    }
    // A listener may remove itself while it is told.
    const std::vector<IDBW_ConnectionListener*> listeners = FListeners;
    for (IDBW_ConnectionListener* listener : listeners)
        listener->ConnectionEvent(event);
}

void TDBW_Connection::Log(const QString& text)
{
    Notify(TDBW_ConnectionEventKind::Log, text, nullptr);
}

void TDBW_Connection::LogLines(const QString& prefix, const QString& text)
{
    // Logs each line as a separate event with the prefix in front. With the prefix "> " and the
    // text "a\nb", there are two Log calls, "> a" and "> b".
    for (const QString& line : Lines(text))
        Log(prefix + line);
}

void TDBW_Connection::SetSessionManager(TDBW_SessionManager* manager)
{
    // Setting the same manager again does nothing. Otherwise the connection leaves the old manager
    // and joins the new one, and null leaves it in none.
    if (FSessionManager == manager)
        return;
    if (FSessionManager)
        FSessionManager->Remove(this);
    FSessionManager = manager;
    if (FSessionManager)
        FSessionManager->Add(this);
}

bool TDBW_Connection::Supports(int) const
{
    // The base claims no features; an implementation overrides this to report what it supports.
    return false;
}

std::unique_ptr<TDBW_Cursor> TDBW_Connection::CreateCursorWithOptions(const TStringList& options)
{
    std::unique_ptr<TDBW_Cursor> cursor = CreateCursor();
    // Each name=value entry of options goes to SetOption, which the base statement ignores.
    for (int i = 0; i < options.Count(); ++i)
        cursor->SetOption(options.Names(i), options.ValueFromIndex(i));
    return cursor;
}

QString TDBW_Connection::GetErrorInfo(const std::exception&, const QString&) const
{
    return QString();
}

void TDBW_Connection::ExecuteSQL(const QString& sql, bool ownTransaction)
{
    // The transaction outlives the statement that uses it.
    std::unique_ptr<TDBW_Transaction> transaction = CreateTransaction();
    // The statement is declared after the transaction, so it is destroyed first.
    std::unique_ptr<TDBW_Statement> statement = CreateStatement();
    // Without a transaction of its own the statement still needs one: it
    // commits itself.
    if (!ownTransaction)
        transaction->SetAutoCommit(true);
    statement->SetTransaction(transaction.get());
    try {
        if (ownTransaction)
            transaction->StartTransaction();
        statement->SQL.SetText(sql);
        statement->Execute();
        if (ownTransaction)
            transaction->Commit(false);
    } catch (...) {
        if (ownTransaction) {
            try {
                transaction->Rollback();
            } catch (...) {
                // The statement's error is the one to report.
            }
        }
        // Rethrows the statement's original exception, even when the rollback itself failed.
        throw;
    }
}

QString TDBW_Connection::GetInfo(const QString&) const
{
    return QString();
}

void TDBW_Connection::AddListener(IDBW_ConnectionListener* listener)
{
    // Null pointers and duplicates are ignored.
    if (listener && !Contains(FListeners, listener))
        FListeners.push_back(listener);
}

void TDBW_Connection::RemoveListener(IDBW_ConnectionListener* listener)
{
    Erase(FListeners, listener);
}

void TDBW_Connection::AttachStatement(TDBW_Statement* statement)
{
    // A second attach is ignored, so StatementAttached is sent only once for each statement.
    if (Contains(FStatements, statement))
        return;
    FStatements.push_back(statement);
    Notify(TDBW_ConnectionEventKind::StatementAttached, QString(), statement);
}

void TDBW_Connection::DetachStatement(TDBW_Statement* statement)
{
    Erase(FStatements, statement);
    // StatementDetached is sent even when the statement was not in the list.
    Notify(TDBW_ConnectionEventKind::StatementDetached, QString(), statement);
}

void TDBW_Connection::AttachTransaction(TDBW_Transaction* transaction)
{
    if (!Contains(FTransactions, transaction))
        FTransactions.push_back(transaction);
}

void TDBW_Connection::DetachTransaction(TDBW_Transaction* transaction)
{
    Erase(FTransactions, transaction);
}

std::unique_ptr<TDBW_Cursor> TDBW_Connection::CreateCursor()
{
    // Each of these goes through the factory by this connection's server type, whose Make attaches
    // the new object here.
    return TDBW_ConnectivityFactory::CreateCursor(this);
}

std::unique_ptr<TDBW_Dataset> TDBW_Connection::CreateDataset()
{
    return TDBW_ConnectivityFactory::CreateDataset(this);
}

std::unique_ptr<TDBW_Statement> TDBW_Connection::CreateStatement()
{
    return TDBW_ConnectivityFactory::CreateStatement(this);
}

std::unique_ptr<TDBW_Transaction> TDBW_Connection::CreateTransaction()
{
    return TDBW_ConnectivityFactory::CreateTransaction(this);
}

// --- TDBW_Transaction -----------------------------------------------------

TDBW_Transaction::~TDBW_Transaction()
{
    // Leaves the connection's list, so the list holds no pointer to a freed transaction.
    if (FConnection)
        FConnection->DetachTransaction(this);
}

void TDBW_Transaction::DoChanged()
{
    if (OnChange)
        OnChange(this);
}

void TDBW_Transaction::MarkModified()
{
    // An autocommit transaction is never marked as modified.
    if (GetAutoCommit())
        return;
    Modified = true;
    DoChanged();
}

void TDBW_Transaction::SetConnection(TDBW_Connection* connection)
{
    // Detaches from the old connection first; SetConnection(nullptr) is how ReleaseAttachments
    // cuts a transaction loose.
    if (FConnection)
        FConnection->DetachTransaction(this);
    FConnection = connection;
    if (FConnection)
        FConnection->AttachTransaction(this);
}

void TDBW_Transaction::StartTransaction()
{
    if (GetAutoCommit())
        return;
    // DoStart runs only when the transaction is not already active, but InTransaction is set and
    // DoChanged is called either way.
    if (!GetActive())
        DoStart();
    InTransaction = true;
    DoChanged();
}

void TDBW_Transaction::Commit(bool retaining)
{
    if (GetAutoCommit())
        return;
    // A retaining commit keeps the transaction going and does not count as an end; a plain commit
    // or a rollback adds one to Ends. Starting, then committing with retaining, then committing
    // without it raises Ends by 1.
    if (retaining) {
        DoCommitRetaining();
    } else {
        DoCommit();
        ++Ends;
    }
    Modified = false;
    InTransaction = false;
    DoChanged();
}

void TDBW_Transaction::Rollback()
{
    if (GetAutoCommit())
        return;
    DoRollback();
    ++Ends;
    Modified = false;
    InTransaction = false;
    DoChanged();
}

void TDBW_Transaction::RollbackQuietly()
{
    TDBW_Connection* connection = GetConnection();
    // Does nothing without a connected connection. A failed rollback is swallowed, and DoChanged
    // still fires afterwards.
    if (!connection || !connection->GetConnected())
        return;
    try {
        Rollback();
    } catch (...) {
        // Quietly: the caller is cleaning up and has nothing to do with it.
    }
    DoChanged();
}

// --- TDBW_Statement -------------------------------------------------------

TDBW_Statement::TDBW_Statement()
{
    // Any change to the SQL text unprepares the statement, so the next run prepares the new text.
    SQL.OnChange = [this] { UnPrepare(); };
}

TDBW_Statement::~TDBW_Statement()
{
    // Clears the handler so that nothing SQL does from here on calls UnPrepare on a statement that
    // is being destroyed.
    SQL.OnChange = nullptr;
    // Listeners hear Destroying while the statement is still attached to its connection.
    NotifyStatementEvent(TDBW_StatementEventKind::Destroying);
    if (FAttachedTo)
        FAttachedTo->DetachStatement(this);
}

void TDBW_Statement::DoPrepared()
{
    if (OnPrepared)
        OnPrepared(this);
    NotifyStatementEvent(TDBW_StatementEventKind::Prepared);
}

void TDBW_Statement::SetConnection(TDBW_Connection* connection)
{
    // Moving to another connection detaches from the old one first. Setting the same connection
    // again reaches AttachStatement, whose duplicate check prevents a second entry and a second
    // event.
    if (FAttachedTo && FAttachedTo != connection)
        FAttachedTo->DetachStatement(this);
    FAttachedTo = connection;
    if (connection)
        connection->AttachStatement(this);
}

void TDBW_Statement::SetSQL(const TStringList& lines)
{
    SQL.BeginUpdate();
    SQL.Clear();
    for (int i = 0; i < lines.Count(); ++i)
        SQL.Add(lines.Strings(i));
    SQL.EndUpdate();
}

void TDBW_Statement::SetCursorName(const QString&)
{
    // The base refuses named cursors and throws EDBW.
    throw EDBW(QStringLiteral("Named cursors are not supported by this connection."));
}

void TDBW_Statement::Log(const QString& text)
{
    // Logs only when logging is enabled and the statement is attached; the text reaches listeners
    // as the connection's Log event.
    if (LogEnabled && GetConnection())
        GetConnection()->Notify(TDBW_ConnectionEventKind::Log, text, nullptr);
}

void TDBW_Statement::LogLines(const QString& prefix, const QString& text)
{
    for (const QString& line : Lines(text))
        Log(prefix + line);
}

void TDBW_Statement::Execute()
{
    // The base does no database work: it sends Executed and marks the transaction as modified,
    // which does nothing under autocommit.
    NotifyStatementEvent(TDBW_StatementEventKind::Executed);
    if (TDBW_Transaction* transaction = GetTransaction())
        transaction->MarkModified();
}

void TDBW_Statement::SetOption(const QString&, const QString&) {}

void TDBW_Statement::AddListener(IDBW_StatementListener* listener)
{
    if (listener && !Contains(FListeners, listener))
        FListeners.push_back(listener);
}

void TDBW_Statement::RemoveListener(IDBW_StatementListener* listener)
{
    Erase(FListeners, listener);
}

void TDBW_Statement::NotifyStatementEvent(TDBW_StatementEventKind kind)
{
    // EventsDisabled suppresses every statement event, Destroying included.
    if (EventsDisabled)
        return;
    const TDBW_StatementEvent event(kind, this);
    const std::vector<IDBW_StatementListener*> listeners = FListeners;
    for (IDBW_StatementListener* listener : listeners)
        listener->StatementEvent(event);
}

int TDBW_Statement::CountInputParams()
{
    int count = 0;
    for (int i = 0; i < GetParamCount(); ++i) {
        const TParamType direction = GetParamDirection(i);
        // ptUnknown counts as an input, and ptInputOutput counts in both methods. With one input,
        // one output and one in-out parameter, both counts are 2.
        if (direction == ptUnknown || direction == ptInput || direction == ptInputOutput)
            ++count;
    }
    return count;
}

int TDBW_Statement::CountOutputParams()
{
    int count = 0;
    for (int i = 0; i < GetParamCount(); ++i) {
        const TParamType direction = GetParamDirection(i);
        if (direction == ptOutput || direction == ptInputOutput)
            ++count;
    }
    return count;
}

// --- TDBW_Cursor ----------------------------------------------------------

int TDBW_Cursor::FieldIndex(const QString& name)
{
    // Tries exact matches first and then case-insensitive ones, and throws EDBW when neither finds
    // the name. For "id" with fields "ID" and "Id", there is no exact match, and the
    // case-insensitive pass returns 0.
    const int count = GetFieldCount();
    for (int i = 0; i < count; ++i)
        if (GetFieldName(i) == name)
            return i;
    const QString upper = name.toUpper();
    for (int i = 0; i < count; ++i)
        if (GetFieldName(i).toUpper() == upper)
            return i;
    throw EDBW(QStringLiteral("Fieldname \"%1\" not found.").arg(name));
}

void TDBW_Cursor::Open(bool)
{
    NotifyStatementEvent(TDBW_StatementEventKind::Opened);
}

void TDBW_Cursor::Close()
{
    NotifyStatementEvent(TDBW_StatementEventKind::Closed);
}

bool TDBW_Cursor::IsFixedLengthField(const QString& name)
{
    // Every field is scanned, so when several share the name, the last one decides. Only ftBytes
    // and ftFixedChar count as fixed length.
    bool result = false;
    for (int i = 0; i < GetFieldCount(); ++i) {
        if (GetFieldName(i) != name)
            continue;
        const TFieldType type = GetFieldDataType(i);
        result = type == ftBytes || type == ftFixedChar;
    }
    return result;
}

QString TDBW_Cursor::GetFieldDisplayText(const Variant& value, TFieldType type)
{
    // An empty value shows as "<null>", and ftBlob as an empty text.
    if (value.IsEmpty())
        return NullDisplayText;
    if (type == ftBlob)
        return QString();
    QString text = value.AsString();
    // A negative zero keeps its sign, so that -0.0 is not shown as 0.
    if (const double* number = value.IfFloat())
        if (*number == 0.0 && std::signbit(*number) && !text.startsWith(u'-'))
            text.prepend(u'-');
    return text;
}

// --- TDBW_Dataset ---------------------------------------------------------

void TDBW_Dataset::DoPrepared()
{
    TDBW_Cursor::DoPrepared();
}

void TDBW_Dataset::DoBeforeChange()
{
    // Without a transaction this does nothing. An inactive transaction is started before it is
    // marked as modified.
    TDBW_Transaction* transaction = GetTransaction();
    if (!transaction)
        return;
    if (!transaction->GetActive())
        transaction->StartTransaction();
    transaction->MarkModified();
}

QString TDBW_Dataset::GetOrderByClause() const
{
    // OrderBy holds name=direction pairs: NAME=DESC and ID=ASC give "ORDER BY NAME DESC, ID ASC".
    // An empty list gives an empty text.
    if (OrderBy.Count() == 0)
        return QString();
    QStringList parts;
    for (int i = 0; i < OrderBy.Count(); ++i)
        parts << OrderBy.Names(i) + u' ' + OrderBy.ValueFromIndex(i);
    return QStringLiteral("ORDER BY ") + parts.join(QStringLiteral(", "));
}

QString TDBW_Dataset::GetSQLWithClauses() const
{
    // The ORDER BY part is appended even when it is empty. "SELECT * FROM T" with WhereClause
    // "A=1" and no order gives "SELECT * FROM T\n\rWHERE A=1\n\r".
    QString result = SQL.Text().trimmed();
    if (!WhereClause.isEmpty())
        result += QStringLiteral("\n\rWHERE ") + WhereClause;
    result += QStringLiteral("\n\r") + GetOrderByClause();
    return result;
}

void TDBW_Dataset::SetCaption(const QString& caption)
{
    Caption = caption;
    NotifyStatementEvent(TDBW_StatementEventKind::SettingsChanged);
}

void TDBW_Dataset::SetCreateIndicatorFields(bool value)
{
    CreateIndicatorFields = value;
    NotifyStatementEvent(TDBW_StatementEventKind::SettingsChanged);
}

void TDBW_Dataset::MoveLast()
{
    // MovingLast is true only while DoMoveLast runs and is reset on both paths; MovedLast is sent
    // only on success.
    MovingLast = true;
    try {
        DoMoveLast();
    } catch (...) {
        MovingLast = false;
        throw;
    }
    MovingLast = false;
    NotifyStatementEvent(TDBW_StatementEventKind::MovedLast);
}

// --- TDBW_Script ----------------------------------------------------------

void TDBW_Script::DoBeforeStatement(const QString& text, bool& omit)
{
    if (OnBeforeStatement)
        OnBeforeStatement(this, text, omit);
}

void TDBW_Script::DoError(std::int64_t gdsCode, bool& doContinue, const QStringList& statementLines,
                          const QStringList& messageLines, int sqlCode)
{
    // The handler may set doContinue. When doContinue ends up false, Stopped is set, and nothing
    // here clears it again.
    if (OnError)
        OnError(this, gdsCode, doContinue, statementLines, messageLines, sqlCode);
    if (!doContinue)
        Stopped = true;
}

void TDBW_Script::DoErrorText(std::int64_t gdsCode, bool& doContinue, const QString& statementText,
                              const QString& message, int sqlCode)
{
    // The text forms are split into lines and passed on to DoError.
    DoError(gdsCode, doContinue, Lines(statementText), Lines(message), sqlCode);
}

void TDBW_Script::Log(const QString& text)
{
    if (LogEnabled && GetConnection())
        GetConnection()->Notify(TDBW_ConnectionEventKind::Log, text, nullptr);
}

void TDBW_Script::LogLines(const QString& prefix, const QString& text)
{
    // Unlike the connection's and statement's LogLines, this prefixes each line and logs them as
    // one joined text.
    QStringList lines = Lines(text);
    for (QString& line : lines)
        line.prepend(prefix);
    Log(lines.join(u'\n'));
}

void TDBW_Script::Cancel()
{
    // Only sets a flag and logs it; nothing here stops a statement that is already running.
    CancelPending = true;
    Log(QStringLiteral("> Script cancel pending."));
}

// --- TDBW_SessionManager --------------------------------------------------

void TDBW_SessionManager::Add(TDBW_Connection* connection)
{
    // Adding a connection that is already in the list does nothing.
    if (!Contains(FConnections, connection))
        FConnections.push_back(connection);
}

void TDBW_SessionManager::Remove(TDBW_Connection* connection)
{
    Erase(FConnections, connection);
}

TDBW_SessionManager& TDBW_SessionManager::Global()
{
    // One manager for the whole process, built on first use.
    static TDBW_SessionManager manager;
    return manager;
}
