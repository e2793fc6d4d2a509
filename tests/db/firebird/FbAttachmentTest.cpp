/*
 * Tests TFbAttachment against throwaway databases, running most cases twice through TEST_P, once
 * embedded and once over TCP. Each test builds a TScratchDatabase or a temporary folder, attaches,
 * and checks what the attachment reports: info items, the server version, the user list, per-table
 * counts, the CREATE DATABASE statement, dialect handling and what detaching does to open
 * transactions and statements. Connection failures are checked for their SQL code, GDS code and
 * message prefix. The last test destroys the attachment before its transaction and statement,
 * which must then refuse work.
 */
#include "FbTestSupport.h"

#include "db/firebird/FbError.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iberror.h>

using namespace FbTest;

namespace {

// The fixture holds no state of its own; GetParam() supplies the TAccess that picks embedded or
// TCP access for each case.
class FbAttachmentAccess : public testing::TestWithParam<TAccess>
{};

// Names each instantiated case after its access mode, so the test name ends in the mode's name
// rather than a numeric index.
std::string AccessLabel(const testing::TestParamInfo<TAccess>& info)
{
    return AccessName(info.param);
}

TEST_P(FbAttachmentAccess, CreatedDatabaseReportsItsInformation)
{
    TFbCreateParams create;
    create.PageSize = 16384;
    create.DefaultCharacterSet = QStringLiteral("UTF8");
    TScratchDatabase database(GetParam(), create);
    auto attachment = database.Connect();
    ASSERT_TRUE(attachment->Connected());

    // The page size given in the create parameters must come back unchanged through the info call.
    EXPECT_EQ(attachment->InfoInteger(FbInfo::PageSize), 16384);
    EXPECT_EQ(attachment->InfoInteger(FbInfo::OdsVersion), 12);
    EXPECT_EQ(attachment->InfoInteger(FbInfo::OdsMinorVersion), 0);
    EXPECT_EQ(attachment->InfoInteger(FbInfo::DbReadOnly), 0);
    EXPECT_EQ(attachment->InfoInteger(FbInfo::NoReserve), 0);
    EXPECT_EQ(attachment->InfoInteger(FbInfo::SweepInterval), 20000);
    EXPECT_EQ(attachment->InfoInteger(FbInfo::ForcedWrites), 1);
    EXPECT_EQ(attachment->InfoInteger(FbInfo::DbSqlDialect), 3);
    EXPECT_GT(attachment->InfoInteger(FbInfo::Allocation), 0);
    EXPECT_GT(attachment->InfoInteger(FbInfo::NumBuffers), 0);
    EXPECT_GT(attachment->InfoInteger(FbInfo::CurrentMemory), 0);
    EXPECT_GE(attachment->InfoInteger(FbInfo::MaxMemory),
              attachment->InfoInteger(FbInfo::CurrentMemory));
    // The fetch counter is read before the query and again after it; a rise shows that the value
    // is live for this attachment and not fixed at connect time.
    const std::int64_t fetches = attachment->InfoInteger(FbInfo::Fetches);
    EXPECT_EQ(
        QueryValue(*attachment, QStringLiteral("select count(*) from rdb$relations")).AsInt64() > 0,
        true);
    EXPECT_GT(attachment->InfoInteger(FbInfo::Fetches), fetches);
    EXPECT_GE(attachment->InfoInteger(FbInfo::Reads), 0);
    EXPECT_GE(attachment->InfoInteger(FbInfo::Writes), 0);
    EXPECT_GE(attachment->InfoInteger(FbInfo::Marks), 0);

    // The server version comes back as a list of lines, and only the first is checked; on failure
    // the whole list is printed joined by '|'.
    const QStringList version = attachment->ServerVersion();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_TRUE(version.front().contains(QStringLiteral("Firebird 3.0")))
        << version.join('|').toStdString();
    // The default character set from the create parameters is visible in rdb$database, trimmed
    // because the stored name is padded.
    EXPECT_EQ(QueryValue(*attachment,
                         QStringLiteral("select trim(rdb$character_set_name) from rdb$database")),
              Variant("UTF8"));
}

TEST_P(FbAttachmentAccess, UserNamesListEveryAttachment)
{
    TScratchDatabase database(GetParam());
    auto first = database.Connect();
    auto second = database.Connect();
    const QString user = User().toUpper();
    // Both attachments log in as the same user, so the name appears once per attachment with
    // duplicates kept; it is compared in upper case, the case the name is checked in.
    EXPECT_EQ(first->UserNames(), QStringList({user, user}));
    second->Detach();
    EXPECT_EQ(first->UserNames(), QStringList({user}));
}

TEST_P(FbAttachmentAccess, TableCountsFollowTheWork)
{
    TScratchDatabase database(GetParam());
    auto attachment = database.Connect();
    Execute(*attachment, {QStringLiteral("create table t (id integer)")});
    // TableCounts reports by relation id, not by name, so the id of T is looked up first; the
    // unquoted name is stored as upper-case 'T'.
    const int relation = static_cast<int>(
        QueryValue(*attachment, QStringLiteral("select rdb$relation_id from rdb$relations "
                                               "where rdb$relation_name = 'T'"))
            .AsInt64());
    // Returns 0 when the table is missing from the list, so a table with no activity of the asked
    // kind reads as zero rather than failing.
    const auto countOf = [&](int item) {
        for (const TFbTableCount& entry : attachment->TableCounts(item))
            if (entry.RelationId == relation)
                return entry.Count;
        return std::int64_t{0};
    };
    EXPECT_EQ(countOf(FbInfo::InsertCount), 0);
    Execute(*attachment,
            {QStringLiteral("insert into t values (1)"), QStringLiteral("insert into t values (2)"),
             QStringLiteral("insert into t values (3)"),
             QStringLiteral("update t set id = id + 10 where id > 1"),
             QStringLiteral("delete from t where id = 1")});
    // Three inserts give 3; the update matches ids 2 and 3, giving 2; the delete matches id 1,
    // giving 1.
    EXPECT_EQ(countOf(FbInfo::InsertCount), 3);
    EXPECT_EQ(countOf(FbInfo::UpdateCount), 2);
    EXPECT_EQ(countOf(FbInfo::DeleteCount), 1);
    const std::int64_t reads = countOf(FbInfo::ReadSeqCount);
    EXPECT_EQ(QueryValue(*attachment, QStringLiteral("select count(*) from t")), Variant(2));
    // count(*) reads both remaining rows sequentially, so the sequential read count rises by
    // exactly 2.
    EXPECT_EQ(countOf(FbInfo::ReadSeqCount), reads + 2);
    // PageSize is not a per-table count item, so asking TableCounts for it must raise EFbError.
    EXPECT_THROW(attachment->TableCounts(FbInfo::PageSize), EFbError);
}

TEST_P(FbAttachmentAccess, CreateDatabaseStatement)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("made.fdb"));
    TFbAttachment attachment;
    // Called on an unattached object, the statement creates the file and leaves the attachment
    // connected to it; the page size and character set in the text must then be reported back.
    attachment.ExecuteCreateDatabase(
        QStringLiteral("CREATE DATABASE '%1' USER '%2' PASSWORD '%3' PAGE_SIZE 4096 "
                       "DEFAULT CHARACTER SET WIN1252")
            .arg(DatabaseString(GetParam(), path), User(), Password()));
    ASSERT_TRUE(attachment.Connected());
    EXPECT_EQ(attachment.InfoInteger(FbInfo::PageSize), 4096);
    EXPECT_EQ(QueryValue(attachment,
                         QStringLiteral("select trim(rdb$character_set_name) from rdb$database")),
              Variant("WIN1252"));
    EXPECT_TRUE(QFile::exists(path));
    // Drop both disconnects and deletes the database file, which the two checks after it confirm.
    attachment.Drop();
    EXPECT_FALSE(attachment.Connected());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_P(FbAttachmentAccess, DialectOneDatabase)
{
    TFbCreateParams create;
    create.Dialect = 1;
    TScratchDatabase database(GetParam(), create);
    // The connection asks for dialect 3, but the database was created in dialect 1.
    auto attachment = database.Connect(QString(), 3);
    EXPECT_EQ(attachment->DatabaseDialect(), 1);
    // Statements follow the older dialect of the database.
    EXPECT_EQ(attachment->Dialect(), 1);
    Execute(*attachment, {QStringLiteral("create table t (d date)")});
    // In dialect 1 a DATE column holds date and time, so the time part of the literal is kept and
    // read back as a timestamp.
    Execute(*attachment, {QStringLiteral("insert into t values ('2024-02-29 13:14:15')")});
    EXPECT_EQ(QueryValue(*attachment, QStringLiteral("select d from t")),
              Variant(TSqlTimestamp{QDate(2024, 2, 29), TSqlTime::FromParts(13, 14, 15)}));
}

