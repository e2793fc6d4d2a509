// Expression rewriting and value conversion without a server.

#include "engine/DebugRoutines.h"
#include "engine/DebugMessageTexts.h"
#include "support/TextHelpers.h"

#include "EngineTestUtil.h"
#include "RoutineTestSupport.h"
#include "engine/DebugTrigger.h"
#include "schema/DBW_DBDatatypeStrings.h"
#include "engine/DebugValues.h"
#include "engine/DebugDates.h"
#include "engine/DebugStatementTree.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

using TTestSource = TStandaloneSource;
using TTestTrigger = TUnparsedTrigger;

// A routine that is not interpreted on the client.
class TCompiledRoutine : public TDebugProcedure
{
public:
    // Reports IsInterpreted as false. The assertion test expects ReplaceVariables,
    // PrepareStatementText and AssignVariable to throw EAssertionFailed for such a routine.
    TCompiledRoutine() : TDebugProcedure(QStringLiteral("C"), QString(), nullptr) {}
    int GetExceptionModel() const override { return 1; }
    bool UsesSchemaQualifiedNames() const override { return false; }
    void GenerateExecutionTree() override {}
    bool IsInterpreted() const override { return false; }

protected:
    std::unique_ptr<TDebugProcedure> CreateInstance() const override
    {
        return TDebugProcedure::CreateRoot<TCompiledRoutine>();
    }
};

// Adds a variable to the block, which keeps ownership, and fills every field the rewriting and
// assignment code reads. Scale is narrowed to the 16-bit field; the tests only pass small scales.
TDebugVariable* Declare(TDebugBeginEndBlock& routine, const QString& name, std::uint8_t type,
                        const QString& typeText, Variant value, int size = 0, int scale = 0)
{
    TDebugVariable* variable = routine.AddVariable();
    variable->Name = name;
    variable->DataType = type;
    variable->TypeText = typeText;
    variable->Value = value;
    variable->Size = size;
    variable->Scale = static_cast<std::int16_t>(scale);
    return variable;
}

// One variable per data type for the rewriting tests. N and B are null, BT is a non-null blob, S
// holds a quote so escaping is visible, and the special variable ROW_COUNT is 3.
class RewritingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Declare(*Routine, "I", DataTypes::Integer, "INTEGER", Variant(5));
        Declare(*Routine, "N", DataTypes::Integer, "INTEGER", Variant::Null());
        Declare(*Routine, "B", DataTypes::Blob, "BLOB SUB_TYPE 1", Variant::Null());
        Declare(*Routine, "BT", DataTypes::Blob, "BLOB SUB_TYPE 1", Variant("memo"));
        Declare(*Routine, "S", DataTypes::VarChar, "VARCHAR(10)", Variant("O'Brien"), 10);
        Declare(*Routine, "D", DataTypes::Date, "DATE", Variant(QDate(2004, 1, 31)));
        Declare(*Routine, "T", DataTypes::Time, "TIME",
                Variant(TSqlTime::FromParts(13, 5, 7, 1234)));
        Declare(*Routine, "TS", DataTypes::DateTime, "TIMESTAMP",
                Variant(TSqlTimestamp{QDate(2004, 1, 31), TSqlTime::FromParts(13, 5, 7)}));
        Declare(*Routine, "DEC", DataTypes::Numeric, "NUMERIC(18,2)", Variant(TDecimal{1335, 2}), 0,
                2);
        Declare(*Routine, "F", DataTypes::DoublePrecision, "DOUBLE PRECISION", Variant(1e-15));
        Declare(*Routine, "BO", DataTypes::Boolean, "BOOLEAN", Variant(true));
        Routine->SetSpecialVariable(QStringLiteral("ROW_COUNT"), 3);
    }

    std::unique_ptr<TTestRoutine> Routine = TDebugProcedure::CreateRoot<TTestRoutine>();
};

// Substitute chooses between inlining values and only marking variables with a colon. StopAt names
// a word at which rewriting ends, and an empty StopAt means the whole text.
struct TRewriteCase
{
    const char* Expression;
    bool Substitute;
    const char* StopAt;
    const char* Expected;
};

