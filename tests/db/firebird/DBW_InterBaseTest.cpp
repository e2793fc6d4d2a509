/*
 * Drives the InterBase/Firebird adapter of the DBW layer against a scratch database, once embedded
 * and once over TCP. The tests cover connecting, transactions, statements, datasets, cursors,
 * stored procedures, scripts, profiling, monitoring, cancelling and error details. Each
 * parameterized test gets a fresh database built from Schema, plus one connection and one
 * transaction held by the fixture. Listener records the connection events the tests compare. The
 * InterBaseAdapterRules tests check the mapping and formatting rules without a database, except
 * the last one, which builds its own connection and scratch database.
 */
#include "FbTestSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/firebird/DBW_InterBase.h"
#include "db/firebird/DBW_InterBaseProfiler.h"
#include "db/firebird/FbError.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace FbTest;

namespace {

// Many expectations below rest on these values. There are three rows with ids 1 to 3. Code A sits
// in a char(4) column, so it reads back padded. Row 3 has a null code and a null price. item_seq
// starts at 100, so the first add_item returns 101.
const char* const Schema[] = {
    "create table item (id integer not null primary key, name varchar(20), code char(4), "
    "price numeric(15, 2), blob_data blob sub_type 0)",
    "create exception no_item 'There is no such item.'",
    "create generator item_seq",
    "set generator item_seq to 100",
    "create procedure add_item (name varchar(20), price numeric(15, 2)) returns (new_id integer) "
    "as begin new_id = gen_id(item_seq, 1); insert into item (id, name, price) values (:new_id, "
    ":name, :price); end",
    "create procedure fail_item as begin exception no_item; end",
    // A packaged procedure with a stand-alone one's name and parameters of
    // its own, which a call of the stand-alone one must not take.
    "create package pkg as begin procedure add_item (a integer, b integer) returns (c integer); "
    "end",
    "create package body pkg as begin procedure add_item (a integer, b integer) returns (c "
    "integer) as begin c = a + b; end end",
    "insert into item (id, name, code, price) values (1, 'one', 'A', 1.50)",
    "insert into item (id, name, code, price) values (2, 'two', 'BB', 2.25)",
    "insert into item (id, name, code, price) values (3, 'three', NULL, NULL)",
};

// Keeps every event kind in arrival order and the text of each Log event. It is registered by
// pointer, so it must be removed or outlive the connection it listens to.
class Listener : public IDBW_ConnectionListener
{
public:
    void ConnectionEvent(const IDBW_ConnectionEvent& event) override
    {
        Kinds.push_back(event.GetEventKind());
        if (event.GetEventKind() == TDBW_ConnectionEventKind::Log)
            Log << event.GetMessage();
    }
    std::vector<TDBW_ConnectionEventKind> Kinds;
    QStringList Log;
};

// Each TEST_P runs once for every TAccess value given at the instantiation below.
class InterBaseAdapter : public ::testing::TestWithParam<TAccess>
{
protected:
    // Registers the InterBase connectivity once per suite, before any CreateConnection of that
    // type.
    static void SetUpTestSuite() { RegisterInterBaseConnectivity(); }

    void SetUp() override
    {
        // A new database for every test, so rows added or deleted in one test never reach another.
        Database = std::make_unique<TScratchDatabase>(GetParam());
        {
            // One transaction per statement: a routine can only use a table
            // whose creation was committed.
            std::unique_ptr<TFbAttachment> attachment = Database->Connect();
            // The attachment closes at the end of this block, before the adapter opens its own
            // connection.
            for (const char* sql : Schema)
                Execute(*attachment, {QString::fromUtf8(sql)});
        }
        Connection = Connect();
        Transaction = Connection->CreateTransaction();
    }

    // Released in reverse order of creation: the transaction before the connection it uses, and
    // the database last, once nothing is attached to it.
    void TearDown() override
    {
        Transaction.reset();
        Connection.reset();
        Database.reset();
    }

    // For TCP, the server is host/port and the protocol is 2. Embedded access uses protocol 0 and
    // no server, which gives a bare path as the connect string, as ProtocolAndServerMapping shows.
    std::unique_ptr<TDBW_Connection> Connect(const QString& charset = QStringLiteral("UTF8"))
    {
        std::unique_ptr<TDBW_Connection> connection =
            TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
        connection->SetUserName(User());
        connection->SetPassword(Password());
        connection->SetDatabase(Database->Path());
        if (GetParam() == TAccess::Tcp) {
            connection->SetServer(QStringLiteral("%1/%2").arg(Host()).arg(Port()));
            connection->SetProtocol(QStringLiteral("2"));
        } else {
            connection->SetProtocol(QStringLiteral("0"));
        }
        connection->Params.SetValue(QStringLiteral("CHARACTER_SET"), charset);
        connection->Connect();
        return connection;
    }

