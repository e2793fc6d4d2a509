// Every data type through a parameter into a column and back as a result,
// with and without NULL, embedded and over TCP, in the connection character
// sets NONE and UTF8.

#include "FbTestSupport.h"

#include "db/firebird/FbCharsets.h"
#include "db/firebird/FbError.h"

#include <cstring>
#include <limits>

using namespace FbTest;

namespace {

// One column of the round-trip table: Value is bound to its parameter, Expected is what the select
// must return, and the two differ where the server converts, pads or rescales.
struct TTypeCase
{
    const char* Column; // the column's declaration
    Variant Value;      // bound to the parameter
    Variant Expected;   // read back
    int SqlType;
    int Scale;
    int CharsetId; // as described in a connection without character set
};

// Every byte value from 0 to 255 once, in order, so the binary blob case carries zero bytes and
// high bytes alike.
QByteArray AllBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

const QString Utf8Text = QString::fromUtf8("\xd0\x96\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"); // Жé€😀
// Win1252Text is stored both in a win1252 varchar and in a win1252 text blob and must read back
// unchanged, so each of its characters has to exist in that character set.
const QString Win1252Text = QString::fromUtf8("\xe2\x82\xac\xc3\xa9");                      // €é

// Built once on first call as a function-local static. The same vector feeds the create table, the
// insert parameters and the select checks, so the entry at position i is column c<i> with
// parameter and column index i + 1.
const std::vector<TTypeCase>& Cases()
{
    // Expected departs from Value where the server converts: a scale-0 TDecimal from bigint reads
    // back as the integer 5, "12.5" as TDecimal 1250 at scale 2, 12.25 as 1225 at scale 2, and 7
    // in numeric(9,1) as 70 at scale 1. In addition, 3.14159 is narrowed to float, char columns
    // are blank-padded ("ab" becomes "ab   " in char(5)), the octets char(4) gets a trailing zero
    // byte, and a date bound to a timestamp reads back with a default TSqlTime.
    static const std::vector<TTypeCase> cases{
        {"smallint", Variant(-32768), Variant(-32768), SQL_SHORT, 0, 0},
        {"integer", Variant(2147483647), Variant(2147483647), SQL_LONG, 0, 0},
        {"bigint", Variant(std::numeric_limits<std::int64_t>::min()),
         Variant(std::numeric_limits<std::int64_t>::min()), SQL_INT64, 0, 0},
        {"bigint", Variant(TDecimal{5, 0}), Variant(5), SQL_INT64, 0, 0},
        {"numeric(4,2)", Variant(TDecimal{-32768, 2}), Variant(TDecimal{-32768, 2}), SQL_SHORT, -2,
         0},
        {"numeric(9,3)", Variant(TDecimal{2147483647, 3}), Variant(TDecimal{2147483647, 3}),
         SQL_LONG, -3, 0},
        {"numeric(18,4)", Variant(TDecimal{-123456789012345678, 4}),
         Variant(TDecimal{-123456789012345678, 4}), SQL_INT64, -4, 0},
        {"decimal(18,2)", Variant("12.5"), Variant(TDecimal{1250, 2}), SQL_INT64, -2, 0},
        {"numeric(18,2)", Variant(12.25), Variant(TDecimal{1225, 2}), SQL_INT64, -2, 0},
        {"numeric(9,1)", Variant(7), Variant(TDecimal{70, 1}), SQL_LONG, -1, 0},
        {"float", Variant(1.5), Variant(1.5), SQL_FLOAT, 0, 0},
        {"float", Variant(3.14159), Variant(static_cast<double>(3.14159f)), SQL_FLOAT, 0, 0},
        {"double precision", Variant(3.141592653589793), Variant(3.141592653589793), SQL_DOUBLE, 0,
         0},
        {"char(5)", Variant("ab"), Variant("ab   "), SQL_TEXT, 0, FbCharsets::None},
        {"varchar(10)", Variant(QString::fromUtf8("na\xc3\xafve")),
         Variant(QString::fromUtf8("na\xc3\xafve")), SQL_VARYING, 0, FbCharsets::None},
        {"char(4) character set octets", Variant(QByteArray("\x00\x01\xff", 3)),
         Variant(QByteArray("\x00\x01\xff\x00", 4)), SQL_TEXT, 0, FbCharsets::Octets},
        {"varchar(8) character set octets", Variant(QByteArray("\xde\xad\xbe\xef")),
         Variant(QByteArray("\xde\xad\xbe\xef")), SQL_VARYING, 0, FbCharsets::Octets},
        {"varchar(4) character set utf8", Variant(Utf8Text), Variant(Utf8Text), SQL_VARYING, 0,
         FbCharsets::Utf8},
        {"char(3) character set utf8", Variant(QString::fromUtf8("\xc3\xa9")),
         Variant(QString::fromUtf8("\xc3\xa9  ")), SQL_TEXT, 0, FbCharsets::Utf8},
        {"varchar(10) character set win1252", Variant(Win1252Text), Variant(Win1252Text),
         SQL_VARYING, 0, 53},
        {"char(4) character set iso8859_1", Variant(QString::fromUtf8("\xc3\xb1\xc3\xbc")),
         Variant(QString::fromUtf8("\xc3\xb1\xc3\xbc  ")), SQL_TEXT, 0, FbCharsets::Iso8859_1},
        {"char(2) character set win1251", Variant(QString::fromUtf8("\xd0\x96")),
         Variant(QString::fromUtf8("\xd0\x96 ")), SQL_TEXT, 0, 52},
        {"date", Variant(QDate(2024, 2, 29)), Variant(QDate(2024, 2, 29)), SQL_TYPE_DATE, 0, 0},
        {"date", Variant("1858-11-17"), Variant(QDate(1858, 11, 17)), SQL_TYPE_DATE, 0, 0},
        {"time", Variant(TSqlTime::FromParts(23, 59, 59, 9999)),
         Variant(TSqlTime::FromParts(23, 59, 59, 9999)), SQL_TYPE_TIME, 0, 0},
        {"timestamp", Variant(TSqlTimestamp{QDate(1858, 11, 17), TSqlTime::FromParts(0, 0, 0, 1)}),
         Variant(TSqlTimestamp{QDate(1858, 11, 17), TSqlTime::FromParts(0, 0, 0, 1)}),
         SQL_TIMESTAMP, 0, 0},
        {"timestamp",
         Variant(TSqlTimestamp{QDate(2100, 12, 31), TSqlTime::FromParts(12, 34, 56, 7891)}),
         Variant(TSqlTimestamp{QDate(2100, 12, 31), TSqlTime::FromParts(12, 34, 56, 7891)}),
         SQL_TIMESTAMP, 0, 0},
        {"timestamp", Variant(QDate(2001, 1, 2)),
         Variant(TSqlTimestamp{QDate(2001, 1, 2), TSqlTime()}), SQL_TIMESTAMP, 0, 0},
        {"boolean", Variant(true), Variant(true), SQL_BOOLEAN, 0, 0},
        {"boolean", Variant(false), Variant(false), SQL_BOOLEAN, 0, 0},
        {"blob sub_type text character set utf8", Variant(Utf8Text), Variant(Utf8Text), SQL_BLOB,
         FbCharsets::Utf8, FbCharsets::Utf8},
        {"blob sub_type text character set win1252", Variant(Win1252Text), Variant(Win1252Text),
         SQL_BLOB, 53, 53},
        {"blob sub_type binary", Variant(AllBytes()), Variant(AllBytes()), SQL_BLOB, 0, 0},
    };
    return cases;
}

// One instantiation: an access mode plus the connection character set name, where an empty name
// stands for no character set and is shown as NONE.
struct TSetup
{
    TAccess Access;
    const char* CharacterSet;
};

// gtest uses this to print a parameter in failure messages.
void PrintTo(const TSetup& setup, std::ostream* out)
{
    *out << AccessName(setup.Access) << ' ' << (*setup.CharacterSet ? setup.CharacterSet : "NONE");
}

// The access name followed directly by UTF8 or NONE.
std::string SetupLabel(const testing::TestParamInfo<TSetup>& info)
{
    return std::string(AccessName(info.param.Access)) +
           (*info.param.CharacterSet ? info.param.CharacterSet : "NONE");
}

class FbValues : public testing::TestWithParam<TSetup>
{
protected:
    void SetUp() override
    {
        FDatabase = std::make_unique<TScratchDatabase>(GetParam().Access);
        FAttachment = FDatabase->Connect(QString::fromLatin1(GetParam().CharacterSet));
    }