// Inlined values follow their type. Integers are bare, and the colon of ":I" turns into a blank,
// giving "(  5 > 0 )". A null non-blob becomes cast(null as TypeText) so the type survives, but a
// null blob becomes plain NULL. Strings get doubled quotes. Dates, times, numerics and doubles are
// cast to their TypeText, or "double precision" for doubles. Booleans become TRUE. Function
// parentheses come out spaced. Without substitution only declared variables gain a colon ("A = I"
// gives "A =:I"). Special, qualified and unknown names stay as written.
TEST_F(RewritingTest, ReplaceVariablesCases)
{
    const TRewriteCase cases[] = {
        {"(:I > 0 )", true, "", "(  5 > 0 )"},
        {"N IS NULL", true, "", "cast(null as INTEGER) IS NULL"},
        {":B", true, "", "NULL"},
        {"S = 'x'", true, "", "'O''Brien' = 'x'"},
        {"D", true, "", "cast('2004/01/31' as DATE )"},
        {"T", true, "", "cast('13:05:07.1234' as TIME )"},
        {"TS", true, "", "cast('2004/01/31 13:05:07' as TIMESTAMP )"},
        {"DEC * 2", true, "", "cast(13.35 as NUMERIC(18,2)) * 2"},
        {"F", true, "", "cast(1e-15 as double precision)"},
        {"BO", true, "", "TRUE"},
        {"ROW_COUNT + 1", true, "", "3 + 1"},
        {"DATE '2004-01-31'", true, "", "DATE'2004-01-31'"},
        {"UPPER(:S) || 'x'", true, "", "UPPER ( 'O''Brien' ) || 'x'"},
        {"I + 1 into X", true, "INTO", "5 + 1"},
        {"I > 0", false, "", ":I > 0"},
        {":I > 0", false, "", ":I > 0"},
        {"A = I", false, "", "A =:I"},
        {"ROW_COUNT", false, "", "ROW_COUNT"},
        {"X.Y = :UNKNOWN", true, "", "X.Y = :UNKNOWN"},
    };
    for (const TRewriteCase& c : cases) {
        QString result;
        ReplaceVariables(Routine.get(), QString::fromUtf8(c.Expression), c.Substitute, result,
                         QString::fromUtf8(c.StopAt));
        EXPECT_EQ(result, QString::fromUtf8(c.Expected)) << c.Expression;
    }
}

TEST_F(RewritingTest, ReplaceVariablesMarksVariablesRead)
{
    TDebugVariable* variable = Routine->FindVariable(QStringLiteral("I"));
    variable->AssignedNotRead = true;
    QString result;
    ReplaceVariables(Routine.get(), QStringLiteral("1 + 2"), true, result);
    EXPECT_TRUE(variable->AssignedNotRead);
    ReplaceVariables(Routine.get(), QStringLiteral("I + 2"), true, result);
    EXPECT_FALSE(variable->AssignedNotRead);
}

// With Dialect3 false the source is dialect 1, where a DATE variable holds a full timestamp, so
// the inlined literal carries the time and a TIMESTAMP cast.
TEST_F(RewritingTest, DialectOneDatesAreTimestamps)
{
    TTestSource source;
    source.Dialect3 = false;
    Routine->SetSourceObject(&source);
    Routine->FindVariable(QStringLiteral("D"))->Value =
        TSqlTimestamp{QDate(2004, 1, 31), TSqlTime::FromParts(10, 0, 0)};
    QString result;
    ReplaceVariables(Routine.get(), QStringLiteral("D"), true, result);
    EXPECT_EQ(result, QStringLiteral("cast('2004/01/31 10:00:00' as TIMESTAMP )"));
}

TEST_F(RewritingTest, PrepareStatementTextCases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT :I, :S FROM T WHERE ID = :I",
         "SELECT cast(5 as INTEGER)  , cast('O''Brien' as VARCHAR(10))  FROM T WHERE ID = :I"},
        {"UPDATE T SET A = :I WHERE B = :I OR :I IS NULL",
         "UPDATE T SET A = cast(5 as INTEGER)  WHERE B = :I OR cast(5 as INTEGER)  IS NULL"},
        {"DELETE FROM T WHERE D = :D AND :D IS NOT NULL",
         "DELETE FROM T WHERE D = :D AND cast('2004/01/31' as DATE)  IS NOT NULL"},
        {"INSERT INTO T (A, B, C) VALUES (:N, :B, :BT)",
         "INSERT INTO T (A , B , C) VALUES (cast(null as INTEGER)  , :B , :BT)"},
        {"SELECT A FROM T WHERE A IN (SELECT X FROM U WHERE Y = :I)",
         "SELECT A FROM T WHERE A IN (SELECT X FROM U WHERE Y = :I)"},
        {"SELECT A FROM T WHERE A = :I UNION SELECT :I FROM U",
         "SELECT A FROM T WHERE A = :I UNION SELECT cast(5 as INTEGER)  FROM U"},
        {"SELECT DATE '2004-01-31', X'FF' FROM RDB$DATABASE WHERE :OTHER = 1",
         "SELECT DATE'2004-01-31' , X'FF' FROM RDB$DATABASE WHERE :OTHER = 1"},
        {"SELECT T FROM RDB$DATABASE", "SELECT T FROM RDB$DATABASE"},
    };
    for (const auto& [statement, expected] : cases) {
        QString result;
        PrepareStatementText(Routine.get(), QString::fromUtf8(statement), result);
        EXPECT_EQ(result, QString::fromUtf8(expected)) << statement;
    }
}