    // Returns the dataset bound to the fixture's transaction with its SQL set but not opened;
    // nothing runs until Open or Execute.
    std::unique_ptr<TDBW_Dataset> Query(const QString& sql)
    {
        std::unique_ptr<TDBW_Dataset> dataset = Connection->CreateDataset();
        dataset->SetTransaction(Transaction.get());
        dataset->SetSQLText(sql);
        return dataset;
    }

    std::unique_ptr<TScratchDatabase> Database;
    std::unique_ptr<TDBW_Connection> Connection;
    std::unique_ptr<TDBW_Transaction> Transaction;
};

TEST_P(InterBaseAdapter, ConnectFillsDatabaseInfo)
{
    EXPECT_TRUE(Connection->GetConnected());
    EXPECT_EQ(Connection->GetServerType(), TDBW_ConnectivityType::InterBase);
    EXPECT_EQ(Connection->GetSQLDialect(), 3);
    EXPECT_TRUE(Connection->GetServerVersion().contains(QLatin1String("Firebird 3.0")))
        << Connection->GetServerVersion().toStdString();
    const TStringList& info = Connection->DatabaseInfo;
    const QStringList keys = {"PAGE_SIZE",     "DB_ALLOCATION", "PAGE_BUFFERS",
                              "SWEEP_INTERVAL", "FORCED_WRITES", "READ_ONLY",
                              "NO_RESERVE",    "ODS_VERSION",   "ODS",
                              "DATABASE_DESCRIPTION", "DATABASE_CHARACTERSET", "DATABASE_OWNER"};
    // DatabaseInfo must hold exactly these twelve names, in this order.
    ASSERT_EQ(info.Count(), keys.size()) << info.Text().toStdString();
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(info.Names(i), keys[i]);
    EXPECT_GT(info.Values(QStringLiteral("PAGE_SIZE")).toInt(), 0);
    EXPECT_EQ(info.Values(QStringLiteral("ODS_VERSION")), QStringLiteral("12.0"));
    EXPECT_EQ(info.Values(QStringLiteral("ODS")), QStringLiteral("120"));
    EXPECT_EQ(info.Values(QStringLiteral("READ_ONLY")), QStringLiteral("0"));
    EXPECT_EQ(info.Values(QStringLiteral("DATABASE_OWNER")), User().toUpper());
    EXPECT_TRUE(Connection->GetInfo(QStringLiteral("connected_users")).contains(User().toUpper()));
    // An info key the adapter does not know gives an empty text instead of an error.
    EXPECT_EQ(Connection->GetInfo(QStringLiteral("OTHER")), QString());
    // Only the embedded access counts as a local connection.
    EXPECT_EQ(Connection->IsLocalConnection(), GetParam() == TAccess::Embedded);
}

TEST_P(InterBaseAdapter, ListenersHearConnectAndLogOncePerListener)
{
    Listener listener;
    Connection->AddListener(&listener);
    // Added twice, yet every event is heard once, so the expected list holds a single
    // Disconnected.
    Connection->AddListener(&listener);
    Connection->Disconnect();
    Connection->Connect();
    // The connect reads the database description through a cursor of its
    // own, which is attached and detached on the way.
    const std::vector<TDBW_ConnectionEventKind> expected = {
        TDBW_ConnectionEventKind::Disconnected, TDBW_ConnectionEventKind::StatementAttached,
        TDBW_ConnectionEventKind::StatementDetached, TDBW_ConnectionEventKind::Connected};
    EXPECT_EQ(listener.Kinds, expected);
    Connection->RemoveListener(&listener);
}

TEST_P(InterBaseAdapter, TransactionWorkflow)
{
    TDBW_Transaction& t = *Transaction;
    EXPECT_FALSE(t.GetActive());
    t.StartTransaction();
    EXPECT_TRUE(t.GetActive());
    EXPECT_TRUE(t.InTransaction);
    t.MarkModified();
    EXPECT_TRUE(t.GetModified());
    // A retaining commit clears InTransaction and Modified but keeps the transaction active; the
    // Rollback that follows ends it.
    t.Commit(true);
    EXPECT_FALSE(t.InTransaction);
    EXPECT_FALSE(t.Modified);
    EXPECT_TRUE(t.GetActive());  // retaining keeps the context
    t.Rollback();
    EXPECT_FALSE(t.GetActive());

    // Auto-commit: the workflow leaves every flag as it is.
    t.SetAutoCommit(true);
    t.StartTransaction();
    t.MarkModified();
    // With auto-commit on, StartTransaction does not make the transaction active and MarkModified
    // does not set Modified.
    EXPECT_FALSE(t.GetActive());
    EXPECT_FALSE(t.InTransaction);
    EXPECT_FALSE(t.Modified);
    t.Commit();
    t.Rollback();
    EXPECT_FALSE(t.InTransaction);
}

TEST_P(InterBaseAdapter, IsolationAndReadOnly)
{
    auto* t = dynamic_cast<TDBW_InterBaseTransaction*>(Transaction.get());
    ASSERT_NE(t, nullptr);
    t->SetReadOnly(true);
    EXPECT_TRUE(t->GetReadOnly());
    t->SetIsolation(TDBW_Isolation{TDBW_IsolationLevel::Snapshot, 0});
    // Setting the isolation clears read-only, so read-only has to be set again afterwards; the
    // order of the two calls matters.
    EXPECT_FALSE(t->GetReadOnly());
    EXPECT_EQ(t->Native().Isolation(), TFbIsolation::Snapshot);
    t->SetReadOnly(true);
    t->StartTransaction();
    std::unique_ptr<TDBW_Statement> insert = Connection->CreateStatement();
    insert->SetTransaction(t);
    insert->SetSQLText(QStringLiteral("insert into item (id) values (9)"));
    // Inside the read-only snapshot transaction, the insert is refused by the server.
    EXPECT_THROW(insert->Execute(), EIBCError);
    EXPECT_EQ(t->GetSupportedIsolations(), 0b11u);
}

TEST_P(InterBaseAdapter, StatementTypesPlansAndRowsAffected)
{
    Transaction->StartTransaction();
    const struct
    {
        const char* Sql;
        TDBW_StatementType Type;
    } cases[] = {
        {"select * from item", TDBW_StatementType::Select},
        {"select * from item for update", TDBW_StatementType::Select},
        {"insert into item (id) values (10)", TDBW_StatementType::Insert},
        {"update item set name = name", TDBW_StatementType::Update},
        {"delete from item where id = 99", TDBW_StatementType::Delete},
        {"create table other (x integer)", TDBW_StatementType::DDL},
        {"set generator item_seq to 5", TDBW_StatementType::DDL},
        {"execute procedure add_item('x', 1)", TDBW_StatementType::Execute},
        {"savepoint sp1", TDBW_StatementType::Unknown},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TDBW_Statement> statement = Connection->CreateStatement();
        statement->SetTransaction(Transaction.get());
        statement->SetSQLText(QString::fromLatin1(c.Sql));
        statement->Prepare();
        EXPECT_EQ(statement->GetStatementType(), c.Type) << c.Sql;
    }
    std::unique_ptr<TDBW_Statement> update = Connection->CreateStatement();
    update->SetTransaction(Transaction.get());
    update->SetSQLText(QStringLiteral("update item set price = :p where id <= :n"));
    update->Prepare();
    EXPECT_TRUE(update->GetPlan().contains(QLatin1String("ITEM"))) << update->GetPlan().toStdString();
    // Parameter names match regardless of case: P sets :p and n sets :n. TDecimal{1234, 2} is
    // 12.34, and ids 1 and 2 satisfy id <= 2, so two rows change.
    update->SetParamValueByName(QStringLiteral("P"), TDecimal{1234, 2});
    update->SetParamValueByName(QStringLiteral("n"), 2);
    update->Execute();
    EXPECT_EQ(update->GetRowsAffected(), 2);
    // Executing a change marks the transaction Modified.
    EXPECT_TRUE(Transaction->Modified);
    // Changing the text unprepares; the next Execute builds the new text.
    update->SetSQLText(QStringLiteral("delete from item where id = :id"));
    EXPECT_FALSE(update->GetPrepared());
    update->SetParamValueByName(QStringLiteral("ID"), 3);  // prepares on demand
    update->Execute();
    // Only row 3 is deleted.
    EXPECT_EQ(update->GetRowsAffected(), 1);
}

TEST_P(InterBaseAdapter, StringParameterThatDoesNotFit)
{
    Transaction->StartTransaction();
    std::unique_ptr<TDBW_Statement> statement = Connection->CreateStatement();
    statement->SetTransaction(Transaction.get());
    statement->SetSQLText(QStringLiteral("update item set code = :code where id = 1"));
    statement->Prepare();
    try {
        // TOOLONG has seven characters for a char(4) column. The error is raised when the value is
        // set, before any Execute, and its message quotes the name as the caller wrote it.
        statement->SetParamAsStringByName(QStringLiteral("code"), QStringLiteral("TOOLONG"));
        FAIL() << "no error";
    } catch (const EDBW& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("String truncation for parameter \"code\", value \"TOOLONG\"."));
    }
}

