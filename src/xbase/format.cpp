/*
 * Formats numbers and values for STR, STRZERO, VAL, TRANSFORM and display by working on decimal
 * digit strings rather than on doubles. decompose turns a double into its shortest decimal digits
 * and a point position, roundDecimal rounds those digits half away from zero, and splitDecimal
 * cuts them into integer and fraction text that the callers pad, sign or lay into a picture
 * template. parsePicture splits a TRANSFORM picture into function flags and a template view that
 * points into the caller's picture string, which must outlive it.
 */
#include "format.h"
#include "text.h"

#include "dates.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace xbase {

namespace {

// A finite number in decimal: 0.d1d2d3... * 10^point, sign apart.
struct Decimal {
    bool negative = false;
    std::string digits; // no leading zeros except for zero itself ("0")
    int point = 1;      // digits before the decimal point
};

Decimal decompose(double v) {
    Decimal d;
    // signbit keeps the sign of -0.0 too; callers drop the minus again once the digits are all
    // zero.
    d.negative = std::signbit(v);
    const double a = std::fabs(v);
    if (a == 0.0) {
        d.digits = "0";
        d.point = 1;
        return d;
    }
    char buf[64];
    // With no precision, to_chars writes the shortest digits that read back as the same double, so
    // 2.675 yields "2.675e+00" rather than the binary expansion.
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const char* p = buf;
    while (p < res.ptr && *p != 'e') {
        if (*p != '.')
            d.digits.push_back(*p);
        ++p;
    }
    int exp = 0;
    if (p < res.ptr)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exp);
    d.point = exp + 1;
    return d;
}

bool isZero(const Decimal& d) {
    return d.digits.find_first_not_of('0') == std::string::npos;
}

// Keeps `decimals` places (negative: rounds left of the point), half away from zero.
void roundDecimal(Decimal& d, int decimals) {
    // keep is the index of the first dropped digit. Example: digits "2675", point 1, decimals 2
    // give keep 3, and digit '5' rounds "267" up to "268".
    const long keep = static_cast<long>(d.point) + decimals;
    if (keep >= static_cast<long>(d.digits.size()))
        return;
    // Every digit lies right of the kept places: 0.0004 to 2 decimals has point -3 and keep -1, so
    // it becomes zero.
    if (keep < 0) {
        d.digits = "0";
        d.point = 1;
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        // A carry runs left through the nines: 9.99 to one decimal turns "99" into "00" and then
        // "100" with point 2, which is 10.0.
        long i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    // keep 0 with no round-up empties the digits (0.004 to 2 places), and this turns them back
    // into "0".
    if (d.digits.empty()) {
        d.digits = "0";
        d.point = 1;
    }
}

// Integer and fraction digits of a rounded decimal; fraction exactly `decimals` long.
void splitDecimal(const Decimal& d, int decimals, std::string& intPart, std::string& fracPart) {
    intPart.clear();
    fracPart.clear();
    const int n = static_cast<int>(d.digits.size());
    for (int i = 0; i < d.point; ++i)
        intPart.push_back(i < n ? d.digits[static_cast<size_t>(i)] : '0');
    // A point of 0 or less leaves intPart empty, and the trim makes it "0"; the fraction loop pads
    // with zeros on both sides, so 0.01 (digits "1", point -1) gives "01".
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string("0") : intPart.substr(nz);
    for (int i = 0; i < decimals; ++i) {
        const int pos = d.point + i;
        fracPart.push_back(pos >= 0 && pos < n ? d.digits[static_cast<size_t>(pos)] : '0');
    }
}

bool isWhole(double v) {
    return std::isfinite(v) && std::floor(v) == v;
}

} // namespace

double roundHalfAway(double v, int decimals) {
    if (!std::isfinite(v) || v == 0.0)
        return v;
    Decimal d = decompose(v);
    roundDecimal(d, decimals);
    if (isZero(d))
        return 0.0;
    // The rounded digits are read back as "0.<digits>e<point>", so strtod gives the double nearest
    // that decimal.
    std::string s = d.negative ? "-0." : "0.";
    s += d.digits;
    s += 'e';
    s += std::to_string(d.point);
    return std::strtod(s.c_str(), nullptr);
}

