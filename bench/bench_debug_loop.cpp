// How fast the debugger runs a routine, and how much of that time is the
// server's, in each evaluation mode side by side: literal (the values
// written into a new text at every step), prepared (typed parameters, each
// statement prepared once) and client (prepared, and what the client
// computes as the server does never sent). Two routines: LOOPER, a WHILE
// loop over three assignments, and NESTED, nested WHILE loops with integer
// arithmetic and an IF. Embedded and over TCP (host and port of
// scripts/test.env). Reported per run: interpreted statements per second,
// server requests, and the share of the time the round trips take: for the
// literal form the same texts sent again alone through a dataset of the
// database layer, for the prepared forms the requests times the floor, the
// bare prepared round trip (one statement with a typed parameter prepared
// once and run again and again through a dataset) measured in the same run.
// Last, the client memory of the evaluation caches after a routine of
// 10,000 lines has run once in prepared mode.
//
//   bench_debug_loop [iterations]     (credentials from scripts/test.env)

#include "BenchSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/DBSession.h"
#include "db/firebird/DBW_InterBase.h"
#include "db/firebird/FbAttachment.h"
#include "engine/EvaluationCache.h"
#include "engine/interbase/IBDebugProcedure.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "schema/DBW_DBObjects.h"
#include "schema/interbase/IBSSchema.h"
#include "schema/interbase/IBVersion.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using bench::Env;

// The statements the run sent to the server, in order.
std::vector<QString> Sent;

// Records what goes to the server: every evaluation that is not answered
// locally sends one statement through the routine's evaluation query.
class TCountingProcedure : public TDebugProcedureIB
{
public:
    void EvaluateExpression(const QString& text, Variant& value, std::uint8_t dataType,
                            int& status) override
    {
        TDBW_Dataset& query = GetEvalQuery();
        query.SQL.Clear();
        TDebugProcedureIB::EvaluateExpression(text, value, dataType, status);
        if (query.SQL.Count() > 0)
            Sent.push_back(query.SQL.Text());
    }

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        return CreateRoot<TCountingProcedure>();
    }
};

class TCountingDebugger : public TIBDebugger
{
protected:
    std::unique_ptr<TDebugProcedure> DoCreateDebugProcedure(bool) override
    {
        return TInterpretedDebugStatement::CreateRoot<TCountingProcedure>();
    }
};

std::unique_ptr<TDBW_Connection> Connect(const QString& database, const QString& server)
{
    std::unique_ptr<TDBW_Connection> connection =
        TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
    connection->SetUserName(Env("TAMRIN_TEST_USER"));
    connection->SetPassword(Env("TAMRIN_TEST_PASSWORD"));
    connection->SetDatabase(database);
    connection->SetServer(server);
    connection->SetProtocol(server.isEmpty() ? QStringLiteral("0") : QStringLiteral("2"));
    connection->SetSQLDialect(3);
    connection->Connect();
    return connection;
}

// Seconds the server takes for the statements sent, one after the other
// through a dataset of the layer, with nothing of the engine around them.
double ReplaySent(TDBW_Connection& connection, TDBW_Transaction& transaction)
{
    std::unique_ptr<TDBW_Dataset> query = connection.CreateDataset();
    query->SetTransaction(&transaction);
    QElapsedTimer timer;
    timer.start();
    for (const QString& sql : Sent) {
        query->SQL.Clear();
        query->SQL.Add(sql);
        query->Open();
        query->FieldValue(0);
        query->Close();
    }
    return timer.nsecsElapsed() / 1e9;
}

struct TRun
{
    double Seconds = 0;
    long Statements = 0;
    long Requests = 0;
    double RoundTripSeconds = 0; // the round trips' share of Seconds
};

