#pragma once

// A DSQL statement: prepared in a transaction, with named or positional
// parameters, executed, and read row by row.
//
// Parameters are written as ":NAME" or "?". A name used more than once is one
// parameter bound to every place it appears; markers inside string literals,
// comments and quoted identifiers are text, not parameters. Statements whose
// own text uses ":name" (PSQL bodies: CREATE PROCEDURE, EXECUTE BLOCK) are
// prepared with SetParamCheck(false) and keep their text as written.

#include "db/firebird/FbHandles.h"
#include "db/firebird/FbSqlda.h"
#include "support/Variant.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TFbAttachment;
class TFbTransaction;

// Statement type codes of isc_info_sql_stmt_type.
namespace FbStatementType {
inline constexpr int Select = 1;
inline constexpr int Insert = 2;
inline constexpr int Update = 3;
inline constexpr int Delete = 4;
inline constexpr int Ddl = 5;
inline constexpr int GetSegment = 6;
inline constexpr int PutSegment = 7;
inline constexpr int ExecProcedure = 8;
inline constexpr int StartTransaction = 9;
inline constexpr int Commit = 10;
inline constexpr int Rollback = 11;
inline constexpr int SelectForUpdate = 12;
inline constexpr int SetGenerator = 13;
inline constexpr int Savepoint = 14;
} // namespace FbStatementType

struct TFbParam
{
    QString Name;               // empty for a plain "?"
    std::vector<int> Positions; // the server's parameter positions it is bound to
    TFbFieldInfo Field;         // as the server describes the first position
};

class TFbStatement
{
public:
    // The transaction may be given later, but before Prepare.
    explicit TFbStatement(TFbAttachment& attachment);
    TFbStatement(TFbAttachment& attachment, TFbTransaction& transaction);
    // Closes the cursor and frees the statement; errors are dropped.
    ~TFbStatement();
    TFbStatement(const TFbStatement&) = delete;
    TFbStatement& operator=(const TFbStatement&) = delete;

    // The transaction the statement runs in from now on; an open cursor is
    // closed. The transaction must belong to the statement's attachment.
    void SetTransaction(TFbTransaction& transaction);

    // Whether Prepare looks for ":NAME" markers (on by default).
    void SetParamCheck(bool value) { FParamCheck = value; }
    bool ParamCheck() const { return FParamCheck; }
    // Removes trailing blanks of CHAR values when they are read.
    void SetTrimChar(bool value) { FRules.TrimChar = value; }
    bool TrimChar() const { return FRules.TrimChar; }

    // Prepares the text in the attachment's dialect; the transaction must be
    // active. Every parameter starts as NULL.
    void Prepare(const QString& sql);
    // Frees the statement on the server.
    void Unprepare();
    // False again once the attachment has been closed.
    bool Prepared() const { return FPrepared && HandleAlive(); }
    const QString& Sql() const { return FSql; }
    // The text as the server got it: named markers replaced by "?".
    const QString& ServerSql() const { return FServerSql; }

    // isc_info_sql_stmt_type of the prepared statement (FbStatementType).
    int StatementType() const;
    // The access plan as the server words it, without surrounding blank lines;
    // empty when the statement has none.
    QString Plan() const;

    int ParamCount() const { return static_cast<int>(FParams.size()); }
    const std::vector<TFbParam>& Params() const { return FParams; }
    const TFbParam& Param(int index) const;
    // -1 when there is no parameter of that name; names compare without
    // regard to case.
    int ParamIndex(const QString& name) const;
    // Raises EFbError naming the parameter when the value does not fit it;
    // the parameter is NULL afterwards.
    void SetParam(int index, const Variant& value);
    void SetParam(const QString& name, const Variant& value);
    const Variant& ParamValue(int index) const;
    void ClearParams();

    // Runs the statement. A select opens its cursor (as Open does); an
    // EXECUTE PROCEDURE (and any statement returning one row of values, as
    // INSERT ... RETURNING) makes its outputs readable as the current row.
    void Execute();
    // Opens the cursor of a query. A statement that answers with one row of
    // values (EXECUTE PROCEDURE, INSERT ... RETURNING) runs, and its row is
    // the cursor's only row.
    void Open();
    // Moves to the next row of the cursor; false after the last.
    bool Fetch();
    void Close();
    // Names the cursor of a prepared query for positioned updates and
    // deletes (WHERE CURRENT OF name) of the same attachment; the name lasts
    // as long as the prepared statement.
    void SetCursorName(const QString& name);
    bool CursorOpen() const { return FCursorOpen; }
    // Whether a row can be read: after a Fetch that returned true, or after
    // executing a statement with output values.
    bool HasRow() const { return FHasRow; }

    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    const std::vector<TFbFieldInfo>& Columns() const { return FColumns; }
    const TFbFieldInfo& Column(int index) const;
    // By alias first, then by name, without regard to case; -1 when unknown.
    int ColumnIndex(const QString& name) const;
    // The current row's value. Blobs are read when asked for.
    Variant Value(int index) const;
    Variant Value(const QString& name) const;
    bool IsNull(int index) const;

    // What the statement changed or read: inserted rows for an insert,
    // updated for an update, deleted for a delete, rows fetched so far for a
    // select, and for an execute procedure every row it changed, in the
    // procedures and triggers it ran as well. (The server counts a select's
    // rows as it sends them, which over TCP is ahead of the rows read here;
    // and it counts nothing for a procedure's own statements: both are
    // counted by the statement itself.)
    std::int64_t RowsAffected() const;

    // The client's statement handle (isc_stmt_handle), 0 when there is none.
    std::uint32_t NativeHandle() const { return FHandle; }

private:
    static bool StartsAsQuery(const QString& sql);
    bool HandleAlive() const;
    const TFbClientLibrary& Api() const;
    const TFbTransactionState& ActiveTransaction() const;
    void Allocate();
    void Forget();
    void Describe(std::vector<QString> markers);
    QByteArray SqlInfo(char item) const;
    void WriteBlobs();
    void CheckPrepared() const;
    QString ParamLabel(int index) const;
    QString ColumnLabel(int index) const;
    QString TraceSql() const;
    void Drop();

    std::shared_ptr<TFbAttachmentState> FAttachment;
    std::shared_ptr<TFbTransactionState> FTransaction;
    std::uint32_t FHandle = 0; // isc_stmt_handle
    std::uint64_t FGeneration = 0;
    std::uint64_t FCursorGeneration = 0;

    bool FParamCheck = true;
    TFbValueRules FRules;
    QString FSql;
    QString FServerSql;
    bool FPrepared = false;
    // -1 until asked for: reading it costs a call to the server.
    mutable int FStatementType = -1;
    bool FCursorOpen = false;
    // The cursor is the one row of a statement with output values: there is
    // no cursor on the server.
    bool FSingletonRow = false;
    bool FEof = false;
    bool FHasRow = false;
    std::int64_t FFetched = 0;
    std::int64_t FProcedureChanges = 0;

    TFbSqlda FInput;
    TFbSqlda FOutput;
    std::vector<TFbParam> FParams;
    std::vector<Variant> FParamValues;
    // The contents of blob parameters, stored as new blobs at every execute;
    // indexed by position, empty for NULL and for other types.
    std::vector<std::optional<QByteArray>> FBlobContents;
    std::vector<TFbFieldInfo> FColumns;
};
