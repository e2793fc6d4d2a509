/*
 * Runs TFbStatement against a fresh database, once through the embedded engine and once over TCP.
 * The tests check parameter naming and binding, statement types, plans, affected-row counts,
 * procedure outputs, server error decoding and the handling of arrays. The fixture builds table t,
 * a sequence, an exception and three procedures, and commits five rows with ids 1 to 5. It then
 * starts a transaction that the fixture's statement runs in. Teardown releases statement,
 * transaction, attachment and database in that order, so nothing outlives the object it was built
 * from.
 */
#include "FbTestSupport.h"

#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"

#include <QLibrary>

#include <iberror.h>

using namespace FbTest;

namespace {

// Names the instances Embedded and Tcp instead of numeric suffixes in test output.
std::string AccessLabel(const testing::TestParamInfo<TAccess>& info)
{
    return AccessName(info.param);
}

class FbStatementAccess : public testing::TestWithParam<TAccess>
{
protected:
    void SetUp() override
    {
        FDatabase = std::make_unique<TScratchDatabase>(GetParam());
        FAttachment = FDatabase->Connect();
        // Execute commits the schema in a transaction of its own, so the rows below and the test's
        // transaction can see it. The quoted column holding : and ? checks that such identifiers
        // are never taken as markers.
        Execute(*FAttachment,
                {QStringLiteral("create table t (id integer not null constraint pk_t primary key, "
                                "v integer, s varchar(5), w varchar(5) character set win1252, "
                                "u varchar(3) character set utf8, n numeric(4,2), d date, "
                                "\"odd :name?\" integer)"),
                 QStringLiteral("create sequence g"),
                 QStringLiteral("create exception e_boom 'Boom: the value was too large'"),
                 QStringLiteral(
                     "create procedure p_twice (x integer) returns (y integer, z varchar(10)) "
                     "as begin y = x * 2; z = 'twice'; end"),
                 QStringLiteral("create procedure p_boom (x integer) as begin "
                                "if (x > 10) then exception e_boom; end"),
                 QStringLiteral("create procedure p_work as begin "
                                "insert into t (id, v) values (100, 1); "
                                "insert into t (id, v) values (101, 1); "
                                "update t set v = 2 where id = 1; end")});
        // Each row has v equal to ten times id; for example, id 3 has v 30, which later update and
        // count checks depend on.
        Execute(*FAttachment, {QStringLiteral("insert into t (id, v) values (1, 10)"),
                               QStringLiteral("insert into t (id, v) values (2, 20)"),
                               QStringLiteral("insert into t (id, v) values (3, 30)"),
                               QStringLiteral("insert into t (id, v) values (4, 40)"),
                               QStringLiteral("insert into t (id, v) values (5, 50)")});
        // This transaction stays open. QueryValue reads in a transaction of its own, so a test
        // that needs its writes seen there must commit first.
        FTransaction = std::make_unique<TFbTransaction>(*FAttachment);
        FTransaction->Start();
        FStatement = std::make_unique<TFbStatement>(*FAttachment, *FTransaction);
    }

    void TearDown() override
    {
        // Reverse order of construction, because the statement was built on the transaction and
        // attachment, and the attachment on the database.
        FStatement.reset();
        FTransaction.reset();
        FAttachment.reset();
        FDatabase.reset();
    }

    // The error a statement raises when it is prepared and executed.
    EIBCError ErrorOf(const QString& sql)
    {
        // A failure in Prepare is caught here as well, which is how a syntax error or an unknown
        // table reaches the caller.
        try {
            FStatement->Prepare(sql);
            FStatement->Execute();
        } catch (const EIBCError& error) {
            return error;
        }
        // A statement that runs cleanly becomes a test failure instead of yielding a default error
        // to compare.
        throw std::runtime_error("no error from " + sql.toStdString());
    }

