// Statements broken off from another thread, and connections that break
// under a running fetch.

#include "FbTestSupport.h"
#include "TcpRelay.h"

#include "db/firebird/FbClientLibrary.h"
#include "db/firebird/FbError.h"

#include <iberror.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace FbTest;

namespace {

std::string AccessLabel(const testing::TestParamInfo<TAccess>& info)
{
    return AccessName(info.param);
}

class FbCancel : public testing::TestWithParam<TAccess>
{};

TEST_P(FbCancel, AnotherThreadBreaksOffARunningStatement)
{
    TScratchDatabase database(GetParam());
    auto attachment = database.Connect();
    auto monitor = database.Connect();
    const Variant id =
        QueryValue(*attachment, QStringLiteral("select current_connection from rdb$database"));
    TFbTransaction transaction(*attachment);
    transaction.Start();
    TFbStatement statement(*attachment, transaction);
    // Some 850 million rows: minutes of work, but not endless should the
    // cancel fail.
    statement.Prepare(QStringLiteral("select count(*) from rdb$fields a, rdb$fields b, "
                                     "rdb$fields c, rdb$types d"));

    // The request is sent once the server reports the statement running: a
    // Firebird 3 server reads a request that arrives together with the fetch
    // only after the fetch (see TFbAttachment::Cancel).
    std::atomic<bool> ended{false};
    std::atomic<int> accepted{0};
    std::thread canceller([&] {
        const QString running =
            QStringLiteral("select count(*) from mon$statements where mon$state = 1 and "
                           "mon$attachment_id = %1")
                .arg(id.AsInt64());
        while (!ended && QueryValue(*monitor, running).AsInt64() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!ended) {
            if (attachment->Cancel())
                ++accepted;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    try {
        statement.Open();
        statement.Fetch();
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const EIBCError& error) {
        EXPECT_EQ(error.GdsCode(), isc_cancelled);
        EXPECT_EQ(error.Message(), QStringLiteral("operation was cancelled"));
    }
    ended = true;
    canceller.join();
    EXPECT_GT(accepted.load(), 0);

    // The attachment and its transaction carry on.
    EXPECT_TRUE(transaction.Active());
    statement.Close();
    statement.Prepare(QStringLiteral("select count(*) from rdb$database"));
    statement.Open();
    ASSERT_TRUE(statement.Fetch());
    EXPECT_EQ(statement.Value(0), Variant(std::int64_t{1}));
    EXPECT_FALSE(attachment->Cancel());
}

INSTANTIATE_TEST_SUITE_P(Access, FbCancel, testing::Values(TAccess::Embedded, TAccess::Tcp),
                         AccessLabel);

TEST(FbConnectionLoss, FetchFailsClearlyAndEveryHandleIsReleased)
{
    TScratchDatabase database(TAccess::Tcp);
    TTcpRelay relay(Port());
    TFbConnectParams params = database.ConnectParams();
    params.Database = DatabaseString(TAccess::Tcp, database.Path(), relay.Port());

    auto attachment = std::make_unique<TFbAttachment>();
    attachment->Attach(params);
    auto transaction = std::make_unique<TFbTransaction>(*attachment);
    transaction->Start();
    auto statement = std::make_unique<TFbStatement>(*attachment, *transaction);
    // More rows than one batch of the wire protocol holds.
    statement->Prepare(QStringLiteral("select a.rdb$field_name, b.rdb$field_name "
                                      "from rdb$fields a, rdb$fields b"));
    statement->Open();
    ASSERT_TRUE(statement->Fetch());
    relay.Cut();
    int rows = 1;
    try {
        while (statement->Fetch())
            ++rows;
        ADD_FAILURE() << "every row arrived";
    } catch (const EIBCError& error) {
        EXPECT_EQ(error.SqlCode(), -902);
        EXPECT_EQ(error.GdsCode(), isc_net_read_err);
        EXPECT_EQ(error.Message(), QStringLiteral("Error reading data from the connection."));
    }
    EXPECT_LT(rows, 150 * 150);

    const std::uint32_t statementHandle = statement->NativeHandle();
    const std::uint32_t transactionHandle = transaction->State()->Handle;
    const std::uint32_t databaseHandle = attachment->State()->Handle;
    ASSERT_NE(statementHandle, 0u);
    ASSERT_NE(transactionHandle, 0u);
    ASSERT_NE(databaseHandle, 0u);
    // Destruction after the loss raises nothing and releases every handle.
    EXPECT_NO_THROW(statement.reset());
    EXPECT_NO_THROW(transaction.reset());
    EXPECT_NO_THROW(attachment.reset());

    // The client library no longer knows the handles.
    const auto library = TFbClientLibrary::Load();
    ISC_STATUS_ARRAY status{};
    isc_stmt_handle oldStatement = statementHandle;
    EXPECT_EQ(library->isc_dsql_free_statement(status, &oldStatement, DSQL_drop),
              isc_bad_stmt_handle);
    isc_tr_handle oldTransaction = transactionHandle;
    EXPECT_EQ(library->isc_rollback_transaction(status, &oldTransaction), isc_bad_trans_handle);
    isc_db_handle oldDatabase = databaseHandle;
    EXPECT_EQ(library->isc_detach_database(status, &oldDatabase), isc_bad_db_handle);

    // A new connection works, through the relay and directly.
    for (const QString& target : {params.Database, database.DatabaseString()}) {
        SCOPED_TRACE(target.toStdString());
        TFbAttachment again;
        TFbConnectParams fresh = params;
        fresh.Database = target;
        again.Attach(fresh);
        EXPECT_EQ(QueryValue(again, QStringLiteral("select 1 from rdb$database")), Variant(1));
    }
    EXPECT_EQ(relay.Accepted(), 2);
}

} // namespace
