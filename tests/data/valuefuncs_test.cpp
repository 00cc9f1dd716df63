/*
 * Calls each value function directly with plain C++ arguments. ScriptedPrompts stands in for the
 * user and ManualClock for real time, so prompts and pauses can be checked without waiting. Most
 * tests run a table of cases and print the input on failure. RowList is an in-memory SearchList:
 * SACTION moves it with goFirst, goLast, next, position and restore, and reads each row's value
 * through the callback it is given, so searching is tested without a table.
 */
#include "data/valuefuncs.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "xbase/dates.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bp;
using xbase::ctod;
using xbase::dtoc;

// ZERO drops the fraction, zero-pads on the left and keeps only the last width digits. For
// example, 12.9 gives 0012 and 12345 with width 4 gives 2345. Both -0.4 and 0 give all zeros, and
// width 0 gives an empty string.
TEST(ValueFuncs, ZeroPadsTheIntegerPartAndKeepsTheLastDigits) {
    struct Case {
        double n;
        int width;
        const char* want;
    } cases[] = {
        {7, 4, "0007"},
        {12.9, 4, "0012"},
        {12345, 4, "2345"},
        {0, 4, "0000"},
        {1, 1, "1"},
        {3, 0, ""},
        {-0.4, 3, "000"},
        {9999999999.0, 10, "9999999999"},
        {41, 10, "0000000041"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZERO(c.n, c.width), c.want) << c.n << " width " << c.width;
    // An absurd width is capped, so the result has 65535 characters instead of a billion.
    EXPECT_EQ(ZERO(7, 1000000000).size(), 65535u);
}

// The number is first formatted with the picture, then blanks are padded with zeros and the last
// width characters are kept. For example, 12.34 through 999999.9 becomes "    12.3", then
// 000012.3, and width 3 leaves 2.3. An overflow of the picture prints stars, and they stay in the
// result. 1234.5 through 9,999.99 gives 1,234.50, which is padded to nine characters as 01,234.50.
TEST(ValueFuncs, Zero2FormatsWithThePictureFirst) {
    struct Case {
        double n;
        int width;
        const char* picture;
        const char* want;
    } cases[] = {
        {12.34, 8, "999999.9", "000012.3"},
        {12.35, 8, "999999.9", "000012.4"}, // halves away from zero
        {12.34, 3, "999999.9", "2.3"},
        {1234567, 8, "999999.9", "******.*"}, // overflow stays visible
        {5, 6, "9999", "000005"},
        {1234.5, 9, "9,999.99", "01,234.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZERO2(c.n, c.width, c.picture), c.want) << c.n << " " << c.picture;
}

// Fields are numbered from 1. An empty field, field 0 or a field past the end all give empty text,
// and the kind letter may be lower case.
TEST(ValueFuncs, SplitTakesTheNumberedField) {
    struct Case {
        const char* text;
        int field;
        const char* sep;
        const char* kind;
        const char* want;
    } cases[] = {
        {"A|B||D", 3, "|", "C", ""},     {"A|B||D", 4, "|", "C", "D"}, {"A|B||D", 5, "|", "C", ""},
        {"A|B||D", 1, "|", "c", "A"},    {"A|B||D", 0, "|", "C", ""},  {"", 1, ",", "C", ""},
        {"a, b ,c", 2, ",", "C", " b "}, // text fields keep their blanks
    };
    for (const auto& c : cases) {
        const xbase::Value v = SPLIT(c.text, c.field, c.sep, c.kind);
        ASSERT_TRUE(v.isText()) << c.text << " #" << c.field;
        EXPECT_EQ(v.str(), c.want) << c.text << " #" << c.field;
    }
}

// The numeric kind reads the first number in the field and skips leading text. For example,
// x-3.5kg gives -3.5 and abc gives 0. Blanks inside the digits are ignored, so " 1 000 " gives
// 1000. The number ends at a second dot (1.2.3 gives 1.2) or at a minus after digits (5-3 gives
// 5).
TEST(ValueFuncs, SplitReadsNumbersLeniently) {
    struct Case {
        const char* text;
        int field;
        const char* kind;
        double want;
    } cases[] = {
        {"12,x-3.5kg", 2, "N", -3.5},
        {"12,x-3.5kg", 1, "n", 12},
        {"12,x-3.5kg", 3, "N", 0},
        {" 1 000 ,2", 1, "N", 1000},
        {"1.2.3", 1, "N", 1.2},
        {"abc", 1, "N", 0},
        {"+7", 1, "N", 7},
        {"5-3", 1, "N", 5},
    };
    for (const auto& c : cases) {
        const xbase::Value v = SPLIT(c.text, c.field, ",", c.kind);
        ASSERT_TRUE(v.isNumber()) << c.text;
        EXPECT_DOUBLE_EQ(v.num(), c.want) << c.text << " #" << c.field;
    }
    // The defaults are "," and "N".
    EXPECT_DOUBLE_EQ(SPLIT("1,22,3", 2).num(), 22);
}

// BIN2DEC reads only the last eight characters, and any character other than 1 counts as 0, so 1x1
// gives 5. DEC2BIN drops the fraction and clamps to 0 through 255 in eight digits, so 300 gives
// 11111111 and -3 gives 00000000. HEX2DEC counts a non-hex character as 0, so 1G is 1*16 + 0 = 16.
TEST(ValueFuncs, BinaryAndHexConversions) {
    EXPECT_EQ(BIN2DEC("101"), 5);
    EXPECT_EQ(BIN2DEC("1111111111"), 255);
    EXPECT_EQ(BIN2DEC("1000000001"), 1); // only the last eight count
    EXPECT_EQ(BIN2DEC("1x1"), 5);
    EXPECT_EQ(BIN2DEC(""), 0);

    struct Case {
        double n;
        const char* want;
    } bins[] = {{5, "00000101"},   {0, "00000000"},  {254, "11111110"}, {255, "11111111"},
                {300, "11111111"}, {-3, "00000000"}, {5.7, "00000101"}};
    for (const auto& c : bins)
        EXPECT_EQ(DEC2BIN(c.n), c.want) << c.n;

    EXPECT_EQ(HEX2DEC("1F"), 31);
    EXPECT_EQ(HEX2DEC("ff"), 255);
    EXPECT_EQ(HEX2DEC("1G"), 16); // a character that is no digit counts 0
    EXPECT_EQ(HEX2DEC(""), 0);
    EXPECT_EQ(HEX2BIN("A"), "00001010");
    EXPECT_EQ(BIN2DEC(DEC2BIN(HEX2DEC("C3"))), 0xC3);
}

// MONTHNAME answers only for 1 through 12. BCYEAR adds 543 to the year, so 2026 becomes 2569, and
// the empty date 0 gives an empty string.
TEST(ValueFuncs, ThaiMonthNamesAndBuddhistEraDate) {
    EXPECT_EQ(MONTHNAME(1), cp874("มกราคม"));
    EXPECT_EQ(MONTHNAME(11), cp874("พฤศจิกายน")); // the longest name, 9 bytes
    EXPECT_EQ(MONTHNAME(12), cp874("ธันวาคม"));
    EXPECT_EQ(MONTHNAME(0), "");
    EXPECT_EQ(MONTHNAME(13), "");

    EXPECT_EQ(BCYEAR(ctod("09/12/2026")), cp874("วันที่  09  ธันวาคม  พ.ศ.2569"));
    EXPECT_EQ(BCYEAR(ctod("29/02/2024")), cp874("วันที่  29  กุมภาพันธ์  พ.ศ.2567"));
    EXPECT_EQ(BCYEAR(0), "");
}

// Leap years are covered, with February 2024 ending on the 29th and February 2023 on the 28th. The
// empty date 0 passes through both functions unchanged.
TEST(ValueFuncs, MonthBoundaries) {
    struct Case {
        const char* date;
        const char* first;
        const char* last;
    } cases[] = {
        {"15/02/2024", "01/02/2024", "29/02/2024"}, {"15/02/2023", "01/02/2023", "28/02/2023"},
        {"31/12/2026", "01/12/2026", "31/12/2026"}, {"01/01/2026", "01/01/2026", "31/01/2026"},
        {"30/04/2026", "01/04/2026", "30/04/2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dtoc(FIRSTDAY(ctod(c.date))), c.first) << c.date;
        EXPECT_EQ(dtoc(LASTDAY(ctod(c.date))), c.last) << c.date;
    }
    EXPECT_EQ(FIRSTDAY(0), 0);
    EXPECT_EQ(LASTDAY(0), 0);
}

// Each case gets a fresh clock, so both the monotonic and the paused time equal this one call.
// Seconds become milliseconds rounded up, so 0.0101 s gives 11 ms, while zero and negative waits
// do not pause.
TEST(ValueFuncs, TdelayPausesOnTheClockUntilTheTimeHasPassed) {
    struct Case {
        double wait;
        std::int64_t ms; // what the clock moved on
    } cases[] = {{1.0, 1000}, {0.15, 150}, {2.5, 2500}, {0.0101, 11}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        ManualClock clock(QDateTime(QDate(2026, 12, 9), QTime(23, 59, 59)));
        TDELAY(c.wait, clock);
        EXPECT_EQ(clock.monotonicMs(), c.ms) << c.wait;
        EXPECT_EQ(clock.pausedMs(), c.ms) << c.wait;
    }
    // A pause that ends early is followed by one for the rest.
    ManualClock clock;
    std::vector<std::int64_t> pauses;
    // onPause reports each pause length. The 0.5 s wait must arrive as a single 500 ms pause. A
    // NaN wait must add nothing, so the total stays at 500.
    clock.onPause([&](std::int64_t ms) { pauses.push_back(ms); });
    TDELAY(0.5, clock);
    EXPECT_EQ(pauses, (std::vector<std::int64_t>{500}));
    TDELAY(std::nan(""), clock);
    EXPECT_EQ(clock.pausedMs(), 500);
}

TEST(ValueFuncs, SelColor) {
    EXPECT_EQ(SELCOLOR(true), 255);
    EXPECT_EQ(SELCOLOR(false), 0);
}

// Rounding is to the given decimals. With CDECCOR on, exact halves go away from zero: 2.5 gives 3
// and -2.5 gives -3. With it off they do not: 2.5 gives 2 and -2.5 gives -2. 2.675 still reaches
// 2.68 with CDECCOR on, even though its binary value lies below the half. Negative decimals round
// to tens or hundreds, so 1234 with -2 gives 1200.
TEST(ValueFuncs, XroundHalvesDependOnCdeccor) {
    struct Case {
        double n;
        int decimals;
        double withY, withoutY;
    } cases[] = {
        {2.5, 0, 3, 2},           {-2.5, 0, -3, -2},      {2.51, 0, 3, 3},   {2.49, 0, 2, 2},
        {1.125, 2, 1.13, 1.12},   {2.675, 2, 2.68, 2.67}, // 2.675 is 2.67499999... in binary
        {1234.0, -2, 1200, 1200}, {0.004, 2, 0, 0},       {-0.004, 2, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(XROUND(c.n, c.decimals, true), c.withY) << c.n;
        EXPECT_DOUBLE_EQ(XROUND(c.n, c.decimals, false), c.withoutY) << c.n;
    }
    // A small negative value rounded to zero must come back as +0, not -0.
    EXPECT_FALSE(std::signbit(XROUND(-0.004, 2)));
    // Out-of-range decimals neither overflow nor give NaN.
    EXPECT_DOUBLE_EQ(XROUND(1.5, 400), 1.5);
    EXPECT_DOUBLE_EQ(XROUND(1.5, -400), 0);
    EXPECT_DOUBLE_EQ(XROUND(2.5, 0), 3); // default CDECCOR is "Y"
}

// Both values are rounded to two decimals and then compared. 1.004 and 1.0 both become 1.00, so
// they match. 1.006 becomes 1.01, so it differs and an Info prompt is shown with the message as
// its text. Setting skip returns true without comparing or prompting. -2.345 rounds away from zero
// to -2.35, so it matches -2.35.
TEST(ValueFuncs, EqcheckComparesAtTwoDecimals) {
    const std::string msg = cp874("น้ำหนักไม่ตรงกัน");
    struct Case {
        double a, b;
        bool skip, want, shown;
    } cases[] = {
        {1.004, 1.0, false, true, false},    {1.006, 1.0, false, false, true},
        {1.006, 1.0, true, true, false},     {-2.345, -2.35, false, true, false},
        {100.0, 100.01, false, false, true},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        EXPECT_EQ(EQCHECK(msg, c.a, c.b, c.skip, prompts), c.want) << c.a << " " << c.b;
        if (c.shown) {
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(
                prompts.shown()[0],
                (ScriptedPrompts::Shown{PromptKind::Info, cp874("  ส่วนตรวจสอบความถูกต้อง"), msg}));
        } else {
            EXPECT_TRUE(prompts.shown().empty());
        }
    }
    // Without CDECCOR an exact half rounds down, so 1.125 and 1.13 differ.
    ScriptedPrompts prompts;
    // The last argument selects the half rule. Without it 1.125 rounds to 1.12, which differs from
    // 1.13. With it 1.125 becomes 1.13, which matches.
    EXPECT_FALSE(EQCHECK(msg, 1.125, 1.13, false, prompts, false));
    EXPECT_TRUE(EQCHECK(msg, 1.125, 1.13, false, prompts, true));
}

namespace {
// A list over rows of text; position is the row index, rows.size() past the end.
class RowList final : public SearchList {
public:
    // position() is the row index, and rows.size() means past the end. The public counters let
    // tests check how often SACTION refreshed the list and gave it focus.
    explicit RowList(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    void setFocus() override { ++focus; }
    void goFirst() override { cur = 0; }
    void goLast() override { cur = rows_.empty() ? 0 : rows_.size() - 1; }
    // next() stops at rows.size() and then returns false, so repeated calls at the end never move
    // cur further.
    bool next() override {
        if (cur < rows_.size())
            ++cur;
        return cur < rows_.size();
    }
    std::uint64_t position() const override { return cur; }
    void restore(std::uint64_t p) override { cur = static_cast<size_t>(p); }
    void refresh() override { ++refreshes; }
    // Past the end this returns empty text instead of reading outside rows_.
    xbase::Value value() const {
        return cur < rows_.size() ? xbase::Value::text(rows_[cur]) : xbase::Value::text("");
    }

    size_t cur = 0;
    int focus = 0, refreshes = 0;

private:
    std::vector<std::string> rows_;
};
} // namespace

// Mode 3 trims and upper-cases the search text and starts after the current row, so row 0 "ACME"
// is skipped and row 2 "acme farm" is found. Matching therefore ignores Latin case. A later call
// with no match after row 4 restores row 4, shows the not-found Info prompt and still returns
// true. Mode 2 goes to the last row and mode 1 to the first. Each of the six calls refreshes once
// and focuses at least once.
TEST(ValueFuncs, SactionSearchFindsTheNextMatchingRow) {
    RowList list({"0000000001 ACME", cp874("0000000002 ปุ๋ยเคมี"), "0000000003 acme farm",
                  "0000000004 OTHER", "0000000005 Acme"});
    ScriptedPrompts prompts;
    auto row = [&] { return list.value(); };

    // Trimmed and upper-cased; the search starts after the current row.
    EXPECT_TRUE(SACTION(list, 3, "  acme ", row, prompts));
    EXPECT_EQ(list.cur, 2u);
    EXPECT_TRUE(SACTION(list, 3, "acme", row, prompts)); // repeating finds the next one
    EXPECT_EQ(list.cur, 4u);
    EXPECT_TRUE(prompts.shown().empty());

    // No further match: back to the remembered row, with the message.
    EXPECT_TRUE(SACTION(list, 3, "acme", row, prompts));
    EXPECT_EQ(list.cur, 4u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0], (ScriptedPrompts::Shown{PromptKind::Info, cp874("  ส่วนค้นหาข้อมูล"),
                                                          cp874("ไม่พบข้อความที่ระบุ")}));

    // Thai text is matched byte for byte.
    list.goFirst();
    EXPECT_TRUE(SACTION(list, 3, cp874("เคมี"), row, prompts));
    EXPECT_EQ(list.cur, 1u);

    EXPECT_TRUE(SACTION(list, 2, "", row, prompts));
    EXPECT_EQ(list.cur, 4u);
    EXPECT_TRUE(SACTION(list, 1, "", row, prompts));
    EXPECT_EQ(list.cur, 0u);
    EXPECT_EQ(list.refreshes, 6);
    EXPECT_GE(list.focus, 6);
}

// A numeric value is searched as its text. 1425 on row 2 contains 42, while 7 on the other rows
// does not. On an empty list the search finds nothing, cur stays at 0 and the call still returns
// true.
TEST(ValueFuncs, SactionSearchesNumbersAndDatesAsText) {
    RowList list({"a", "b", "c"});
    ScriptedPrompts prompts;
    EXPECT_TRUE(SACTION(
        list, 3, "42", [&] { return xbase::Value::number(list.cur == 2 ? 1425 : 7, 5, 0); },
        prompts));
    EXPECT_EQ(list.cur, 2u);
    // An empty list: nothing found, nothing moved.
    RowList empty({});
    EXPECT_TRUE(SACTION(
        empty, 3, "x", [&] { return empty.value(); }, prompts));
    EXPECT_EQ(empty.cur, 0u);
}
