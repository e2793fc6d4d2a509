// Statements of the SQL editor, run in the debug transaction on the worker.

#include "session/DebugSession.h"

#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "engine/DebugStatementInterfaces.h"
#include "engine/interbase/IBDebugSources.h"
#include "engine/interbase/IBDebugger.h"
#include "app/DBRegistration.h"
#include "session/SessionFailure.h"
#include "session/SessionWorker.h"
#include "session/SessionValues.h"

#include <QEventLoop>

#include <algorithm>

void TDebugSession::ExecuteSql(const TSqlRequest& request)
{
    RequireDebugging();
    // One thing at a time on the worker: a statement never waits behind a
    // run, nor a second statement behind the first.
    RequireNotRunning();
    if (!FConnected)
        Fail(TSessionFailure::Refused, QStringLiteral("No database is connected."));
    FWorkerJob.store(TWorkerJob::Sql);
    emit sqlRunningChanged(true);
    TDBW_Connection* connection = FConnected->Connection();
    TDBW_Transaction* transaction = FTransaction.get();
    FWorker->Post([this, connection, transaction, request] {
        const TSqlResult result = ExecuteSqlRequest(*connection, *transaction, request);
        Deliver([this, result] {
            FLastSql = result;
            if (!result.Failed && !result.PreparedOnly)
                FTransactionOpen = true;
            FWorkerJob.store(TWorkerJob::None);
            emit sqlRunningChanged(false);
            emit sqlExecuted(result);
        });
    });
}

TSqlResult TDebugSession::WaitForSql()
{
    if (IsExecutingSql()) {
        QEventLoop loop;
        const QMetaObject::Connection connection =
            connect(this, &TDebugSession::sqlRunningChanged, &loop, [&loop](bool running) {
                if (!running)
                    loop.quit();
            });
        loop.exec();
        disconnect(connection);
    }
    return FLastSql;
}
