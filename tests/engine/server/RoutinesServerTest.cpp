// Rewriting and value conversion against a real Firebird server: the
// literals the rewriting writes must be read back by the server as the very
// value the variable holds, in dialect 3 and dialect 1 databases; dates typed
// by a user are normalised by the server through the routine's evaluation
// query; numbers assigned to integer variables round like the server's cast.

#include "../../schema/SchemaTestSupport.h"
#include "../RoutineTestSupport.h"

#include "db/ConnectivityFactory.h"
#include "db/firebird/DBW_InterBase.h"
#include "engine/DebugProcedure.h"
#include "engine/DebugRoutines.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "engine/DebugValues.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using FbTest::TAccess;
using FbTest::TScratchDatabase;

using enginetest::TStandaloneSource;
using TServerRoutine = enginetest::TUnparsedProcedure;

// One database of each dialect for the whole suite.
struct TDialectDatabase
{
    // Creates the scratch database over TCP with the requested dialect first, then opens a
    // connection to that same file with the same dialect, so the connection and the database
    // always agree on the dialect being tested.
    explicit TDialectDatabase(int dialect)
    {
        TFbCreateParams params;
        params.Dialect = dialect;
        Database = std::make_unique<TScratchDatabase>(TAccess::Tcp, params);
        Connection = SchemaTest::Connect(TAccess::Tcp, Database->Path(), dialect);
    }
    // Disconnects explicitly before dropping the connection. Members are destroyed in reverse
    // order of declaration, so Connection is gone before Database, and the scratch database is
    // never destroyed while still attached.
    ~TDialectDatabase()
    {
        Connection->Disconnect();
        Connection.reset();
    }

    // Declared before Connection on purpose: reversing the two members would destroy the database
    // while the connection is still open.
    std::unique_ptr<TScratchDatabase> Database;
    std::unique_ptr<TDBW_Connection> Connection;
};

// The test parameter is the database dialect, 3 or 1, as given by the instantiation at the end of
// the file.
class RoutinesServerTest : public ::testing::TestWithParam<int>
{
protected:
    // Runs once for the suite rather than per test. Connectivity is registered before either
    // database is created or connected, and both dialects are built up front because Connection()
    // picks between them per test.
    static void SetUpTestSuite()
    {
        RegisterInterBaseConnectivity();
        Dialect3 = std::make_unique<TDialectDatabase>(3);
        Dialect1 = std::make_unique<TDialectDatabase>(1);
    }
    static void TearDownTestSuite()
    {
        Dialect3.reset();
        Dialect1.reset();
    }

    // Each test gets its own transaction on the dialect's shared connection. The routine, the
    // standalone source (told whether the dialect is 3) and the query all use that transaction, so
    // the server sees a test's own work in its queries.
    void SetUp() override
    {
        TDBW_Connection* connection = Connection();
        Transaction = connection->CreateTransaction();
        Transaction->StartTransaction();
        Source = std::make_unique<TStandaloneSource>(connection, GetParam() == 3);
        Routine = TDebugProcedure::CreateRoot<TServerRoutine>();
        Routine->SetSourceObject(Source.get());
        Routine->Transaction = Transaction.get();
        Query = connection->CreateDataset();
        Query->SetTransaction(Transaction.get());
    }
    // The query and the routine are released before the transaction they point to. The rollback
    // discards whatever the test did, which keeps the shared databases unchanged between tests.
    void TearDown() override
    {
        Query.reset();
        Routine.reset();
        Transaction->RollbackQuietly();
        Transaction.reset();
    }

    // Any parameter other than 3 falls to the dialect 1 database.
    TDBW_Connection* Connection() const
    {
        return GetParam() == 3 ? Dialect3->Connection.get() : Dialect1->Connection.get();
    }

    // Evaluates an expression on the server by selecting it from the one-row system table. For
    // example, Select("1+1") runs "select 1+1 as V from rdb$database" and returns column V. A
    // query still open from a failed earlier call is closed first.
    Variant Select(const QString& expression)
    {
        if (Query->GetActive())
            Query->Close();
        Query->SetSQLText(QStringLiteral("select ") + expression +
                          QStringLiteral(" as V from rdb$database"));
        Query->Open();
        Variant value = Query->FieldValueByName(QStringLiteral("V"));
        Query->Close();
        return value;
    }

    // Looks the name up first, so a loop that reuses "X" retypes and refills the same variable
    // instead of adding a duplicate. Every type field is overwritten each time; the scale is
    // narrowed to 16 bits.
    TDebugVariable* Var(const QString& name, std::uint8_t type, const QString& typeText,
                        Variant value, int size = 0, int scale = 0)
    {
        TDebugVariable* variable = Routine->FindVariable(name);
        if (!variable) {
            variable = Routine->AddVariable();
            variable->Name = name;
        }
        variable->DataType = type;
        variable->TypeText = typeText;
        variable->Size = size;
        variable->Scale = static_cast<std::int16_t>(scale);
        variable->Value = std::move(value);
        return variable;
    }