// In a trigger, context fields such as NEW.PRICE are inlined without needing a colon. The
// INSERTING flag becomes "1 = 1", so it stays a valid condition. Unlike routine variables, context
// fields are inlined even in a WHERE comparison, as "ID = OLD.ID" shows.
TEST(TriggerRewritingTest, ContextVariablesAreInlinedAndFlagsCompared)
{
    auto trigger = TDebugProcedure::CreateRoot<TTestTrigger>();
    TDebugVariable* price = Declare(*trigger, "NEW.PRICE", DataTypes::Numeric, "NUMERIC(9,2)",
                                    Variant(TDecimal{1250, 2}), 0, 2);
    price->IsContextField = true;
    TDebugVariable* id = Declare(*trigger, "OLD.ID", DataTypes::Integer, "INTEGER", Variant(7));
    id->IsContextField = true;
    trigger->SetSpecialVariable(QStringLiteral("INSERTING"), 1);

    QString result;
    ReplaceVariables(trigger.get(), QStringLiteral("INSERTING AND NEW.PRICE > 10"), true, result);
    EXPECT_EQ(result, QStringLiteral("1 = 1 AND cast(12.50 as NUMERIC(9,2)) > 10"));

    PrepareStatementText(trigger.get(),
                         QStringLiteral("UPDATE T SET P = NEW.PRICE WHERE ID = OLD.ID"), result);
    EXPECT_EQ(result, QStringLiteral("UPDATE T SET P = cast(12.50 as NUMERIC(9,2))  WHERE ID = "
                                     "cast(7 as INTEGER)"));
}

TEST(RewritingAssertionTest, RoutineMustBeInterpreted)
{
    auto routine = TDebugProcedure::CreateRoot<TCompiledRoutine>();
    QString result;
    EXPECT_THROW(ReplaceVariables(routine.get(), QStringLiteral("1"), true, result),
                 EAssertionFailed);
    EXPECT_THROW(PrepareStatementText(routine.get(), QStringLiteral("SELECT 1"), result),
                 EAssertionFailed);
    Variant value(1);
    EXPECT_THROW(AssignVariable(routine.get(), QStringLiteral("X"), value, nullptr, true),
                 EAssertionFailed);
}

// ---------------------------------------------------------------------------
// Literals

