// The cost of one evaluation round trip, the unit every debugger step pays:
// prepare "select <expression> from RDB$DATABASE", open, fetch one row,
// close. Once through TDBW_Dataset, once with bare ISC calls, embedded and
// over TCP; each expression text is new, as the debugger's are.
//
//   bench_eval_roundtrip [iterations]     (credentials from scripts/test.env)

#include "BenchSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/firebird/DBW_InterBase.h"

#include <ibase.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::CreateDatabase;
using bench::DropDatabase;
using bench::Env;

// Each index gives a new text, so no statement can match an earlier one. For 5 the select is (5 *
// 2) || cast('5' as varchar(10)); for 102 the cast is '5' again, but the number part (102 * 2)
// differs.
QString Expression(int i)
{
    return QStringLiteral("select (%1 * 2) || cast('%2' as varchar(10)) from RDB$DATABASE").arg(i).arg(i % 97);
}

// fb_interpret moves the vector pointer past each message it formats, so the loop prints the whole
// status chain. The process exits with 1 on the first failure.
[[noreturn]] void Fail(const char* what, const ISC_STATUS* status)
{
    std::fprintf(stderr, "%s failed:\n", what);
    const ISC_STATUS* vector = status;
    char message[512];
    while (fb_interpret(message, sizeof message, &vector))
        std::fprintf(stderr, "  %s\n", message);
    std::exit(1);
}

// The same sequence with nothing between the caller and the client library.
class BareIsc
{
public:
    // Builds a parameter block from the version byte and then, for each item, its tag, a one-byte
    // length and the bytes, using the same UTF8 character set Layer asks for. It then attaches,
    // starts one transaction kept for every round trip, and allocates an output descriptor with
    // room for four columns.
    explicit BareIsc(const QByteArray& database)
    {
        const QByteArray user = Env("TAMRIN_TEST_USER").toUtf8();
        const QByteArray password = Env("TAMRIN_TEST_PASSWORD").toUtf8();
        std::vector<char> dpb{isc_dpb_version1};
        auto add = [&dpb](char item, const QByteArray& value) {
            dpb.push_back(item);
            dpb.push_back(static_cast<char>(value.size()));
            dpb.insert(dpb.end(), value.begin(), value.end());
        };
        add(isc_dpb_user_name, user);
        add(isc_dpb_password, password);
        add(isc_dpb_lc_ctype, "UTF8");
        if (isc_attach_database(FStatus, 0, database.constData(), &FDb, static_cast<short>(dpb.size()),
                                dpb.data()))
            Fail("isc_attach_database", FStatus);
        static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
        if (isc_start_transaction(FStatus, &FTr, 1, &FDb, static_cast<unsigned short>(sizeof tpb), tpb))
            Fail("isc_start_transaction", FStatus);
        FOut = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(4)));
        FOut->version = SQLDA_VERSION1;
        FOut->sqln = 4;
    }
    ~BareIsc()
    {
        isc_rollback_transaction(FStatus, &FTr);
        isc_detach_database(FStatus, &FDb);
        std::free(FOut);
    }

    // Allocates, prepares, executes, fetches and drops a statement on every call, so the prepare
    // cost is paid each time, as for a new debugger text. FOut is reused and described anew by
    // each prepare. Any nonzero fetch result, including end of rows, aborts the run.
    void RoundTrip(const QByteArray& sql)
    {
        isc_stmt_handle stmt = 0;
        if (isc_dsql_allocate_statement(FStatus, &FDb, &stmt))
            Fail("isc_dsql_allocate_statement", FStatus);
        if (isc_dsql_prepare(FStatus, &FTr, &stmt, 0, sql.constData(), 3, FOut))
            Fail("isc_dsql_prepare", FStatus);
        // Buffers as wide as the server describes the columns.
        char buffers[4][64];
        short nulls[4];
        // Binds only the columns the prepare described, and at most four.
        for (int i = 0; i < FOut->sqld && i < 4; ++i) {
            FOut->sqlvar[i].sqldata = buffers[i];
            FOut->sqlvar[i].sqlind = &nulls[i];
        }
        if (isc_dsql_execute(FStatus, &FTr, &stmt, 3, nullptr))
            Fail("isc_dsql_execute", FStatus);
        if (isc_dsql_fetch(FStatus, &stmt, 3, FOut) != 0)
            Fail("isc_dsql_fetch", FStatus);
        if (isc_dsql_free_statement(FStatus, &stmt, DSQL_drop))
            Fail("isc_dsql_free_statement", FStatus);
    }

private:
    ISC_STATUS_ARRAY FStatus{};
    isc_db_handle FDb = 0;
    isc_tr_handle FTr = 0;
    XSQLDA* FOut = nullptr;
};

