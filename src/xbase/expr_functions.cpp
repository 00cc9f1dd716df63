// Built-in functions of the expression language.

#include "dates.h"
#include "expr_nodes.h"
#include "format.h"
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace xbase::detail {

namespace {

// A count argument as an int, clamped so that huge or odd numbers stay harmless.
long long count(double v) {
    // The negated test sends zero, negative counts and NaN to 0; anything larger is truncated
    // toward zero, so 2.9 becomes 2.
    if (!(v > 0))
        return 0;
    // Capping at 1e15 keeps the later cast to long long in range for huge or infinite inputs.
    if (v > 1e15)
        return static_cast<long long>(1e15);
    return static_cast<long long>(v);
}

// Raises "String overflow" for a result longer than kMaxText; true when it fits.
bool fits(long long n, const char* op, Value& out) {
    // Callers check the final length before allocating, so an oversized SPACE or PADL fails here
    // rather than building the string.
    if (n <= static_cast<long long>(kMaxText))
        return true;
    // The error goes to the handler through settle with an empty text as the fallback result; the
    // false return tells the caller to stop, since out already holds whatever was settled.
    settle(makeError(EG_ARG, 1233, "String overflow", op, {}, false, true), out, Value::text({}));
    return false;
}

// EMPTY counts a text as blank when every byte is one of these four, so tabs and line ends count
// as blank too.
bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Only spaces are stripped, not tabs or line ends. The result views the same bytes as the
// argument, so nothing is copied until setText.
std::string_view rtrimView(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}
std::string_view ltrimView(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

void setNum(Value& out, double v, int width = -1, int decimals = -1) {
    out.setNumber(v, width, decimals);
}

// Indexed by month minus one; fnCmonth checks the range first and gives "" otherwise.
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
// Indexed by dow() minus one, so a dow of 1 names Sunday; values outside 1..7 give "".
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

// --- text -------------------------------------------------------------------

void fnChr(Ctx&, Value* a, int, Value& out) {
    // The number is floored, bounded, then reduced modulo 256. CHR(321) gives 321 mod 256 = 65.
    // fmod keeps the sign, so CHR(-1) gives -1, and the 0xFF mask turns that into byte 255.
    const long long n =
        static_cast<long long>(std::fmod(bounded(std::floor(a[0].num()), -1e15, 1e15), 256.0));
    out.setText(std::string(1, static_cast<char>(static_cast<unsigned char>(n & 0xFF))));
}
void fnAsc(Ctx&, Value* a, int, Value& out) {
    const std::string& s = a[0].str();
    // The byte is read as unsigned, so code page bytes above 127 give 128..255 rather than
    // negatives. An empty string gives 0.
    setNum(out, s.empty() ? 0 : static_cast<unsigned char>(s[0]), -1, 0);
}
void fnLen(Ctx&, Value* a, int, Value& out) {
    // LEN is declared to take any type but measures only text; other types raise EG_ARG 1111 with
    // 0 as the fallback.
    if (!a[0].isText()) {
        settle(makeError(EG_ARG, 1111, "Argument error", "LEN", {a[0]}, false, true), out,
               Value::number(0));
        return;
    }
    setNum(out, static_cast<double>(a[0].str().size()), -1, 0);
}
void fnLeft(Ctx&, Value* a, int, Value& out) {
    // A negative count becomes 0, and a count past the end is cut to the length, so LEFT("abc",5)
    // gives "abc".
    const long long n = count(a[1].num());
    const std::string& s = a[0].str();
    out.setText(std::string_view(s).substr(
        0, static_cast<size_t>(std::min<long long>(n, static_cast<long long>(s.size())))));
}
void fnRight(Ctx&, Value* a, int, Value& out) {
    const std::string& s = a[0].str();
    // n is at most the size, so s.size() - n cannot wrap around.
    const size_t n = static_cast<size_t>(
        std::min<long long>(count(a[1].num()), static_cast<long long>(s.size())));
    out.setText(std::string_view(s).substr(s.size() - n));
}
void fnSubstr(Ctx&, Value* a, int argc, Value& out) {
    const std::string& s = a[0].str();
    const long long len = static_cast<long long>(s.size());
    // A negative start counts from the end. With length 5, start -2 becomes 4, the last two bytes;
    // start -9 becomes max(-3,1) = 1. A start of 0 acts as 1.
    long long start = static_cast<long long>(bounded(a[1].num(), -1e15, 1e15));
    if (start < 0)
        start = std::max<long long>(len + start + 1, 1); // from the end
    else if (start == 0)
        start = 1;
    // A start beyond the text gives "" before any substr arithmetic.
    if (start > len) {
        out.setText({});
        return;
    }
    long long n = len - start + 1;
    // The length is honoured only when it is a number, so NIL keeps the rest.
    // SUBSTR("abcdef",2,3): start 2, n = min(5,3) = 3, giving "bcd".
    if (argc > 2 && a[2].isNumber())
        n = std::min(n, count(a[2].num()));
    out.setText(std::string_view(s).substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}
void fnSpace(Ctx&, Value* a, int, Value& out) {
    const long long n = count(a[0].num());
    if (fits(n, "SPACE", out))
        out.setText(std::string(static_cast<size_t>(n), ' '));
}
void fnReplicate(Ctx&, Value* a, int, Value& out) {
    const long long n = count(a[1].num());
    const std::string& s = a[0].str();
    // The size check uses the product of count and text length, clamped by kMaxText, before
    // anything is reserved.
    if (!fits(n * static_cast<long long>(std::min<size_t>(s.size(), kMaxText)), "REPLICATE", out))
        return;
    std::string r;
    // The exact final size is reserved once, so the loop appends without reallocating.
    r.reserve(static_cast<size_t>(n) * s.size());
    for (long long i = 0; i < n; ++i)
        r += s;
    out = Value::text(std::move(r));
}
void fnAlltrim(Ctx&, Value* a, int, Value& out) {
    out.setText(ltrimView(rtrimView(a[0].str())));
}
void fnLtrim(Ctx&, Value* a, int, Value& out) {
    out.setText(ltrimView(a[0].str()));
}
void fnRtrim(Ctx&, Value* a, int, Value& out) {
    out.setText(rtrimView(a[0].str()));
}
void fnUpper(Ctx&, Value* a, int, Value& out) {
    out = Value::text(upper(a[0].str()));
}
void fnLower(Ctx&, Value* a, int, Value& out) {
    out = Value::text(lowerAscii(a[0].str()));
}

void pad(Value* a, int argc, Value& out, char where, const char* op) {
    // asText lets PADL/PADR/PADC take numbers, dates and logicals as well as text.
    std::string s = asText(a[0]);
    const long long n = count(a[1].num());
    if (!fits(n, op, out))
        return;
    // The fill is the first byte of the third argument when that is non-empty text; otherwise it
    // is a space.
    const char fill = argc > 2 && a[2].isText() && !a[2].str().empty() ? a[2].str()[0] : ' ';
    const size_t w = static_cast<size_t>(n);
    // Longer text is cut to the width from the right for all three kinds, keeping its left part.
    if (s.size() >= w) {
        s.resize(w);
    } else {
        const size_t extra = w - s.size();
        // Left padding gets all of the extra for 'L', half rounded down for 'C', and none for 'R'.
        // PADC("ab",5): extra 3, left 1, right 2, giving " ab  ".
        const size_t left = where == 'L' ? extra : (where == 'C' ? extra / 2 : 0);
        s.insert(0, left, fill);
        s.append(extra - left, fill);
    }
    out = Value::text(std::move(s));
}
void fnPadl(Ctx&, Value* a, int argc, Value& out) {
    pad(a, argc, out, 'L', "PADL");
}
void fnPadr(Ctx&, Value* a, int argc, Value& out) {
    pad(a, argc, out, 'R', "PADR");
}
void fnPadc(Ctx&, Value* a, int argc, Value& out) {
    pad(a, argc, out, 'C', "PADC");
}

void fnAt(Ctx&, Value* a, int, Value& out) {
    const std::string& needle = a[0].str();
    // The needle comes first. An empty needle gives 0, and a hit is reported 1-based, so
    // AT("c","abc") gives 3.
    const size_t p = needle.empty() ? std::string::npos : a[1].str().find(needle);
    setNum(out, p == std::string::npos ? 0 : static_cast<double>(p + 1), -1, 0);
}
void fnRat(Ctx&, Value* a, int, Value& out) {
    const std::string& needle = a[0].str();
    // Same as AT, but returns the last occurrence.
    const size_t p = needle.empty() ? std::string::npos : a[1].str().rfind(needle);
    setNum(out, p == std::string::npos ? 0 : static_cast<double>(p + 1), -1, 0);
}
void fnStuff(Ctx&, Value* a, int, Value& out) {
    std::string s = a[0].str();
    long long start = static_cast<long long>(bounded(a[1].num(), -1e15, 1e15));
    // The start is clamped to 1..len+1, so pos never passes the end; len+1 appends.
    start = std::clamp<long long>(start, 1, static_cast<long long>(s.size()) + 1);
    const size_t pos = static_cast<size_t>(start - 1);
    // The deletion is limited to the bytes left after pos. STUFF("abcdef",2,3,"XY"): pos 1, del 3,
    // giving "aXYef".
    const size_t del = static_cast<size_t>(
        std::min<long long>(count(a[2].num()), static_cast<long long>(s.size() - pos)));
    // The final length is checked before replace touches the copy.
    if (!fits(static_cast<long long>(s.size() - del + a[3].str().size()), "STUFF", out))
        return;
    s.replace(pos, del, a[3].str());
    out = Value::text(std::move(s));
}
void fnStrtran(Ctx&, Value* a, int argc, Value& out) {
    const std::string& s = a[0].str();
    const std::string& from = a[1].str();
    // A missing or non-text replacement deletes every match.
    const std::string to = argc > 2 && a[2].isText() ? a[2].str() : std::string();
    // An empty search string would match at every position without advancing i, so the text is
    // returned unchanged instead.
    if (from.empty()) {
        out.setText(s);
        return;
    }
    std::string r;
    size_t i = 0;
    while (i < s.size()) {
        const size_t p = s.find(from, i);
        if (p == std::string::npos)
            break;
        r.append(s, i, p - i);
        r += to;
        // The check runs after each replacement, so a result that grows too long stops as soon as
        // it passes the limit.
        if (!fits(static_cast<long long>(r.size()), "STRTRAN", out))
            return;
        // Scanning resumes after the match, so matches never overlap: STRTRAN("aaa","aa","b")
        // gives "ba".
        i = p + from.size();
    }
    r.append(s, i, std::string::npos);
    out = Value::text(std::move(r));
}
void fnIsDigit(Ctx&, Value* a, int, Value& out) {
    const std::string& s = a[0].str();
    // The ISDIGIT/ISALPHA/ISUPPER/ISLOWER tests look only at the first byte and use ASCII ranges,
    // so code page 874 letters above 127 fail ISALPHA.
    out.setLogical(!s.empty() && s[0] >= '0' && s[0] <= '9');
}
void fnIsAlpha(Ctx&, Value* a, int, Value& out) {
    const std::string& s = a[0].str();
    out.setLogical(!s.empty() && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')));
}
void fnIsUpper(Ctx&, Value* a, int, Value& out) {
    const std::string& s = a[0].str();
    out.setLogical(!s.empty() && s[0] >= 'A' && s[0] <= 'Z');
}
void fnIsLower(Ctx&, Value* a, int, Value& out) {
    const std::string& s = a[0].str();
    out.setLogical(!s.empty() && s[0] >= 'a' && s[0] <= 'z');
}

// --- numbers ----------------------------------------------------------------

void fnStr(Ctx&, Value* a, int argc, Value& out) {
    // Without a width, or with a NIL width, the number is formatted by strDefault.
    if (argc < 2 || a[1].isNil()) {
        out = Value::text(strDefault(a[0]));
        return;
    }
    const long long w = count(a[1].num());
    if (!fits(w, "STR", out))
        return;
    // Decimals default to 0 when absent and are capped at 300 below.
    const int dec = argc > 2 && a[2].isNumber() ? static_cast<int>(count(a[2].num())) : 0;
    out = Value::text(strNumber(a[0].num(), static_cast<int>(w), std::min(dec, 300)));
}
void fnStrzero(Ctx&, Value* a, int argc, Value& out) {
    if (argc < 2 || a[1].isNil()) {
        // STRZERO without a width takes the width and decimals that the value itself carries.
        out = Value::text(strZero(a[0].num(), defaultWidth(a[0]), defaultDecimals(a[0])));
        return;
    }
    const long long w = count(a[1].num());
    if (!fits(w, "STRZERO", out))
        return;
    const int dec = argc > 2 && a[2].isNumber() ? static_cast<int>(count(a[2].num())) : 0;
    out = Value::text(strZero(a[0].num(), static_cast<int>(w), std::min(dec, 300)));
}
void fnVal(Ctx&, Value* a, int, Value& out) {
    out = valValue(a[0].str());
}
void fnInt(Ctx&, Value* a, int, Value& out) {
    const double v = a[0].num();
    // trunc goes toward zero. Adding 0.0 turns -0.0 into +0.0, so INT(-0.5) prints as 0. Infinity
    // and NaN pass through unchanged.
    setNum(out, std::isfinite(v) ? std::trunc(v) + 0.0 : v, -1, 0);
}
void fnRound(Ctx&, Value* a, int, Value& out) {
    // Digits are bounded before the int cast; the shown decimals are clamped to 0..15, so
    // ROUND(x,-2) shows 0 decimals.
    const int d = static_cast<int>(bounded(a[1].num(), -400.0, 400.0));
    setNum(out, roundHalfAway(a[0].num(), d), -1, std::clamp(d, 0, 15));
}
void fnAbs(Ctx&, Value* a, int, Value& out) {
    // The argument's width and decimals are kept.
    setNum(out, std::fabs(a[0].num()), a[0].width(), a[0].decimals());
}
void fnMod(Ctx&, Value* a, int, Value& out) {
    const double x = a[0].num(), y = a[1].num();
    // Zero divisor goes to the handler as EG_ZERODIV 1341, with 0 as the fallback.
    if (y == 0) {
        settle(makeError(EG_ZERODIV, 1341, "Zero divisor", "MOD", {a[0], a[1]}, false, true), out,
               Value::number(0));
        return;
    }
    double r = std::fmod(x, y);
    // fmod keeps the dividend's sign; this moves it to the divisor's. MOD(-7,3): fmod gives -1,
    // the signs differ, so the result is 2. MOD(7,-3) gives -2.
    if (r != 0 && ((r < 0) != (y < 0)))
        r += y; // the sign follows the divisor
    setNum(out, r, -1, std::max(defaultDecimals(a[0]), defaultDecimals(a[1])));
}
void fnSqrt(Ctx&, Value* a, int, Value& out) {
    const double v = a[0].num();
    // Zero, negative and NaN arguments give 0 without reaching the handler.
    setNum(out, v > 0 ? std::sqrt(v) : 0.0);
}
void fnExp(Ctx&, Value* a, int, Value& out) {
    setNum(out, std::exp(a[0].num()));
}
void fnLog(Ctx&, Value* a, int, Value& out) {
    const double v = a[0].num();
    // LOG on zero or a negative number raises EG_NUMERR 1095, with 0 as the fallback.
    if (v > 0)
        setNum(out, std::log(v));
    else
        settle(makeError(EG_NUMERR, 1095, "Argument error", "LOG", {a[0]}, false, true), out,
               Value::number(0));
}

// MAX and MIN over two numbers or two dates.
void minmax(Value* a, Value& out, bool max, const char* op) {
    if (a[0].isNumber() && a[1].isNumber()) {
        // The comparison is strict, so a tie returns the first argument. The chosen Value is
        // copied whole, keeping its width and decimals.
        const bool second = max ? a[1].num() > a[0].num() : a[1].num() < a[0].num();
        out = second ? a[1] : a[0];
    } else if (a[0].isDate() && a[1].isDate()) {
        const bool second = max ? a[1].day() > a[0].day() : a[1].day() < a[0].day();
        out = second ? a[1] : a[0];
    } else {
        // Mixed or other types raise EG_ARG, 1093 for MAX and 1092 for MIN, with 0 as the
        // fallback.
        settle(
            makeError(EG_ARG, max ? 1093 : 1092, "Argument error", op, {a[0], a[1]}, false, true),
            out, Value::number(0));
    }
}
void fnMax(Ctx&, Value* a, int, Value& out) {
    minmax(a, out, true, "MAX");
}
void fnMin(Ctx&, Value* a, int, Value& out) {
    minmax(a, out, false, "MIN");
}

// --- dates ------------------------------------------------------------------

void fnDtos(Ctx&, Value* a, int, Value& out) {
    out = Value::text(dtos(a[0].day()));
}
void fnDtoc(Ctx&, Value* a, int, Value& out) {
    out = Value::text(dtoc(a[0].day()));
}
void fnCtod(Ctx&, Value* a, int, Value& out) {
    out.setDate(xbase::ctod(a[0].str()));
}
void fnStod(Ctx&, Value* a, int, Value& out) {
    out.setDate(xbase::stod(a[0].str()));
}
void fnDate(Ctx& c, Value*, int, Value& out) {
    out.setDate(c.env.now().day);
}
void fnTime(Ctx& c, Value*, int, Value& out) {
    // Seconds are floored, and hours wrap at 24. For example, 46261 gives "12:51:01".
    const long s = static_cast<long>(std::floor(c.env.now().seconds));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
    out.setText(buf);
}
void fnSeconds(Ctx& c, Value*, int, Value& out) {
    // Rounded to hundredths and shown with 2 decimals.
    setNum(out, roundHalfAway(c.env.now().seconds, 2), -1, 2);
}
void fnDay(Ctx&, Value* a, int, Value& out) {
    setNum(out, fromDayNumber(a[0].day()).day, 3, 0);
}
void fnMonth(Ctx&, Value* a, int, Value& out) {
    setNum(out, fromDayNumber(a[0].day()).month, 3, 0);
}
void fnYear(Ctx&, Value* a, int, Value& out) {
    setNum(out, fromDayNumber(a[0].day()).year, 5, 0);
}
void fnCmonth(Ctx&, Value* a, int, Value& out) {
    const int m = fromDayNumber(a[0].day()).month;
    out.setText(m >= 1 && m <= 12 ? kMonths[m - 1] : "");
}
void fnCdow(Ctx&, Value* a, int, Value& out) {
    const int d = dow(a[0].day());
    out.setText(d >= 1 && d <= 7 ? kDays[d - 1] : "");
}
void fnDow(Ctx&, Value* a, int, Value& out) {
    setNum(out, dow(a[0].day()), 3, 0);
}

// --- any type ---------------------------------------------------------------

void fnEmpty(Ctx&, Value* a, int, Value& out) {
    const Value& v = a[0];
    // e starts true, so any type the switch does not list counts as empty.
    bool e = true;
    switch (v.type()) {
    case Type::Char:
    case Type::Memo:
        // Text is empty when every byte is blank, which includes the empty string.
        e = std::all_of(v.str().begin(), v.str().end(), isBlank);
        break;
    case Type::Numeric:
        e = v.num() == 0;
        break;
    case Type::Date:
        // Day numbers at or below zero count as the empty date.
        e = v.day() <= 0;
        break;
    case Type::Logical:
        e = !v.boolean();
        break;
    case Type::Nil:
        e = true;
        break;
    }
    out.setLogical(e);
}
void fnValtype(Ctx&, Value* a, int, Value& out) {
    // The type letter is the enumerator's own value cast to char.
    out.setText(std::string(1, static_cast<char>(a[0].type())));
}
void fnTransform(Ctx&, Value* a, int, Value& out) {
    out = Value::text(transform(a[0], a[1].str()));
}

// --- work areas -------------------------------------------------------------

void fnRecno(Ctx& c, Value*, int, Value& out) {
    const WorkArea* w = selectedArea(c);
    // With no selected area, RECNO and RECCOUNT give 0, EOF and BOF give .T., and DELETED, FOUND
    // and ALIAS give .F. or "".
    setNum(out, w ? w->recNo() : 0, 7, 0);
}
void fnReccount(Ctx& c, Value*, int, Value& out) {
    // recCount() may re-read the header; it changes nothing the caller sees.
    WorkArea* w = const_cast<WorkArea*>(selectedArea(c));
    setNum(out, w ? w->recCount() : 0, 7, 0);
}
void fnDeleted(Ctx& c, Value*, int, Value& out) {
    const WorkArea* w = selectedArea(c);
    out.setLogical(w && w->deleted());
}
void fnEof(Ctx& c, Value*, int, Value& out) {
    const WorkArea* w = selectedArea(c);
    out.setLogical(!w || w->eof());
}
void fnBof(Ctx& c, Value*, int, Value& out) {
    const WorkArea* w = selectedArea(c);
    out.setLogical(!w || w->bof());
}
void fnFound(Ctx& c, Value*, int, Value& out) {
    const WorkArea* w = selectedArea(c);
    out.setLogical(w && w->found());
}
void fnAlias(Ctx& c, Value*, int, Value& out) {
    const WorkArea* w = selectedArea(c);
    out.setText(w ? std::string_view(w->alias()) : std::string_view());
}

// Sorted by name for the lookup.
const Builtin kBuiltins[] = {
    {"ABS", "N", 'N', fnAbs},
    {"ALIAS", "", 'C', fnAlias},
    {"ALLTRIM", "C", 'C', fnAlltrim},
    {"ASC", "C", 'N', fnAsc},
    {"AT", "CC", 'N', fnAt},
    {"BOF", "", 'L', fnBof},
    {"CDOW", "D", 'C', fnCdow},
    {"CHR", "N", 'C', fnChr},
    {"CMONTH", "D", 'C', fnCmonth},
    {"CTOD", "C", 'D', fnCtod},
    {"DATE", "", 'D', fnDate},
    {"DAY", "D", 'N', fnDay},
    {"DELETED", "", 'L', fnDeleted},
    {"DOW", "D", 'N', fnDow},
    {"DTOC", "D", 'C', fnDtoc},
    {"DTOS", "D", 'C', fnDtos},
    {"EMPTY", "X", 'L', fnEmpty},
    {"EOF", "", 'L', fnEof},
    {"EXP", "N", 'N', fnExp},
    {"FOUND", "", 'L', fnFound},
    {"INT", "N", 'N', fnInt},
    {"ISALPHA", "C", 'L', fnIsAlpha},
    {"ISDIGIT", "C", 'L', fnIsDigit},
    {"ISLOWER", "C", 'L', fnIsLower},
    {"ISUPPER", "C", 'L', fnIsUpper},
    {"LASTREC", "", 'N', fnReccount},
    {"LEFT", "CN", 'C', fnLeft},
    {"LEN", "X", 'N', fnLen},
    {"LOG", "N", 'N', fnLog},
    {"LOWER", "C", 'C', fnLower},
    {"LTRIM", "C", 'C', fnLtrim},
    {"MAX", "XX", 'N', fnMax},
    {"MIN", "XX", 'N', fnMin},
    {"MOD", "NN", 'N', fnMod},
    {"MONTH", "D", 'N', fnMonth},
    {"PADC", "XNc", 'C', fnPadc},
    {"PADL", "XNc", 'C', fnPadl},
    {"PADR", "XNc", 'C', fnPadr},
    {"RAT", "CC", 'N', fnRat},
    {"RECCOUNT", "", 'N', fnReccount},
    {"RECNO", "", 'N', fnRecno},
    {"REPLICATE", "CN", 'C', fnReplicate},
    {"RIGHT", "CN", 'C', fnRight},
    {"ROUND", "NN", 'N', fnRound},
    {"RTRIM", "C", 'C', fnRtrim},
    {"SECONDS", "", 'N', fnSeconds},
    {"SPACE", "N", 'C', fnSpace},
    {"SQRT", "N", 'N', fnSqrt},
    {"STOD", "C", 'D', fnStod},
    {"STR", "Nnn", 'C', fnStr},
    {"STRTRAN", "CCc", 'C', fnStrtran},
    {"STRZERO", "Nnn", 'C', fnStrzero},
    {"STUFF", "CNNC", 'C', fnStuff},
    {"SUBSTR", "CNn", 'C', fnSubstr},
    {"TIME", "", 'C', fnTime},
    {"TRANSFORM", "XC", 'C', fnTransform},
    {"TRIM", "C", 'C', fnRtrim},
    {"UPPER", "C", 'C', fnUpper},
    {"VAL", "C", 'N', fnVal},
    {"VALTYPE", "X", 'C', fnValtype},
    {"YEAR", "D", 'N', fnYear},
};

} // namespace

const Builtin* findBuiltin(std::string_view name) {
    const auto* end = std::end(kBuiltins);
    // lower_bound needs kBuiltins sorted by byte order, and an entry added out of order breaks
    // lookup. The comparison is exact, so names must arrive in upper case like the table.
    const auto* it =
        std::lower_bound(std::begin(kBuiltins), end, name,
                         [](const Builtin& b, std::string_view n) { return b.name < n; });
    if (it != end && it->name == name)
        return it;
    // The family accepts a name cut to four or more letters.
    if (name.size() >= 4 && it != end && std::string_view(it->name).starts_with(name))
        return it;
    return nullptr;
}

std::string asText(const Value& v) {
    switch (v.type()) {
    case Type::Char:
    case Type::Memo:
        return v.str();
    case Type::Numeric:
        // Numbers use strDefault without its leading spaces, so a padded or concatenated number
        // has no blank prefix.
        return std::string(ltrimView(strDefault(v)));
    case Type::Date:
        return dtoc(v.day());
    case Type::Logical:
        // Logicals become "T" or "F"; NIL and any unlisted type become "".
        return v.boolean() ? "T" : "F";
    case Type::Nil:
        break;
    }
    return {};
}

} // namespace xbase::detail
