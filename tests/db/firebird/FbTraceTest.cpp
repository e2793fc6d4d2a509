/*
 * Tests TFbTrace, a process-wide list of listeners that receives a text for each client call.
 * TCollector keeps a listener registered for its lifetime and guards the texts behind a mutex,
 * since Emit may call it from any thread. The tests check three things. A create, query and drop
 * cycle reports its calls in order with the password masked. A removed listener is not called
 * again while other threads emit. A listener may remove itself or throw without disturbing later
 * emits or the database call it watches.
 */
#include "FbTestSupport.h"

#include "db/firebird/FbTrace.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace FbTest;

namespace {

// Collects what the trace sends while it lives.
class TCollector
{
public:
    TCollector()
        : FId(TFbTrace::AddListener([this](const QString& text) {
              const std::lock_guard lock(FLock);
              FTexts << text;
          }))
    {}
    ~TCollector() { Stop(); }
    void Stop()
    {
        // Id 0 marks the listener as removed, so Stop may run from the test and again from the
        // destructor without a second removal.
        if (FId != 0)
            TFbTrace::RemoveListener(FId);
        FId = 0;
    }
    QStringList Texts() const
    {
        const std::lock_guard lock(FLock);
        return FTexts;
    }

private:
    mutable std::mutex FLock;
    QStringList FTexts;
    // Id from AddListener, reset to 0 by Stop.
    int FId;
};

TEST(FbTrace, EveryClientCallIsReported)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("trace.fdb"));
    TCollector collector;
    // Active turns true once any listener is registered.
    EXPECT_TRUE(TFbTrace::Active());
    {
        TFbAttachment attachment;
        attachment.ExecuteCreateDatabase(
            QStringLiteral("create database '%1' user '%2' password '%3'")
                .arg(path, User(), Password()));
        {
            TFbTransaction transaction(attachment);
            transaction.Start();
            TFbStatement statement(attachment, transaction);
            statement.Prepare(QStringLiteral("select 1 from rdb$database where 1 = :one"));
            statement.SetParam(QStringLiteral("one"), Variant(1));
            statement.Open();
            EXPECT_TRUE(statement.Fetch());
            statement.Close();
            transaction.Commit();
        }
        attachment.Drop();
    }
    collector.Stop();
    const QStringList texts = collector.Texts();
    // The create text shows the password as *** and query texts show markers as ?. The statement
    // is freed with close after the fetch and with drop after the commit, when it leaves its
    // scope.
    const QStringList expected{
        QStringLiteral("isc_dsql_execute_immediate: create database '%1' user '%2' password '***'")
            .arg(path, User()),
        QStringLiteral("isc_start_multiple"),
        QStringLiteral("isc_dsql_allocate_statement"),
        QStringLiteral("isc_dsql_prepare: select 1 from rdb$database where 1 = ?"),
        QStringLiteral("isc_dsql_describe_bind"),
        QStringLiteral("isc_dsql_execute: select 1 from rdb$database where 1 = ?"),
        QStringLiteral("isc_dsql_fetch"),
        QStringLiteral("isc_dsql_free_statement: close"),
        QStringLiteral("isc_commit_transaction"),
        QStringLiteral("isc_dsql_free_statement: drop"),
        QStringLiteral("isc_drop_database"),
    };
    // In this order, with other calls (information requests) in between.
    qsizetype at = 0;
    // Each search starts just after the previous match, so order is enforced while other calls in
    // between are allowed.
    for (const QString& text : expected) {
        const qsizetype found = texts.indexOf(text, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << text.toStdString();
        if (found >= 0)
            at = found + 1;
    }
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(Password())) << text.toStdString();
    // The collector has already stopped, so its texts must stay at this count while another attach
    // fails.
    const qsizetype count = texts.size();
    TFbAttachment quiet;
    TFbConnectParams missing;
    missing.Database = folder.File(QStringLiteral("missing.fdb"));
    EXPECT_THROW(quiet.Attach(missing), Exception);
    EXPECT_EQ(collector.Texts().size(), count);
}

// Four threads emit 2000 texts each while the main thread adds and removes a short-lived listener
// 500 times. Any call that arrives once RemoveListener has returned counts as late. The stable
// listener must see 4 * 2000 + 500 = 8500 texts.
TEST(FbTrace, RemovedListenerIsNeverCalledAgain)
{
    constexpr int Threads = 4;
    constexpr int TextsPerThread = 2000;
    std::atomic<int> stable{0};
    const int stableId = TFbTrace::AddListener([&](const QString&) { ++stable; });

    std::vector<std::thread> emitters;
    for (int t = 0; t < Threads; ++t)
        emitters.emplace_back([] {
            for (int i = 0; i < TextsPerThread; ++i)
                TFbTrace::Emit(QStringLiteral("text"));
        });
    constexpr int Rounds = 500;
    int lateCalls = 0;
    for (int round = 0; round < Rounds; ++round) {
        // The flags are shared, not captured by reference, so they stay alive for any copy of the
        // listener still held after the round ends.
        auto removed = std::make_shared<std::atomic<bool>>(false);
        auto late = std::make_shared<std::atomic<int>>(0);
        const int id = TFbTrace::AddListener([removed, late](const QString&) {
            if (*removed)
                ++*late;
        });
        TFbTrace::RemoveListener(id);
        *removed = true;
        // Emitted from this thread straight after removal, so a listener still registered would be
        // caught.
        TFbTrace::Emit(QStringLiteral("after removal"));
        lateCalls += *late;
    }
    for (auto& thread : emitters)
        thread.join();
    TFbTrace::RemoveListener(stableId);
    EXPECT_EQ(lateCalls, 0);
    EXPECT_EQ(stable.load(), Threads * TextsPerThread + Rounds);
    EXPECT_FALSE(TFbTrace::Active());
}

// A listener that removes itself during its call is gone for the next Emit, so two emits give
// calls of 1. The throwing listener stays registered through the database work below to show that
// its exception does not reach Connect.
TEST(FbTrace, ListenerMayRemoveItselfAndMayFail)
{
    int calls = 0;
    int id = 0;
    id = TFbTrace::AddListener([&](const QString&) {
        ++calls;
        TFbTrace::RemoveListener(id);
    });
    const int failing = TFbTrace::AddListener(
        [](const QString&) -> void { throw std::runtime_error("listener failure"); });
    TFbTrace::Emit(QStringLiteral("one"));
    TFbTrace::Emit(QStringLiteral("two"));
    EXPECT_EQ(calls, 1);
    // A failing listener does not fail the database call it watches.
    TScratchDatabase database(TAccess::Embedded);
    auto attachment = database.Connect();
    EXPECT_TRUE(attachment->Connected());
    TFbTrace::RemoveListener(failing);
}

} // namespace
