#pragma once

// Callers never name a concrete database class: they ask this factory for a
// connection of a connectivity type, and for every further object hand it an
// existing connection, whose server type picks the implementation.

#include "db/DB.h"

#include <array>
#include <functional>
#include <memory>

struct TDBW_ConnectivityRecord
{
    TDBW_ConnectivityType ConnectivityType = TDBW_ConnectivityType::ODBC;
    std::function<std::unique_ptr<TDBW_Connection>()> CreateConnection;
    std::function<std::unique_ptr<TDBW_Transaction>(TDBW_Connection*)> CreateTransaction;
    std::function<std::unique_ptr<TDBW_Statement>(TDBW_Connection*)> CreateStatement;
    std::function<std::unique_ptr<TDBW_StoredProcedure>(TDBW_Connection*)> CreateStoredProcedure;
    std::function<std::unique_ptr<TDBW_Cursor>(TDBW_Connection*)> CreateCursor;
    std::function<std::unique_ptr<TDBW_Dataset>(TDBW_Connection*)> CreateDataset;
    std::function<std::unique_ptr<TDBW_Script>(TDBW_Connection*)> CreateScript;
    std::function<std::unique_ptr<TDBW_SQLMonitor>(TDBW_Connection*)> CreateSQLMonitor;
};

class TDBW_ConnectivityFactory
{
public:
    static void RegisterConnectivity(const TDBW_ConnectivityRecord& record);
    static TDBW_ConnectivityRecord GetConnectivity(TDBW_ConnectivityType type);

    // The caller owns every object made here.
    static std::unique_ptr<TDBW_Connection> CreateConnection(TDBW_ConnectivityType type);
    static std::unique_ptr<TDBW_Transaction> CreateTransaction(TDBW_Connection* connection);
    static std::unique_ptr<TDBW_Statement> CreateStatement(TDBW_Connection* connection);
    static std::unique_ptr<TDBW_Cursor> CreateCursor(TDBW_Connection* connection);
    static std::unique_ptr<TDBW_Dataset> CreateDataset(TDBW_Connection* connection);
    static std::unique_ptr<TDBW_StoredProcedure> CreateStoredProcedure(TDBW_Connection* connection);
    static std::unique_ptr<TDBW_Script> CreateScript(TDBW_Connection* connection);
    static std::unique_ptr<TDBW_SQLMonitor> CreateSQLMonitor(TDBW_Connection* connection);
    // A new connection with the source's parameters and settings, marked as
    // a clone; connected when asked (a failed connect propagates and the
    // clone is the caller's to free).
    static std::unique_ptr<TDBW_Connection> CloneConnection(TDBW_Connection* source, bool connect);

private:
    static TDBW_ConnectivityFactory& Instance();
    const TDBW_ConnectivityRecord& RecordFor(TDBW_ConnectivityType type) const;

    std::array<TDBW_ConnectivityRecord, ConnectivityTypeCount> FRecords;
};