TEST_P(FbAttachmentAccess, DetachRollsBackRunningWork)
{
    TScratchDatabase database(GetParam());
    auto attachment = database.Connect();
    Execute(*attachment, {QStringLiteral("create table t (id integer)")});
    TFbTransaction transaction(*attachment);
    transaction.Start();
    TFbStatement statement(*attachment, transaction);
    statement.Prepare(QStringLiteral("insert into t values (1)"));
    statement.Execute();
    // Detaching while the transaction is active and the statement has run must end the transaction
    // and unprepare the statement, so a further Execute throws.
    attachment->Detach();
    EXPECT_FALSE(transaction.Active());
    EXPECT_FALSE(statement.Prepared());
    EXPECT_THROW(statement.Execute(), EFbError);

    attachment->Attach(database.ConnectParams());
    // A count of 0 shows the uncommitted insert was rolled back by the detach, not committed.
    EXPECT_EQ(QueryValue(*attachment, QStringLiteral("select count(*) from t")), Variant(0));
    // The old transaction object starts afresh on the new attachment.
    transaction.Start();
    EXPECT_TRUE(transaction.Active());
    transaction.Rollback();
}

// Every TEST_P above runs once for each listed access mode, labelled by AccessLabel.
INSTANTIATE_TEST_SUITE_P(Access, FbAttachmentAccess,
                         testing::Values(TAccess::Embedded, TAccess::Tcp), AccessLabel);