TEST_P(InterBaseAdapter, DatasetScrollsAndFindsFields)
{
    std::unique_ptr<TDBW_Dataset> dataset =
        Query(QStringLiteral("select id, name as \"name\", name as \"NAME\", code, price, blob_data "
                             "from item order by id"));
    dataset->Open();
    ASSERT_FALSE(dataset->GetEof());
    // The two aliases differ only in case, so an exact match is tried first and picks the alias
    // written the same way.
    EXPECT_EQ(dataset->FieldIndex(QStringLiteral("name")), 1);
    EXPECT_EQ(dataset->FieldIndex(QStringLiteral("NAME")), 2);
    EXPECT_EQ(dataset->FieldIndex(QStringLiteral("id")), 0);  // second pass, upper case
    // The same missing name is looked up twice: once to check the exception type, and once to
    // check its message.
    EXPECT_THROW(dataset->FieldIndex(QStringLiteral("nope")), EDBW);
    try {
        dataset->FieldIndex(QStringLiteral("nope"));
    } catch (const EDBW& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fieldname \"nope\" not found."));
    }
    EXPECT_TRUE(dataset->IsFixedLengthField(QStringLiteral("CODE")));
    EXPECT_FALSE(dataset->IsFixedLengthField(QStringLiteral("ID")));
    EXPECT_FALSE(dataset->IsFixedLengthField(QStringLiteral("missing")));
    // numeric(15, 2) maps to ftFMTBcd, a blob to ftBlob, and char(4) has size 4. Price 1.50 reads
    // back as TDecimal{150, 2}.
    EXPECT_EQ(dataset->GetFieldDataType(4), ftFMTBcd);
    EXPECT_EQ(dataset->GetFieldDataType(5), ftBlob);
    EXPECT_EQ(dataset->GetFieldSize(3), 4);
    EXPECT_EQ(dataset->FieldAsIntegerByName(QStringLiteral("ID")), 1);
    EXPECT_EQ(dataset->FieldValue(4), Variant(TDecimal{150, 2}));
    dataset->Next();
    dataset->Next();
    EXPECT_EQ(dataset->FieldAsInteger(0), 3);
    EXPECT_TRUE(dataset->FieldIsNullByName(QStringLiteral("PRICE")));
    // A null value is shown as <null>.
    EXPECT_EQ(TDBW_Cursor::GetFieldDisplayText(dataset->FieldValue(4), ftFMTBcd), QStringLiteral("<null>"));
    dataset->Next();
    // One Next past row 3 reaches Eof.
    EXPECT_TRUE(dataset->GetEof());
    dataset->First();
    EXPECT_EQ(dataset->FieldAsInteger(0), 1);
    // MovingLast is clear again once MoveLast has finished.
    dataset->MoveLast();
    EXPECT_FALSE(dataset->MovingLast);
    EXPECT_EQ(dataset->FieldAsInteger(0), 3);
    dataset->Prior();
    EXPECT_EQ(dataset->FieldAsInteger(0), 2);
    // For a select, RowsAffected counts the rows fetched, 3 here.
    EXPECT_EQ(dataset->GetRowsAffected(), 3);
    dataset->Close();
    EXPECT_FALSE(dataset->GetActive());
}

