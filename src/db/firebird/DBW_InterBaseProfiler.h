#pragma once

// What statements cost the server: snapshots of the attachment's counters
// (memory, buffers, reads, writes, fetches, marks) and of its per-table
// counts, taken before and after a statement and reported as differences.

#include "support/StringList.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class TDBW_InterBaseConnection;

class TDBW_InterBaseProfiler
{
public:
    // Current memory, maximum memory, page buffers, fetches, marks, reads,
    // writes.
    using TCounters = std::array<std::int64_t, 7>;
    // Sequential reads, indexed reads, inserts, updates, deletes, backouts,
    // expunges, purges: relation id to count.
    using TTableCounts = std::array<std::map<int, std::int64_t>, 8>;

    explicit TDBW_InterBaseProfiler(TDBW_InterBaseConnection& connection);

    void TakeSnapshot();
    // Raises "No valid profile data available." before the first snapshot.
    TCounters GetCounters() const;
    // The per-table differences between the last two snapshots, one section
    // per count; needs two snapshots.
    QString GetTableStatistics();
    // Name=value lines: MEM.CURRENT, MEM.MAX, MEM.BUFFERS and ROWS.* per
    // table, after taking a snapshot.
    QString GetStatistics();
    // The relation's name, loaded on a miss; empty when unknown.
    QString GetRelationName(int id);

private:
    struct TSnapshot
    {
        TCounters Counters{};
        TTableCounts Tables;
        bool Valid = false;
    };
    void LoadRelationNames(int id);

    TDBW_InterBaseConnection& FConnection;
    std::array<TSnapshot, 2> FSnapshots;
    int FCurrent = -1;
    int FPrevious = -1;
    // Relation id = name in double quotes.
    TStringList FRelationNames;
};