    std::unique_ptr<TScratchDatabase> FDatabase;
    std::unique_ptr<TFbAttachment> FAttachment;
    std::unique_ptr<TFbTransaction> FTransaction;
    std::unique_ptr<TFbStatement> FStatement;
};

// :id and :Id match without regard to case, so they form one parameter whose Positions lists
// marker slots 0 and 1. The server sees three markers, but the statement exposes two parameters.
// The varchar(5) column gives label its SQL_VARYING type and length 5.
TEST_P(FbStatementAccess, RepeatedNameIsOneParameterBoundEverywhere)
{
    TFbStatement& st = *FStatement;
    st.Prepare(QStringLiteral("insert into t (id, v, s) values (:id, :Id * 10, :label)"));
    ASSERT_EQ(st.ParamCount(), 2);
    EXPECT_EQ(st.Param(0).Name, QStringLiteral("id"));
    EXPECT_EQ(st.Param(0).Positions, (std::vector<int>{0, 1}));
    EXPECT_EQ(st.Param(1).Name, QStringLiteral("label"));
    EXPECT_EQ(st.Param(1).Positions, (std::vector<int>{2}));
    EXPECT_EQ(st.Param(1).Field.SqlType, SQL_VARYING);
    EXPECT_EQ(st.Param(1).Field.Length, 5);
    // ParamIndex ignores case and answers -1 for an unknown name, whereas SetParam with an unknown
    // name throws EFbError, as the end of the test checks.
    EXPECT_EQ(st.ParamIndex(QStringLiteral("LABEL")), 1);
    EXPECT_EQ(st.ParamIndex(QStringLiteral("nothing")), -1);
    // One assignment fills both positions, so v is stored as 7 * 10 = 70, which the select below
    // reads back.
    st.SetParam(QStringLiteral("ID"), Variant(7));
    st.SetParam(QStringLiteral("label"), Variant("seven"));
    EXPECT_EQ(st.ParamValue(0), Variant(7));
    st.Execute();
    EXPECT_EQ(st.RowsAffected(), 1);

    // Preparing again replaces the parameters and columns. The uncommitted insert is visible
    // because the select runs in the same transaction.
    st.Prepare(QStringLiteral("select v, s from t where id = :id"));
    st.SetParam(QStringLiteral("id"), Variant(7));
    st.Open();
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.Value(QStringLiteral("V")), Variant(70));
    EXPECT_EQ(st.Value(QStringLiteral("s")), Variant("seven"));
    EXPECT_THROW(st.SetParam(QStringLiteral("missing"), Variant(1)), EFbError);
}

// Only :id, the ? after v = and the ? before = 'x' are markers. The literal, quoted alias, quoted
// column, block comment and line comment keep their : and ? characters. Bare markers have empty
// names and are set by index.
TEST_P(FbStatementAccess, MarkersInLiteralsCommentsAndQuotedNamesAreText)
{
    TFbStatement& st = *FStatement;
    st.Prepare(QStringLiteral("select ':a ?' as \"x:y?\", \"odd :name?\", 'it''s :b' /* :c ? */ "
                              "from t -- :d ?\nwhere id = :id and v = ? and ? = 'x'"));
    ASSERT_EQ(st.ParamCount(), 3);
    EXPECT_EQ(st.Param(0).Name, QStringLiteral("id"));
    EXPECT_TRUE(st.Param(1).Name.isEmpty());
    EXPECT_TRUE(st.Param(2).Name.isEmpty());
    st.SetParam(0, Variant(2));
    st.SetParam(1, Variant(20));
    st.SetParam(2, Variant("x"));
    st.Open();
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.Column(0).Alias, QStringLiteral("x:y?"));
    EXPECT_EQ(st.Value(QStringLiteral("x:y?")), Variant(":a ?"));
    // Column 1 is the quoted column "odd :name?", which none of the fixture rows set, so it reads
    // NULL.
    EXPECT_EQ(st.Value(1), Variant::Null());
    EXPECT_EQ(st.Value(2), Variant("it's :b"));
    EXPECT_FALSE(st.Fetch());
}