TEST_P(InterBaseAdapter, CursorIsForwardOnlyAndTrimsChar)
{
    TStringList options;
    options.Add(QStringLiteral("trimchar=true"));
    // trimchar=true cuts the padding of char values; the plain cursor below returns A followed by
    // three spaces, filling char(4).
    std::unique_ptr<TDBW_Cursor> cursor = Connection->CreateCursorWithOptions(options);
    cursor->SetTransaction(Transaction.get());
    cursor->SetSQLText(QStringLiteral("select code from item where id = 1"));
    cursor->Open();
    ASSERT_FALSE(cursor->GetEof());
    EXPECT_EQ(cursor->FieldAsString(0), QStringLiteral("A"));
    cursor->Next();
    EXPECT_TRUE(cursor->GetEof());
    // The cursor is a TDBW_Dataset, but it cannot scroll back: First throws.
    EXPECT_THROW(dynamic_cast<TDBW_Dataset&>(*cursor).First(), EDBW);

    std::unique_ptr<TDBW_Cursor> plain = Connection->CreateCursor();
    plain->SetTransaction(Transaction.get());
    plain->SetSQLText(QStringLiteral("select code from item where id = 1"));
    plain->Open();
    EXPECT_EQ(plain->FieldAsString(0), QStringLiteral("A   "));
}

TEST_P(InterBaseAdapter, DatasetExecuteLogsChangesOnly)
{
    Listener listener;
    Connection->AddListener(&listener);
    Transaction->StartTransaction();
    std::unique_ptr<TDBW_Dataset> select = Query(QStringLiteral("select id from item"));
    select->LogEnabled = true;
    // Executing a select writes nothing to the log.
    select->Execute();
    EXPECT_TRUE(listener.Log.isEmpty()) << listener.Log.join(u'|').toStdString();
    std::unique_ptr<TDBW_Dataset> update =
        Query(QStringLiteral("update item\nset name = 'x'"));
    update->LogEnabled = true;
    update->Execute();
    // Each line of the SQL is logged with a > prefix, then < and the count of rows changed (all
    // 3), then an empty entry.
    const QStringList expected = {"> update item", "> set name = 'x'", "< 3 rows affected", ""};
    EXPECT_EQ(listener.Log, expected);
    Connection->RemoveListener(&listener);
}

