// Loading the procedure list with parameters and the trigger list with
// relations and columns from a large database over TCP: 2,000 procedures of
// five parameters each, 500 triggers on 100 tables. A figure, not a test.
//
// Run with the variables of scripts/test.env exported:
//   build/bench/bench_schema [repetitions]
//
// Each figure is split into the CPU time of this process (the client: the
// access layer and the schema model) and the rest of the wall time, spent
// waiting for the server (the server runs on the same machine). The same
// queries through a bare cursor are timed for comparison.

#include "BenchSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/DBSession.h"
#include "db/firebird/DBW_InterBase.h"
#include "db/firebird/FbAttachment.h"
#include "schema/interbase/IBDatabase.h"
#include "schema/interbase/IBSSchema.h"
#include "schema/interbase/IBSTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// These three counts shape both the generated script and the figures printed: 2,000 procedures and
// 100 × 5 = 500 triggers.
constexpr int ProcedureCount = 2000;
constexpr int TableCount = 100;
constexpr int TriggersPerTable = 5;

using bench::Env;
using bench::ServerName;

// Opens a connection as the test user, naming the server and the database path separately.
// Protocol "2" is the value TDBConnectionSpec::Parse gives a server:path database.
std::unique_ptr<TDBW_Connection> Connect(const QString& path)
{
    auto connection = TDBW_ConnectivityFactory::CreateConnection(TDBW_ConnectivityType::InterBase);
    connection->SetUserName(Env("TAMRIN_TEST_USER"));
    connection->SetPassword(Env("TAMRIN_TEST_PASSWORD"));
    connection->SetServer(ServerName());
    connection->SetProtocol(QStringLiteral("2"));
    connection->SetDatabase(path);
    // The texts read from the system tables come back in UTF8.
    connection->Params.SetValue(QStringLiteral("CHARACTER_SET"), QStringLiteral("UTF8"));
    connection->Connect();
    return connection;
}

// SET TERM ^ makes ^ the statement terminator, because the procedure and trigger bodies hold
// semicolons of their own. Each table gets six columns: id, name, amount, created, note and flag.
QString BuildScript()
{
    QString script = QStringLiteral("SET TERM ^ ;\n");
    for (int t = 0; t < TableCount; ++t)
        script += QStringLiteral("create table t%1 (id integer not null primary key, name "
                                 "varchar(40), amount numeric(15, 2), created timestamp, note "
                                 "blob sub_type 1, flag boolean)^\n")
                      .arg(t);
    for (int p = 0; p < ProcedureCount; ++p)
        script +=
            QStringLiteral("create procedure p%1 (a integer, b varchar(20), c numeric(15, 2)) "
                           "returns (x integer, y timestamp) as begin x = a; y = "
                           "current_timestamp; suspend; end^\n")
                .arg(p);
    // Trigger k of table t is named t<t>_<k>. An even k fires before insert or update and an odd k
    // before update only, so each table has three of the first kind and two of the second.
    for (int t = 0; t < TableCount; ++t)
        for (int k = 0; k < TriggersPerTable; ++k)
            script += QStringLiteral("create trigger t%1_%2 for t%1 %3 as begin new.name = "
                                     "upper(new.name); end^\n")
                          .arg(t)
                          .arg(k)
                          .arg(k % 2 == 0 ? QStringLiteral("before insert or update")
                                          : QStringLiteral("before update"));
    return script;
}