std::string strNumber(double v, int width, int decimals) {
    if (width < 1)
        return {};
    if (!std::isfinite(v))
        return std::string(static_cast<size_t>(width), '*');
    if (decimals < 0)
        decimals = 0;
    Decimal d = decompose(v);
    // A number too wide for any field is overflow whatever its decimals.
    if (d.point > width)
        return std::string(static_cast<size_t>(width), '*');
    roundDecimal(d, decimals);
    std::string ip, fp;
    splitDecimal(d, decimals, ip, fp);
    std::string s;
    if (d.negative && !isZero(d))
        s.push_back('-');
    s += ip;
    if (decimals > 0) {
        s.push_back('.');
        s += fp;
    }
    // Rounding may add a digit (9.99 to 9.9 -> "10.0") and the sign takes a byte, so the length is
    // checked again here.
    if (static_cast<int>(s.size()) > width)
        return std::string(static_cast<size_t>(width), '*');
    s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

std::string strZero(double v, int width, int decimals) {
    std::string s = strNumber(v, width, decimals);
    if (s.empty() || s[0] == '*')
        return s;
    // "   -5" in width 5 becomes "    5", then "00005", then "-0005": the minus ends up in front
    // of the zeros.
    const size_t minus = s.find('-');
    if (minus != std::string::npos)
        s[minus] = ' ';
    for (char& c : s) {
        if (c != ' ')
            break;
        c = '0';
    }
    if (minus != std::string::npos)
        s[0] = '-';
    return s;
}

int defaultDecimals(const Value& n) {
    if (n.decimals() >= 0)
        return n.decimals();
    // Decimals of -1 mean unknown: 5 gives 0, 5.5 gives kDefaultDecimals, so defaultWidth yields
    // 10 and 13.
    return isWhole(n.num()) ? 0 : kDefaultDecimals;
}

int defaultWidth(const Value& n) {
    if (n.width() > 0)
        return n.width();
    const int dec = defaultDecimals(n);
    return 10 + (dec > 0 ? dec + 1 : 0);
}

std::string strDefault(const Value& n) {
    return strNumber(n.num(), defaultWidth(n), defaultDecimals(n));
}

namespace {
// Reads the lenient VAL form; returns the value and the decimals written.
double readVal(std::string_view s, int& decimals) {
    decimals = 0;
    size_t i = 0;
    // Only blanks and tabs are skipped; "  -12.50abc" reads as -12.5 with decimals 2, and digits
    // after the first point count as decimals.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    std::string num;
    bool dot = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            num.push_back(c);
            if (dot)
                ++decimals;
        } else if (c == '.' && !dot) {
            dot = true;
            num.push_back(c);
        } else {
            break;
        }
    }
    if (num.empty() || num == ".")
        return 0.0;
    double v = 0.0;
    if (std::from_chars(num.data(), num.data() + num.size(), v).ec != std::errc())
        v = std::strtod(num.c_str(), nullptr); // too many digits: as near as a double gets
    return neg ? -v : v;
}
} // namespace

double valText(std::string_view s) {
    int dec = 0;
    return readVal(s, dec);
}

Value valValue(std::string_view s) {
    int dec = 0;
    const double v = readVal(s, dec);
    return Value::number(v, -1, dec);
}

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

