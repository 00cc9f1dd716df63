// The clock tests move: wall time and the monotonic count.
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace bp;

// The clock starts 2 s before midnight. 1500 ms later it shows 86399, the half second not counted.
// 1000 ms more brings the total to 2500 ms, which is 0 s of the next day, 29 February, since 2024
// is a leap year.
TEST(ManualClock, AdvanceMovesBothTimesAndCrossesMidnight) {
    ManualClock c(QDateTime(QDate(2024, 2, 28), QTime(23, 59, 58)));
    EXPECT_EQ(c.secondsOfDay(), 86398);
    c.advance(1500);
    EXPECT_EQ(c.monotonicMs(), 1500);
    EXPECT_EQ(c.secondsOfDay(), 86399);
    c.advance(1000);
    EXPECT_EQ(c.today(), QDate(2024, 2, 29));
    EXPECT_EQ(c.secondsOfDay(), 0);
    EXPECT_EQ(c.monotonicMs(), 2500);
    c.advance(-700);
    EXPECT_EQ(c.monotonicMs(), 2500) << "the monotonic count never goes back";
}

// Setting the wall time leaves the 250 ms monotonic count as it was.
TEST(ManualClock, SetMovesWallTimeOnly) {
    ManualClock c;
    c.advance(250);
    c.set(QDateTime(QDate(1999, 12, 31), QTime(12, 0)));
    EXPECT_EQ(c.today(), QDate(1999, 12, 31));
    EXPECT_EQ(c.secondsOfDay(), 12 * 3600);
    EXPECT_EQ(c.monotonicMs(), 250);
}

TEST(SystemClock, MonotonicCountDoesNotGoBack) {
    SystemClock c;
    const auto a = c.monotonicMs();
    const auto b = c.monotonicMs();
    EXPECT_GE(b, a);
    EXPECT_GE(a, 0);
}