TEST(ValueLiteralTest, SQLLiteralsAndDisplayTexts)
{
    // The lambda reuses one variable and sets only type and value, so each check depends on
    // nothing but those two. Null and unassigned both give NULL. The fourth time part prints as
    // four digits, so 5 becomes ".0005". A blob becomes a hex literal.
    TDebugVariable variable;
    const auto literal = [&](std::uint8_t type, Variant value) {
        variable.DataType = type;
        variable.Value = std::move(value);
        return ValueToSQLLiteral(variable);
    };
    EXPECT_EQ(literal(DataTypes::Integer, Variant::Null()), QStringLiteral("NULL"));
    EXPECT_EQ(literal(DataTypes::Integer, Variant()), QStringLiteral("NULL"));
    EXPECT_EQ(literal(DataTypes::VarChar, Variant("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(literal(DataTypes::Date, Variant(QDate(2004, 1, 31))),
              QStringLiteral("'2004/01/31'"));
    EXPECT_EQ(literal(DataTypes::Time, Variant(TSqlTime::FromParts(9, 5, 7))),
              QStringLiteral("'09:05:07'"));
    EXPECT_EQ(literal(DataTypes::DateTime,
                      Variant(TSqlTimestamp{QDate(2004, 1, 31), TSqlTime::FromParts(9, 5, 7, 5)})),
              QStringLiteral("'2004/01/31 09:05:07.0005'"));
    EXPECT_EQ(literal(DataTypes::Numeric, Variant(TDecimal{-5, 2})), QStringLiteral("-0.05"));
    EXPECT_EQ(literal(DataTypes::DoublePrecision, Variant(0.1)), QStringLiteral("0.1"));
    EXPECT_EQ(literal(DataTypes::Integer, Variant(42)), QStringLiteral("42"));
    EXPECT_EQ(literal(DataTypes::Boolean, Variant(false)), QStringLiteral("FALSE"));
    EXPECT_EQ(literal(DataTypes::Blob, Variant(QByteArray("\x01\xAB", 2))),
              QStringLiteral("x'01AB'"));

    // Display texts, unlike SQL literals, show null as "<null>" and quote strings without doubling
    // the inner quote.
    EXPECT_EQ(ValueToDisplayText(Variant::Null()), QStringLiteral("<null>"));
    EXPECT_EQ(ValueToDisplayText(Variant()), QStringLiteral("<null>"));
    EXPECT_EQ(ValueToDisplayText(Variant("O'Brien")), QStringLiteral("'O'Brien'"));
    EXPECT_EQ(ValueToDisplayText(Variant(12)), QStringLiteral("12"));
}

TEST(ValueLiteralTest, FloatsReadBackExactly)
{
    // Each double is written with the shortest text that reads back to the same value. Exponent
    // form appears for very small or large magnitudes, as in "1e-15" and "1e+20", and
    // 0.30000000000000004 keeps all its digits because 0.3 would read back as a different double.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},   {1e-15, "1e-15"}, {13.35, "13.35"},
        {-2.5, "-2.5"}, {1e20, "1e+20"},  {0.30000000000000004, "0.30000000000000004"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FormatFloatForSQL(value), QString::fromLatin1(expected));
}

// CHAR values are padded with blanks to Size, so "ab" with size 5 becomes "ab   ". VARCHAR values
// are left as they are.
TEST(ValueLiteralTest, FormatValueForTypePadsChar)
{
    TDebugVariable variable;
    variable.DataType = DataTypes::Char;
    variable.Size = 5;
    QString result;
    FormatValueForType(QStringLiteral("ab"), variable, result);
    EXPECT_EQ(result, QStringLiteral("ab   "));
    variable.DataType = DataTypes::VarChar;
    FormatValueForType(QStringLiteral("ab"), variable, result);
    EXPECT_EQ(result, QStringLiteral("ab"));
}

// ---------------------------------------------------------------------------
// Assignment

class AssignTest : public ::testing::Test
{
protected:
    // Every call returns the same variable X. It is declared on the first use only, and each call
    // resets its type, size, scale and value to null, so no case sees what the previous one
    // assigned.
    TDebugVariable* Var(std::uint8_t type, const QString& typeText, int size = 0, int scale = 0)
    {
        TDebugVariable* variable = Routine->FindVariable(QStringLiteral("X"));
        if (!variable)
            variable = Declare(*Routine, "X", type, typeText, Variant::Null());
        variable->DataType = type;
        variable->TypeText = typeText;
        variable->Size = size;
        variable->Scale = static_cast<std::int16_t>(scale);
        variable->Value = Variant::Null();
        return variable;
    }
    // Writes through AssignVariable with the variable passed directly and the write flag true,
    // then returns the stored value so the converted result can be compared.
    Variant Assign(TDebugVariable* variable, Variant value)
    {
        AssignVariable(Routine.get(), variable->Name, value, variable, true);
        return variable->Value;
    }

    std::unique_ptr<TTestRoutine> Routine = TDebugProcedure::CreateRoot<TTestRoutine>();
};

TEST_F(AssignTest, NumbersConvertToTheVariablesType)
{
    struct TCase
    {
        std::uint8_t Type;
        int Scale;
        Variant Input;
        Variant Expected;
    };
    const TCase cases[] = {
        {DataTypes::Integer, 0, Variant("42"), Variant(42)},
        {DataTypes::Integer, 0, Variant("'42'"), Variant(42)},
        {DataTypes::Integer, 0, Variant(" -7 "), Variant(-7)},
        {DataTypes::Integer, 0, Variant(2.5), Variant(3)},
        {DataTypes::Integer, 0, Variant(-2.5), Variant(-3)},
        {DataTypes::Integer, 0, Variant(TDecimal{1249, 2}), Variant(12)},
        {DataTypes::BigInt, 0, Variant("9223372036854775807"),
         Variant(std::int64_t{9223372036854775807})},
        {DataTypes::Numeric, 2, Variant("13.355"), Variant(TDecimal{1336, 2})},
        {DataTypes::Numeric, 2, Variant(0.1), Variant(TDecimal{10, 2})},
        {DataTypes::Numeric, 2, Variant(0.30000000000000004), Variant(TDecimal{30, 2})},
        {DataTypes::Decimal, 4, Variant(7), Variant(TDecimal{70000, 4})},
        {DataTypes::Integer, 2, Variant("1.5"), Variant(TDecimal{150, 2})},
        {DataTypes::Numeric, -2, Variant("1.5"), Variant(TDecimal{150, 2})},
        {DataTypes::DoublePrecision, 0, Variant("1e-15"), Variant(1e-15)},
        {DataTypes::DoublePrecision, 0, Variant(TDecimal{1335, 2}), Variant(13.35)},
        {DataTypes::Float, 0, Variant(3), Variant(3.0)},
    };
    for (const TCase& c : cases) {
        TDebugVariable* variable = Var(c.Type, QStringLiteral("N"), 0, c.Scale);
        EXPECT_EQ(Assign(variable, c.Input), c.Expected) << c.Input.AsString().toStdString();
    }
}

// A failed conversion throws EConvertError naming the value and the variable, and leaves the
// variable's value null, as Var had set it.
TEST_F(AssignTest, TextThatIsNoNumberCannotBeAssigned)
{
    TDebugVariable* variable = Var(DataTypes::Integer, QStringLiteral("INTEGER"));
    try {
        Assign(variable, Variant("abc"));
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot assign \"abc\" to variable \"X\""));
    }
    EXPECT_TRUE(variable->Value.IsNull());
    EXPECT_THROW(Assign(Var(DataTypes::DoublePrecision, QStringLiteral("D")), Variant("1.2.3")),
                 EConvertError);
}