namespace {

struct Picture {
    bool upper = false, zeroBlank = false, insert = false, left = false;
    bool parens = false, credit = false, debit = false, european = false;
    std::string_view tmpl;
};

Picture parsePicture(std::string_view pic) {
    Picture p;
    // Function letters run from '@' to the first blank and the template follows that blank; "@Z!"
    // alone leaves an empty template.
    if (!pic.empty() && pic[0] == '@') {
        size_t end = pic.find(' ');
        std::string_view fn = pic.substr(1, end == std::string_view::npos ? pic.npos : end - 1);
        for (size_t i = 0; i < fn.size(); ++i) {
            switch (fn[i] >= 'a' && fn[i] <= 'z' ? fn[i] - 'a' + 'A' : fn[i]) {
            case '!':
                p.upper = true;
                break;
            case 'Z':
                p.zeroBlank = true;
                break;
            case 'R':
                p.insert = true;
                break;
            case 'B':
                p.left = true;
                break;
            case '(':
                p.parens = true;
                break;
            case 'C':
                p.credit = true;
                break;
            case 'X':
                p.debit = true;
                break;
            case 'E':
                p.european = true;
                break;
            case 'S':
                // The digits after S belong to that function and are skipped so they are not read
                // as flags.
                while (i + 1 < fn.size() && fn[i + 1] >= '0' && fn[i + 1] <= '9')
                    ++i;
                break;
            default:
                break;
            }
        }
        p.tmpl = end == std::string_view::npos ? std::string_view{} : pic.substr(end + 1);
    } else {
        p.tmpl = pic;
    }
    return p;
}

bool isDigitSlot(char c) {
    return c == '9' || c == '#' || c == '*' || c == '$';
}

std::string transformText(const std::string& v, const Picture& p) {
    if (p.tmpl.empty())
        return p.upper ? upper(v) : v;
    std::string r;
    r.reserve(p.tmpl.size());
    size_t j = 0;
    for (char t : p.tmpl) {
        const char u = t >= 'a' && t <= 'z' ? static_cast<char>(t - 'a' + 'A') : t;
        const bool slot = u == '9' || u == '#' || u == 'A' || u == 'N' || u == 'X' || u == 'L' ||
                          u == 'Y' || u == '!';
        // A slot takes the next source byte, or a blank once the source runs out.
        if (slot) {
            char c = j < v.size() ? v[j] : ' ';
            ++j;
            if ((u == '!' || p.upper) && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            r.push_back(c);
        } else {
            r.push_back(t);
            // Without @R a literal replaces the source byte under it: "99-99" over "1234" gives
            // "12-4 ", while "@R 99-99" gives "12-34".
            if (!p.insert)
                ++j;
        }
    }
    return r;
}

std::string transformNumber(double v, const Picture& p) {
    if (!std::isfinite(v))
        return std::string(p.tmpl.empty() ? 10 : p.tmpl.size(), '*');
    // Rounding to 12 places keeps a tiny negative such as -1e-15 from showing a minus, a
    // parenthesis or DB.
    const bool negative = v < 0 && roundHalfAway(v, 12) != 0.0;
    std::string s;
    if (p.tmpl.empty()) {
        const Value n = Value::number(p.parens || p.debit ? std::fabs(v) : v);
        s = strDefault(n);
    } else {
        // Slots left and right of the template's decimal point.
        const size_t dot = p.tmpl.find('.');
        int fracSlots = 0;
        if (dot != std::string_view::npos)
            for (size_t i = dot + 1; i < p.tmpl.size(); ++i)
                fracSlots += isDigitSlot(p.tmpl[i]) ? 1 : 0;
        const size_t intEnd = dot == std::string_view::npos ? p.tmpl.size() : dot;
        int intSlots = 0;
        for (size_t i = 0; i < intEnd; ++i)
            intSlots += isDigitSlot(p.tmpl[i]) ? 1 : 0;

        Decimal d = decompose(std::fabs(v));
        roundDecimal(d, fracSlots);
        std::string ip, fp;
        splitDecimal(d, fracSlots, ip, fp);
        // A template with no integer slots, such as ".99", takes 0.5 as ".50" instead of
        // overflowing on the "0".
        if (ip == "0" && intSlots == 0)
            ip.clear();
        const bool showMinus = negative && !p.parens && !p.debit && !isZero(d);
        // The minus takes an integer slot, so -123 in "999" overflows to "***".
        if (showMinus)
            ip.insert(ip.begin(), '-');
        s.assign(p.tmpl.begin(), p.tmpl.end());
        if (static_cast<int>(ip.size()) > intSlots) {
            for (size_t i = 0; i < s.size(); ++i)
                if (isDigitSlot(s[i]) || s[i] == ',')
                    s[i] = '*';
        } else {
            // Integer part right to left; commas only between digits.
            // A '*' or '$' slot fills every leading blank with itself.
            const std::string_view intTmpl = p.tmpl.substr(0, intEnd);
            const char fill = intTmpl.find('*') != std::string_view::npos   ? '*'
                              : intTmpl.find('$') != std::string_view::npos ? '$'
                                                                            : ' ';
            // k walks ip from its last digit while the template is filled right to left. "9,999"
            // with 12 gives "   12", the comma turning blank because no digit is left; with -12
            // the comma faces the '-', gets a blank and the minus lands in the next slot: "  -12".
            long k = static_cast<long>(ip.size()) - 1;
            for (long i = static_cast<long>(intEnd) - 1; i >= 0; --i) {
                char& c = s[static_cast<size_t>(i)];
                if (isDigitSlot(c)) {
                    c = k >= 0 ? ip[static_cast<size_t>(k--)] : fill;
                } else if (c == ',') {
                    c = k >= 0 && ip[static_cast<size_t>(k)] != '-' ? ',' : fill;
                }
            }
            // fp holds exactly fracSlots digits, one for each digit slot after the point.
            size_t f = 0;
            for (size_t i = intEnd; i < s.size(); ++i)
                if (isDigitSlot(s[i]))
                    s[i] = fp[f++];
        }
        if (p.european)
            for (char& c : s)
                c = c == '.' ? ',' : (c == ',' ? '.' : c);
    }
    // @Z blanks a value that rounds to zero but keeps the width the picture gave.
    if (p.zeroBlank && roundHalfAway(v, 12) == 0.0)
        return std::string(s.size(), ' ');
    if (negative && p.parens) {
        // The '(' takes the blank before the first character when there is one, so the width grows
        // only by the ')'.
        const size_t nb = s.find_first_not_of(' ');
        if (nb != std::string::npos && nb > 0)
            s[nb - 1] = '(';
        else
            s.insert(s.begin(), '(');
        s.push_back(')');
    }
    if (p.credit && !negative && v != 0.0)
        s += " CR";
    if (p.debit && negative)
        s += " DB";
    // @B moves leading blanks to the end, so the text keeps its length.
    if (p.left) {
        const size_t nb = s.find_first_not_of(' ');
        if (nb != std::string::npos && nb > 0)
            s = s.substr(nb) + std::string(nb, ' ');
    }
    return s;
}

} // namespace

std::string transform(const Value& v, std::string_view picture) {
    const Picture p = parsePicture(picture);
    switch (v.type()) {
    case Type::Char:
    case Type::Memo:
        return transformText(v.str(), p);
    case Type::Numeric:
        return transformNumber(v.num(), p);
    case Type::Date:
        // Dates ignore the picture.
        return dtoc(v.day());
    case Type::Logical: {
        // Only the template's first character is checked for Y; any other template, or none, gives
        // T and F.
        const bool yn = !p.tmpl.empty() && (p.tmpl[0] == 'Y' || p.tmpl[0] == 'y');
        return v.boolean() ? (yn ? "Y" : "T") : (yn ? "N" : "F");
    }
    case Type::Nil:
        break;
    }
    return {};
}

std::string displayText(const Value& v) {
    switch (v.type()) {
    case Type::Char:
    case Type::Memo:
        return v.str();
    case Type::Numeric:
        return strDefault(v);
    case Type::Date:
        return dtos(v.day());
    case Type::Logical:
        return v.boolean() ? ".T." : ".F.";
    case Type::Nil:
        break;
    }
    return "NIL";
}

} // namespace xbase