TEST_P(InterBaseAdapter, SQLWithClauses)
{
    std::unique_ptr<TDBW_Dataset> dataset = Query(QStringLiteral("  select * from item \n"));
    EXPECT_EQ(dataset->GetOrderByClause(), QString());
    // The SQL is trimmed and each part is joined with \n\r; even without clauses, one separator
    // trails.
    EXPECT_EQ(dataset->GetSQLWithClauses(), QStringLiteral("select * from item\n\r"));
    dataset->WhereClause = QStringLiteral("id > 1");
    dataset->OrderBy.Add(QStringLiteral("NAME=DESC"));
    dataset->OrderBy.Add(QStringLiteral("ID=ASC"));
    // Each OrderBy entry NAME=DESC becomes NAME DESC, and entries are joined by a comma in the
    // order they were added.
    EXPECT_EQ(dataset->GetSQLWithClauses(),
              QStringLiteral("select * from item\n\rWHERE id > 1\n\rORDER BY NAME DESC, ID ASC"));
}

TEST_P(InterBaseAdapter, ErrorInfoCarriesTheCodes)
{
    Transaction->StartTransaction();
    std::unique_ptr<TDBW_Statement> statement = Connection->CreateStatement();
    statement->SetTransaction(Transaction.get());
    // Id 1 already exists, so the insert fails. Info keys match regardless of case, and
    // EXCEPTION_NUMBER is empty because no user exception was raised.
    statement->SetSQLText(QStringLiteral("insert into item (id) values (1)"));
    try {
        statement->Execute();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(Connection->GetErrorInfo(e, QStringLiteral("sqlcode")), QStringLiteral("-803"));
        EXPECT_EQ(Connection->GetErrorInfo(e, QStringLiteral("GDSCODE")), QStringLiteral("335544665"));
        EXPECT_FALSE(Connection->GetErrorInfo(e, QStringLiteral("MESSAGE")).isEmpty());
        EXPECT_EQ(Connection->GetErrorInfo(e, QStringLiteral("EXCEPTION_NUMBER")), QString());
    }
    statement->SetSQLText(QStringLiteral("execute procedure fail_item"));
    try {
        statement->Execute();
        FAIL() << "no error";
    } catch (const EIBCError& e) {
        EXPECT_EQ(Connection->GetErrorInfo(e, QStringLiteral("SQLCODE")), QStringLiteral("-836"));
        const QString number = Connection->GetErrorInfo(e, QStringLiteral("EXCEPTION_NUMBER"));
        // fail_item raises the user exception no_item. Its number from the info call must match
        // the one the exception carries and be above 0.
        EXPECT_EQ(number.toInt(), e.ExceptionNumber().value_or(-1)) << e.Message().toStdString();
        EXPECT_GT(number.toInt(), 0);
    }
    // An error that did not come from the server has no codes, and its message is its own text.
    const EDBW plain(QStringLiteral("not from the server"));
    EXPECT_EQ(Connection->GetErrorInfo(plain, QStringLiteral("SQLCODE")), QString());
    EXPECT_EQ(Connection->GetErrorInfo(plain, QStringLiteral("message")), QStringLiteral("not from the server"));
}

TEST_P(InterBaseAdapter, ExecuteSQLRollsBackItsOwnTransaction)
{
    Connection->ExecuteSQL(QStringLiteral("insert into item (id, name) values (20, 'kept')"), true);
    EXPECT_THROW(Connection->ExecuteSQL(QStringLiteral("insert into item (id) values (20)"), true),
                 EIBCError);
    std::unique_ptr<TFbAttachment> other = Database->Connect();
    EXPECT_EQ(QueryValue(*other, QStringLiteral("select count(*) from item where id = 20")).AsInt64(), 1);
}

TEST_P(InterBaseAdapter, StoredProcedureCall)
{
    Transaction->StartTransaction();
    std::unique_ptr<TDBW_StoredProcedure> procedure =
        TDBW_ConnectivityFactory::CreateStoredProcedure(Connection.get());
    procedure->SetTransaction(Transaction.get());
    procedure->SetProcedureName(QStringLiteral("ADD_ITEM"));
    procedure->Prepare();
    // The packaged add_item also has three parameters. The names NAME and NEW_ID show that the
    // stand-alone procedure's parameters were read: inputs first, then the output.
    ASSERT_EQ(procedure->GetParamCount(), 3);
    EXPECT_EQ(procedure->GetParamName(0), QStringLiteral("NAME"));
    EXPECT_EQ(procedure->GetParamDirection(1), ptInput);
    EXPECT_EQ(procedure->GetParamDataType(1), ftFMTBcd);
    EXPECT_EQ(procedure->GetParamName(2), QStringLiteral("NEW_ID"));
    EXPECT_EQ(procedure->GetParamDirection(2), ptOutput);
    procedure->SetParamAsStringByName(QStringLiteral("name"), QStringLiteral("four"));
    // Price is given as the text 4.5.
    procedure->SetParamValueByName(QStringLiteral("PRICE"), QStringLiteral("4.5"));
    procedure->Execute();
    // 101 is the generator's start of 100 plus the one step taken by gen_id.
    EXPECT_EQ(procedure->GetParamValueByName(QStringLiteral("NEW_ID")).AsInt64(), 101);
    procedure->SetProcedureName(QStringLiteral("FAIL_ITEM"));
    // Changing the procedure name drops the parameters of the old one.
    EXPECT_EQ(procedure->GetParamCount(), 0);
}

