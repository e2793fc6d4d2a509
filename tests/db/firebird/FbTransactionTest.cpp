/*
 * Runs each transaction test twice, once embedded and once over TCP, each time on a new scratch
 * database holding a table t of integer ids. The fixture opens two attachments to that database.
 * The first writes through the transactions under test. The second only counts rows, so a test can
 * tell what the writer has made visible to others. The tests cover rollback on destruction,
 * retaining commit and rollback with an open cursor, what each isolation level sees of a
 * concurrent commit, the status vector of a no-wait conflict, and that calls out of order throw
 * EFbError.
 */
#include "FbTestSupport.h"

#include "db/firebird/FbError.h"

#include <iberror.h>

using namespace FbTest;

namespace {

class FbTransactionAccess : public testing::TestWithParam<TAccess>
{
protected:
    void SetUp() override
    {
        // A new scratch database for every test and access mode; the create table below relies on
        // t not existing yet.
        FDatabase = std::make_unique<TScratchDatabase>(GetParam());
        FWriter = FDatabase->Connect();
        // A second attachment to the same database: Rows reads through it, so its counts are not
        // those of the writer's own uncommitted work.
        FReader = FDatabase->Connect();
        Execute(*FWriter, {QStringLiteral("create table t (id integer primary key)")});
    }

    void Insert(TFbTransaction& transaction, int id)
    {
        // The statement runs on the writer attachment inside the caller's transaction, so the row
        // stays uncommitted until that transaction commits.
        TFbStatement statement(*FWriter, transaction);
        statement.Prepare(QStringLiteral("insert into t values (:id)"));
        statement.SetParam(QStringLiteral("id"), Variant(id));
        statement.Execute();
    }

    // Rows of t that another attachment sees.
    std::int64_t Rows()
    {
        return QueryValue(*FReader, QStringLiteral("select count(*) from t")).AsInt64();
    }