// Milliseconds of CPU this process has used: the client's share of a load;
// the rest of the wall time is spent waiting for the server.
double ProcessCpuMs()
{
    // This is the CPU time of the whole process, not the wall clock. Waiting on the server's
    // socket adds to the wall time only, which is what lets main split the two.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall is the elapsed time and Client the process CPU time over the same span, both in
// milliseconds.
struct TTiming
{
    double Wall = 0;
    double Client = 0;
};

// Takes a copy and sorts it, then returns the element at size / 2. For four values that is the
// third smallest. It needs at least one value, and main always runs at least one repetition.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One run of work on a fresh connection and session.
TTiming TimeModel(const QString& path, const std::function<void(TIBSSchema&)>& work)
{
    // The connection, session, database and schema are set up before the timer starts. The figure
    // therefore covers only the work itself, i.e. the first load of the object list on a fresh
    // session.
    auto connection = Connect(path);
    TDBW_DatabaseSession session(connection.get());
    auto database = std::dynamic_pointer_cast<TIBDatabase>(session.GetDatabase());
    auto* schema = dynamic_cast<TIBSSchema*>(database->GetSchema());
    QElapsedTimer timer;
    timer.start();
    // The CPU reading is taken right after the timer starts, and both are read again together.
    // Wall minus Client is then the time spent not computing in this process.
    const double cpu = ProcessCpuMs();
    work(*schema);
    const TTiming timing{timer.nsecsElapsed() / 1e6, ProcessCpuMs() - cpu};
    // The session is closed after the measurement, so closing is not part of the figure.
    session.CloseSession();
    return timing;
}

// Milliseconds of running the queries through a cursor, reading every
// column of every row as text.
double TimeQueries(const QString& path, const QStringList& queries)
{
    // The bare-cursor counterpart of TimeModel. The connection is made untimed; starting and
    // committing the single transaction that wraps every query are timed.
    auto connection = Connect(path);
    auto transaction = connection->CreateTransaction();
    auto cursor = connection->CreateCursor();
    cursor->SetTransaction(transaction.get());
    QElapsedTimer timer;
    timer.start();
    transaction->StartTransaction();
    // Summing the text lengths makes every field actually convert to a string. The total is used
    // only to warn when nothing came back.
    std::size_t characters = 0;
    for (const QString& sql : queries) {
        cursor->SetSQLText(sql);
        cursor->Open();
        const int fields = cursor->GetFieldCount();
        for (; !cursor->GetEof(); cursor->Next())
            for (int i = 0; i < fields; ++i)
                characters += static_cast<std::size_t>(cursor->FieldAsString(i).size());
        cursor->Close();
    }
    transaction->Commit();
    const double ms = timer.nsecsElapsed() / 1e6;
    // A zero total means every query returned no rows, so the time printed beside the model's
    // figure would not be comparable.
    if (characters == 0)
        std::fprintf(stderr, "the queries returned nothing\n");
    return ms;
}

// One query joining procedures, their parameters and the parameters' field definitions. It skips
// system and package procedures and is ordered by procedure name and parameter number.
QStringList ProcedureQueries()
{
    return {QStringLiteral(
        "select p.rdb$procedure_name, p.rdb$description, p.rdb$procedure_id, p.rdb$owner_name, "
        "p.rdb$procedure_source, pp.rdb$parameter_name, pp.rdb$parameter_type, "
        "pp.rdb$parameter_number, f.rdb$character_set_id, f.rdb$field_type, f.rdb$field_sub_type, "
        "f.rdb$segment_length, f.rdb$field_length, f.rdb$character_length, f.rdb$field_scale, "
        "f.rdb$field_precision from rdb$procedures p left outer join rdb$procedure_parameters pp "
        "on p.rdb$procedure_name = pp.rdb$procedure_name and pp.rdb$package_name is null left "
        "outer join rdb$fields f on pp.rdb$field_source = f.rdb$field_name where "
        "(p.rdb$system_flag = 0 or p.rdb$system_flag is null) and p.rdb$package_name is null "
        "order by p.rdb$procedure_name, pp.rdb$parameter_number")};
}

// Two queries list relations with their primary keys and triggers other than check-constraint
// triggers. Then one column query per table follows, 102 queries in all with TableCount = 100.
QStringList TriggerQueries()
{
    QStringList queries = {
        QStringLiteral("select rc.rdb$constraint_name, rel.rdb$relation_name, rel.rdb$description, "
                       "rel.rdb$external_file, rel.rdb$system_flag, rel.rdb$view_source, "
                       "rel.rdb$owner_name, rel.rdb$flags, rel.rdb$relation_type from "
                       "rdb$relations rel left outer join rdb$relation_constraints rc on "
                       "(rc.rdb$relation_name = rel.rdb$relation_name and rc.rdb$constraint_type "
                       "= 'PRIMARY KEY') order by rel.rdb$relation_name"),
        QStringLiteral(
            "select rdb$trigger_name, rdb$trigger_type, rdb$trigger_sequence, "
            "rdb$description, rdb$trigger_source, rdb$trigger_inactive, "
            "rdb$relation_name from rdb$triggers where (rdb$system_flag = 0 or "
            "rdb$system_flag is null) and rdb$trigger_name not in (select "
            "cc.rdb$trigger_name from rdb$check_constraints cc, "
            "rdb$relation_constraints rc where rc.rdb$constraint_type <> 'NOT NULL' and "
            "rc.rdb$constraint_name = cc.rdb$constraint_name) order by rdb$trigger_name"),
    };
    // The name is written as 'T%1' in upper case because the unquoted t0 … t99 of the script are
    // stored in upper case.
    for (int t = 0; t < TableCount; ++t)
        queries << QStringLiteral(
                       "select rf.rdb$field_name, f.rdb$field_type, f.rdb$field_sub_type, "
                       "rf.rdb$description, rf.rdb$null_flag, rf.rdb$default_source as "
                       "field_default, f.rdb$default_source as domain_default, f.rdb$field_scale, "
                       "f.rdb$computed_source, rf.rdb$field_position, f.rdb$field_length, "
                       "f.rdb$character_length, rf.rdb$field_source, rdb$segment_length, "
                       "f.rdb$character_set_id, rf.rdb$collation_id as field_collation, "
                       "f.rdb$collation_id as domain_collation, f.rdb$dimensions, "
                       "fd.rdb$upper_bound, fd.rdb$lower_bound, f.rdb$field_precision from "
                       "rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = "
                       "rf.rdb$field_source left outer join rdb$field_dimensions fd on "
                       "f.rdb$field_name = fd.rdb$field_name where rf.rdb$relation_name = 'T%1' "
                       "order by rf.rdb$field_position, fd.rdb$dimension")
                       .arg(t);
    return queries;
}

} // namespace