TEST_P(InterBaseAdapter, ScriptRunsStatementsAndReportsErrors)
{
    std::unique_ptr<TDBW_Script> script = TDBW_ConnectivityFactory::CreateScript(Connection.get());
    script->SetTransaction(Transaction.get());
    QStringList errors;
    script->OnError = [&errors](TDBW_Script*, std::int64_t gdsCode, bool& doContinue,
                                const QStringList& statement, const QStringList&, int sqlCode) {
        // Each error is kept as sqlcode, gdscode and the statement text; setting doContinue to
        // true makes the script go on.
        errors << QStringLiteral("%1 %2 %3").arg(sqlCode).arg(gdsCode).arg(statement.join(u' '));
        doContinue = true;
    };
    script->SetSQL(QStringLiteral(
        "create table t2 (x integer);\n/* keep it */ commit;\ninsert into t2 values (1);\n"
        "insert into item (id) values (1);\n"
        "set term ^ ;\ncreate procedure p2 returns (y integer) as begin y = 2; suspend; end ^\n"
        "set term ; ^\ncommit;"));
    script->Execute();
    // Of the script's statements, only the insert of the existing id 1 fails; the table, the row
    // in t2 and the procedure written between SET TERM lines all take effect.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("-803 335544665 insert into item (id) values (1)"));
    EXPECT_FALSE(script->Stopped);
    std::unique_ptr<TFbAttachment> other = Database->Connect();
    // Both values are read from a new attachment, so the script's commits took effect.
    EXPECT_EQ(QueryValue(*other, QStringLiteral("select count(*) from t2")).AsInt64(), 1);
    EXPECT_EQ(QueryValue(*other, QStringLiteral("select y from p2")).AsInt64(), 2);

    // An error handler that declines to go on stops the script.
    script->OnError = [](TDBW_Script*, std::int64_t, bool& doContinue, const QStringList&,
                         const QStringList&, int) { doContinue = false; };
    script->SetSQL(QStringLiteral("insert into item (id) values (1); insert into t2 values (2); commit;"));
    script->Execute();
    EXPECT_TRUE(script->Stopped);
    // The first statement fails and the handler stops the script, so neither the insert into t2
    // nor the commit runs, and the count stays 1.
    EXPECT_EQ(QueryValue(*other, QStringLiteral("select count(*) from t2")).AsInt64(), 1);
}

TEST_P(InterBaseAdapter, ProfilerReportsTableCounts)
{
    auto& ib = dynamic_cast<TDBW_InterBaseConnection&>(*Connection);
    TDBW_InterBaseProfiler profiler(ib);
    // Asking for counters before any statement has been profiled throws.
    EXPECT_THROW(profiler.GetCounters(), EDBW);
    Transaction->StartTransaction();
    std::unique_ptr<TDBW_Dataset> dataset = Query(QStringLiteral("select * from item"));
    dataset->ProfileEnabled = true;
    dataset->Open(true);
    const QString statistics = dataset->GetStatistics();
    TStringList lines;
    lines.SetText(statistics);
    // Statistics come as name=value lines, starting with MEM.CURRENT. A full scan of item reads
    // its 3 rows sequentially.
    EXPECT_EQ(lines.Names(0), QStringLiteral("MEM.CURRENT"));
    EXPECT_EQ(lines.Values(QStringLiteral("ROWS.SEQUENTIAL.ITEM")), QStringLiteral("3"))
        << statistics.toStdString();
    dataset->Close();

    std::unique_ptr<TDBW_Dataset> insert =
        Query(QStringLiteral("insert into item (id) values (30)"));
    insert->ProfileEnabled = true;
    insert->Execute();
    lines.SetText(insert->GetStatistics());
    // The insert adds one row and, unlike the select, reads none sequentially, so that entry is
    // absent.
    EXPECT_EQ(lines.Values(QStringLiteral("ROWS.INSERT.ITEM")), QStringLiteral("1"));
    EXPECT_EQ(lines.Values(QStringLiteral("ROWS.SEQUENTIAL.ITEM")), QString());
    // A relation created after the names were cached is found by its id.
    Connection->ExecuteSQL(QStringLiteral("create table late_table (x integer)"), true);
    const Variant id = QueryValue(*Database->Connect(), QStringLiteral(
        "select rdb$relation_id from rdb$relations where rdb$relation_name = 'LATE_TABLE'"));
    // The relation's id is read through a separate attachment, then turned back into its name by
    // the profiler.
    EXPECT_EQ(ib.GetProfiler().GetRelationName(id.AsInteger()), QStringLiteral("LATE_TABLE"));
}