    // Any non-empty character set counts as UTF8, because UTF8 is the only non-empty one
    // instantiated below.
    bool Utf8Connection() const { return *GetParam().CharacterSet != '\0'; }

    // The character set a column of the case is described with: a
    // connection character set makes the server convert text to it.
    int DescribedCharset(const TTypeCase& c) const
    {
        // The case's own id stands when the connection has no character set, when the column is
        // NONE or OCTETS, or for a non-text type (id 0 and neither blob, char nor varchar).
        // Otherwise the server converts text to UTF8. For example, in a UTF8 connection the
        // win1252 varchar (id 53) is expected as UTF8, while the integer case (id 0, SQL_LONG)
        // keeps 0.
        if (!Utf8Connection() || c.CharsetId == FbCharsets::None ||
            c.CharsetId == FbCharsets::Octets ||
            (c.SqlType != SQL_BLOB && c.CharsetId == 0 && c.SqlType != SQL_TEXT &&
             c.SqlType != SQL_VARYING))
            return c.CharsetId;
        return FbCharsets::Utf8;
    }

    std::unique_ptr<TScratchDatabase> FDatabase;
    std::unique_ptr<TFbAttachment> FAttachment;
};

TEST_P(FbValues, EveryTypeRoundTripsWithAndWithoutNull)
{
    const auto& cases = Cases();
    QStringList columns;
    QStringList markers;
    // Column i is named c<i> with marker :c<i>; the leading id column shifts every case's
    // parameter and column index to i + 1.
    for (size_t i = 0; i < cases.size(); ++i) {
        columns << QStringLiteral("c%1 %2").arg(i).arg(QLatin1String(cases[i].Column));
        markers << QStringLiteral(":c%1").arg(i);
    }
    Execute(*FAttachment, {QStringLiteral("create table t (id integer, %1)")
                               .arg(columns.join(QStringLiteral(", ")))});

    TFbTransaction transaction(*FAttachment);
    transaction.Start();
    TFbStatement insert(*FAttachment, transaction);
    insert.Prepare(
        QStringLiteral("insert into t values (:id, %1)").arg(markers.join(QStringLiteral(", "))));
    // One parameter per case plus :id, so every marker was described.
    ASSERT_EQ(insert.ParamCount(), static_cast<int>(cases.size()) + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Name and description are checked before binding, so the scoped trace reports a wrong
        // description for its own case.
        const TFbParam& param = insert.Param(static_cast<int>(i) + 1);
        SCOPED_TRACE(cases[i].Column);
        EXPECT_EQ(param.Name, QStringLiteral("c%1").arg(i));
        EXPECT_EQ(param.Field.SqlType, cases[i].SqlType);
        EXPECT_EQ(param.Field.CharsetId, DescribedCharset(cases[i]));
        insert.SetParam(static_cast<int>(i) + 1, cases[i].Value);
    }
    insert.SetParam(QStringLiteral("id"), Variant(1));
    insert.Execute();
    // ClearParams leaves every case column NULL for the second row; only id is bound again, so row
    // 2 is the all-NULL row checked below.
    insert.ClearParams();
    insert.SetParam(QStringLiteral("id"), Variant(2));
    insert.Execute();
    transaction.Commit();

    // The same transaction object is started again after Commit, and the select in it sees both
    // committed rows.
    transaction.Start();
    TFbStatement select(*FAttachment, transaction);
    select.Prepare(QStringLiteral("select * from t order by id"));
    ASSERT_EQ(select.ColumnCount(), static_cast<int>(cases.size()) + 1);
    select.Open();
    ASSERT_TRUE(select.Fetch());
    for (size_t i = 0; i < cases.size(); ++i) {
        const TTypeCase& c = cases[i];
        SCOPED_TRACE(c.Column);
        const int index = static_cast<int>(i) + 1;
        const TFbFieldInfo& column = select.Column(index);
        // Unquoted identifiers come back upper-cased, so column c<i> is described as C<i> and
        // table t as T.
        EXPECT_EQ(column.Name, QStringLiteral("C%1").arg(i));
        EXPECT_EQ(column.Relation, QStringLiteral("T"));
        EXPECT_EQ(column.SqlType, c.SqlType);
        // For blob columns the scale slot of the description is expected to carry the blob's
        // character set, so it is compared with DescribedCharset instead of Scale.
        EXPECT_EQ(column.Scale, c.SqlType == SQL_BLOB ? DescribedCharset(c) : c.Scale);
        EXPECT_EQ(column.CharsetId, DescribedCharset(c));
        EXPECT_TRUE(column.Nullable);
        EXPECT_FALSE(select.IsNull(index));
        const Variant value = select.Value(index);
        // On a mismatch the message adds the type name and text of what actually came back.
        EXPECT_EQ(value, c.Expected) << Variant::TypeName(value.GetType()).toStdString() << " "
                                     << value.AsString().toStdString();
    }
    ASSERT_TRUE(select.Fetch());
    EXPECT_EQ(select.Value(QStringLiteral("id")), Variant(2));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Column);
        EXPECT_TRUE(select.IsNull(static_cast<int>(i) + 1));
        // Every case column of row 2 reads as NULL through both IsNull and Value.
        EXPECT_EQ(select.Value(static_cast<int>(i) + 1), Variant::Null());
    }
    EXPECT_FALSE(select.Fetch());
    EXPECT_FALSE(select.HasRow());
    // After Fetch returned false there is no current row, so reading any column throws.
    EXPECT_THROW(select.Value(0), EFbError);
}

