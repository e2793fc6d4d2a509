/*
 * Reports how much server work statements cost by comparing two snapshots of one attachment's
 * information items. TakeSnapshot fills one of two alternating slots with seven attachment-wide
 * counters and eight per-relation count maps. GetTableStatistics subtracts the older slot from the
 * newer one per relation, and GetStatistics reshapes that text into prefixed name=value lines.
 * Relation ids become names through a cache that is filled once in full at construction and then
 * per id on a miss, each time in a transaction of its own.
 */
#include "db/firebird/DBW_InterBaseProfiler.h"

#include "db/DB.h"
#include "db/firebird/DBW_InterBase.h"

namespace {

// Passed to Assert as the unit reported when GetTableStatistics runs without two snapshots.
const char* const UnitName = "DB/InterBase/Connectivity/uDBW_InterBaseProfiler";

// Order matches TCounters; GetStatistics reads only positions 0 to 2 (memory and buffers).
constexpr int CounterItems[7] = {FbInfo::CurrentMemory, FbInfo::MaxMemory, FbInfo::NumBuffers,
                                 FbInfo::Fetches,       FbInfo::Marks,     FbInfo::Reads,
                                 FbInfo::Writes};
// Index i here, in TTableCounts and in Headings must name the same count.
constexpr int TableItems[8] = {FbInfo::ReadSeqCount, FbInfo::ReadIdxCount, FbInfo::InsertCount,
                               FbInfo::UpdateCount,  FbInfo::DeleteCount,  FbInfo::BackoutCount,
                               FbInfo::ExpungeCount, FbInfo::PurgeCount};
const char* const Headings[8] = {"*** SEQUENTIAL READS", "*** INDEXED READS", "*** INSERT COUNT",
                                 "*** UPDATE COUNT",     "*** DELETE COUNT",  "*** BACKOUT COUNT",
                                 "*** EXPUNGE COUNT",    "*** PURGE COUNT"};
// The sections reported by GetStatistics, with their key prefixes.
const char* const Reported[5][2] = {{"*** SEQUENTIAL READS", "ROWS.SEQUENTIAL."},
                                    {"*** INDEXED READS", "ROWS.INDEXED."},
                                    {"*** INSERT COUNT", "ROWS.INSERT."},
                                    {"*** UPDATE COUNT", "ROWS.UPDATE."},
                                    {"*** DELETE COUNT", "ROWS.DELETE."}};

} // namespace

TDBW_InterBaseProfiler::TDBW_InterBaseProfiler(TDBW_InterBaseConnection& connection)
    : FConnection(connection)
{
    // -1 leaves out the where clause, so every relation name is cached up front.
    LoadRelationNames(-1);
}

void TDBW_InterBaseProfiler::TakeSnapshot()
{
    FPrevious = FCurrent;
    // Slots alternate 0, 1, 0, …: the first call gives current 0 and previous -1, the second
    // current 1 and previous 0. Only after two calls does a valid pair exist.
    FCurrent = FCurrent == 0 ? 1 : 0;
    TSnapshot& snapshot = FSnapshots[static_cast<size_t>(FCurrent)];
    TFbAttachment& attachment = FConnection.Attachment();
    for (size_t i = 0; i < 7; ++i)
        snapshot.Counters[i] = attachment.InfoInteger(CounterItems[i]);
    for (size_t i = 0; i < 8; ++i) {
        // Cleared first, because a relation absent from this reading must not keep a count from
        // two snapshots ago.
        snapshot.Tables[i].clear();
        for (const TFbTableCount& count : attachment.TableCounts(TableItems[i]))
            snapshot.Tables[i][count.RelationId] = count.Count;
    }
    snapshot.Valid = true;
}

TDBW_InterBaseProfiler::TCounters TDBW_InterBaseProfiler::GetCounters() const
{
    if (FCurrent < 0 || !FSnapshots[static_cast<size_t>(FCurrent)].Valid)
        throw EDBW(QStringLiteral("No valid profile data available."));
    return FSnapshots[static_cast<size_t>(FCurrent)].Counters;
}