// In ":x is null" the server can infer no type, so the parameter is described as SQL_NULL. It then
// carries only whether a value is null, which is why 5 and "x" both give a count of 0 and only
// NULL gives 1.
TEST_P(FbStatementAccess, UntypedNullParameterTakesNullness)
{
    TFbStatement& st = *FStatement;
    st.Prepare(QStringLiteral("select count(*) from rdb$database where :x is null"));
    EXPECT_EQ(st.Param(0).Field.SqlType, SQL_NULL);
    for (const auto& [value, count] :
         {std::pair{Variant::Null(), 1}, std::pair{Variant(5), 0}, std::pair{Variant("x"), 0}}) {
        st.SetParam(0, value);
        st.Open();
        ASSERT_TRUE(st.Fetch());
        // count(*) comes back as a 64-bit integer.
        EXPECT_EQ(st.Value(0), Variant(std::int64_t{count}));
    }
}

// With the check off, markers are not rewritten. :x and :k in the block body reach the server as
// variable references, and only the ? in the input declaration counts. With 4 as input, k is 4 + 1
// = 5 and y is 5 * 2 = 10.
TEST_P(FbStatementAccess, ParamCheckOffKeepsPsqlVariables)
{
    TFbStatement& st = *FStatement;
    st.SetParamCheck(false);
    st.Prepare(QStringLiteral("execute block (x integer = ?) returns (y integer) as "
                              "declare k integer; begin k = :x + 1; y = :k * 2; suspend; end"));
    ASSERT_EQ(st.ParamCount(), 1);
    EXPECT_TRUE(st.Param(0).Name.isEmpty());
    st.SetParam(0, Variant(4));
    // Execute, not Open, starts the block, and Fetch still yields the row the block suspends.
    st.Execute();
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.Value(0), Variant(10));
}

// Each text is only prepared, never run, so the DDL and transaction-control texts change nothing.
// An insert with a returning clause is classed as ExecProcedure, the kind the server reports for
// it.
TEST_P(FbStatementAccess, StatementTypes)
{
    const std::vector<std::pair<const char*, int>> cases{
        {"select * from t", FbStatementType::Select},
        {"select * from t for update", FbStatementType::SelectForUpdate},
        {"insert into t (id) values (99)", FbStatementType::Insert},
        {"update t set v = 1", FbStatementType::Update},
        {"delete from t", FbStatementType::Delete},
        {"create table u (x integer)", FbStatementType::Ddl},
        {"set generator g to 5", FbStatementType::SetGenerator},
        {"execute procedure p_twice(1)", FbStatementType::ExecProcedure},
        {"insert into t (id) values (98) returning id", FbStatementType::ExecProcedure},
        {"savepoint s1", FbStatementType::Savepoint},
        {"set transaction", FbStatementType::StartTransaction},
        {"commit", FbStatementType::Commit},
        {"rollback", FbStatementType::Rollback},
    };
    for (const auto& [sql, type] : cases) {
        SCOPED_TRACE(sql);
        FStatement->Prepare(QString::fromLatin1(sql));
        EXPECT_EQ(FStatement->StatementType(), type);
    }
    // The transaction object owns the transaction.
    EXPECT_THROW(FStatement->Execute(), EFbError);
    // The last text prepared is rollback. Executing it threw, and the fixture's transaction is
    // left running.
    EXPECT_TRUE(FTransaction->Active());
}

// The plan text comes from the server after Prepare. A full scan reads NATURAL, a primary-key
// lookup names PK_T, and an insert has no plan, returned as an empty string.
TEST_P(FbStatementAccess, Plans)
{
    const std::vector<std::pair<const char*, const char*>> cases{
        {"select * from t", "PLAN (T NATURAL)"},
        {"select * from t where id = 3", "PLAN (T INDEX (PK_T))"},
        {"select a.v from t a join t b on b.id = a.v", "PLAN JOIN (A NATURAL, B INDEX (PK_T))"},
        {"insert into t (id) values (97)", ""},
    };
    for (const auto& [sql, plan] : cases) {
        SCOPED_TRACE(sql);
        FStatement->Prepare(QString::fromLatin1(sql));
        EXPECT_EQ(FStatement->Plan(), QString::fromLatin1(plan));
    }
}

