/*
 * Checks conversion between calendar dates and day numbers, the eight-digit and DD/MM/YYYY text
 * forms, and the weekday number; day number 0 is the blank date and renders as blanks.
 */
#include "xbase/dates.h"

#include <gtest/gtest.h>

using namespace xbase;

TEST(Dates, RoundTripsAndTextForms) {
    struct Case {
        int y, m, d;
        const char* dtos;
        const char* dtoc;
    } cases[] = {
        {1970, 1, 1, "19700101", "01/01/1970"},
        {2024, 2, 29, "20240229", "29/02/2024"},
        {2026, 12, 9, "20261209", "09/12/2026"},
        {2069, 12, 31, "20691231", "31/12/2069"},
    };
    for (const auto& c : cases) {
        const DayNumber d = toDayNumber(c.y, c.m, c.d);
        ASSERT_GT(d, 0);
        EXPECT_EQ(dtos(d), c.dtos);
        EXPECT_EQ(dtoc(d), c.dtoc);
        EXPECT_EQ(stod(c.dtos), d);
        EXPECT_EQ(ctod(c.dtoc), d);
    }
    EXPECT_EQ(toDayNumber(2023, 2, 29), 0);
    EXPECT_EQ(dtos(0), "        ");
    EXPECT_EQ(dtoc(0), "  /  /    ");
    // Two-digit years are windowed: "69" reads as 2069 and "70" as 1970.
    EXPECT_EQ(ctod("01/01/69"), toDayNumber(2069, 1, 1));
    EXPECT_EQ(ctod("01/01/70"), toDayNumber(1970, 1, 1));
    // `dow` numbers Saturday as 7.
    EXPECT_EQ(dow(toDayNumber(2026, 12, 12)), 7); // a Saturday
}