TEST_P(FbValues, TrimCharRemovesTrailingBlanksOfCharOnly)
{
    Execute(*FAttachment,
            {QStringLiteral("create table t (c char(6), u char(4) character set utf8, "
                            "v varchar(6), o char(3) character set octets)")});
    Execute(*FAttachment, {QStringLiteral("insert into t values ('ab', 'x', 'cd  ', 'z')")});
    TFbTransaction transaction(*FAttachment);
    transaction.Start();
    TFbStatement select(*FAttachment, transaction);
    // Trimming is switched on before Prepare and off again after Fetch. Because the same row reads
    // differently each time, Value applies the setting in force when it is called.
    select.SetTrimChar(true);
    select.Prepare(QStringLiteral("select c, u, v, o from t"));
    select.Open();
    ASSERT_TRUE(select.Fetch());
    EXPECT_EQ(select.Value(0), Variant("ab"));
    EXPECT_EQ(select.Value(1), Variant("x"));
    // The varchar keeps its trailing blanks, since trimming applies to char columns only.
    EXPECT_EQ(select.Value(2), Variant("cd  "));
    // The octets char(3) keeps its zero-byte padding; trimming leaves it alone.
    EXPECT_EQ(select.Value(3), Variant(QByteArray("z\0\0", 3)));
    select.SetTrimChar(false);
    EXPECT_EQ(select.Value(0), Variant("ab    "));
    EXPECT_EQ(select.Value(1), Variant("x   "));
}

