// How much of a debugging's time is the server's. A procedure whose WHILE
// loop runs 10,000 times over three assignments is run to its end by the
// debugger, embedded and over TCP. Reported: interpreted statements per
// second, the number of server requests, the cost of one bare round trip
// (prepare, open, fetch, close of a one-row query with a new text, measured
// in the same run) and the share of the time those round trips alone
// account for. The engine and the rewriting should leave that share high.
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

#include <cstdio>
#include <cstdlib>

namespace {

using bench::Env;

long Requests = 0;

// Counts what goes to the server: every evaluation that is not answered
// locally is one request.
class TCountingProcedure : public TDebugProcedureIB
{
public:
    void EvaluateExpression(const QString& text, Variant& value, std::uint8_t dataType,
                            int& status) override
    {
        ++Requests;
        TDebugProcedureIB::EvaluateExpression(text, value, dataType, status);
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

// Seconds per bare evaluation round trip.
double RoundTrip(TDBW_Connection& connection, TDBW_Transaction& transaction, int count)
{
    std::unique_ptr<TDBW_Dataset> query = connection.CreateDataset();
    query->SetTransaction(&transaction);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        query->SQL.Clear();
        query->SQL.Add(QStringLiteral("select %1 + 1 from RDB$DATABASE ").arg(i));
        query->Open();
        query->FieldValue(0);
        query->Close();
    }
    return timer.nsecsElapsed() / 1e9 / count;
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
    Requests = 0;
    QElapsedTimer timer;
    timer.start();
    while (!debugger.IsFinished()) {
        debugger.StepOver();
        ++statements;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double roundTrip = RoundTrip(*connection, *transaction, 2000);
    transaction->Rollback();
    const double share = Requests * roundTrip / seconds;
    std::printf("%-9s %8ld steps in %7.3f s: %9.0f statements/s, %8ld requests, "
                "round trip %6.1f us, round trips alone %5.1f%% of the time\n",
                label, statements, seconds, statements / seconds, Requests, roundTrip * 1e6,
                share * 100);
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