// Values beyond the integer type's range are refused with the server's overflow error rather than
// a conversion error. That covers SMALLINT 40000, INTEGER 2^31, BIGINT 2^63 and a double of 1e300.
TEST_F(AssignTest, OutOfRangeIsTheServersOverflow)
{
    const std::pair<std::uint8_t, Variant> cases[] = {
        {DataTypes::SmallInt, Variant(40000)},
        {DataTypes::Integer, Variant("2147483648")},
        {DataTypes::BigInt, Variant("9223372036854775808")},
        {DataTypes::Integer, Variant(1e300)},
    };
    for (const auto& [type, input] : cases) {
        try {
            Assign(Var(type, QStringLiteral("I")), input);
            ADD_FAILURE() << "no error for " << input.AsString().toStdString();
        } catch (const EDebuggerServerRuntimeError& error) {
            EXPECT_TRUE(error.Message().startsWith(
                QStringLiteral("Arithmetic exception, numerical overflow, or string truncation")))
                << error.Message().toStdString();
        }
    }
    // The limits themselves fit.
    EXPECT_EQ(Assign(Var(DataTypes::SmallInt, QStringLiteral("S")), Variant(-32768)),
              Variant(-32768));

    // NUMERIC and DECIMAL are held by the server in the integer type their
    // precision gives (NUMERIC(4) a SMALLINT, DECIMAL(9) an INTEGER), and
    // refuse what does not fit there, whatever the precision says.
    const struct
    {
        std::uint8_t Type;
        const char* TypeText;
        int Scale;
        const char* Value;
        bool Fits;
    } decimals[] = {
        {DataTypes::Decimal, "DECIMAL(9,2)", 2, "21474836.47", true},
        {DataTypes::Decimal, "DECIMAL(9,2)", 2, "21474836.48", false},
        {DataTypes::Decimal, "DECIMAL(9,2)", 2, "12345678901", false},
        {DataTypes::Numeric, "NUMERIC(4,1)", 1, "3276.7", true},
        {DataTypes::Numeric, "NUMERIC(4,1)", 1, "3276.8", false},
        {DataTypes::Decimal, "DECIMAL(4,1)", 1, "99999.9", true},
        {DataTypes::Numeric, "NUMERIC(18,4)", 4, "922337203685477.5807", true},
    };
    // Each check removes the decimal point and compares the result with its storage integer. For
    // DECIMAL(9,2), 21474836.47 is 2147483647, the INTEGER maximum, and .48 is one past it. For
    // NUMERIC(4,1), 3276.7 is 32767, the SMALLINT maximum. DECIMAL(4,1) accepts 99999.9 (999999),
    // which does not fit a SMALLINT. NUMERIC(18,4) accepts the BIGINT maximum.
    for (const auto& c : decimals) {
        SCOPED_TRACE(std::string(c.TypeText) + " " + c.Value);
        TDebugVariable* variable = Var(c.Type, QString::fromLatin1(c.TypeText), 0, c.Scale);
        if (c.Fits)
            EXPECT_EQ(Assign(variable, Variant(c.Value)).AsString(), QString::fromLatin1(c.Value));
        else
            EXPECT_THROW(Assign(variable, Variant(c.Value)), EDebuggerServerRuntimeError);
    }
}

TEST_F(AssignTest, Booleans)
{
    // TRUE and FALSE are accepted quoted or unquoted in any case, as are "1" and "0". Any nonzero
    // integer counts as true. Text outside these forms, such as "maybe", throws EConvertError.
    const std::pair<Variant, bool> cases[] = {
        {Variant("TRUE"), true},     {Variant("'true'"), true}, {Variant("1"), true},
        {Variant("'1'"), true},      {Variant(5), true},        {Variant("FALSE"), false},
        {Variant("'False'"), false}, {Variant("0"), false},     {Variant(0), false},
        {Variant(true), true},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Assign(Var(DataTypes::Boolean, QStringLiteral("BOOLEAN")), input),
                  Variant(expected))
            << input.AsString().toStdString();
    EXPECT_THROW(Assign(Var(DataTypes::Boolean, QStringLiteral("BOOLEAN")), Variant("maybe")),
                 EConvertError);
}