// The same round trip through the database layer. One connection, transaction and dataset live for
// the whole measurement, and the dataset is bound to that transaction once.
struct Layer
{
    std::unique_ptr<TDBW_Connection> Connection;
    std::unique_ptr<TDBW_Transaction> Transaction;
    std::unique_ptr<TDBW_Dataset> Dataset;

    Layer(const QString& server, const QString& path)
    {
        Connection = TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
        Connection->SetUserName(Env("TAMRIN_TEST_USER"));
        Connection->SetPassword(Env("TAMRIN_TEST_PASSWORD"));
        Connection->SetServer(server);
        Connection->SetProtocol(server.isEmpty() ? QStringLiteral("0") : QStringLiteral("2"));
        Connection->SetDatabase(path);
        Connection->Params.SetValue(QStringLiteral("CHARACTER_SET"), QStringLiteral("UTF8"));
        Connection->Connect();
        Transaction = Connection->CreateTransaction();
        Transaction->StartTransaction();
        Dataset = Connection->CreateDataset();
        Dataset->SetTransaction(Transaction.get());
    }

    // Each call replaces the previous text on the one dataset. Reading the first field matches the
    // one-row fetch in BareIsc::RoundTrip.
    void RoundTrip(const QString& sql)
    {
        Dataset->SetSQLText(sql);
        Dataset->Open();
        (void)Dataset->FieldValue(0);
        Dataset->Close();
    }
};

// Calls with offset + i so each call gets its own index, and returns the mean in microseconds:
// 1,000 calls in 25 ms give 25.0.
template <class F> double MicrosPerCall(int iterations, int offset, F&& call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        call(offset + i);
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / iterations;
}

void Measure(const char* name, const QString& server, const QString& path, int iterations)
{
    Layer layer(server, path);
    // The embedded case takes the bare path. Over TCP the client gets host/port:path, the same
    // form main uses to create the remote database.
    const QString connect = server.isEmpty() ? path : server + u':' + path;
    BareIsc bare(connect.toUtf8());
    // Warm up both paths, then alternate rounds so that drift hits both.
    MicrosPerCall(200, 0, [&](int i) { layer.RoundTrip(Expression(i)); });
    MicrosPerCall(200, 0, [&](int i) { bare.RoundTrip(Expression(i).toUtf8()); });
    std::vector<double> layerTimes;
    std::vector<double> bareTimes;
    const int rounds = 7;
    for (int round = 0; round < rounds; ++round) {
        // Round r starts at index 1000 + r * iterations, so no text repeats within a round, across
        // rounds, or with the warm-up's 0 to 199. With 1000 iterations, round 0 uses 1000 to 1999
        // and round 1 uses 2000 to 2999.
        const int offset = 1000 + round * iterations;
        layerTimes.push_back(MicrosPerCall(iterations, offset, [&](int i) { layer.RoundTrip(Expression(i)); }));
        bareTimes.push_back(
            MicrosPerCall(iterations, offset, [&](int i) { bare.RoundTrip(Expression(i).toUtf8()); }));
    }
    std::sort(layerTimes.begin(), layerTimes.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    // With seven rounds the index is 3, the middle of the sorted times.
    const double layerMedian = layerTimes[rounds / 2];
    const double bareMedian = bareTimes[rounds / 2];
    // Overhead is the layer's extra time as a share of the bare time: 110 us against 100 us prints
    // +10.0%.
    std::printf("%-9s TDBW_Dataset %8.1f us   bare ISC %8.1f us   overhead %+5.1f%%\n", name,
                layerMedian, bareMedian, (layerMedian / bareMedian - 1.0) * 100.0);
}

} // namespace

int main(int argc, char* argv[])
{
    // A non-numeric argument gives 0 from atoi, and any count below 10 is raised to 10.
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    RegisterInterBaseConnectivity();
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tamrin-bench-XXXXXX"));
    // The server runs as another user and creates the TCP database itself.
    QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777));
    const QString embedded = folder.filePath(QStringLiteral("embedded.fdb"));
    const QString remote = folder.filePath(QStringLiteral("tcp.fdb"));
    const QString server = bench::ServerName();
    // Both databases are created before any measuring and dropped at the end, while the temporary
    // folder still exists.
    CreateDatabase(embedded);
    CreateDatabase(server + u':' + remote);
    std::printf("%d round trips per round, median of 7 rounds\n", iterations);
    Measure("embedded", QString(), embedded, iterations);
    Measure("tcp", server, remote, iterations);
    DropDatabase(embedded);
    DropDatabase(server + u':' + remote);
    return 0;
}