// The cases run in order in one transaction, so each count depends on the ones before it. After id
// 6 is inserted, id > 4 deletes ids 5 and 6. p_work inserts 100 and 101 and updates id 1, for 3
// rows. Update or insert counts 1 for the existing id 1 and for the new id 9. The first merge
// matches ids 1 and 2, and the second deletes id 3.
TEST_P(FbStatementAccess, RowsAffectedByKind)
{
    const std::vector<std::pair<const char*, std::int64_t>> cases{
        {"insert into t (id, v) values (6, 60)", 1},
        {"update t set v = v + 1 where id <= 3", 3},
        {"delete from t where id > 4", 2},
        {"execute procedure p_work", 3},
        {"update t set v = 0 where id < 0", 0},
        {"create table u (x integer)", 0},
        // Inserting or updating, whatever kind the server calls them.
        {"update or insert into t (id, v) values (1, 7) matching (id)", 1},
        {"update or insert into t (id, v) values (9, 7) matching (id)", 1},
        {"merge into t using rdb$database on t.id <= 2 when matched then update set v = 1", 2},
        {"merge into t using (select 3 as id from rdb$database) s on t.id = s.id "
         "when matched then delete",
         1},
    };
    for (const auto& [sql, rows] : cases) {
        SCOPED_TRACE(sql);
        FStatement->Prepare(QString::fromLatin1(sql));
        FStatement->Execute();
        EXPECT_EQ(FStatement->RowsAffected(), rows);
    }
    // For a select the count grows by one with each fetched row. The ids below 100 still present
    // are 1, 2, 4 and 9, hence four.
    FStatement->Prepare(QStringLiteral("select id from t where id < 100"));
    FStatement->Open();
    int fetched = 0;
    while (FStatement->Fetch()) {
        ++fetched;
        EXPECT_EQ(FStatement->RowsAffected(), fetched);
    }
    EXPECT_EQ(fetched, 4);
}

// An execute procedure statement or a returning clause yields one output row without Open or
// Fetch. HasRow reports it, and Value reads it by index or by name without regard to case. The
// expression id * 2 comes back as a 64-bit integer (16 for id 8), while v keeps its integer type.
TEST_P(FbStatementAccess, ExecuteProcedureOutputsAreARow)
{
    TFbStatement& st = *FStatement;
    st.Prepare(QStringLiteral("execute procedure p_twice(:x)"));
    ASSERT_EQ(st.ColumnCount(), 2);
    EXPECT_EQ(st.Column(0).Name, QStringLiteral("Y"));
    st.SetParam(QStringLiteral("x"), Variant(21));
    st.Execute();
    ASSERT_TRUE(st.HasRow());
    EXPECT_EQ(st.Value(QStringLiteral("y")), Variant(42));
    EXPECT_EQ(st.Value(QStringLiteral("z")), Variant("twice"));

    st.Prepare(QStringLiteral("insert into t (id, v) values (:id, 5) returning id * 2, v"));
    st.SetParam(QStringLiteral("id"), Variant(8));
    st.Execute();
    ASSERT_TRUE(st.HasRow());
    EXPECT_EQ(st.Value(0), Variant(std::int64_t{16}));
    EXPECT_EQ(st.Value(1), Variant(5));
    EXPECT_EQ(st.RowsAffected(), 1);
}