int main(int argc, char** argv)
{
    // The default is five runs. A non-numeric or non-positive argument gives atoi 0 or less, which
    // max lifts to 1.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    RegisterInterBaseConnectivity();
    RegisterInterBaseSchema();
    // The folder and what is left in it are removed when main returns. This happens after the
    // database has been dropped at the end.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tamrin-bench-schema-XXXXXX"));
    // The folder is opened to every user so that a server process running under another account
    // can create and write bench.fdb in it.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther |
                                             QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup);
    SetApplicationDataFolder(folder.path() + QStringLiteral("/appdata/"));
    const QString path = folder.filePath(QStringLiteral("bench.fdb"));

    TFbCreateParams create;
    // The database is created in server:path form through a direct attachment. It is detached at
    // once, before the access layer connects by path and server separately.
    create.Database = ServerName() + u':' + path;
    create.UserName = Env("TAMRIN_TEST_USER");
    create.Password = Env("TAMRIN_TEST_PASSWORD");
    {
        TFbAttachment creator;
        creator.CreateDatabase(create);
        creator.Detach();
    }
    std::printf("building %d procedures, %d tables, %d triggers...\n", ProcedureCount, TableCount,
                TableCount * TriggersPerTable);
    {
        // The script runs on its own connection, which is released at the end of this block before
        // any timing starts.
        auto connection = Connect(path);
        auto script = TDBW_ConnectivityFactory::CreateScript(connection.get());
        script->SetConnection(connection.get());
        script->SetSQL(BuildScript());
        // On an error the failing statement and its messages are printed, and the script stops at
        // the first error instead of continuing.
        script->OnError = [](TDBW_Script*, std::int64_t, bool& doContinue, const QStringList& s,
                             const QStringList& m, int) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(s.join(u'\n')), qPrintable(m.join(u'\n')));
            doContinue = false;
        };
        script->Execute();
    }

    // Each run appends one value to every vector. The medians are taken per vector, so the median
    // wall time and the median client time may come from different runs.
    std::vector<double> procedures, procedureClient, procedureQueries, triggers, triggerClient,
        triggerQueries;
    int procedureCount = 0, parameterCount = 0, triggerCount = 0, columnCount = 0;
    // Each repetition loads the procedure list through the model, then runs its bare query, then
    // does the same for triggers. Every step uses a fresh connection, so no step reuses another's
    // cached schema.
    for (int r = 0; r < repetitions; ++r) {
        const TTiming p = TimeModel(path, [&](TIBSSchema& schema) {
            TDBW_InterfaceList& list = schema.GetObjectList(ObjectTypes::Procedure);
            procedureCount = list.Count();
            parameterCount = 0;
            for (int i = 0; i < list.Count(); ++i) {
                auto* procedure = list.ItemAs<IDBW_StoredProcedure>(i);
                // Each procedure has three inputs and two outputs, so 2,000 procedures should give
                // 10,000 parameters.
                parameterCount += procedure->GetInputParameters().Count() +
                                  procedure->GetOutputParameters().Count();
            }
        });
        procedures.push_back(p.Wall);
        procedureClient.push_back(p.Client);
        procedureQueries.push_back(TimeQueries(path, ProcedureQueries()));
        const TTiming t = TimeModel(path, [&](TIBSSchema& schema) {
            TDBW_InterfaceList& list = schema.GetObjectList(ObjectTypes::Trigger);
            triggerCount = list.Count();
            columnCount = 0;
            for (int i = 0; i < list.Count(); ++i) {
                // A relation's columns are counted once per trigger on it. Each table has six
                // columns and five triggers, so this gives 500 × 6 = 3,000.
                IDBW_Relation* relation = list.ItemAs<IDBW_Trigger>(i)->GetRelation();
                columnCount += relation->GetColumns().Count();
            }
        });
        triggers.push_back(t.Wall);
        triggerClient.push_back(t.Client);
        triggerQueries.push_back(TimeQueries(path, TriggerQueries()));
    }

    // The waiting time printed is median wall minus median client CPU, e.g. 120.0 − 45.0 = 75.0
    // ms.
    const double p = Median(procedures), pc = Median(procedureClient);
    const double t = Median(triggers), tc = Median(triggerClient);
    std::printf("median of %d runs over TCP\n", repetitions);
    std::printf("procedure list: %d procedures, %d parameters: %.1f ms wall, %.1f ms client CPU, "
                "%.1f ms waiting for the server\n",
                procedureCount, parameterCount, p, pc, p - pc);
    std::printf("  the same query through a bare cursor, every column of every row read: %.1f ms\n",
                Median(procedureQueries));
    std::printf("trigger list:   %d triggers, relations and %d columns (over their triggers): "
                "%.1f ms wall, %.1f ms client CPU, %.1f ms waiting for the server\n",
                triggerCount, columnCount, t, tc, t - tc);
    // The query list is built again just to print its size, 102.
    std::printf("  the same %d queries through a bare cursor in one transaction: %.1f ms\n",
                static_cast<int>(TriggerQueries().size()), Median(triggerQueries));

    // The database is dropped through a direct attachment with the same server:path and
    // credentials it was created with.
    TFbConnectParams drop;
    drop.Database = create.Database;
    drop.UserName = create.UserName;
    drop.Password = create.Password;
    TFbAttachment dropper;
    dropper.Attach(drop);
    dropper.Drop();
    return 0;
}