TEST_P(FbValues, LargeBlobsGoThroughManySegments)
{
    Execute(*FAttachment, {QStringLiteral("create table t (id integer, "
                                          "txt blob sub_type text character set utf8, bin blob)")});
    QString text;
    // Appends numbered lines until the text reaches 200 * 1024 characters; the octet_length check
    // later compares with its UTF-8 byte count, not this character count.
    while (text.size() < 200 * 1024)
        text += QString::fromUtf8("\xd0\x96\xc3\xa9\xe2\x82\xac line %1\n").arg(text.size());
    // The extra 17 bytes make the length odd.
    QByteArray binary(200 * 1024 + 17, '\0');
    std::uint32_t seed = 12345;
    for (char& byte : binary) {
        // Deterministic pseudo-random content: each byte is the top 8 bits of a multiply-add
        // recurrence seeded with 12345, so the data is the same on every run.
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    TFbTransaction transaction(*FAttachment);
    transaction.Start();
    TFbStatement insert(*FAttachment, transaction);
    insert.Prepare(QStringLiteral("insert into t values (:id, :txt, :bin)"));
    insert.SetParam(QStringLiteral("id"), Variant(1));
    insert.SetParam(QStringLiteral("txt"), Variant(text));
    insert.SetParam(QStringLiteral("bin"), Variant(binary));
    insert.Execute();
    // The same values once more: every execute stores blobs of its own.
    insert.SetParam(QStringLiteral("id"), Variant(2));
    insert.Execute();
    transaction.Commit();

    transaction.Start();
    TFbStatement select(*FAttachment, transaction);
    select.Prepare(QStringLiteral("select txt, bin, octet_length(txt), octet_length(bin) from t "
                                  "order by id"));
    select.Open();
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(select.Fetch());
        // octet_length is computed on the server, which confirms the stored sizes apart from the
        // client's own blob reading.
        EXPECT_EQ(select.Value(2).AsInt64(), text.toUtf8().size());
        EXPECT_EQ(select.Value(3).AsInt64(), binary.size());
        EXPECT_TRUE(select.Value(0) == Variant(text));
        EXPECT_TRUE(select.Value(1) == Variant(binary));
    }
    EXPECT_FALSE(select.Fetch());
}

// Four setups: embedded and TCP, each with no connection character set and with UTF8.
INSTANTIATE_TEST_SUITE_P(Setup, FbValues,
                         testing::Values(TSetup{TAccess::Embedded, ""},
                                         TSetup{TAccess::Embedded, "UTF8"},
                                         TSetup{TAccess::Tcp, ""}, TSetup{TAccess::Tcp, "UTF8"}),
                         SetupLabel);

} // namespace