// A quoted literal that is too long is cut to the variable's length with a warning naming both
// lengths: 11 characters become 10. An unquoted value that is too long throws with SQLCODE -802
// instead. Trailing blanks past the length are dropped silently. Surrounding quotes are removed
// and doubled quotes collapsed, while an unquoted "O'Brien" is kept as is.
TEST_F(AssignTest, StringsAreUnquotedTruncatedAndPadded)
{
    TDebugVariable* variable = Var(DataTypes::VarChar, QStringLiteral("VARCHAR(10)"), 10);
    EXPECT_EQ(Assign(variable, Variant("'ABCDEFGHIJK'")), Variant("ABCDEFGHIJ"));
    EXPECT_EQ(Routine->Messages,
              QStringList{
                  QStringLiteral("Warning: String truncation, value of length 11 doesn't fit into "
                                 "length 10.")});
    Routine->Messages.clear();
    // A value the routine computed is refused as the server refuses it;
    // trailing blanks beyond the length are dropped.
    try {
        Assign(variable, Variant("ABCDEFGHIJKL"));
        FAIL() << "no error";
    } catch (const EDebuggerServerRuntimeError& error) {
        EXPECT_EQ(error.SQLCODE, QStringLiteral("-802"));
        EXPECT_EQ(error.GDSCODE, QStringLiteral("335544321"));
    }
    EXPECT_EQ(Assign(variable, Variant("ABCDEFGHIJ   ")), Variant("ABCDEFGHIJ"));
    EXPECT_TRUE(Routine->Messages.isEmpty());
    EXPECT_EQ(Assign(variable, Variant("'O''Brien'")), Variant("O'Brien"));
    EXPECT_EQ(Assign(variable, Variant("O'Brien")), Variant("O'Brien"));
    EXPECT_TRUE(Routine->Messages.isEmpty());

    // A number too long for the variable throws, and the message gives the length of its text:
    // 1234567 has 7 characters against a VARCHAR(5).
    TDebugVariable* small = Var(DataTypes::VarChar, QStringLiteral("VARCHAR(5)"), 5);
    try {
        Assign(small, Variant(1234567));
        FAIL() << "no error";
    } catch (const EDebuggerServerRuntimeError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Arithmetic exception, numerical overflow, or string truncation "
                                 "(new value for \"X\" has a length of 7)."));
    }
    EXPECT_EQ(Assign(Var(DataTypes::Char, QStringLiteral("CHAR(5)"), 5), Variant("ab")),
              Variant("ab   "));
    EXPECT_EQ(Assign(Var(DataTypes::VarChar, QStringLiteral("VARCHAR(5)"), 5), Variant(12)),
              Variant("12"));
}

// Both the null and the unassigned Variant store null. When reading (write flag false), the name
// matches case-insensitively, the variable is returned, and a null reads back as the text "NULL".
// An unknown name returns nullptr, even when writing.
TEST_F(AssignTest, NullAndReading)
{
    TDebugVariable* variable = Var(DataTypes::Integer, QStringLiteral("INTEGER"));
    variable->Value = 5;
    EXPECT_TRUE(Assign(variable, Variant::Null()).IsNull());
    variable->Value = 5;
    EXPECT_TRUE(Assign(variable, Variant()).IsNull());

    Variant read;
    EXPECT_EQ(AssignVariable(Routine.get(), QStringLiteral("x"), read, nullptr, false), variable);
    EXPECT_EQ(read, Variant("NULL"));
    variable->Value = 5;
    AssignVariable(Routine.get(), QStringLiteral("X"), read, nullptr, false);
    EXPECT_EQ(read, Variant(5));
    EXPECT_EQ(AssignVariable(Routine.get(), QStringLiteral("NOPE"), read, nullptr, true), nullptr);
}

TEST_F(AssignTest, DateValuesNeedNoServer)
{
    // Converting between date types needs no server call. A TIME assignment keeps the time part
    // and a DATE keeps the date part. A DATE assigned to a TIMESTAMP gets a default TSqlTime as
    // its time. In dialect 1, a DATE keeps the whole timestamp.
    const TSqlTimestamp stamp{QDate(2004, 1, 31), TSqlTime::FromParts(13, 5, 7, 1234)};
    EXPECT_EQ(Assign(Var(DataTypes::Date, QStringLiteral("DATE")), Variant(stamp)),
              Variant(QDate(2004, 1, 31)));
    EXPECT_EQ(Assign(Var(DataTypes::Time, QStringLiteral("TIME")), Variant(stamp)),
              Variant(stamp.Time));
    EXPECT_EQ(
        Assign(Var(DataTypes::DateTime, QStringLiteral("TIMESTAMP")), Variant(QDate(2004, 1, 31))),
        Variant(TSqlTimestamp{QDate(2004, 1, 31), TSqlTime()}));

    TTestSource source;
    source.Dialect3 = false;
    Routine->SetSourceObject(&source);
    EXPECT_EQ(Assign(Var(DataTypes::Date, QStringLiteral("DATE")), Variant(stamp)), Variant(stamp));
}