    static std::unique_ptr<TDialectDatabase> Dialect3;
    static std::unique_ptr<TDialectDatabase> Dialect1;
    std::unique_ptr<TDBW_Transaction> Transaction;
    std::unique_ptr<TStandaloneSource> Source;
    std::unique_ptr<TServerRoutine> Routine;
    std::unique_ptr<TDBW_Dataset> Query;
};

std::unique_ptr<TDialectDatabase> RoutinesServerTest::Dialect3;
std::unique_ptr<TDialectDatabase> RoutinesServerTest::Dialect1;

// One value to round-trip. Size is the declared length (20 for VARCHAR(20)) and Scale the decimal
// digits (4 for NUMERIC(18,4)).
struct TLiteralCase
{
    std::uint8_t Type;
    const char* TypeText;
    Variant Value;
    int Size;
    int Scale;
    int OnlyDialect; // 0: both
};

// Values the server must read back unchanged from the rewritten texts.
std::vector<TLiteralCase> LiteralCases()
{
    // Shared by the TIME and TIMESTAMP cases, so both use the same time part.
    const TSqlTimestamp stamp{QDate(2004, 1, 31), TSqlTime::FromParts(13, 5, 7, 1234)};
    // Rows marked 3 or 1 run only on that dialect. The dialect 1 "DATE" row holds a full
    // timestamp, because a dialect 1 DATE carries a time part, as DatabaseHasTheDialectTested
    // checks.
    return {
        {DataTypes::Integer, "INTEGER", Variant(-42), 0, 0, 0},
        {DataTypes::BigInt, "BIGINT", Variant(std::int64_t{9007199254740993}), 0, 0, 3},
        {DataTypes::Numeric, "NUMERIC(18,4)", Variant(TDecimal{1234567890123456789, 4}), 0, 4, 3},
        {DataTypes::Numeric, "NUMERIC(9,2)", Variant(TDecimal{-5, 2}), 0, 2, 0},
        {DataTypes::DoublePrecision, "DOUBLE PRECISION", Variant(0.1), 0, 0, 0},
        {DataTypes::DoublePrecision, "DOUBLE PRECISION", Variant(1e-15), 0, 0, 0},
        {DataTypes::DoublePrecision, "DOUBLE PRECISION", Variant(-1.5e300), 0, 0, 0},
        {DataTypes::DoublePrecision, "DOUBLE PRECISION", Variant(0.30000000000000004), 0, 0, false},
        {DataTypes::VarChar, "VARCHAR(20)", Variant("O'Brien ''x''"), 20, 0, 0},
        {DataTypes::VarChar, "VARCHAR(20)", Variant(""), 20, 0, 0},
        {DataTypes::Date, "DATE", Variant(QDate(2004, 1, 31)), 0, 0, 3},
        {DataTypes::Date, "DATE", Variant(QDate(1, 1, 1)), 0, 0, 3},
        {DataTypes::Time, "TIME", Variant(stamp.Time), 0, 0, 3},
        {DataTypes::Time, "TIME", Variant(TSqlTime::FromParts(23, 59, 59, 9999)), 0, 0, 3},
        {DataTypes::DateTime, "TIMESTAMP", Variant(stamp), 0, 0, 3},
        {DataTypes::DateTime, "DATE", Variant(stamp), 0, 0, 1},
        {DataTypes::Boolean, "BOOLEAN", Variant(true), 0, 0, 3},
    };
}

// What the server gives back compared with what the variable holds; the
// server may answer with a neighbouring representation (a dialect 1 NUMERIC
// is a double, a dialect 1 DATE a timestamp).
void ExpectSameValue(const Variant& actual, const Variant& expected, const QString& text)
{
    // The order of the checks matters. A decimal read back as a float is compared with a
    // tolerance. A decimal read back as a decimal is compared as text, so -5 at scale 2 must come
    // back as the same text and not merely an equal number. An expected float must match exactly,
    // so 0.1 has to be written with enough digits to round-trip.
    if (expected.IfDecimal() && actual.IfFloat()) {
        EXPECT_DOUBLE_EQ(*actual.IfFloat(), expected.AsFloat()) << text.toStdString();
        return;
    }
    if (expected.IfDecimal() && actual.IfDecimal()) {
        EXPECT_EQ(actual.IfDecimal()->ToString(), expected.IfDecimal()->ToString())
            << text.toStdString();
        return;
    }
    if (expected.IfInteger() && actual.IfInteger()) {
        EXPECT_EQ(*actual.IfInteger(), *expected.IfInteger()) << text.toStdString();
        return;
    }
    if (expected.IfFloat()) {
        EXPECT_EQ(actual.AsFloat(), *expected.IfFloat()) << text.toStdString();
        return;
    }
    // Compared through AsTimestamp, so a value the server returns in another representation still
    // compares by its date and time.
    if (expected.GetType() == Variant::Type::Timestamp) {
        EXPECT_EQ(actual.AsTimestamp(), expected.AsTimestamp()) << text.toStdString();
        return;
    }
    if (expected.IfBoolean()) {
        EXPECT_EQ(actual.AsBoolean(), *expected.IfBoolean()) << text.toStdString();
        return;
    }
    EXPECT_EQ(actual, expected) << text.toStdString();
}