QString TDBW_InterBaseProfiler::GetTableStatistics()
{
    // Precondition: at least two TakeSnapshot calls, so both slots hold readings.
    Assert(FCurrent >= 0 && FPrevious >= 0 && FCurrent != FPrevious, UnitName);
    const TSnapshot& current = FSnapshots[static_cast<size_t>(FCurrent)];
    const TSnapshot& previous = FSnapshots[static_cast<size_t>(FPrevious)];
    QStringList lines;
    for (size_t i = 0; i < 8; ++i) {
        lines << QString::fromLatin1(Headings[i]);
        // Only relations in the current snapshot are walked; one in the previous snapshot alone
        // produces no line.
        for (const auto& [relation, count] : current.Tables[i]) {
            const auto before = previous.Tables[i].find(relation);
            // A relation missing from the previous snapshot counts from 0. Example: 10 inserts
            // before and 15 now gives "CUSTOMER=5".
            const std::int64_t difference =
                count - (before == previous.Tables[i].end() ? 0 : before->second);
            // Unchanged or lower counts are dropped, as are relations whose names can't be loaded.
            if (difference <= 0)
                continue;
            const QString name = GetRelationName(relation);
            if (!name.isEmpty())
                lines << name + u'=' + QString::number(difference);
        }
    }
    return lines.join(u'\n');
}

QString TDBW_InterBaseProfiler::GetStatistics()
{
    // Because the snapshot is taken here, a TakeSnapshot call must come first so that
    // GetTableStatistics has its two readings.
    TakeSnapshot();
    const TCounters counters = GetCounters();
    QStringList result;
    result << QStringLiteral("MEM.CURRENT=%1").arg(counters[0])
           << QStringLiteral("MEM.MAX=%1").arg(counters[1])
           << QStringLiteral("MEM.BUFFERS=%1").arg(counters[2]);
    QString prefix;
    for (const QString& line : GetTableStatistics().split(u'\n')) {
        // A heading line selects the key prefix for the lines that follow. Backout, expunge and
        // purge headings are not in Reported, so the prefix stays empty and their lines are
        // skipped.
        if (line.startsWith(QLatin1String("***"))) {
            prefix.clear();
            for (const auto& section : Reported)
                if (line.startsWith(QLatin1String(section[0]), Qt::CaseInsensitive))
                    prefix = QLatin1String(section[1]);
            continue;
        }
        const qsizetype separator = line.indexOf(u'=');
        if (prefix.isEmpty() || separator < 0)
            continue;
        // Example: "CUSTOMER=3" under "*** INSERT COUNT" becomes "ROWS.INSERT.CUSTOMER=3".
        result << prefix + line.left(separator).trimmed() + u'=' + line.mid(separator + 1).trimmed();
    }
    return result.join(u'\n');
}

QString TDBW_InterBaseProfiler::GetRelationName(int id)
{
    const QString key = QString::number(id);
    // On a miss only this id is queried. An id that still has no name is queried again on every
    // later call.
    if (FRelationNames.IndexOfName(key) < 0)
        LoadRelationNames(id);
    QString name = FRelationNames.Values(key);
    // Cached names are stored in double quotes; these are stripped here, and a value shorter than
    // two characters is returned unchanged.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

void TDBW_InterBaseProfiler::LoadRelationNames(int id)
{
    // Names are read in a read-only transaction of their own, so a snapshot
    // never touches the work being measured; failures leave names unknown.
    try {
        TFbAttachment& attachment = FConnection.Attachment();
        TFbTransaction transaction(attachment, TFbIsolation::ReadOnlyReadCommitted);
        transaction.Start();
        TFbStatement statement(attachment, transaction);
        QString sql = QStringLiteral("select RDB$RELATION_NAME, RDB$RELATION_ID from RDB$RELATIONS");
        if (id >= 0)
            sql += QStringLiteral("\nwhere RDB$RELATION_ID = ") + QString::number(id);
        statement.Prepare(sql);
        statement.Open();
        // Keyed by the id text (column 1). The name (column 0) is trimmed of padding and quoted.
        while (statement.Fetch())
            FRelationNames.SetValue(statement.Value(1).AsString(),
                                    u'"' + statement.Value(0).AsString().trimmed() + u'"');
        statement.Close();
        transaction.Commit();
    } catch (const Exception&) {
    }
}
