// The value functions as functions of the expression language.
#include "data/settings.h"
#include "data/valuefuncs.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "xbase/error.h"
#include "xbase/expr.h"

namespace bp {

namespace {

using xbase::Args;
using xbase::Type;
using xbase::Value;

// Checks the argument types ('N', 'C', 'D', 'L'; lower case: optional, NIL
// allowed). On a mismatch the handler decides: Default gives `fallback`.
bool typesOk(const char* name, Args a, std::string_view types, const Value& fallback, Value& out) {
    // Only as many arguments as the type string has letters are checked; extra arguments pass. The
    // first failing position raises the error and ends the check.
    for (size_t i = 0; i < types.size(); ++i) {
        const char t = types[i];
        const bool optional = t >= 'a' && t <= 'z';
        // A missing or NIL argument passes only for a lower-case letter; for an upper-case one it
        // falls through to the error.
        if (i >= a.size() || a[i].isNil()) {
            if (optional)
                continue;
        } else {
            // Lower case maps to upper case for the comparison and a memo counts as character, so
            // "c" accepts text and memo alike. The type is compared as its character code.
            const char want = static_cast<char>(optional ? t - 'a' + 'A' : t);
            const char have = a[i].type() == Type::Memo ? 'C' : static_cast<char>(a[i].type());
            if (have == want)
                continue;
        }
        xbase::ErrorRecord rec;
        rec.genCode = xbase::EG_ARG;
        rec.subsystem = "BASE";
        rec.subCode = 1111;
        rec.description = "Argument error";
        rec.operation = name;
        rec.args.assign(a.begin(), a.end());
        rec.canDefault = true;
        // UseValue returns the handler's value, Default returns the caller's fallback, and any
        // other reply throws the same record. In the first two cases the result is false, so the
        // caller returns `out`.
        const xbase::ErrorReply reply = xbase::raiseError(rec);
        if (reply.kind == xbase::ErrorReply::UseValue)
            out = reply.value;
        else if (reply.kind == xbase::ErrorReply::Default)
            out = fallback;
        else
            throw xbase::Error(rec);
        return false;
    }
    return true;
}

// True only when the argument exists and isn't NIL, which is how optional arguments pick their
// defaults.
bool given(Args a, size_t i) {
    return i < a.size() && !a[i].isNil();
}

int toInt(double v) {
    // The negated comparison also catches NaN, so NaN and anything at or below -1e9 give
    // -1000000000. In-range values truncate toward zero: 3.7 gives 3 and -2.5 gives -2.
    if (!(v > -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<int>(v);
}

} // namespace

void registerValueFunctions(xbase::FunctionTable& f, const ValueFunctionHost& host) {
    // On a rejected argument, text functions fall back to empty text and number functions to zero.
    // [=] copies these into each lambda, while `host` is captured by reference and must outlive
    // the table's use of these functions.
    const Value noText = Value::text({});
    const Value zero = Value::number(0, 10, 0);

    f.add("ZERO", 2, 2, [=](Args a) {
        Value out;
        // A failed check returns `out`, the handler's value or the fallback, without calling the
        // value function.
        if (!typesOk("ZERO", a, "NN", noText, out))
            return out;
        return Value::text(ZERO(a[0].num(), toInt(a[1].num())));
    });
    f.add("ZERO2", 2, 2, [=, &host](Args a) {
        Value out;
        if (!typesOk("ZERO2", a, "NN", noText, out))
            return out;
        const std::string picture = host.settings ? host.settings->CFORMAT : "999999.9";
        return Value::text(ZERO2(a[0].num(), toInt(a[1].num()), picture));
    });
    f.add("SPLIT", 2, 4, [=](Args a) {
        Value out;
        if (!typesOk("SPLIT", a, "CNcc", zero, out))
            return out;
        // The optional third and fourth arguments default to "," and "N" when absent or NIL.
        return SPLIT(a[0].str(), toInt(a[1].num()), given(a, 2) ? a[2].str() : ",",
                     given(a, 3) ? a[3].str() : "N");
    });
    f.add("BIN2DEC", 1, 1, [=](Args a) {
        Value out;
        if (!typesOk("BIN2DEC", a, "C", zero, out))
            return out;
        return Value::number(BIN2DEC(a[0].str()), 3, 0);
    });
    f.add("DEC2BIN", 1, 1, [=](Args a) {
        Value out;
        if (!typesOk("DEC2BIN", a, "N", noText, out))
            return out;
        return Value::text(DEC2BIN(a[0].num()));
    });
    f.add("HEX2DEC", 1, 1, [=](Args a) {
        Value out;
        if (!typesOk("HEX2DEC", a, "C", zero, out))
            return out;
        return Value::number(HEX2DEC(a[0].str()), -1, 0);
    });
    f.add("HEX2BIN", 1, 1, [=](Args a) {
        Value out;
        if (!typesOk("HEX2BIN", a, "C", noText, out))
            return out;
        return Value::text(HEX2BIN(a[0].str()));
    });
    f.add("MONTHNAME", 1, 1, [=](Args a) {
        Value out;
        if (!typesOk("MONTHNAME", a, "N", noText, out))
            return out;
        return Value::text(MONTHNAME(toInt(a[0].num())));
    });
    f.add("BCYEAR", 1, 1, [=](Args a) {
        Value out;
        if (!typesOk("BCYEAR", a, "D", noText, out))
            return out;
        return Value::text(BCYEAR(a[0].day()));
    });
    // These capture nothing; their fallback is date 0.
    f.add("FIRSTDAY", 1, 1, [](Args a) {
        Value out;
        if (!typesOk("FIRSTDAY", a, "D", Value::date(0), out))
            return out;
        return Value::date(FIRSTDAY(a[0].day()));
    });
    f.add("LASTDAY", 1, 1, [](Args a) {
        Value out;
        if (!typesOk("LASTDAY", a, "D", Value::date(0), out))
            return out;
        return Value::date(LASTDAY(a[0].day()));
    });
    // Without a clock the delay is skipped. The result is NIL, which is also the fallback on a bad
    // argument.
    f.add("TDELAY", 1, 1, [&host](Args a) {
        Value out;
        if (!typesOk("TDELAY", a, "N", Value(), out))
            return out;
        if (host.clock)
            TDELAY(a[0].num(), *host.clock);
        return Value();
    });
    f.add("SELCOLOR", 1, 1, [=](Args a) {
        Value out;
        if (!typesOk("SELCOLOR", a, "L", zero, out))
            return out;
        return Value::number(SELCOLOR(a[0].boolean()), 3, 0);
    });
    f.add("XROUND", 2, 2, [=, &host](Args a) {
        Value out;
        if (!typesOk("XROUND", a, "NN", zero, out))
            return out;
        // A negative count is still passed to XROUND, but the result carries 0 display decimals; 3
        // carries 3.
        const int decimals = toInt(a[1].num());
        return Value::number(XROUND(a[0].num(), decimals, host.CDECCOR == "Y"), -1,
                             decimals > 0 ? decimals : 0);
    });
    f.add("EQCHECK", 3, 4, [&host](Args a) {
        Value out;
        if (!typesOk("EQCHECK", a, "CNNl", Value::logical(false), out))
            return out;
        const bool skip = given(a, 3) && a[3].boolean();
        // Only CDECCOR "Y" turns on the flag XROUND takes.
        const bool cdeccor = host.CDECCOR == "Y";
        // With prompts, EQCHECK compares and may prompt. Without them the result is true when
        // skipping or when both numbers agree after XROUND to 2 decimals.
        if (host.prompts)
            return Value::logical(
                EQCHECK(a[0].str(), a[1].num(), a[2].num(), skip, *host.prompts, cdeccor));
        return Value::logical(skip ||
                              XROUND(a[1].num(), 2, cdeccor) == XROUND(a[2].num(), 2, cdeccor));
    });
}

} // namespace bp