// ---------------------------------------------------------------------------
// Dates and small text routines

TEST(DateTextTest, MultiFormatDates)
{
    // Year-first, dotted day-first and dashed or slashed month-first forms are accepted,
    // optionally quoted and with a time of up to fractional seconds. "31/01/2004" is rejected
    // because a slash after two digits reads the month first, and month 31 does not exist.
    // Impossible dates, hours past 23, empty text and a bare year all set ok to false.
    const std::pair<const char*, QDateTime> accepted[] = {
        {"2004-01-31", QDateTime(QDate(2004, 1, 31), QTime(0, 0))},
        {"31.01.2004", QDateTime(QDate(2004, 1, 31), QTime(0, 0))},
        {"01/31/2004", QDateTime(QDate(2004, 1, 31), QTime(0, 0))},
        {"2004.01.31", QDateTime(QDate(2004, 1, 31), QTime(0, 0))},
        {"2004/1/31", QDateTime(QDate(2004, 1, 31), QTime(0, 0))},
        {"01-31-2004", QDateTime(QDate(2004, 1, 31), QTime(0, 0))},
        {"'2004-01-31'", QDateTime(QDate(2004, 1, 31), QTime(0, 0))},
        {"2004-01-31 13:05", QDateTime(QDate(2004, 1, 31), QTime(13, 5))},
        {"31.01.2004 13:05:07.25", QDateTime(QDate(2004, 1, 31), QTime(13, 5, 7, 250))},
    };
    for (const auto& [text, expected] : accepted) {
        bool ok = false;
        EXPECT_EQ(StrToDateTimeMultiFormat(QString::fromLatin1(text), ok), expected) << text;
        EXPECT_TRUE(ok) << text;
    }
    for (const char* text : {"31/01/2004", "abc", "2004-02-30", "2004-01-31 25:00", "", "2004"}) {
        bool ok = true;
        StrToDateTimeMultiFormat(QString::fromLatin1(text), ok);
        EXPECT_FALSE(ok) << text;
    }
    // IsDateTimeText accepts a time on its own. "12.5" is refused even though it has a dot, so a
    // decimal number is not taken for a date.
    EXPECT_TRUE(IsDateTimeText(QStringLiteral("2004-01-31")));
    EXPECT_TRUE(IsDateTimeText(QStringLiteral("12.31.2004")));
    EXPECT_TRUE(IsDateTimeText(QStringLiteral("13:05:07")));
    EXPECT_FALSE(IsDateTimeText(QStringLiteral("abc")));
    EXPECT_FALSE(IsDateTimeText(QStringLiteral("12.5")));
}

TEST(TextRoutinesTest, StringLiterals)
{
    // A literal is accepted only when it starts and ends with the same quote character and every
    // inner occurrence of that character is doubled. "'a''" fails because its final quote is taken
    // as part of a doubled pair, which leaves the literal unclosed.
    const std::pair<const char*, bool> cases[] = {
        {"'abc'", true},      {"\"abc\"", true},   {"'O''Brien'", true}, {"''", true},
        {"'O'Brien'", false}, {"'", false},        {"'abc\"", false},    {"abc", false},
        {"'a''", false},      {"\"a\"\"b\"", true}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsStringLiteral(QString::fromLatin1(text)), expected) << text;
}

TEST(TextRoutinesTest, PlainWords)
{
    // IsPlainWord refuses quoted text and, in any case, "Null", "count" and "UPPER". Once UPPER is
    // added to the routine's known names it is accepted, and the lookup ignores case.
    auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
    EXPECT_TRUE(IsPlainWord(routine.get(), QStringLiteral("value")));
    EXPECT_TRUE(IsPlainWord(routine.get(), QStringLiteral("NOW")));
    EXPECT_FALSE(IsPlainWord(routine.get(), QStringLiteral("count")));
    EXPECT_FALSE(IsPlainWord(routine.get(), QStringLiteral("'now'")));
    EXPECT_FALSE(IsPlainWord(routine.get(), QStringLiteral("Null")));
    EXPECT_FALSE(IsPlainWord(routine.get(), QStringLiteral("UPPER")));
    routine->GetKnownNames().Add(QStringLiteral("UPPER"));
    EXPECT_TRUE(IsPlainWord(routine.get(), QStringLiteral("upper")));
}

