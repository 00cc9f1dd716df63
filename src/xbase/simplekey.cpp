/*
 * Compiles a small set of key expressions into KeyFunction closures. The expression is split at
 * each '+', and each part is parsed into a Term naming a field plus an optional DTOS or UPPER
 * wrapper, then checked against the area's field types. A single plain field returns that field's
 * Value as get gives it. Anything else must be a text-only join and yields one text Value built
 * from the raw stored bytes. An empty KeyFunction means the expression is beyond this compiler.
 */
#include "simplekey.h"
#include "text.h"

#include "dates.h"

#include <cctype>

namespace xbase {

namespace {

// One '+'-separated part: which field it reads and how that field's raw bytes become key text.
struct Term {
    enum Kind { Field, Dtos, Upper } kind = Field;
    int field = -1;
};

// Blanks of expression text: tabs and line ends too.
std::string trimSpace(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

bool parseTerm(std::string t, const WorkArea& area, Term& out) {
    t = upper(trimSpace(t));
    // Matches FN(...) at the start of the upper-cased term; the size test needs something between
    // the parentheses, so "DTOS(D)" (size 7 > 6) passes while "DTOS()" fails. On success, t
    // becomes the text inside the parentheses.
    auto inner = [&](const char* fn, Term::Kind k) {
        const std::string f = fn;
        if (t.size() > f.size() + 2 && t.compare(0, f.size(), f) == 0 && t.back() == ')') {
            std::string rest = trimSpace(t.substr(f.size()));
            if (!rest.empty() && rest.front() == '(') {
                out.kind = k;
                t = trimSpace(rest.substr(1, rest.size() - 2));
                return true;
            }
        }
        return false;
    };
    // Only one wrapper is stripped, so with nested calls such as UPPER(DTOS(D)) the text still
    // containing parentheses is taken as the field name.
    if (!inner("DTOS", Term::Dtos))
        inner("UPPER", Term::Upper);
    // An ALIAS->FIELD prefix is accepted only when it names this area's own alias, compared
    // upper-cased.
    if (const auto arrow = t.find("->"); arrow != std::string::npos) {
        if (upper(trimSpace(t.substr(0, arrow))) != upper(area.alias()))
            return false;
        t = trimSpace(t.substr(arrow + 2));
    }
    out.field = area.fieldIndex(t);
    if (out.field < 0)
        return false;
    const char type = area.fields()[static_cast<std::size_t>(out.field)].type;
    // DTOS is accepted only on date fields and UPPER only on character fields; a mismatch rejects
    // the whole expression.
    if (out.kind == Term::Dtos)
        return type == 'D';
    if (out.kind == Term::Upper)
        return type == 'C';
    return true;
}

} // namespace

KeyFunction simpleKeyFunction(const std::string& expr, const WorkArea& area) {
    std::vector<Term> terms;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = expr.find('+', start);
        Term t;
        // One part that cannot be parsed makes the whole expression unsupported.
        if (!parseTerm(
                expr.substr(start, plus == std::string::npos ? std::string::npos : plus - start),
                area, t))
            return {};
        terms.push_back(t);
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    // A lone field keeps its own type (number, date, logical), so the engine encodes it as that
    // kind of key.
    if (terms.size() == 1 && terms[0].kind == Term::Field) {
        const int f = terms[0].field;
        return [f](const WorkArea& a, Value& out) { out = a.get(f); };
    }
    for (const Term& t : terms) {
        const char type = area.fields()[static_cast<std::size_t>(t.field)].type;
        // Unwrapped non-text fields cannot be joined; DTOS-wrapped dates pass because they
        // contribute text.
        if (t.kind == Term::Field && type != 'C')
            return {}; // only text joins with '+'
    }
    return [terms](const WorkArea& a, Value& out) {
        std::string s;
        for (const Term& t : terms) {
            // Raw bytes keep the blank padding of character fields, so every key has the same
            // length; NAME C(10)+CODE C(4) gives 14 bytes.
            std::string_view raw = a.raw(t.field);
            switch (t.kind) {
            case Term::Dtos:
                s += dtos(stod(raw));
                break;
            case Term::Upper:
                // Only ASCII letters are raised, matching upperChar, so Thai bytes pass through
                // unchanged.
                for (char c : raw)
                    s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
                break;
            default:
                s.append(raw);
            }
        }
        out.setText(s);
    };
}

} // namespace xbase
