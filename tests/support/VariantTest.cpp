/*
 * Tests the Variant value type: an unassigned value versus Null, exact decimal parsing by
 * ParseDecimal into a scaled TDecimal, conversions between strings, numbers and booleans that
 * raise EVariantError when they fail, and dates and times that keep ten-thousandths of a second.
 */
#include "support/Variant.h"

#include <gtest/gtest.h>

namespace {

// A default-constructed Variant is unassigned, not Null. Null reads as an empty string, yet
// numeric conversions of either one throw.
TEST(Variant, NullAndUnassignedDiffer)
{
    const Variant unassigned;
    const Variant null = Variant::Null();
    EXPECT_TRUE(unassigned.IsUnassigned());
    EXPECT_FALSE(unassigned.IsNull());
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(null.IsEmpty());
    EXPECT_FALSE(unassigned == null);
    EXPECT_TRUE(null == Variant::Null());
    EXPECT_EQ(null.AsString(), QString());
    EXPECT_THROW(null.AsInt64(), EVariantError);
    EXPECT_THROW(unassigned.AsFloat(), EVariantError);
}

TEST(Variant, DecimalTextsAreExact)
{
    // Value is the text times 10 to the power Scale, stored as an integer. Back is the output of
    // ToString, which always shows exactly Scale digits, so "7" at scale 2 comes back as "7.00".
    const struct
    {
        const char* Text;
        int Scale;
        std::int64_t Value;  // scaled
        const char* Back;
    } cases[] = {
        {"13.35", 2, 1335, "13.35"},
        {"-0.05", 2, -5, "-0.05"},
        {"7", 2, 700, "7.00"},
        {".5", 1, 5, "0.5"},
        {"2.345", 2, 235, "2.35"},     // half away from zero
        {"-2.345", 2, -235, "-2.35"},
        {"1e3", 0, 1000, "1000"},
        {"1.5E-1", 2, 15, "0.15"},
        {" 42 ", 0, 42, "42"},
        {"9223372036854775807", 0, 9223372036854775807LL, "9223372036854775807"},
        {"-922337203685477.5808", 4, INT64_MIN, "-922337203685477.5808"},
    };
    for (const auto& c : cases) {
        TDecimal d;
        ASSERT_TRUE(ParseDecimal(QString::fromLatin1(c.Text), c.Scale, d)) << c.Text;
        EXPECT_EQ(d.Value, c.Value) << c.Text;
        EXPECT_EQ(d.Scale, c.Scale) << c.Text;
        EXPECT_EQ(d.ToString(), QString::fromLatin1(c.Back)) << c.Text;
    }
    TDecimal d;
    // Rejected: an empty text, a bare sign, two decimal points, letters, a comma as the decimal
    // mark, a number beyond int64, and characters after an exponent.
    for (const char* bad : {"", "-", "1.2.3", "abc", "1,5", "99999999999999999999", "1e2x"})
        EXPECT_FALSE(ParseDecimal(QString::fromLatin1(bad), 2, d)) << bad;
    // The number fits in int64 as written, but times 10^4 it exceeds the int64 maximum.
    EXPECT_FALSE(ParseDecimal(QStringLiteral("92233720368547758"), 4, d));  // overflows scaled
}

TEST(Variant, Conversions)
{
    EXPECT_EQ(Variant(QStringLiteral("12")).AsInt64(), 12);
    // AsInt64 rounds half away from zero: 2.5 gives 3 and -12.50 gives -13.
    EXPECT_EQ(Variant(2.5).AsInt64(), 3);
    EXPECT_EQ(Variant(TDecimal{-1250, 2}).AsInt64(), -13);
    // The double 0.1 converted at scale 2 gives exactly 10 hundredths.
    EXPECT_EQ(Variant(0.1).AsDecimal(2), (TDecimal{10, 2}));
    EXPECT_EQ(Variant(std::int64_t{5}).AsDecimal(3).ToString(), QStringLiteral("5.000"));
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("1.25")).AsFloat(), 1.25);
    EXPECT_TRUE(Variant(QStringLiteral("TRUE")).AsBoolean());
    EXPECT_FALSE(Variant(QStringLiteral("0")).AsBoolean());
    EXPECT_EQ(Variant(true).AsString(), QStringLiteral("True"));
    EXPECT_EQ(Variant(0.1).AsString(), QStringLiteral("0.1"));
    EXPECT_THROW(Variant(QStringLiteral("x")).AsInt64(), EVariantError);
    EXPECT_THROW(Variant(1e300).AsInt64(), EVariantError);
    // 2^40 fits in AsInt64 but is out of range for AsInteger, so the conversion throws.
    EXPECT_THROW(Variant(std::int64_t{1} << 40).AsInteger(), EVariantError);
    try {
        Variant(QStringLiteral("x")).AsBoolean();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not convert variant of type (String) into type (Boolean)"));
    }
}

// A date alone reads as midnight, a one-digit hour is accepted, and ".5" seconds is 5000
// ten-thousandths.
TEST(Variant, DatesAndTimesKeepTenThousandths)
{
    const Variant ts(QStringLiteral("2024-01-31 23:59:58.1234"));
    const TSqlTimestamp t = ts.AsTimestamp();
    EXPECT_EQ(t.Date, QDate(2024, 1, 31));
    EXPECT_EQ(t.Time.Fraction(), 1234);
    EXPECT_EQ(t.ToString(), QStringLiteral("2024-01-31 23:59:58.1234"));
    EXPECT_EQ(Variant(QStringLiteral("2024-01-31")).AsTimestamp().ToString(),
              QStringLiteral("2024-01-31 00:00:00.0000"));
    EXPECT_EQ(Variant(QStringLiteral("7:05")).AsTime().ToString(), QStringLiteral("07:05:00.0000"));
    EXPECT_EQ(Variant(QStringLiteral("07:05:09.5")).AsTime().Fraction(), 5000);
    EXPECT_EQ(Variant(t).AsDate(), QDate(2024, 1, 31));
    // An impossible day, hour 24, a day-first date and a word all fail to convert.
    for (const char* bad : {"2024-02-30", "2024-01-31 24:00", "31.01.2024", "noon"})
        EXPECT_THROW(Variant(QString::fromLatin1(bad)).AsTimestamp(), EVariantError) << bad;
}

} // namespace