// For each row that applies, substitutes X into the one-word expression "X" and has the server
// evaluate the resulting literal. The failure message shows the substituted text.
TEST_P(RoutinesServerTest, SubstitutedValuesReadBackUnchanged)
{
    for (const TLiteralCase& c : LiteralCases()) {
        if (c.OnlyDialect != 0 && c.OnlyDialect != GetParam())
            continue;
        Var(QStringLiteral("X"), c.Type, QString::fromLatin1(c.TypeText), c.Value, c.Size, c.Scale);
        QString expression;
        ReplaceVariables(Routine.get(), QStringLiteral("X"), true, expression);
        ExpectSameValue(Select(expression), c.Value, expression);
    }
}

// Covers the same rows through the whole-statement path: the :X parameter in a complete SELECT is
// rewritten, and the column V of the result is compared.
TEST_P(RoutinesServerTest, PreparedStatementValuesReadBackUnchanged)
{
    for (const TLiteralCase& c : LiteralCases()) {
        if (c.OnlyDialect != 0 && c.OnlyDialect != GetParam())
            continue;
        Var(QStringLiteral("X"), c.Type, QString::fromLatin1(c.TypeText), c.Value, c.Size, c.Scale);
        QString statement;
        PrepareStatementText(Routine.get(), QStringLiteral("SELECT :X AS V FROM RDB$DATABASE"),
                             statement);
        if (Query->GetActive())
            Query->Close();
        Query->SetSQLText(statement);
        Query->Open();
        ExpectSameValue(Query->FieldValueByName(QStringLiteral("V")), c.Value, statement);
        Query->Close();
    }
}

// Guards the suite's premise: if both databases had the same dialect, the dialect-specific rows
// above would test nothing different.
TEST_P(RoutinesServerTest, DatabaseHasTheDialectTested)
{
    // A dialect 1 DATE carries a time part; dialect 3 refuses a time there.
    const QString withTime = QStringLiteral("cast('2004/01/31 10:00:00' as date)");
    if (GetParam() == 3)
        EXPECT_ANY_THROW(Select(withTime));
    else
        EXPECT_EQ(Select(withTime).AsTimestamp(),
                  (TSqlTimestamp{QDate(2004, 1, 31), TSqlTime::FromParts(10, 0, 0)}));
}

// coalesce(N, 7) + 1 gives 8 only if N becomes a null that the server accepts inside arithmetic.
// The BLOB variable must select as a null.
TEST_P(RoutinesServerTest, NullSubstitutionsAreTypedNulls)
{
    Var(QStringLiteral("N"), DataTypes::Integer, QStringLiteral("INTEGER"), Variant::Null());
    Var(QStringLiteral("B"), DataTypes::Blob, QStringLiteral("BLOB SUB_TYPE 1"), Variant::Null());
    QString expression;
    ReplaceVariables(Routine.get(), QStringLiteral("coalesce(N, 7) + 1"), true, expression);
    EXPECT_EQ(Select(expression).AsInt64(), 8);
    ReplaceVariables(Routine.get(), QStringLiteral("B"), true, expression);
    EXPECT_TRUE(Select(expression).IsNull());
}