// The routine debugged from start to end with Step Over in mode.
TRun Debug(TDBW_Connection& connection, TIBDebugRoutineCatalog& catalog, const QString& routine,
           int iterations, TEvaluationMode mode, double floor)
{
    std::unique_ptr<TDBW_Transaction> transaction = connection.CreateTransaction();
    TCountingDebugger debugger;
    debugger.Evaluation().Mode = mode;
    debugger.Transaction = transaction.get();
    debugger.Catalog = &catalog;
    debugger.SetDebuggedRoutine(catalog.FindRoutine(routine, 0));
    debugger.PrepareInternals();
    debugger.InitialValues()->FindOwnVariable(QStringLiteral("N"))->Value = Variant(iterations);
    debugger.OnMessage = [](TDebugProcedure*, TDebugStatement*, const QString&, const QString&) {};
    debugger.StartExecute();
    Sent.clear();
    Sent.reserve(static_cast<std::size_t>(iterations) * 40 + 16);
    const TEvaluationCache::TStatistics before = debugger.Evaluation().Statistics();

    TRun run;
    QElapsedTimer timer;
    timer.start();
    while (!debugger.IsFinished()) {
        debugger.StepOver();
        ++run.Statements;
    }
    run.Seconds = timer.nsecsElapsed() / 1e9;
    const TEvaluationCache::TStatistics& after = debugger.Evaluation().Statistics();
    if (mode == TEvaluationMode::Literal) {
        // The same texts again, alone: the median of three replays, since
        // single runs drift with the machine.
        run.Requests = static_cast<long>(Sent.size());
        std::vector<double> replays;
        for (int round = 0; round < 3; ++round)
            replays.push_back(ReplaySent(connection, *transaction));
        std::sort(replays.begin(), replays.end());
        run.RoundTripSeconds = replays[1];
    } else {
        run.Requests = static_cast<long>(after.Prepared - before.Prepared + after.Reused -
                                         before.Reused + static_cast<long>(Sent.size()));
        run.RoundTripSeconds = run.Requests * floor;
    }
    transaction->Rollback();
    debugger.ResetExecute();
    return run;
}

// Seconds of one bare prepared round trip: a statement with a typed
// parameter prepared once, then run with a new value and its row read; the
// median of five batches, since single batches drift with the machine.
double PreparedFloor(TDBW_Connection& connection, int rounds)
{
    std::unique_ptr<TDBW_Transaction> transaction = connection.CreateTransaction();
    transaction->SetAutoCommit(false);
    transaction->StartTransaction();
    std::unique_ptr<TDBW_Dataset> query = connection.CreateDataset();
    query->SetTransaction(transaction.get());
    query->SetSQLText(QStringLiteral("select cast(? as integer) + 1 from RDB$DATABASE"));
    query->Prepare();
    std::vector<double> batches;
    for (int batch = 0; batch < 5; ++batch) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rounds; ++i) {
            query->SetParamValue(0, Variant(i));
            query->Open();
            query->FieldValue(0);
            query->Close();
        }
        batches.push_back(timer.nsecsElapsed() / 1e9 / rounds);
    }
    std::sort(batches.begin(), batches.end());
    query.reset();
    transaction->Rollback();
    return batches[2];
}

void Measure(const char* label, const QString& path, const QString& server, int iterations)
{
    std::unique_ptr<TDBW_Connection> connection = Connect(path, server);
    TDBW_DatabaseSession session(connection.get());
    auto database = std::dynamic_pointer_cast<IDBW_DatabaseEx>(session.GetDatabase());
    TIBDebugRoutineCatalog catalog(*database->GetSchema());
    const struct
    {
        const char* Routine;
        int Iterations;
    } routines[] = {{"LOOPER", iterations}, {"NESTED", iterations / 10}};
    for (const auto& r : routines) {
        double literalRate = 0;
        for (const TEvaluationMode mode :
             {TEvaluationMode::Literal, TEvaluationMode::Prepared, TEvaluationMode::ClientSide}) {
            // Measured next to each run, so that both see the same machine.
            const double floor = PreparedFloor(*connection, 400);
            const TRun run = Debug(*connection, catalog, QString::fromLatin1(r.Routine),
                                   r.Iterations, mode, floor);
            const double rate = run.Statements / run.Seconds;
            if (mode == TEvaluationMode::Literal)
                literalRate = rate;
            const double perStatement = run.Seconds / run.Statements * 1e6;
            const double floorPerStatement =
                run.Requests * floor / run.Statements * 1e6; // what the round trips alone cost
            std::printf("%-8s %-6s %-8s %6ld steps %7.3f s %8.0f statements/s (x%5.1f) %6ld "
                        "requests, round trips %5.1f%% of the time; %7.1f us a statement, "
                        "its round trips at the floor %7.1f us (floor %6.1f us)\n",
                        label, r.Routine, EvaluationModeName(mode).toLatin1().constData(),
                        run.Statements, run.Seconds, rate, rate / literalRate, run.Requests,
                        run.RoundTripSeconds / run.Seconds * 100, perStatement, floorPerStatement,
                        floor * 1e6);
        }
    }
    session.CloseSession();
}

// Resident memory of the process in bytes.
long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// A routine of 10,000 lines: assignments and IFs over twenty variables,
// each line a text of its own (the values grow by one a line at most).
void CreateLargeRoutine(TDBW_Connection& connection)
{
    QString source = QStringLiteral("CREATE PROCEDURE LARGE (N INTEGER) RETURNS (R BIGINT) AS\n");
    for (int v = 0; v < 20; ++v)
        source += QStringLiteral("DECLARE VARIABLE V%1 BIGINT = %1;\n").arg(v);
    source += QStringLiteral("BEGIN\n  R = 0;\n");
    for (int line = 0; line < 9970; ++line) {
        if (line % 5 == 4)
            source +=
                QStringLiteral("  IF (V%1 > %2) THEN V%1 = V%1 - %2;\n").arg(line % 20).arg(line);
        else
            source += QStringLiteral("  V%1 = V%2 + %3 - %4;\n")
                          .arg(line % 20)
                          .arg((line * 7) % 20)
                          .arg(line)
                          .arg(line - 1);
    }
    source += QStringLiteral("  R = V0 + V19;\nEND");
    connection.ExecuteSQL(source, true);
}

