// How much of a debugging's time is the server's. A procedure whose WHILE
// loop runs 10,000 times over three assignments is run to its end by the
// debugger, embedded and over TCP. Reported: interpreted statements per
// second, the number of server requests, and the share of the time that the
// same requests take when they are sent again alone, one after the other
// through a dataset of the database layer (the round trips without the
// engine). The engine and the rewriting should leave that share high.
//
//   bench_debug_loop [iterations]     (credentials from scripts/test.env)

#include "BenchSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/DBSession.h"
#include "db/firebird/DBW_InterBase.h"
#include "db/firebird/FbAttachment.h"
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
#include <vector>
#include <cstdlib>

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

void Measure(const char* label, const QString& path, const QString& server, int iterations)
{
    std::unique_ptr<TDBW_Connection> connection = Connect(path, server);
    TDBW_DatabaseSession session(connection.get());
    auto database = std::dynamic_pointer_cast<IDBW_DatabaseEx>(session.GetDatabase());
    IDBW_SchemaEx* schema = database->GetSchema();
    TIBDebugRoutineCatalog catalog(*schema);
    std::unique_ptr<TDBW_Transaction> transaction = connection->CreateTransaction();

    TCountingDebugger debugger;
    debugger.Transaction = transaction.get();
    debugger.Catalog = &catalog;
    debugger.SetDebuggedRoutine(catalog.FindRoutine(QStringLiteral("LOOPER"), 0));
    debugger.PrepareInternals();
    TDebugVariable* count = debugger.InitialValues()->FindOwnVariable(QStringLiteral("N"));
    count->Value = Variant(iterations);
    debugger.StartExecute();

    long statements = 0;
    debugger.OnMessage = [](TDebugProcedure*, TDebugStatement*, const QString&, const QString&) {};
    Sent.clear();
    Sent.reserve(static_cast<std::size_t>(iterations) * 4 + 16);
    QElapsedTimer timer;
    timer.start();
    while (!debugger.IsFinished()) {
        debugger.StepOver();
        ++statements;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The same statements again, alone, as the cost of the round trips: the
    // median of three replays, since single runs drift with the machine.
    std::vector<double> replays;
    for (int round = 0; round < 3; ++round)
        replays.push_back(ReplaySent(*connection, *transaction));
    std::sort(replays.begin(), replays.end());
    const double serverSeconds = replays[1];
    transaction->Rollback();
    const long requests = static_cast<long>(Sent.size());
    std::printf("%-9s %8ld steps in %7.3f s: %9.0f statements/s, %8ld requests, "
                "round trip %6.1f us, round trips alone %5.1f%% of the time\n",
                label, statements, seconds, statements / seconds, requests,
                serverSeconds / requests * 1e6, serverSeconds / seconds * 100);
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
        connection->ExecuteSQL(QStringLiteral(
                                   "CREATE PROCEDURE LOOPER (N INTEGER) RETURNS (A INTEGER, "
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
        connection->Disconnect();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther);
    Measure("embedded", path, QString(), iterations);
    Measure("tcp", path,
            bench::ServerName(),
            iterations);
    return 0;
}