// A port on which nothing listens.
int ClosedPort()
{
    // Binding to port 0 on loopback lets the kernel pick a free port, and getsockname reads which
    // one it chose.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port");
    // Closing the probe leaves the port with no listener, so a connect to it is refused.
    close(probe);
    return ntohs(address.sin_port);
}

// One expected connect failure: a trace label, a builder that alters the scratch database's
// connect parameters, and the SQL code, GDS code and message prefix the error must carry.
struct TConnectFailure
{
    const char* Case;
    std::function<TFbConnectParams(const TScratchDatabase&)> Params;
    int SqlCode;
    std::int64_t GdsCode;
    const char* MessageStart;
};

// Only the TCP scratch database is needed; the embedded case reaches the missing file through its
// plain path, the server case through a TCP database string.
TEST(FbAttachment, ConnectFailuresCarryTheirCodes)
{
    TScratchDatabase database(TAccess::Tcp);
    TTempFolder folder;
    const QString missing = folder.File(QStringLiteral("missing.fdb"));
    const std::vector<TConnectFailure> cases{
        {"wrong password",
         [](const TScratchDatabase& db) {
             TFbConnectParams params = db.ConnectParams();
             params.Password += QStringLiteral("-wrong");
             return params;
         },
         -902, isc_login, "Your user name and password are not defined"},
        {"missing file, embedded",
         [&](const TScratchDatabase& db) {
             TFbConnectParams params = db.ConnectParams();
             params.Database = missing;
             return params;
         },
         -902, isc_io_error, "I/O error during \"open\" operation for file"},
        {"missing file, server",
         [&](const TScratchDatabase& db) {
             TFbConnectParams params = db.ConnectParams();
             params.Database = DatabaseString(TAccess::Tcp, missing);
             return params;
         },
         -902, isc_io_error, "I/O error during \"open\" operation for file"},
        {"closed port",
         [](const TScratchDatabase& db) {
             TFbConnectParams params = db.ConnectParams();
             params.Database = DatabaseString(TAccess::Tcp, db.Path(), ClosedPort());
             return params;
         },
         -902, isc_network_error, "Unable to complete network request to host"},
    };
    for (const TConnectFailure& c : cases) {
        SCOPED_TRACE(c.Case);
        // A fresh attachment for each case, so a failed attach in one case cannot affect the next.
        TFbAttachment attachment;
        try {
            attachment.Attach(c.Params(database));
            ADD_FAILURE() << "connected";
        } catch (const EIBCError& error) {
            EXPECT_EQ(error.SqlCode(), c.SqlCode);
            EXPECT_EQ(error.GdsCode(), c.GdsCode);
            // The first entry of the status vector must be the same GDS code as the one reported.
            EXPECT_EQ(error.StatusCodes().front(), c.GdsCode);
            EXPECT_TRUE(error.Message().startsWith(QString::fromUtf8(c.MessageStart)))
                << error.Message().toStdString();
        }
        // Whatever the failure, the attachment must not report itself connected afterwards.
        EXPECT_FALSE(attachment.Connected());
    }
}

TEST(FbAttachment, UnknownCharacterSetIsRefusedBeforeConnecting)
{
    TFbAttachment attachment;
    TFbConnectParams params;
    // The path does not exist, so getting the character set message rather than an I/O error shows
    // the name is checked before any connect is tried.
    params.Database = QStringLiteral("/nonexistent/x.fdb");
    params.CharacterSet = QStringLiteral("KLINGON");
    try {
        attachment.Attach(params);
        FAIL() << "connected";
    } catch (const EFbError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unknown character set \"KLINGON\""));
    }
}

TEST(FbAttachment, DestroyingTheAttachmentFirstLeavesOthersHarmless)
{
    TScratchDatabase database(TAccess::Embedded);
    auto attachment = database.Connect();
    auto transaction = std::make_unique<TFbTransaction>(*attachment);
    transaction->Start();
    auto statement = std::make_unique<TFbStatement>(*attachment, *transaction);
    statement->Prepare(QStringLiteral("select 1 from rdb$database"));
    statement->Open();
    // The attachment goes first while the transaction is active and a cursor is open; the
    // transaction must then report inactive, Fetch must throw, and the later resets must complete.
    attachment.reset();
    EXPECT_FALSE(transaction->Active());
    EXPECT_THROW(statement->Fetch(), EFbError);
    statement.reset();
    transaction.reset();
}

} // namespace