// The large routine run once in prepared mode, then the memory the caches
// hold.
void MeasureLargeRoutine(const QString& path)
{
    std::unique_ptr<TDBW_Connection> connection = Connect(path, QString());
    TDBW_DatabaseSession session(connection.get());
    auto database = std::dynamic_pointer_cast<IDBW_DatabaseEx>(session.GetDatabase());
    TIBDebugRoutineCatalog catalog(*database->GetSchema());
    std::unique_ptr<TDBW_Transaction> transaction = connection->CreateTransaction();
    TCountingDebugger debugger;
    debugger.Evaluation().Mode = TEvaluationMode::Prepared;
    debugger.Transaction = transaction.get();
    debugger.Catalog = &catalog;
    debugger.SetDebuggedRoutine(catalog.FindRoutine(QStringLiteral("LARGE"), 0));
    debugger.PrepareInternals();
    debugger.OnMessage = [](TDebugProcedure*, TDebugStatement*, const QString&, const QString&) {};
    const long before = ResidentBytes();
    debugger.StartExecute();
    QElapsedTimer timer;
    timer.start();
    long statements = 0;
    while (!debugger.IsFinished()) {
        debugger.StepOver();
        ++statements;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long after = ResidentBytes();
    TDebugProcedure* runtime = debugger.OutermostRuntime;
    const TEvaluationCache& cache = debugger.Evaluation();
    std::printf(
        "10,000-line routine, prepared, embedded: %ld statements in %.2f s; %lld "
        "prepared, %zu kept (at most %zu); templates: %zu texts, %.1f KiB; resident "
        "memory grew %.1f MiB during the run\n",
        statements, seconds, static_cast<long long>(debugger.Evaluation().Statistics().Prepared),
        cache.StatementCount(), cache.SourceCapacity, runtime ? runtime->Templates().Count() : 0,
        runtime ? runtime->Templates().Footprint() / 1024.0 : 0.0, (after - before) / 1048576.0);
    transaction->Rollback();
    debugger.ResetExecute();
    session.CloseSession();
}

} // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir folder;
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther);
    SetApplicationDataFolder(folder.filePath(QStringLiteral("data/")));
    RegisterInterBaseConnectivity();
    RegisterInterBaseSchema();
    const QString path = folder.filePath(QStringLiteral("loop.fdb"));
    {
        bench::CreateDatabase(path);
        std::unique_ptr<TDBW_Connection> connection = Connect(path, QString());
        connection->ExecuteSQL(
            QStringLiteral("CREATE PROCEDURE LOOPER (N INTEGER) RETURNS (A INTEGER, "
                           "B INTEGER) AS\n"
                           "DECLARE VARIABLE I INTEGER;\n"
                           "BEGIN\n"
                           "  I = 0;\n  A = 0;\n  B = 0;\n"
                           "  WHILE (I < N) DO\n"
                           "  BEGIN\n"
                           "    A = A + I;\n"
                           "    B = B + 2;\n"
                           "    I = I + 1;\n"
                           "  END\n"
                           "END"),
            true);
        connection->ExecuteSQL(
            QStringLiteral("CREATE PROCEDURE NESTED (N INTEGER) RETURNS (S BIGINT, "
                           "C INTEGER) AS\n"
                           "DECLARE VARIABLE I INTEGER;\n"
                           "DECLARE VARIABLE J INTEGER;\n"
                           "BEGIN\n"
                           "  S = 0;\n  C = 0;\n  I = 0;\n"
                           "  WHILE (I < N) DO\n"
                           "  BEGIN\n"
                           "    J = 0;\n"
                           "    WHILE (J < 10) DO\n"
                           "    BEGIN\n"
                           "      IF (I * J - 3 * J > I + 5) THEN\n"
                           "        S = S + I * J;\n"
                           "      ELSE\n"
                           "        C = C + 1;\n"
                           "      J = J + 1;\n"
                           "    END\n"
                           "    I = I + 1;\n"
                           "  END\n"
                           "END"),
            true);
        CreateLargeRoutine(*connection);
        connection->Disconnect();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther);
    Measure("embedded", path, QString(), iterations);
    MeasureLargeRoutine(path);
    Measure("tcp", path, bench::ServerName(), iterations);
    return 0;
}
