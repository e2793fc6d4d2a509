/*
 * Checks the two SQL text helpers. FbParseSqlParams turns named markers into positional question
 * marks and records one name per marker. FbMaskPasswords hides password literals. One
 * parameterised test compares both the rewritten text and the marker list for every row of the
 * table. Markers are expected to be skipped inside string literals, comments and quoted
 * identifiers, and a colon not followed by a name stays as plain text.
 */
#include "db/firebird/FbSqlText.h"

#include <gtest/gtest.h>

namespace {

struct TParamCase
{
    const char* Sql;
    const char* ServerSql;
    // One entry per marker, in the order the markers appear: the name for a :name marker and a
    // default-constructed string for a bare ? marker.
    QStringList Markers;
};

class FbSqlParams : public testing::TestWithParam<TParamCase>
{};

TEST_P(FbSqlParams, MarkersBecomePositional)
{
    const TParamCase& c = GetParam();
    const TFbParsedSql parsed = FbParseSqlParams(QString::fromUtf8(c.Sql));
    EXPECT_EQ(parsed.Text, QString::fromUtf8(c.ServerSql));
    EXPECT_EQ(parsed.Markers, c.Markers);
}

// Stands in the expected marker lists for each bare ? marker.
const QString None;

// The rows cover several cases. A repeated name is listed once per occurrence, and positional and
// named markers can be mixed. Doubled quotes inside literals, block and line comments are covered.
// A double-quoted marker name loses its quotes. An array slice, := and a spaced colon are not
// markers. Names can hold digits and underscores or multibyte UTF-8, and a trailing lone colon is
// left as written.
INSTANTIATE_TEST_SUITE_P(
    Table, FbSqlParams,
    testing::Values(
        TParamCase{"select * from t where a = :A and b = :b",
                   "select * from t where a = ? and b = ?",
                   {"A", "b"}},
        TParamCase{"insert into t values (:v, :v)", "insert into t values (?, ?)", {"v", "v"}},
        TParamCase{
            "insert into t values (?, :n, ?)", "insert into t values (?, ?, ?)", {None, "n", None}},
        TParamCase{"select ':x ?', 'it''s :y' from t where c = :z",
                   "select ':x ?', 'it''s :y' from t where c = ?",
                   {"z"}},
        TParamCase{"select 1 /* :a ? */ from t -- :b ?\nwhere c = :c",
                   "select 1 /* :a ? */ from t -- :b ?\nwhere c = ?",
                   {"c"}},
        TParamCase{"select \"odd :col?\" from \"t:?\" where \"x\" = :\"Mixed Name\"",
                   "select \"odd :col?\" from \"t:?\" where \"x\" = ?",
                   {"Mixed Name"}},
        TParamCase{
            "select a[1:2], b : c, x := 1 from t", "select a[1:2], b : c, x := 1 from t", {}},
        TParamCase{"update t set name = :name_2 where id=:ID",
                   "update t set name = ? where id=?",
                   {"name_2", "ID"}},
        TParamCase{"select :\xc3\xa9t\xc3\xa9 from t", "select ? from t", {"\xc3\xa9t\xc3\xa9"}},
        TParamCase{"select 1 from t where a = :", "select 1 from t where a = :", {}}));

// Every quoted literal after the keyword password, in either case, becomes '***', even with a
// comment in between or a doubled quote inside. The word password inside a literal or used as a
// column name leaves the text unchanged.
TEST(FbSqlText, MaskPasswordsHidesEveryLiteralAfterPassword)
{
    EXPECT_EQ(FbMaskPasswords("CREATE DATABASE 'x.fdb' USER 'SYSDBA' PASSWORD 'secret' "
                              "PAGE_SIZE 4096"),
              "CREATE DATABASE 'x.fdb' USER 'SYSDBA' PASSWORD '***' PAGE_SIZE 4096");
    EXPECT_EQ(FbMaskPasswords("create user bob password /* c */ 'it''s'; "
                              "alter user ann password 'p2'"),
              "create user bob password /* c */ '***'; alter user ann password '***'");
    EXPECT_EQ(FbMaskPasswords("select 'password', password from t where x = 'y'"),
              "select 'password', password from t where x = 'y'");
}

} // namespace