// Each row gives the expected value per dialect; an unassigned Variant means the row does not
// apply there. An example is TIME, which the dialect 1 column leaves empty. In dialect 3 a typed
// date with a time part keeps only the date; in dialect 1 it stays a timestamp, at midnight when
// no time was typed.
TEST_P(RoutinesServerTest, TypedDatesAreNormalisedByTheServer)
{
    struct TCase
    {
        std::uint8_t Type;
        const char* Input;
        Variant Dialect3;
        Variant Dialect1;
    };
    const TSqlTimestamp midnight{QDate(2004, 1, 31), TSqlTime()};
    const TSqlTimestamp withTime{QDate(2004, 1, 31), TSqlTime::FromParts(13, 5, 7, 1234)};
    const TCase cases[] = {
        {DataTypes::Date, "2004-01-31", Variant(QDate(2004, 1, 31)), Variant(midnight)},
        {DataTypes::Date, "31.01.2004", Variant(QDate(2004, 1, 31)), Variant(midnight)},
        {DataTypes::Date, "'01/31/2004'", Variant(QDate(2004, 1, 31)), Variant(midnight)},
        {DataTypes::Date, "2004-01-31 13:05:07.1234", Variant(QDate(2004, 1, 31)),
         Variant(withTime)},
        {DataTypes::DateTime, "2004/01/31 13:05:07.1234", Variant(withTime), Variant(withTime)},
        {DataTypes::Time, "2004-01-31 13:05:07.1234", Variant(withTime.Time), Variant()},
        {DataTypes::Time, "13:05:07.1234", Variant(withTime.Time), Variant()},
        {DataTypes::Date, "31-JAN-2004", Variant(QDate(2004, 1, 31)), Variant(midnight)},
    };
    for (const TCase& c : cases) {
        const Variant& expected = GetParam() == 3 ? c.Dialect3 : c.Dialect1;
        if (expected.IsUnassigned())
            continue;
        // Each case resets the variable to null, so a value left from an earlier case cannot pass
        // for the expected one.
        TDebugVariable* variable =
            Var(QStringLiteral("D"), c.Type, QStringLiteral("T"), Variant::Null());
        Variant value(QString::fromLatin1(c.Input));
        AssignVariable(Routine.get(), variable->Name, value, variable, true);
        EXPECT_EQ(variable->Value, expected) << c.Input;
    }

    // The server's own words for dates work too.
    TDebugVariable* variable =
        Var(QStringLiteral("D"), DataTypes::Date, QStringLiteral("DATE"), Variant::Null());
    Variant today(QStringLiteral("today"));
    AssignVariable(Routine.get(), variable->Name, today, variable, true);
    EXPECT_EQ(variable->Value.AsDate(), QDate::currentDate());

    // What the server cannot read is the server's error, and the variable
    // keeps its value.
    variable->Value = QDate(2000, 1, 1);
    // "it's" carries a single quote, which the server must reject through its own error.
    for (const char* bad : {"no date", "it's"}) {
        Variant value(QString::fromLatin1(bad));
        EXPECT_ANY_THROW(AssignVariable(Routine.get(), variable->Name, value, variable, true))
            << bad;
        EXPECT_EQ(variable->Value, Variant(QDate(2000, 1, 1)));
    }
}

// Each number is assigned to an INTEGER variable twice. As text it is compared with the server's
// cast of the literal; as a double it is compared with a cast through double precision, since a
// value like 2.675 is not exact as a double.
TEST_P(RoutinesServerTest, NumbersRoundLikeTheServersCast)
{
    for (const char* text : {"2.5", "-2.5", "0.5", "-0.5", "1.4999", "2.675", "-1234.5"}) {
        const QString number = QString::fromLatin1(text);
        TDebugVariable* integer = Var(QStringLiteral("I"), DataTypes::Integer,
                                      QStringLiteral("INTEGER"), Variant::Null());
        Variant fromText(number);
        AssignVariable(Routine.get(), integer->Name, fromText, integer, true);
        EXPECT_EQ(integer->Value.AsInt64(),
                  Select(QStringLiteral("cast(%1 as integer)").arg(number)).AsInt64())
            << text;

        Variant fromDouble(number.toDouble());
        AssignVariable(Routine.get(), integer->Name, fromDouble, integer, true);
        EXPECT_EQ(
            integer->Value.AsInt64(),
            Select(QStringLiteral("cast(cast(%1 as double precision) as integer)").arg(number))
                .AsInt64())
            << text;

        // The NUMERIC(18,2) part runs only on dialect 3; in dialect 1 a NUMERIC is a double, as
        // noted above ExpectSameValue.
        if (GetParam() != 3)
            continue;
        TDebugVariable* decimal = Var(QStringLiteral("N"), DataTypes::Numeric,
                                      QStringLiteral("NUMERIC(18,2)"), Variant::Null(), 0, 2);
        // Appending a digit adds one decimal place beyond the scale, so rounding is exercised. For
        // example, "2.5" becomes "2.55" and "1.4999" becomes "1.49995", each compared as text with
        // the server's cast to numeric(18,2).
        Variant scaled(number + QStringLiteral("5"));
        AssignVariable(Routine.get(), decimal->Name, scaled, decimal, true);
        EXPECT_EQ(
            decimal->Value.AsString(),
            Select(QStringLiteral("cast(%1 as numeric(18,2))").arg(scaled.AsString())).AsString())
            << text;
    }
}

// Names the instances "Dialect3" and "Dialect1" in test output.
INSTANTIATE_TEST_SUITE_P(Dialects, RoutinesServerTest, ::testing::Values(3, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Dialect" + std::to_string(info.param);
                         });

} // namespace