TEST_P(InterBaseAdapter, DestroyedTransactionRollsBack)
{
    Transaction->StartTransaction();
    std::unique_ptr<TDBW_Statement> statement = Connection->CreateStatement();
    statement->SetTransaction(Transaction.get());
    statement->SetSQLText(QStringLiteral("insert into item (id) values (40)"));
    statement->Execute();
    statement.reset();
    // The insert was never committed; destroying the transaction undoes it, and another attachment
    // sees no row with id 40.
    Transaction.reset();
    std::unique_ptr<TFbAttachment> other = Database->Connect();
    EXPECT_EQ(QueryValue(*other, QStringLiteral("select count(*) from item where id = 40")).AsInt64(), 0);
}

TEST_P(InterBaseAdapter, ConnectionMayGoBeforeItsStatements)
{
    Transaction->StartTransaction();
    std::unique_ptr<TDBW_Dataset> dataset = Query(QStringLiteral("select id from item"));
    dataset->Open();
    Listener listener;
    Connection->AddListener(&listener);
    Connection.reset();
    ASSERT_EQ(listener.Kinds.size(), 1u);
    // Destroying the connection sends only Destroying and leaves the transaction without a
    // connection and inactive.
    EXPECT_EQ(listener.Kinds[0], TDBW_ConnectionEventKind::Destroying);
    EXPECT_EQ(Transaction->GetConnection(), nullptr);
    EXPECT_FALSE(Transaction->GetActive());
    dataset.reset();  // must not reach into the freed connection
}

TEST_P(InterBaseAdapter, CancelBreaksOffARunningStatement)
{
    Transaction->StartTransaction();
    // The cross join of four copies of rdb$fields runs long enough for the canceller, which fires
    // after 300 ms, to break it off while Open is still running.
    std::unique_ptr<TDBW_Dataset> dataset = Query(QStringLiteral(
        "select count(*) from rdb$fields a, rdb$fields b, rdb$fields c, rdb$fields d"));
    std::thread canceller([&dataset] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dataset->CancelExecution();
    });
    try {
        dataset->Open();
        ADD_FAILURE() << "the statement was not broken off";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.GdsCode(), 335544794) << e.Message().toStdString();
    }
    // Joined before anything else touches the dataset, so the thread never acts on it later.
    canceller.join();
    // The connection stays usable.
    Transaction->Rollback();
    std::unique_ptr<TDBW_Dataset> next = Query(QStringLiteral("select count(*) from item"));
    next->Open();
    // The three seeded rows are still there after the rollback.
    EXPECT_EQ(next->FieldAsInteger(0), 3);
}

TEST_P(InterBaseAdapter, ClientModeAndClientLibraryFallback)
{
    auto& ib = dynamic_cast<TDBW_InterBaseConnection&>(*Connection);
    // With CHARACTER_SET UTF8, the client works in Unicode mode.
    EXPECT_TRUE(ib.UnicodeClient());
    Connection->Disconnect();
    Connection->Params.SetValue(QStringLiteral("CHARACTER_SET"), QStringLiteral("none"));
    // A library file that does not exist is no error: the default one is used.
    Connection->Params.SetValue(QStringLiteral("CLIENT_LIBRARY"), QStringLiteral("/nonexistent/libgds.so"));
    Connection->Connect();
    EXPECT_FALSE(ib.UnicodeClient());
    Connection->Disconnect();
    Connection->Params.SetValue(QStringLiteral("CHARACTER_SET"), QStringLiteral("UTF8"));
    // NO_UNICODE_CLIENT=1 turns Unicode mode off, even with UTF8 as the character set.
    Connection->Params.SetValue(QStringLiteral("NO_UNICODE_CLIENT"), QStringLiteral("1"));
    Connection->Connect();
    EXPECT_FALSE(ib.UnicodeClient());
}

