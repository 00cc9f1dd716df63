/*
 * Implements the value functions as plain functions over text, numbers and day numbers. ZERO and
 * ZERO2 format first and then share lastChars for cutting and zero-filling. The date functions
 * round-trip through Ymd with fromDayNumber and toDayNumber and treat day numbers of 0 or less as
 * the empty date. TDELAY waits in a loop on the Clock interface. SACTION drives any SearchList,
 * which saves a position, moves, and restores that position when a search fails.
 */
#include "data/valuefuncs.h"

#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "xbase/dates.h"
#include "xbase/format.h"
#include "xbase/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bp {

namespace {

// Keeps the rightmost w characters, or pads on the left with '0'. Examples: "12345" with width 4
// gives "2345", and "7" gives "0007".
std::string lastChars(std::string s, int width) {
    if (width <= 0)
        return {};
    // No text of the family is longer than 64 KB; a stored expression asking
    // for more gets that much rather than exhausting memory.
    const auto w = std::min<size_t>(static_cast<size_t>(width), 65535);
    if (s.size() >= w)
        return s.substr(s.size() - w);
    return std::string(w - s.size(), '0') + s;
}

} // namespace

std::string ZERO(double n, int width) {
    // 400 bytes fits %.0f of the largest double, which has 309 integer digits.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(n));
    std::string s = buf;
    // trunc(-0.4) is -0.0, which prints as "-0"; it is shown as "0".
    if (s == "-0")
        s = "0";
    return lastChars(std::move(s), width);
}

std::string ZERO2(double n, int width, std::string_view picture) {
    return lastChars(xbase::trim(xbase::transform(xbase::Value::number(n), picture)), width);
}

xbase::Value SPLIT(std::string_view text, int field, std::string_view separator,
                   std::string_view kind) {
    const char sep = separator.empty() ? ',' : separator.front();
    // Only a one-byte kind of N or n is numeric; "NN" or an empty kind returns text.
    const bool numeric = kind.size() == 1 ? (kind[0] == 'N' || kind[0] == 'n') : false;
    std::string part;
    bool got = false;
    if (field >= 1) {
        int count = 0;
        size_t prev = 0;
        // One extra step treats the end of the text as a final separator. Example
        // SPLIT("A,12.5,C", 2): the first ',' ends field 1 and the second ends field 2, which
        // gives "12.5".
        const size_t n = text.size() + 1; // the appended separator
        for (size_t i = 0; i < n; ++i) {
            if (i == text.size() || text[i] == sep) {
                if (++count == field) {
                    part = std::string(text.substr(prev, i - prev));
                    got = true;
                    break;
                }
                prev = i + 1;
            }
        }
    }
    if (!numeric)
        return xbase::Value::text(got ? part : std::string());
    std::string kept;
    // Keeps only sign, point and digit bytes before reading, so "12 kg" is read as 12. A field
    // that is not found is read from "".
    for (const char c : xbase::trim(part))
        if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')
            kept.push_back(c);
    return xbase::valValue(kept);
}

int BIN2DEC(std::string_view bits) {
    if (bits.size() > 8)
        bits = bits.substr(bits.size() - 8);
    int v = 0;
    for (const char c : bits)
        v = v * 2 + (c == '1' ? 1 : 0);
    return v;
}

std::string DEC2BIN(double n) {
    std::string out(8, '0');
    if (n >= 255)
        return std::string(8, '1');
    // Also catches NaN, because every comparison with NaN is false.
    if (!(n > 0))
        return out;
    // The fraction is dropped: 5.7 gives "00000101".
    auto v = static_cast<int>(n);
    for (int i = 7; i >= 0; --i, v >>= 1)
        out[static_cast<size_t>(i)] = (v & 1) ? '1' : '0';
    return out;
}

double HEX2DEC(std::string_view hex) {
    double v = 0, p = 1;
    // Works right to left, multiplying the place value by 16 for every character. "1F" gives 15 +
    // 1*16 = 31. An invalid character counts as 0 but still takes a place, so "1G" gives 16.
    for (size_t i = hex.size(); i-- > 0; p *= 16) {
        const char c = hex[i];
        int d = 0;
        if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= '0' && c <= '9')
            d = c - '0';
        v += d * p;
    }
    return v;
}

std::string HEX2BIN(std::string_view digit) {
    return DEC2BIN(HEX2DEC(digit));
}

std::string MONTHNAME(int month) {
    // Twelve fields of 13 bytes, blank-padded, as the names are stored.
    static const std::string table = [] {
        static const char* const names[] = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",    "เมษายน",
                                            "พฤษภาคม", "มิถุนายน",  "กรกฎาคม",  "สิงหาคม",
                                            "กันยายน",  "ตุลาคม",   "พฤศจิกายน", "ธันวาคม"};
        std::string t;
        for (const char* name : names) {
            std::string b = cp874(name);
            // Padding to 13 bytes makes each name's offset (month-1)*13; the trim below removes
            // the padding.
            b.resize(13, ' ');
            t += b;
        }
        return t;
    }();
    if (month < 1 || month > 12)
        return {};
    return xbase::trim(std::string_view(table).substr(static_cast<size_t>(month - 1) * 13, 13));
}