// Each check reads SqlCode for the SQL code, GdsCode for the main status code and StatusCodes for
// the whole sequence. The unknown-table case also shows that a failed Prepare leaves the statement
// unprepared.
TEST_P(FbStatementAccess, ServerErrorsCarryTheirCodes)
{
    const EIBCError unique = ErrorOf(QStringLiteral("insert into t (id) values (1)"));
    EXPECT_EQ(unique.SqlCode(), -803);
    EXPECT_EQ(unique.GdsCode(), isc_unique_key_violation);
    // Only the start of the message is compared.
    EXPECT_TRUE(unique.Message().startsWith(
        QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_T\" on table \"T\"")))
        << unique.Message().toStdString();

    const EIBCError syntax = ErrorOf(QStringLiteral("selec 1 from rdb$database"));
    EXPECT_EQ(syntax.SqlCode(), -104);
    EXPECT_EQ(syntax.GdsCode(), isc_dsql_error);
    EXPECT_EQ(syntax.StatusCodes(),
              (std::vector<std::int64_t>{isc_dsql_error, isc_sqlerr, isc_dsql_token_unk_err,
                                         isc_random}));
    // The message joins one text per status entry with newlines, ending with the unknown token
    // itself.
    EXPECT_EQ(syntax.Message(), QStringLiteral("Dynamic SQL Error\nSQL error code = -104\n"
                                               "Token unknown - line 1, column 1\nselec"));

    const EIBCError unknownTable = ErrorOf(QStringLiteral("select * from nowhere"));
    EXPECT_EQ(unknownTable.SqlCode(), -204);
    EXPECT_FALSE(FStatement->Prepared());
}

// The server assigns exception numbers, so the number of E_BOOM is read from the system table
// rather than fixed. p_boom raises only for x > 10, so 5 runs cleanly and 50 raises.
TEST_P(FbStatementAccess, UserExceptionNamesItsNumber)
{
    const int number = static_cast<int>(
        QueryValue(*FAttachment, QStringLiteral("select rdb$exception_number from rdb$exceptions "
                                                "where rdb$exception_name = 'E_BOOM'"))
            .AsInt64());
    FStatement->Prepare(QStringLiteral("execute procedure p_boom(:x)"));
    FStatement->SetParam(QStringLiteral("x"), Variant(5));
    FStatement->Execute();
    FStatement->SetParam(QStringLiteral("x"), Variant(50));
    try {
        FStatement->Execute();
        FAIL() << "no exception";
    } catch (const EIBCError& error) {
        EXPECT_EQ(error.SqlCode(), -836);
        EXPECT_EQ(error.GdsCode(), isc_except);
        EXPECT_EQ(error.ExceptionNumber(), number);
        // The message gives, one per line, the exception number, its name, its text and then the
        // procedure context.
        const QStringList lines = error.Message().split(u'\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("exception %1").arg(number));
        EXPECT_EQ(lines[1], QStringLiteral("E_BOOM"));
        EXPECT_EQ(lines[2], QStringLiteral("Boom: the value was too large"));
        EXPECT_TRUE(error.Message().contains(QStringLiteral("At procedure 'P_BOOM'")));
    }
}

// One rejected assignment: a value the parameter accepts, the value that does not fit, and the
// exact message expected. An empty Param selects the first, positional parameter.
struct TMisfit
{
    const char* Param;
    Variant Good;
    Variant Value;
    const char* Message;
};

// Each case first stores a fitting value, then checks that the misfit throws EFbError naming the
// parameter, its type and the reason. After the failure the parameter is NULL rather than keeping
// the earlier good value. s counts bytes, while the UTF8 column u counts characters (4 against a
// limit of 3). " 12 " converts to an integer and "abc" does not. 2147483647 fits INTEGER and
// 3000000000 does not. Scaled by 100, 327 gives 32700, within the 16-bit storage of NUMERIC(4,2),
// while 400 gives 40000.
TEST_P(FbStatementAccess, ValueThatDoesNotFitNamesTheParameter)
{
    TFbStatement& st = *FStatement;
    st.Prepare(
        QStringLiteral("insert into t (id, v, s, w, u, n, d) values (?, :v, :s, :w, :u, :n, :d)"));
    const std::vector<TMisfit> cases{
        {"s", Variant("fits"), Variant("toolong"),
         "Cannot assign String \"toolong\" to parameter \"s\" (VARCHAR): 7 bytes, at most 5 fit"},
        {"u", Variant(QString::fromUtf8("\xd0\x96\xd0\x96\xd0\x96")),
         Variant(QString::fromUtf8("\xd0\x96\xd0\x96\xd0\x96\xd0\x96")),
         "Cannot assign String \"\xd0\x96\xd0\x96\xd0\x96\xd0\x96\" to parameter \"u\" (VARCHAR): "
         "4 characters, at most 3 fit"},
        {"w", Variant(QString::fromUtf8("\xe2\x82\xac")), Variant(QString::fromUtf8("\xd0\x96")),
         "Cannot assign String \"\xd0\x96\" to parameter \"w\" (VARCHAR): characters that WIN1252 "
         "cannot represent"},
        {"v", Variant(" 12 "), Variant("abc"),
         "Cannot assign String \"abc\" to parameter \"v\" (INTEGER): not convertible"},
        {"v", Variant(2147483647), Variant(std::int64_t{3000000000}),
         "Cannot assign Integer \"3000000000\" to parameter \"v\" (INTEGER): out of range"},
        {"n", Variant(327), Variant(400),
         "Cannot assign Integer \"400\" to parameter \"n\" (NUMERIC with scale 2): out of range"},
        {"d", Variant("2020-01-01"), Variant("someday"),
         "Cannot assign String \"someday\" to parameter \"d\" (DATE): not convertible"},
        {"", Variant(1.5e9), Variant(1.5e10),
         "Cannot assign Float \"1.5e+10\" to parameter 1 (INTEGER): out of range"},
    };
    for (const TMisfit& c : cases) {
        SCOPED_TRACE(c.Param);
        // Index 0 is the bare ? for id, which the message numbers as parameter 1.
        const int index = *c.Param ? st.ParamIndex(QString::fromLatin1(c.Param)) : 0;
        ASSERT_GE(index, 0);
        st.SetParam(index, c.Good);
        EXPECT_EQ(st.ParamValue(index), c.Good);
        try {
            st.SetParam(index, c.Value);
            ADD_FAILURE() << "accepted";
        } catch (const EFbError& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.Message));
        }
        EXPECT_EQ(st.ParamValue(index), Variant::Null());
    }
    // A parameter left NULL by a failed assignment goes to the server as NULL.
    st.SetParam(0, Variant(9));
    st.Execute();
    // Before the commit the new row is invisible to QueryValue's separate transaction, so the
    // count is 0.
    EXPECT_EQ(QueryValue(*FAttachment, QStringLiteral("select count(*) from t where id = 9")),
              Variant(0));
    FTransaction->Commit();
    // After the commit the row with id 9 exists, with every column listed here NULL because each
    // failed assignment left its parameter NULL.
    EXPECT_EQ(QueryValue(*FAttachment,
                         QStringLiteral("select count(*) from t where id = 9 and v is null and "
                                        "s is null and u is null and n is null")),
              Variant(1));
}