TEST_P(InterBaseAdapter, MonitorHearsEveryCallTimeStamped)
{
    std::unique_ptr<TDBW_SQLMonitor> monitor = TDBW_ConnectivityFactory::CreateSQLMonitor(Connection.get());
    QStringList texts;
    monitor->OnSQL = [&texts](TDBW_SQLMonitor*, const QString& text) { texts << text; };
    std::unique_ptr<TDBW_Dataset> dataset = Query(QStringLiteral("select name from item where id = 2"));
    dataset->Open();
    // The monitor is destroyed before Close, so it holds only what happened up to and during Open.
    monitor.reset();
    dataset->Close();
    const QString all = texts.join(u'\n');
    EXPECT_TRUE(all.contains(QLatin1String("select name from item where id = 2"))) << all.toStdString();
    // Every text starts with year/month/day hour:minute:second and a colon, followed by a
    // non-space character.
    static const QRegularExpression stamp(QStringLiteral(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: \S)"));
    for (const QString& text : texts)
        EXPECT_TRUE(stamp.match(text).hasMatch()) << text.toStdString();
}

// Each TEST_P runs once embedded and once over TCP, with the case named by AccessName.
INSTANTIATE_TEST_SUITE_P(Access, InterBaseAdapter,
                         ::testing::Values(TAccess::Embedded, TAccess::Tcp),
                         [](const auto& info) { return std::string(AccessName(info.param)); });

TEST(InterBaseAdapterRules, ProtocolAndServerMapping)
{
    const struct
    {
        const char* Protocol;
        const char* Server;
        const char* Expected;
    } cases[] = {
        {"0", "dbhost", "/db.fdb"},      {"2", "dbhost", "dbhost:/db.fdb"},
        {"abc", "dbhost", "dbhost:/db.fdb"}, {"1", "dbhost/3051", "dbhost/3051:/db.fdb"},
        {"2", "(local)", "/db.fdb"},      {"2", "(LOCAL)", "(LOCAL):/db.fdb"},
        {"2", "", "/db.fdb"},
    };
    for (const auto& c : cases) {
        TDBW_InterBaseConnection connection;
        connection.SetProtocol(QString::fromLatin1(c.Protocol));
        connection.SetServer(QString::fromLatin1(c.Server));
        connection.SetDatabase(QStringLiteral("/db.fdb"));
        EXPECT_EQ(connection.ConnectString(), QString::fromLatin1(c.Expected)) << c.Protocol << " " << c.Server;
        EXPECT_EQ(connection.IsLocalConnection(), QString::fromLatin1(c.Expected).startsWith(u'/'));
    }
}

TEST(InterBaseAdapterRules, ExceptionNumberFromTheLastMatchingLine)
{
    // The last line that matches exception and a number wins regardless of case, so 7 beats 5; a
    // message with no such line gives an empty text.
    EXPECT_EQ(ExceptionNumberFromMessage(QStringLiteral("exception 5\n-NO_ITEM\n-There is none")),
              QStringLiteral("5"));
    EXPECT_EQ(ExceptionNumberFromMessage(QStringLiteral("exception 5\nEXCEPTION 7\n-X")), QStringLiteral("7"));
    EXPECT_EQ(ExceptionNumberFromMessage(QStringLiteral("violation of PRIMARY or UNIQUE KEY")), QString());
}

TEST(InterBaseAdapterRules, MonitorTextCarriesTheTime)
{
    const QDateTime time(QDate(2010, 3, 2), QTime(9, 5, 7));
    // Each part is padded with zeros to its full width, and the text follows after a colon and a
    // space.
    EXPECT_EQ(TDBW_InterBaseSQLMonitor::FormatText(time, QStringLiteral("isc_attach_database")),
              QStringLiteral("2010/03/02 09:05:07: isc_attach_database"));
}

TEST(InterBaseAdapterRules, WrongPasswordAndMissingFile)
{
    RegisterInterBaseConnectivity();
    TTempFolder folder;
    // The listener outlives the connection, which tells it of its end.
    Listener listener;
    std::unique_ptr<TDBW_Connection> connection =
        TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
    connection->AddListener(&listener);
    connection->SetUserName(User());
    connection->SetPassword(Password());
    connection->SetDatabase(folder.File(QStringLiteral("missing.fdb")));
    connection->SetProtocol(QStringLiteral("0"));
    // Connecting to a missing file throws, writes < ERROR: as its first log line and leaves the
    // connection closed.
    EXPECT_THROW(connection->Connect(), EIBCError);
    ASSERT_FALSE(listener.Log.isEmpty());
    EXPECT_EQ(listener.Log.front(), QStringLiteral("< ERROR:"));
    EXPECT_FALSE(connection->GetConnected());

    TScratchDatabase database(TAccess::Tcp);
    connection->SetDatabase(database.Path());
    connection->SetServer(QStringLiteral("%1/%2").arg(Host()).arg(Port()));
    connection->SetProtocol(QStringLiteral("2"));
    // The same connection object is reused. After the failed connect with the wrong password, it
    // connects with the right one.
    connection->SetPassword(QStringLiteral("wrong-password"));
    try {
        connection->Connect();
        FAIL() << "connected with a wrong password";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.GdsCode(), 335544472) << e.Message().toStdString();  // login
    }
    connection->SetPassword(Password());
    connection->Connect();
    EXPECT_TRUE(connection->GetConnected());
    connection->Disconnect();
}

} // namespace
