#pragma once

// One statement of the SQL editor, run on a connection in a transaction
// that the caller gives: prepared, its input parameters described, and,
// when asked, executed with the values the user typed. What comes back is a
// value snapshot (columns, the rows fetched, the rows affected, the plan,
// the timings, or the server's error) that a window may keep while the
// transaction goes on being used elsewhere.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TDBW_Connection;
class TDBW_Transaction;

// How a parameter's value text is read.
enum class TSqlParamKind
{
    Text,    // character types and anything without a kind of its own
    Integer, // 64-bit integer
    Number,  // a decimal or floating-point number
    Date,
    Time,
    DateTime,
    Boolean, // TRUE or FALSE
    Blob,    // the content of a file
    Unsupported,
};

// An input parameter of a prepared statement.
struct TSqlParamInfo
{
    QString Name; // without the colon; empty for a "?" marker
    TSqlParamKind Kind = TSqlParamKind::Text;
    QString TypeName;
};

// The value the user gives a parameter, by position.
struct TSqlParamValue
{
    bool Null = true;
    QString Text;    // the value text; ignored for a BLOB
    QByteArray Blob; // the content of the file given for a BLOB
};

struct TSqlRequest
{
    QString SQL;
    // Only prepare: the plan and the parameters, nothing executed.
    bool PrepareOnly = false;
    // The values of the input parameters, in order. A statement with input
    // parameters and no values is only prepared: the values are asked first.
    std::vector<TSqlParamValue> Params;
    bool ParamsGiven = false;
    // At most this many rows are fetched; Truncated tells that more exist.
    int MaxRows = 1000;
};

struct TSqlColumn
{
    QString Name;
    bool Numeric = false; // shown right-aligned
};

struct TSqlCell
{
    QString Text;
    bool Null = false;
};
using TSqlRow = std::vector<TSqlCell>;

struct TSqlResult
{
    QString SQL;
    bool Failed = false;
    QString Error;
    // Prepared, not executed: the parameters are asked first, or only a
    // prepare was requested.
    bool PreparedOnly = false;
    std::vector<TSqlParamInfo> Params;
    QString Plan;
    // A statement that returns rows.
    bool HasResultSet = false;
    std::vector<TSqlColumn> Columns;
    std::vector<TSqlRow> Rows;
    bool Truncated = false;         // more rows exist than were fetched
    std::int64_t RowsAffected = -1; // -1 when unknown or not a change
    qint64 PrepareMs = -1;
    qint64 ExecuteMs = -1;
};

Q_DECLARE_METATYPE(TSqlResult)

// Runs request in transaction, which is started when it is not active.
// Never raises: a failure is in the result.
TSqlResult ExecuteSqlRequest(TDBW_Connection& connection, TDBW_Transaction& transaction,
                             const TSqlRequest& request);

// "%d min, %d.%.3d sec" or "%d.%.3d sec".
QString SqlDurationText(qint64 milliseconds);

// The status line of a result: "Prepared in ..., processed in ... - rows
// fetched: N" for a select, "N rows affected - prepared in ..., processed in
// ..." for the others.
QString SqlResultStatus(const TSqlResult& result);