// Every fixture test runs twice, once per access kind.
INSTANTIATE_TEST_SUITE_P(Access, FbStatementAccess,
                         testing::Values(TAccess::Embedded, TAccess::Tcp), AccessLabel);

// Stores a non-null array the only way Firebird allows: through the array
// calls of the client, which the native layer does not offer.
void StoreArray(TFbAttachment& attachment, TFbTransaction& transaction)
{
    // The two array functions are resolved by name from the same file that TFbClientLibrary loads
    // by default.
    QLibrary client(QString::fromLatin1(TFbClientLibrary::DefaultFileName));
    auto lookupBounds = reinterpret_cast<decltype(&isc_array_lookup_bounds)>(
        client.resolve("isc_array_lookup_bounds"));
    auto putSlice =
        reinterpret_cast<decltype(&isc_array_put_slice)>(client.resolve("isc_array_put_slice"));
    ASSERT_NE(lookupBounds, nullptr);
    ASSERT_NE(putSlice, nullptr);
    const auto library = TFbClientLibrary::Load();
    // Copied into locals because the client calls take the handles' addresses.
    isc_db_handle database = attachment.State()->Handle;
    isc_tr_handle tr = transaction.State()->Handle;
    ISC_STATUS_ARRAY status{};
    ISC_ARRAY_DESC desc{};
    // The descriptor of column VALS in table A supplies the element type and bounds that put_slice
    // needs.
    ASSERT_EQ(lookupBounds(status, &database, &tr, "A", "VALS", &desc), 0);
    // A zeroed id makes put_slice create a new array; on return it holds that array's id, which
    // the update then stores.
    ISC_QUAD id{};
    int values[3] = {1, 2, 3};
    // The whole slice, three ints.
    ISC_LONG length = sizeof values;
    ASSERT_EQ(putSlice(status, &database, &tr, &id, &desc, values, &length), 0);

    // A one-variable input SQLDA that points at the array id binds it to the single ? of the
    // update.
    XSQLDA input{};
    input.version = SQLDA_VERSION1;
    input.sqln = input.sqld = 1;
    input.sqlvar[0].sqltype = SQL_ARRAY;
    input.sqlvar[0].sqllen = sizeof id;
    input.sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&id);
    // Length 0 takes the statement as null-terminated, and 3 is the SQL dialect. The update sets
    // every row of a, which holds just the one row.
    ASSERT_EQ(library->isc_dsql_execute_immediate(status, &database, &tr, 0,
                                                  "update a set vals = ?", 3, &input),
              0);
}

