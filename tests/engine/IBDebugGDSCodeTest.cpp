/*
 * Checks GDSCodeByName, the lookup from an error-code name to its number, in three ways: fixed
 * pairs that must match, names that must give -1, and every entry of the GDSCodeEntries table read
 * back through the lookup. The lookup ignores case, so three spellings of lock_conflict give one
 * code. It does not trim blanks or strip a prefix.
 */
#include "engine/interbase/IBDebugGDSCode.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(GDSCode, WellKnownNamesInAnyCase)
{
    const struct
    {
        const char* Name;
        std::int64_t Code;
    } cases[] = {
        {"arith_except", 335544321},        {"deadlock", 335544336},
        {"lock_conflict", 335544345},       {"LOCK_CONFLICT", 335544345},
        {"Lock_Conflict", 335544345},       {"no_dup", 335544349},
        {"update_conflict", 335544451},     {"foreign_key", 335544466},
        {"except", 335544517},              {"check_constraint", 335544558},
        {"unique_key_violation", 335544665}, {"network_error", 335544721},
        {"gstat_sysmemex", 336920607},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GDSCodeByName(QString::fromLatin1(c.Name)), c.Code) << c.Name;
}

TEST(GDSCode, UnknownNamesGiveMinusOne)
{
    // Each of these misses a known name by a small change, such as a leading blank, a space for
    // the underscore or an isc_ prefix, so each must give -1 rather than the nearby entry's code.
    for (const char* name : {"", "no_such_code", "isc_lock_conflict", "lock conflict", "base",
                             "arg_gds", "err_max", " lock_conflict"})
        EXPECT_EQ(GDSCodeByName(QString::fromLatin1(name)), -1) << name;
}

TEST(GDSCode, TableHoldsEveryBlockWithUniqueNames)
{
    // The blocks of the client's error header (InterBase's 336789xxx block
    // has no counterpart there); every entry must be reachable by its name,
    // so no two names may fold to the same key.
    EXPECT_GE(GDSCodeEntryCount, 669u);
    QSet<std::int64_t> blocks;
    for (std::size_t i = 0; i < GDSCodeEntryCount; ++i) {
        const TGDSCodeEntry& entry = GDSCodeEntries[i];
        EXPECT_EQ(GDSCodeByName(QString::fromLatin1(entry.Name)), entry.Code) << entry.Name;
        // Integer division by 1000 keys a code by its block: 335544345 / 1000 = 335544. The loop
        // below requires each listed block to hold at least one entry.
        blocks.insert(entry.Code / 1000);
    }
    for (std::int64_t block : {335544, 335740, 335741, 336003, 336068, 336330, 336331, 336723,
                               336724, 336920, 335545, 336397})
        EXPECT_TRUE(blocks.contains(block)) << block;
}

} // namespace
