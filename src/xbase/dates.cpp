/*
 * Converts between Gregorian dates, Julian day numbers and two fixed text forms, with day number 0
 * standing for the empty date throughout. Every formatter turns 0 into blanks or an all-zero Ymd,
 * and every parser returns 0 on bad input. Parsing goes from text to year, month and day through
 * the digit reader, then through toDayNumber, which is the only place a date is checked.
 */
#include "dates.h"

#include <cstdio>

namespace xbase {

namespace {
bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int daysIn(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}
// Reads n decimal digits from pos and skips blanks inside the span, so a blank span reads as 0.
// Any other character, or running past the end, clears ok and returns 0.
int digits(std::string_view s, size_t pos, size_t n, bool& ok) {
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') {
            if (i < s.size() && s[i] == ' ') {
                continue;
            }
            ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}
} // namespace

DayNumber toDayNumber(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m))
        return 0;
    // Shifts the year to start in March so the leap day falls last. E.g. 2000-01-01 gives a=1,
    // yy=6799, mm=10, and the sum is 2451545.
    const int a = (14 - m) / 12;
    const int yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

Ymd fromDayNumber(DayNumber jd) {
    if (jd <= 0)
        return {};
    const long a = jd + 32044;
    const long b = (4 * a + 3) / 146097;
    const long c = a - 146097 * b / 4;
    const long d = (4 * c + 3) / 1461;
    const long e = c - 1461 * d / 4;
    const long m = (5 * e + 2) / 153;
    Ymd r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return r;
}

std::string dtos(DayNumber d) {
    if (d <= 0)
        return std::string(8, ' ');
    const Ymd v = fromDayNumber(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.year % 10000, v.month, v.day);
    return buf;
}

DayNumber stod(std::string_view s) {
    if (s.size() < 8)
        return 0;
    bool ok = true;
    const int y = digits(s, 0, 4, ok), m = digits(s, 4, 2, ok), d = digits(s, 6, 2, ok);
    return ok ? toDayNumber(y, m, d) : 0;
}

std::string dtoc(DayNumber d) {
    if (d <= 0)
        return "  /  /    ";
    const Ymd v = fromDayNumber(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", v.day, v.month, v.year % 10000);
    return buf;
}

DayNumber ctod(std::string_view s) {
    if (s.size() < 8)
        return 0;
    bool ok = true;
    const int d = digits(s, 0, 2, ok), m = digits(s, 3, 2, ok);
    // A digit at position 8 in a text of ten or more characters means a four-digit year.
    size_t ylen = s.size() >= 10 && s[8] >= '0' && s[8] <= '9' ? 4 : 2;
    int y = digits(s, 6, ylen, ok);
    if (!ok)
        return 0;
    if (ylen == 2)
        y += y >= 70 ? 1900 : 2000;
    return toDayNumber(y, m, d);
}

int dow(DayNumber d) {
    if (d <= 0)
        return 0;
    // E.g. 2451545 (2000-01-01) gives (2451546 % 7) + 1 = 7, a Saturday.
    return static_cast<int>((d + 1) % 7) + 1;
}

} // namespace xbase
