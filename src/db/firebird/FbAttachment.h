#pragma once

// An attachment to a Firebird/InterBase database through the ISC API.
//
// A database string without a host ("/data/x.fdb") opens the file in this
// process through the embedded engine; "host:/path" and "host/port:/path"
// go through the server over TCP.

#include "db/firebird/FbHandles.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

struct TFbConnectParams
{
    QString Database;
    QString UserName;
    QString Password;
    QString Role;
    QString CharacterSet; // the connection character set; empty is NONE
    int Dialect = 3;
    // The client library file; when empty or missing, libfbclient.so.2.
    QString ClientLibrary;
};

struct TFbCreateParams
{
    QString Database;
    QString UserName;
    QString Password;
    int PageSize = 0; // 0 leaves it to the server
    QString DefaultCharacterSet;
    int Dialect = 3;
    QString CharacterSet; // the connection character set of the new attachment
    QString ClientLibrary;
};

// One entry of a per-table counter (database information items 23 to 30).
struct TFbTableCount
{
    int RelationId = 0;
    std::int64_t Count = 0;

    bool operator==(const TFbTableCount&) const = default;
};

// Database information item numbers.
namespace FbInfo {
inline constexpr int Reads = 5;
inline constexpr int Writes = 6;
inline constexpr int Fetches = 7;
inline constexpr int Marks = 8;
inline constexpr int Version = 12;
inline constexpr int PageSize = 14;
inline constexpr int NumBuffers = 15;
inline constexpr int CurrentMemory = 17;
inline constexpr int MaxMemory = 18;
inline constexpr int Allocation = 21;
inline constexpr int ReadSeqCount = 23;
inline constexpr int ReadIdxCount = 24;
inline constexpr int InsertCount = 25;
inline constexpr int UpdateCount = 26;
inline constexpr int DeleteCount = 27;
inline constexpr int BackoutCount = 28;
inline constexpr int PurgeCount = 29;
inline constexpr int ExpungeCount = 30;
inline constexpr int SweepInterval = 31;
inline constexpr int OdsVersion = 32;
inline constexpr int OdsMinorVersion = 33;
inline constexpr int NoReserve = 34;
inline constexpr int ForcedWrites = 52;
inline constexpr int UserNames = 53;
inline constexpr int DbReadOnly = 63;
inline constexpr int DbSqlDialect = 62;
} // namespace FbInfo

class TFbAttachment
{
public:
    TFbAttachment();
    // Detaches, rolling back whatever is still running; errors are dropped.
    ~TFbAttachment();
    TFbAttachment(const TFbAttachment&) = delete;
    TFbAttachment& operator=(const TFbAttachment&) = delete;

    void Attach(const TFbConnectParams& params);
    // Creates the database and stays attached to it.
    void CreateDatabase(const TFbCreateParams& params);
    // Runs a CREATE DATABASE statement and stays attached to the new
    // database (in the connection character set NONE).
    void ExecuteCreateDatabase(const QString& statement, int dialect = 3,
                               const QString& clientLibrary = QString());
    // Rolls back the transactions still running and drops the attached
    // database; the attachment is closed afterwards. When the drop fails the
    // attachment stays open.
    void Drop();
    // Rolls back the transactions still running, then detaches. When the
    // connection is already broken the handles are released all the same and
    // the error is raised; the attachment is closed either way.
    void Detach();
    bool Connected() const { return FState->Attached(); }

    // The dialect statements are prepared in: the one asked for, lowered to
    // the database's when that is older.
    int Dialect() const { return FState->Dialect; }
    // The database's dialect as the server reports it.
    int DatabaseDialect() const { return FState->DatabaseDialect; }
    // The connection character set id (0 for NONE).
    int CharsetId() const { return FState->CharsetId; }

    // Database information by item number (FbInfo). An integer item; raises
    // EFbError when the server does not know the item.
    std::int64_t InfoInteger(int item) const;
    // Every text of a text item, such as the version (12): the server's,
    // then over TCP the remote protocol's.
    QStringList InfoStrings(int item) const;
    QStringList ServerVersion() const { return InfoStrings(FbInfo::Version); }
    // The users attached to the database, one entry per attachment.
    QStringList UserNames() const;
    // A per-table counter of this attachment (items 23 to 30), by relation id.
    std::vector<TFbTableCount> TableCounts(int item) const;

    // Breaks off the operation running on this attachment, which then fails
    // with isc_cancelled. May be called from any thread. False when no call
    // was running on the attachment; a request made before the operation
    // starts is lost, so a caller that must stop it asks again until the
    // operation ends.
    //
    // Over TCP a Firebird 3 server holds back a cancel request that reaches it
    // together with the start of the operation (both read at once) until the
    // operation has ended, and every later request of the same operation
    // queues behind it: a request sent within the first moments of a fetch
    // is lost for that whole fetch. A request made once the server runs the
    // statement (MON$STATEMENTS shows it active) is honoured at once.
    bool Cancel();

    const std::shared_ptr<TFbAttachmentState>& State() const { return FState; }

private:
    void Adopt(std::shared_ptr<const TFbClientLibrary> library, std::uint32_t handle, int charsetId,
               int dialect);
    void ReleaseHandles();
    void RollbackTransactions();
    QByteArray Info(int item) const;

    std::shared_ptr<TFbAttachmentState> FState;
};
