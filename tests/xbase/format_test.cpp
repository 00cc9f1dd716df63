/*
 * Tests the number and picture formatting, all table-driven except strZero and strDefault, with
 * the input streamed on failure. strNumber gives fixed-width text that becomes all stars on
 * overflow. roundHalfAway rounds at any decimal place, and strZero pads with zeros. strDefault
 * picks a width from what a Value carries, valText and valValue read numbers leniently, and
 * transform applies picture strings.
 */
#include "xbase/dates.h"
#include "xbase/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace xbase;

// The width counts the sign and the decimal point, and rounding can add a digit that then
// overflows: 9.995 needs "10.00", which fits width 5 but not width 4.
TEST(Format, StrNumberOnAwkwardValues) {
    struct Case {
        double v;
        int width, decimals;
        const char* expect;
    } cases[] = {
        {2.5, 3, 0, "  3"}, // half away from zero
        {-2.5, 3, 0, " -3"},
        {2.675, 6, 2, "  2.68"}, // binary 2.67499.. still reads as 2.675
        {1.005, 6, 2, "  1.01"},
        {-1.005, 6, 2, " -1.01"},
        {0.125, 5, 2, " 0.13"},
        {-0.001, 5, 2, " 0.00"}, // no minus on a zero result
        {9.995, 5, 2, "10.00"},  // carry into a new digit
        {9.995, 4, 2, "****"},   // ... which then overflows
        {123456, 5, 0, "*****"},
        {-1234, 4, 0, "****"}, // the sign needs a place
        {-123, 4, 0, "-123"},
        {0.0, 1, 0, "0"},
        {1e300, 10, 0, "**********"},
        {1234.5678, 12, 3, "    1234.568"},
        {7, 6, 3, " 7.000"},
        {0.5, 10, 0, "         1"},
        {1.23456789012345, 18, 14, "  1.23456789012345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strNumber(c.v, c.width, c.decimals), c.expect)
            << c.v << " " << c.width << "," << c.decimals;
    // A NaN fills the whole width with stars, and width 0 yields empty text.
    EXPECT_EQ(strNumber(std::numeric_limits<double>::quiet_NaN(), 3, 0), "***");
    EXPECT_EQ(strNumber(5, 0, 0), "");
}

// A negative decimals count rounds left of the point: 1234.5 at -2 gives 1200, and 1250 gives 1300
// because halves go away from zero.
TEST(Format, RoundHalfAwayAndStrZero) {
    struct Case {
        double v;
        int decimals;
        double expect;
    } cases[] = {
        {2.5, 0, 3},      {-2.5, 0, -3}, {2.675, 2, 2.68}, {-2.675, 2, -2.68}, {1234.5, -2, 1200},
        {1250, -2, 1300}, {-0.4, 0, 0},  {0.049, 1, 0.0},  {99.95, 1, 100},    {1e-20, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundHalfAway(c.v, c.decimals), c.expect) << c.v << " " << c.decimals;
    // A negative value that rounds to zero comes back as positive zero.
    EXPECT_FALSE(std::signbit(roundHalfAway(-0.4, 0)));

    EXPECT_EQ(strZero(42, 6, 0), "000042");
    // The minus takes one of the five places, leaving four digits for the zeros.
    EXPECT_EQ(strZero(-5, 5, 0), "-0005");
    EXPECT_EQ(strZero(3.14159, 7, 2), "0003.14");
    EXPECT_EQ(strZero(123456, 3, 0), "***");
}

// A number with no width prints ten wide, plus its decimal places and a point: 1.5 with one
// decimal gives 12 characters. 1/3 is shown with two decimals, so 13 characters. An explicit
// width, such as a field's, is used as it is.
TEST(Format, DefaultWidthFollowsWhatTheNumberCarries) {
    EXPECT_EQ(strDefault(Value::number(12)), "        12");
    EXPECT_EQ(strDefault(Value::number(1.5, -1, 1)), "         1.5");
    EXPECT_EQ(strDefault(Value::number(1.0 / 3)), "         0.33");
    EXPECT_EQ(strDefault(Value::number(12.5, 8, 2)), "   12.50"); // a N(8,2) field
    EXPECT_EQ(strDefault(Value::number(42, 7, 0)), "     42");    // RECNO
}

// Reading stops at the first character that cannot continue the number, and the decimals count
// digits read after the point: "-12.50abc" gives -12.5 with 2, "1,234" gives 1, and "1e3" gives 1,
// since no exponent is read.
TEST(Format, ValIsLenient) {
    struct Case {
        const char* text;
        double expect;
        int decimals;
    } cases[] = {
        {"123", 123, 0},   {"  -12.50abc", -12.5, 2}, {"+7", 7, 0},      {"", 0, 0},  {"abc", 0, 0},
        {".5", 0.5, 1},    {"1,234", 1, 0},           {"1.2.3", 1.2, 1}, {"-", 0, 0}, {"1e3", 1, 0},
        {"  0042", 42, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(valText(c.text), c.expect) << c.text;
        EXPECT_EQ(valValue(c.text).decimals(), c.decimals) << c.text;
    }
}

// The cases cover these codes: 9 digit places, commas shown only after a digit, @Z blanking zero,
// @B left-aligning, @( wrapping negatives in parentheses, @E swapping point and comma, * filling,
// @! upper-casing ASCII only, @R inserting literals, and X and ! applying to single places. A zero
// date under an empty picture gives the blank date template.
TEST(Format, TransformPictures) {
    struct Case {
        Value v;
        const char* picture;
        const char* expect;
    } cases[] = {
        {Value::number(1234.56), "999999.9", "  1234.6"},
        {Value::number(-12.25), "999999.9", "   -12.3"},
        {Value::number(1234567), "999999.9", "******.*"},
        {Value::number(1234567.891), "9,999,999.99", "1,234,567.89"},
        {Value::number(1234.5), "9,999,999.99", "    1,234.50"},
        {Value::number(-5), "9,999", "   -5"},
        {Value::number(0), "@Z 999.9", "     "},
        {Value::number(0.04), "@Z 999.9", "  0.0"},
        {Value::number(0.5), ".99", ".50"},
        {Value::number(42), "@B 9999", "42  "},
        {Value::number(-42), "@( 9999", " (42)"},
        {Value::number(1234.5), "@E 9,999.99", "1.234,50"},
        {Value::number(12), "**999", "***12"},
        {Value::number(25122026), "99/99/9999", "25/12/2026"},
        {Value::text("abcdef"), "@!", "ABCDEF"},
        {Value::text("ab\xC1\xA1"), "@!", "AB\xC1\xA1"},
        {Value::text("25122026"), "@R 99/99/9999", "25/12/2026"},
        {Value::text("abc"), "!XX", "Abc"},
        {Value::text("abcdef"), "XX-XX", "ab-de"},
        {Value::text("ab"), "XXXX", "ab  "},
        {Value::date(toDayNumber(2025, 12, 12)), "99/99/9999", "12/12/2025"},
        {Value::date(0), "", "  /  /    "},
        {Value::logical(true), "Y", "Y"},
        {Value::logical(false), "", "F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transform(c.v, c.picture), c.expect) << c.picture;
}