TEST(TextRoutinesTest, SmallHelpers)
{
    // Bytes are read big-endian as two's complement: 01 02 gives 1 * 256 + 2 = 258, and eight 0xFF
    // bytes give -1. An empty array gives 0, and more than eight bytes fails the assertion.
    EXPECT_EQ(BytesToInt64(QByteArray("\x01\x02", 2)), 258);
    EXPECT_EQ(BytesToInt64(QByteArray(8, '\xff')), -1);
    EXPECT_EQ(BytesToInt64(QByteArray()), 0);
    EXPECT_THROW(BytesToInt64(QByteArray(9, '\x01')), EAssertionFailed);

    // StripEnclosing removes the character only when it sits at both ends of text at least two
    // characters long. A single quote on its own is returned unchanged.
    EXPECT_EQ(StripEnclosing(QStringLiteral("'abc'"), u'\''), QStringLiteral("abc"));
    EXPECT_EQ(StripEnclosing(QStringLiteral("'abc"), u'\''), QStringLiteral("'abc"));
    EXPECT_EQ(StripEnclosing(QStringLiteral("'"), u'\''), QStringLiteral("'"));
    EXPECT_TRUE(StartsAndEndsWith(QStringLiteral("\"x\""), u'"'));
    EXPECT_FALSE(StartsAndEndsWith(QStringLiteral("\"x"), u'"'));
    EXPECT_EQ(CountChar(u'.', QStringLiteral("1.2.3")), 2);
}

TEST(TextRoutinesTest, Messages)
{
    // Message helpers wrap names in double quotes and end with a full stop. NotRecommended appends
    // its second argument directly after the closing quote, so that argument supplies its own
    // leading blank.
    EXPECT_EQ(DebugMessages::Expected(QStringLiteral("THEN"), QStringLiteral("DO")),
              QStringLiteral("THEN expected but \"DO\" found."));
    EXPECT_EQ(DebugMessages::SavepointNotDefined(QStringLiteral("SP")),
              QStringLiteral("Savepoint \"SP\" not (yet) defined with \"SAVEPOINT SP\"."));
    EXPECT_EQ(DebugMessages::NotRecommended(QStringLiteral("SELECT *"),
                                            QStringLiteral(" - column list in table or view might "
                                                           "change")),
              QStringLiteral("Usage of \"SELECT *\" not recommended - column list in table or "
                             "view might change."));
    // An argument that looks like a placeholder stays as it is.
    EXPECT_EQ(DebugMessages::DeclaredButNeverUsed(QStringLiteral("Variable"), QStringLiteral("%1")),
              QStringLiteral("Variable \"%1\" is declared but never used."));
}

// HasInputParams and HasOutputParams look at the current parameter list of the source, so pushing
// a parameter changes the answer without reloading. For a trigger they throw EDebuggerError.
TEST(RoutineKindsTest, ParametersAndStatements)
{
    auto routine = TDebugProcedure::CreateRoot<TTestRoutine>();
    TTestSource source;
    routine->SetSourceObject(&source);
    EXPECT_FALSE(HasInputParams(routine.get()));
    EXPECT_FALSE(HasOutputParams(routine.get()));
    source.Params.push_back({QStringLiteral("A"), TDebugParameterDirection::Input, 22, 0, 0,
                             QStringLiteral("INTEGER")});
    EXPECT_TRUE(HasInputParams(routine.get()));
    EXPECT_FALSE(HasOutputParams(routine.get()));
    source.Params.push_back({QStringLiteral("R"), TDebugParameterDirection::Output, 22, 0, 0,
                             QStringLiteral("INTEGER")});
    EXPECT_TRUE(HasOutputParams(routine.get()));
    source.Kind = DebugObjectKind::Trigger;
    try {
        HasOutputParams(routine.get());
        FAIL() << "no error";
    } catch (const EDebuggerError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unknown routine type in HasInputParams."));
    }

    // GetAllStatements lists the starting block itself and then its statements depth-first in
    // source order: the inner block's assignment a comes before the outer block's later assignment
    // b.
    TTreeBuilder tree;
    TDebugBeginEndBlock* outer = tree.Block(tree.Routine.get(), QStringLiteral("outer"));
    TDebugBeginEndBlock* inner = tree.Block(outer, QStringLiteral("inner"));
    TTestAssignment* a = tree.Assign(inner, QStringLiteral("a"));
    TTestAssignment* b = tree.Assign(outer, QStringLiteral("b"));
    const std::vector<TInterpretedDebugStatement*> expected{outer, inner, a, b};
    EXPECT_EQ(GetAllStatements(outer), expected);
}

} // namespace