    std::unique_ptr<TScratchDatabase> FDatabase;
    std::unique_ptr<TFbAttachment> FWriter;
    std::unique_ptr<TFbAttachment> FReader;
};

// Names each instantiation after its access mode, for gtest's generated test names.
std::string AccessLabel(const testing::TestParamInfo<TAccess>& info)
{
    return AccessName(info.param);
}

TEST_P(FbTransactionAccess, DestroyingAnActiveTransactionRollsItBack)
{
    {
        // The transaction goes out of scope still active, with one uncommitted row; the count of 0
        // expected after the scope shows its destructor rolled it back.
        TFbTransaction transaction(*FWriter);
        transaction.Start();
        Insert(transaction, 1);
        EXPECT_TRUE(transaction.Active());
    }
    EXPECT_EQ(Rows(), 0);
    // The attachment is still usable, and committed work is seen.
    TFbTransaction transaction(*FWriter);
    // A second transaction on the same attachment starts after the first was torn down; its
    // committed row is the only one the reader then counts.
    transaction.Start();
    Insert(transaction, 2);
    transaction.Commit();
    EXPECT_FALSE(transaction.Active());
    EXPECT_EQ(Rows(), 1);
}

TEST_P(FbTransactionAccess, CommitRetainingKeepsTheTransactionAndItsCursor)
{
    TFbTransaction transaction(*FWriter);
    transaction.Start();
    Insert(transaction, 1);
    Insert(transaction, 2);
    // The cursor belongs to the same transaction and has fetched id 1; CommitRetaining must leave
    // it open, so the next Fetch still returns id 2 and a third finds no more rows.
    TFbStatement cursor(*FWriter, transaction);
    cursor.Prepare(QStringLiteral("select id from t order by id"));
    cursor.Open();
    ASSERT_TRUE(cursor.Fetch());
    transaction.CommitRetaining();
    EXPECT_TRUE(transaction.Active());
    EXPECT_EQ(Rows(), 2);
    ASSERT_TRUE(cursor.Fetch());
    EXPECT_EQ(cursor.Value(0), Variant(2));
    EXPECT_FALSE(cursor.Fetch());

    Insert(transaction, 3);
    // Undoes only row 3, inserted after the retaining commit: the count stays 2 and the
    // transaction stays active.
    transaction.RollbackRetaining();
    EXPECT_TRUE(transaction.Active());
    EXPECT_EQ(Rows(), 2);

    // A full commit closes the cursor on the server.
    cursor.Open();
    ASSERT_TRUE(cursor.Fetch());
    transaction.Commit();
    // After the full Commit the transaction is inactive and fetching on the reopened cursor
    // throws; Close afterwards must still succeed for the test to pass.
    EXPECT_THROW(cursor.Fetch(), EFbError);
    cursor.Close();
}

TEST_P(FbTransactionAccess, IsolationLevels)
{
    // All three start before the writer commits. Their counts afterwards show each level's rule:
    // the snapshot still sees 0 rows, and both read-committed kinds see the new row.
    TFbTransaction snapshot(*FReader, TFbIsolation::Snapshot);
    TFbTransaction readCommitted(*FReader, TFbIsolation::ReadCommitted);
    TFbTransaction readOnly(*FReader, TFbIsolation::ReadOnlyReadCommitted);
    snapshot.Start();
    readCommitted.Start();
    readOnly.Start();
    // Counts t in the given transaction on the reader attachment; the Fetch result is not checked
    // because count(*) always yields one row.
    const auto count = [&](TFbTransaction& transaction) {
        TFbStatement statement(*FReader, transaction);
        statement.Prepare(QStringLiteral("select count(*) from t"));
        statement.Open();
        statement.Fetch();
        return statement.Value(0).AsInt64();
    };
    EXPECT_EQ(count(snapshot), 0);

    TFbTransaction writer(*FWriter);
    writer.Start();
    Insert(writer, 1);
    writer.Commit();

    EXPECT_EQ(count(snapshot), 0);
    EXPECT_EQ(count(readCommitted), 1);
    EXPECT_EQ(count(readOnly), 1);

    // Writing through the read-only transaction must fail with the read-only status code; if
    // Execute returns, the test fails.
    TFbStatement insert(*FReader, readOnly);
    insert.Prepare(QStringLiteral("insert into t values (2)"));
    try {
        insert.Execute();
        FAIL() << "a read-only transaction wrote";
    } catch (const EIBCError& error) {
        EXPECT_EQ(error.GdsCode(), isc_read_only_trans);
        EXPECT_EQ(error.SqlCode(), -817);
    }
}

TEST_P(FbTransactionAccess, NoWaitFailsAtOnceOnAnUpdateConflict)
{
    // Row 1 exists before either transaction starts, so both updates below target the same row.
    Execute(*FWriter, {QStringLiteral("insert into t values (1)")});
    TFbTransaction first(*FWriter);
    first.Start();
    TFbStatement update(*FWriter, first);
    update.Prepare(QStringLiteral("update t set id = 2"));
    // The first transaction now holds an uncommitted update of that row and stays open until the
    // test ends.
    update.Execute();
    TFbTransaction second(*FReader, TFbIsolation::ReadCommitted);
    // With wait, Execute would block on the first transaction, which never ends before it, and the
    // test would hang; no-wait makes it fail at once.
    second.SetWait(false);
    second.Start();
    TFbStatement conflicting(*FReader, second);
    conflicting.Prepare(QStringLiteral("update t set id = 3"));
    try {
        conflicting.Execute();
        FAIL() << "no conflict";
    } catch (const EIBCError& error) {
        // Firebird words a no-wait update conflict as a deadlock.
        EXPECT_EQ(error.GdsCode(), isc_deadlock);
        EXPECT_EQ(error.SqlCode(), -913);
        // The whole status vector: the primary deadlock code, then the two codes that detail the
        // conflict, in that order.
        EXPECT_EQ(error.StatusCodes(), (std::vector<std::int64_t>{isc_deadlock, isc_update_conflict,
                                                                  isc_concurrent_transaction}));
        EXPECT_TRUE(error.Message().startsWith(
            QStringLiteral("deadlock\nupdate conflicts with concurrent update\n")));
    }
}

TEST_P(FbTransactionAccess, EndedTransactionRefusesWork)
{
    // A transaction that was never started is inactive; both Commit and preparing a statement in
    // it throw.
    TFbTransaction transaction(*FWriter);
    EXPECT_FALSE(transaction.Active());
    EXPECT_THROW(transaction.Commit(), EFbError);
    TFbStatement statement(*FWriter, transaction);
    EXPECT_THROW(statement.Prepare(QStringLiteral("select 1 from rdb$database")), EFbError);
    transaction.Start();
    // Starting twice throws, and once Rollback has ended it a second Rollback throws too.
    EXPECT_THROW(transaction.Start(), EFbError);
    transaction.Rollback();
    EXPECT_THROW(transaction.Rollback(), EFbError);
}

// Every test above runs once embedded and once over TCP.
INSTANTIATE_TEST_SUITE_P(Access, FbTransactionAccess,
                         testing::Values(TAccess::Embedded, TAccess::Tcp), AccessLabel);

} // namespace
