/*
 * Checks the mix calculator against worked examples. Each case runs one grade through formCalc
 * with the default analyses and compares the per-1000 kg material figures, the four scaled line
 * quantities with their material codes, and the total text. Smaller tests cover the pieces the
 * calculator uses: how grade text is read, how totals and half values round, the fallback to zero
 * when a split divides by zero, and the message for grades the materials cannot make.
 */
#include "masterdata/formulacalc.h"

#include "platform/cp874.h"

#include <gtest/gtest.h>

namespace bp {
namespace {

// One worked example. mop, dap, urea and line4 are kilograms per 1000 kg, while qty is those
// figures scaled to capacity: 16-16-08 at 2000 doubles 214, 352, 136 and 298 into 428, 704, 272
// and 596.
struct CalcCase {
    const char* grade;
    FillerChoice choice;
    double capacity;
    // line4 is the filler weight when choice is Filler and the AM weight when it is NoFiller; the
    // test checks the other one is zero.
    double mop, dap, nLeft, urea, ureaShare, line4;
    std::array<double, 4> qty;
    const char* line4Code;
};

// Worked examples with the default analyses and compensation 0.2, plus a grade
// with zero parts (the compensation is still added to them).
const CalcCase kCases[] = {
    {"15-15-15",
     FillerChoice::Filler,
     1000,
     253,
     330,
     9.26,
     201,
     0,
     216,
     {201, 330, 253, 216},
     "FILLER    "},
    {"15-15-15",
     FillerChoice::NoFiller,
     1000,
     253,
     330,
     9.26,
     20,
     0.93,
     397,
     {20, 330, 253, 397},
     "AM        "},
    {"16-16-08",
     FillerChoice::Filler,
     2000,
     136,
     352,
     9.864,
     214,
     0,
     298,
     {428, 704, 272, 596},
     "FILLER    "},
    {"16-16-08",
     FillerChoice::NoFiller,
     2000,
     136,
     352,
     9.864,
     -35,
     -1.63,
     547,
     {-70, 704, 272, 1094},
     "AM        "},
    {"46-00-00",
     FillerChoice::Filler,
     1000,
     3,
     4,
     46.128,
     1002,
     0,
     -9,
     {1002, 4, 3, -9},
     "FILLER    "},
};

// Runs one test body for every entry of kCases, with the names built by the generator below.
class FormCalcExamples : public ::testing::TestWithParam<CalcCase> {};

TEST_P(FormCalcExamples, MatchTheWorkedFigures) {
    const CalcCase& c = GetParam();
    const FormulaCalc r = formCalc(c.grade, 0.2, c.choice, c.capacity);
    EXPECT_EQ(r.mopKg, c.mop);
    EXPECT_EQ(r.dapKg, c.dap);
    EXPECT_NEAR(r.nitrogenLeft, c.nLeft, 1e-9);
    EXPECT_EQ(r.ureaKg, c.urea);
    // ureaShare and amKg are only filled for the NoFiller split, so they are only checked on that
    // branch.
    if (c.choice == FillerChoice::NoFiller) {
        EXPECT_DOUBLE_EQ(r.ureaShare, c.ureaShare);
        EXPECT_EQ(r.amKg, c.line4);
        EXPECT_EQ(r.filKg, 0);
    } else {
        EXPECT_EQ(r.filKg, c.line4);
        EXPECT_EQ(r.amKg, 0);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(r.qty[i], c.qty[i]) << "line " << i + 1;
    EXPECT_EQ(r.agg[0], "UREA      ");
    EXPECT_EQ(r.agg[1], "DAP       ");
    EXPECT_EQ(r.agg[2], "MOP       ");
    EXPECT_EQ(r.agg[3], c.line4Code);
    // Every case's quantities add up to its capacity, for example 201 + 330 + 253 + 216 = 1000, so
    // the total text must show the capacity.
    EXPECT_EQ(formQtyText(r.qty), cp874("รวม = ") + (c.capacity == 1000 ? "1000.00" : "2000.00"));
}

// Lets gtest print a failing case as grade, filler choice and capacity instead of raw bytes.
void PrintTo(const CalcCase& c, std::ostream* os) {
    *os << c.grade << (c.choice == FillerChoice::Filler ? " FILLER " : " NO FILLER ") << c.capacity;
}

INSTANTIATE_TEST_SUITE_P(
    Grades, FormCalcExamples, ::testing::ValuesIn(kCases), [](const auto& param) {
        std::string name;
        // Drops the dashes because gtest names may only use letters, digits and underscores, so
        // "16-16-08" with NoFiller becomes 161608_NoFiller; each of the five cases gets a distinct
        // name.
        for (const char* c = param.param.grade; *c; ++c)
            if (*c != '-')
                name += *c;
        return name + (param.param.choice == FillerChoice::Filler ? "_Filler" : "_NoFiller");
    });

// With zero compensation and analyses that make both divisors zero, the calculator falls back to
// zero instead of producing infinities, and the AM line takes up everything DAP leaves of the 1000
// kg.
TEST(FormCalc, DivisionByZeroGivesZero) {
    FormulaAnalyses a;
    a.mop = "00-00-00"; // no K at all
    a.am = "46-00-00";  // same N as urea: the no-filler split divides by zero
    const FormulaCalc r = formCalc("15-15-15", 0, FillerChoice::NoFiller, 1000, a);
    EXPECT_EQ(r.mopKg, 0);
    EXPECT_EQ(r.ureaShare, 0);
    EXPECT_EQ(r.ureaKg, 0);
    EXPECT_EQ(r.amKg, 1000 - r.dapKg);
}

// part counts from 1. Part 0, a missing part or text that is not a number reads as 0, leading
// spaces and a plus sign are accepted, and reading stops at the first character that cannot
// continue the number, so "1.2.3" gives 1.2 and "2x" gives 2.
TEST(FormCalc, GradePartsAreReadLeniently) {
    struct {
        const char* text;
        int part;
        double want;
    } cases[] = {
        {"15-15-15", 3, 15},   {"16-16-08", 3, 8}, {" 1.5 -2x-", 1, 1.5}, {"1.5-2x-", 2, 2},
        {"12-34", 3, 0},       {"", 1, 0},         {"a-b-c", 2, 0},       {"+7-0-0", 1, 7},
        {"1.2.3-0-0", 1, 1.2}, {"15-15-15", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(gradePart(c.text, c.part), c.want) << c.text << " part " << c.part;
}

// Half a hundredth rounds away from zero in both signs, and a total past four digits is printed in
// full, as 10000.50.
TEST(FormCalc, TotalTextRoundsAndOverflows) {
    EXPECT_EQ(formQtyText({0.005, 0, 0, 0}), cp874("รวม = ") + "0.01");
    EXPECT_EQ(formQtyText({-0.005, 0, 0, 0}), cp874("รวม = ") + "-0.01");
    EXPECT_EQ(formQtyText({0, 0, 0, 0}), cp874("รวม = ") + "0.00");
    EXPECT_EQ(formQtyText({6000, 4000, 0, 0.5}), cp874("รวม = ") + "10000.50");
}

// Any negative line makes the impossible-grade message; an all-zero grade at zero capacity gives
// the empty string.
TEST(FormCalc, AGradeTheMaterialsCannotMakeIsNamedUnderTheTotal) {
    const std::string impossible = cp874("ไม่สามารถผสมปุ๋ยสูตรนี้ได้ด้วยวัตถุดิบเหล่านี้ (มีน้ำหนักติดลบ)");
    struct Case {
        const char* grade;
        FillerChoice choice;
        double capacity;
        bool makeable;
    } cases[] = {
        {"15-15-15", FillerChoice::Filler, 1000, true},
        {"15-15-15", FillerChoice::NoFiller, 1000, true},
        {"16-16-08", FillerChoice::NoFiller, 2000, false}, // UREA -70 kg
        {"46-00-00", FillerChoice::Filler, 1000, false},   // filler -9 kg
        {"00-00-00", FillerChoice::Filler, 0, true},       // nothing at all
    };
    for (const Case& c : cases) {
        const FormulaCalc r = formCalc(c.grade, 0.2, c.choice, c.capacity);
        EXPECT_EQ(impossibleGradeText(r.qty), c.makeable ? std::string() : impossible) << c.grade;
    }
    // A weight typed below zero counts as well; -0 does not.
    EXPECT_EQ(impossibleGradeText({100, 0, -0.01, 0}), impossible);
    // Negative zero does not compare below zero, so it does not count as a negative weight.
    EXPECT_EQ(impossibleGradeText({100, -0.0, 0, 0}), std::string());
}

// 1.0049 shows that only the digit after the kept places matters; 2.5 with no places rounds up to
// 3.
TEST(FormCalc, RoundHalfAwayFromZero) {
    EXPECT_DOUBLE_EQ(roundHalfAway(0.925, 2), 0.93);
    EXPECT_DOUBLE_EQ(roundHalfAway(-0.925, 2), -0.93);
    EXPECT_DOUBLE_EQ(roundHalfAway(1.0049, 2), 1.0);
    EXPECT_DOUBLE_EQ(roundHalfAway(2.5, 0), 3.0);
}

} // namespace
} // namespace bp