// A stored array is reported as non-null, but Value refuses it with a message naming the column.
// As a parameter only NULL is accepted, and it still updates the one row.
TEST(FbStatement, ArraysAreRefusedClearly)
{
    TScratchDatabase database(TAccess::Embedded);
    auto attachment = database.Connect();
    Execute(*attachment, {QStringLiteral("create table a (id integer, vals integer[3])")});
    Execute(*attachment, {QStringLiteral("insert into a (id) values (1)")});
    TFbTransaction transaction(*attachment);
    transaction.Start();
    TFbStatement select(*attachment, transaction);
    select.Prepare(QStringLiteral("select vals from a"));
    EXPECT_EQ(select.Column(0).SqlType, SQL_ARRAY);
    select.Open();
    ASSERT_TRUE(select.Fetch());
    EXPECT_EQ(select.Value(0), Variant::Null());
    // The cursor is closed and opened again, so the second fetch reads the row after StoreArray
    // has changed it in the same transaction.
    select.Close();

    StoreArray(*attachment, transaction);
    select.Open();
    ASSERT_TRUE(select.Fetch());
    EXPECT_FALSE(select.IsNull(0));
    try {
        select.Value(0);
        FAIL() << "an array was read";
    } catch (const EFbError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Column \"VALS\" is an array; arrays are not supported"));
    }
    TFbStatement update(*attachment, transaction);
    update.Prepare(QStringLiteral("update a set vals = :vals"));
    EXPECT_THROW(update.SetParam(0, Variant(1)), EFbError);
    update.SetParam(0, Variant::Null());
    update.Execute();
    EXPECT_EQ(update.RowsAffected(), 1);
}

// In the misfit test the connection sets no character set, and SetParam rejects the w value
// itself. Here SetParam accepts it. The error comes from Execute as an arithmetic exception whose
// status codes include a transliteration failure.
TEST(FbStatement, ServerConvertsWhatTheConnectionSetCannotHold)
{
    TScratchDatabase database(TAccess::Embedded);
    auto attachment = database.Connect(QStringLiteral("UTF8"));
    Execute(*attachment, {QStringLiteral("create table t (w varchar(5) character set win1252)")});
    TFbTransaction transaction(*attachment);
    transaction.Start();
    TFbStatement insert(*attachment, transaction);
    insert.Prepare(QStringLiteral("insert into t values (:w)"));
    // In a UTF8 connection the parameter is UTF8; the server finds that the
    // column's set lacks the character.
    insert.SetParam(QStringLiteral("w"), Variant(QString::fromUtf8("\xd0\x96")));
    try {
        insert.Execute();
        FAIL() << "stored";
    } catch (const EIBCError& error) {
        EXPECT_EQ(error.GdsCode(), isc_arith_except);
        EXPECT_TRUE(error.HasStatusCode(isc_transliteration_failed));
    }
}

} // namespace