std::string BCYEAR(xbase::DayNumber date) {
    if (date <= 0)
        return {};
    const xbase::Ymd d = xbase::fromDayNumber(date);
    char day[8], year[16];
    std::snprintf(day, sizeof day, "%02d", d.day);
    // Buddhist-era year: 2024 becomes 2567. The day always has two digits.
    std::snprintf(year, sizeof year, "%4d", d.year + 543);
    return cp874("วันที่  ") + day + "  " + MONTHNAME(d.month) + "  " + cp874("พ.ศ.") + year;
}

xbase::DayNumber FIRSTDAY(xbase::DayNumber date) {
    if (date <= 0)
        return 0;
    const xbase::Ymd d = xbase::fromDayNumber(date);
    return xbase::toDayNumber(d.year, d.month, 1);
}

xbase::DayNumber LASTDAY(xbase::DayNumber date) {
    if (date <= 0)
        return 0;
    const xbase::Ymd d = xbase::fromDayNumber(date);
    const xbase::DayNumber next = d.month == 12 ? xbase::toDayNumber(d.year + 1, 1, 1)
                                                : xbase::toDayNumber(d.year, d.month + 1, 1);
    // The day before the first of the next month, with December rolling into January of the next
    // year. When that first day is not above 0, December 31 of the same year is used instead.
    return next > 0 ? next - 1 : xbase::toDayNumber(d.year, 12, 31);
}

void TDELAY(double seconds, const Clock& clock) {
    if (!(seconds > 0))
        return;
    // Caps the wait at 1e9 seconds and rounds up to whole milliseconds: 1.2345 s becomes
    // ceil(1234.5) = 1235 ms.
    const auto total = static_cast<std::int64_t>(std::ceil(std::min(seconds, 1e9) * 1000.0));
    const std::int64_t start = clock.monotonicMs();
    // A pause may end early (a signal): wait again for what is left.
    for (std::int64_t passed = 0; passed < total; passed = clock.monotonicMs() - start)
        clock.pause(total - passed);
}

int SELCOLOR(bool marked) {
    return marked ? 255 : 0;
}

double XROUND(double n, int decimals, bool cdeccor) {
    // A double holds no more than 15 significant decimals.
    if (!std::isfinite(n) || decimals > 15)
        return n;
    // 10^-400 would underflow to 0 and make r/p divide by zero; -300 keeps p above zero.
    if (decimals < -300)
        decimals = -300;
    const double p = std::pow(10.0, decimals);
    const double a = std::fabs(n) * p;
    double r = std::floor(a);
    const double rem = a - r;
    // Example 2.675 to 2 places: a is just under 267.5, so with cdeccor the remainder passes
    // 0.499999 and the result is 2.68; without it the result is 2.67. An exact half such as 0.125
    // → 12.5 rounds down to 0.12 without cdeccor.
    if (cdeccor ? rem >= 0.499999 : rem > 0.5)
        r += 1;
    // Adding 0.0 turns a -0.0 result into +0.0.
    return std::copysign(r / p, n) + 0.0;
}

bool EQCHECK(std::string_view message, double a, double b, bool skip, Prompts& prompts,
             bool cdeccor) {
    // Both sides go through the same rounding, so 1.004 and 0.996 are equal, both being 1.00.
    if (XROUND(a, 2, cdeccor) == XROUND(b, 2, cdeccor) || skip)
        return true;
    prompts.info(cp874("  ส่วนตรวจสอบความถูกต้อง"), message);
    return false;
}

bool SACTION(SearchList& list, int action, std::string_view searchText,
             const std::function<xbase::Value()>& expression, Prompts& prompts) {
    list.setFocus();
    // Saved before moving so that a failed search can put the list back.
    const std::uint64_t start = list.position();
    switch (action) {
    case 1:
        list.goFirst();
        break;
    case 2:
        list.goLast();
        break;
    case 3: {
        const std::string wanted = xbase::upper(xbase::trim(searchText));
        bool found = false;
        // Calls next() before the first test, so the current row is never examined. A missing
        // expression is compared as an empty Value's display text.
        while (!found && list.next()) {
            const xbase::Value v = expression ? expression() : xbase::Value();
            const std::string row = xbase::upper(v.isText() ? v.str() : xbase::displayText(v));
            found = row.find(wanted) != std::string::npos;
        }
        if (!found) {
            // Only a failed search restores; actions 1 and 2 leave the list on the new row, and
            // any other action just refreshes it.
            list.restore(start);
            prompts.info(cp874("  ส่วนค้นหาข้อมูล"), cp874("ไม่พบข้อความที่ระบุ"));
        }
        break;
    }
    default:
        break;
    }
    list.refresh();
    list.setFocus();
    return true;
}

} // namespace bp
