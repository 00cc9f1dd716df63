// The expression language over values, variables and in-memory work areas.

#include "memarea.h"
#include "xbase/dates.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/format.h"

#include <gtest/gtest.h>

using namespace xbase;
using bp::test::MemArea;
using bp::test::MemAreas;

namespace {

// "C:bytes", "N:STR form", "D:YYYYMMDD", "L:.T.", "U:NIL": one string that
// shows both the type and the value of a result.
std::string shown(const Value& v) {
    // The letter comes from the value's type code and the rest is its display text.
    return std::string(1, static_cast<char>(v.type())) + ":" + displayText(v);
}

// Fixes the clock at 2026-12-12, 13:05:09.25, which is 13*3600 + 5*60 + 9.25 = 47109.25 seconds,
// so DATE(), TIME() and SECONDS() give known results.
class ExprTest : public ::testing::Test {
protected:
    ExprTest() {
        env.setNow([] { return Now{toDayNumber(2026, 12, 12), 13 * 3600 + 5 * 60 + 9.25}; });
    }
    // Evaluates against the fixture's environment and returns the shown form.
    std::string run(std::string_view text) { return shown(evaluate(text, env)); }
    Environment env;
};

} // namespace

// Numbers show a ten-character integer part plus decimals taken from the operands: 1.10+2 keeps
// two places, and 1.5*1.25 gets three. ** is left-associative, so 2**3**2 is (2^3)^2 = 64. Text
// minus text moves the left side's trailing blanks to the end. Dates add and subtract days, and an
// empty date stays empty.
TEST_F(ExprTest, LiteralsOperatorsAndPrecedence) {
    struct Case {
        const char* expr;
        const char* expect;
    } cases[] = {
        {"1+2*3", "N:         7"},
        {"(1+2)*3", "N:         9"},
        {"2**3**2", "N:        64"}, // left to right
        {"2^10", "N:      1024"},
        {"-2+5", "N:         3"},
        {"7%3", "N:         1"},
        {"10/4", "N:         2.50"},
        {"1.5*1.25", "N:         1.875"},
        {"1.10+2", "N:         3.10"},
        {".5", "N:         0.5"},
        {"'ab'+\"cd\"", "C:abcd"},
        {"[x]+'y'", "C:xy"},
        {"'ab  '-'cd'", "C:abcd  "},
        {"'ab'-'cd  '", "C:abcd  "},
        {".T. .AND. .F.", "L:.F."},
        {".t. .or. .f.", "L:.T."},
        {".NOT. .F.", "L:.T."},
        {"!.T.", "L:.F."},
        {".NOT. 1 = 2", "L:.T."},       // .NOT. binds looser than =
        {"1 < 2 .AND. 3 > 2", "L:.T."}, // comparisons bind tighter than .AND.
        {".F. .AND. .T. .OR. .T.", "L:.T."},
        {"'bc' $ 'abcd'", "L:.T."},
        {"'' $ 'abcd'", "L:.F."},
        {"'x' $ 'abcd'", "L:.F."},
        {"0d20261231 - 0d20261201", "N:        30"},
        {"0d20261231 + 1", "D:20270101"},
        {"1 + 0d20261231", "D:20270101"},
        {"0d20260301 - 1", "D:20260228"},
        {"CTOD('') + 5", "D:        "}, // an empty date stays empty
        {"CTOD('') - 0d20260301", "N:         0"},
        {"0d20260301 > 0d20260228", "L:.T."},
        {".T. = .T.", "L:.T."},
        {"1 = 1.0", "L:.T."},
        {"3 >= 3 .AND. 3 <= 3 .AND. 3 != 4 .AND. 3 <> 4 .AND. 3 # 4", "L:.T."},
    };
    // The expression is streamed with any failure so the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.expr), c.expect) << c.expr;
}

// Each comparison is run with exact off and on. With exact off, = compares only as far as the
// right side goes after its trailing blanks are dropped, so 'UREA' = 'UR' holds. With exact on,
// only trailing blanks are ignored. == is exact either way, and ordering compares raw bytes.
TEST_F(ExprTest, TextComparisonsWithTrailingBlanks) {
    struct Case {
        const char* expr;
        bool exactOff, exactOn;
    } cases[] = {
        {"'UREA      ' = 'UREA'", true, true},  // a field against a code
        {"'UREA' = 'UREA      '", false, true}, // the right side is longer
        {"'UREA' = 'UR'", true, false},         // prefix compare, off only
        {"'UR' = 'UREA'", false, false},
        {"'ABC' = ''", true, false}, // anything begins with nothing
        {"'' = ''", true, true},
        {"'UREA  ' == 'UREA'", false, false}, // == is always exact
        {"'UREA' == 'UREA'", true, true},
        {"'UREA' != 'UR'", false, true},
        {"'ABC' < 'ABD'", true, true},
        {"'AB' < 'ABC'", true, true},  // the longer right side is greater
        {"'ABC' > 'AB'", false, true}, // equal as far as the right goes
        {"'ABC' >= 'AB'", true, true},
        {"'a' < 'B'", false, false},  // bytes, not letters
        {"'\xA1' > 'z'", true, true}, // Thai bytes above ASCII
    };
    for (const auto& c : cases) {
        // Exact is set before every evaluation, so each case sees the setting named in its
        // message.
        env.setExact(false);
        EXPECT_EQ(run(c.expr), c.exactOff ? "L:.T." : "L:.F.") << c.expr << " exact off";
        env.setExact(true);
        EXPECT_EQ(run(c.expr), c.exactOn ? "L:.T." : "L:.F.") << c.expr << " exact on";
    }
}

TEST_F(ExprTest, BuiltInFunctions) {
    struct Case {
        const char* expr;
        const char* expect;
    } cases[] = {
        {"chr(65)+CHR(2)+Chr(321)", "C:A\x02"
                                    "A"},
        {"ASC('A')", "N:        65"},
        {"ASC('')", "N:         0"},
        {"LEN('abc  ')", "N:         5"},
        {"LEFT('abcdef', 3) + RIGHT('abcdef', 2)", "C:abcef"},
        {"LEFT('ab', 5) + RIGHT('ab', -1)", "C:ab"},
        {"SUBSTR('abcdef', 2, 3)", "C:bcd"},
        {"SUBSTR('abcdef', 4)", "C:def"},
        {"SUBSTR('abcdef', -2)", "C:ef"},
        {"SUBSTR('abcdef', 9)", "C:"},
        {"SUBS('abcdef', 2, 1)", "C:b"}, // names may be cut to four letters
        {"SPACE(3)+'x'", "C:   x"},
        {"REPLICATE('ab', 3)", "C:ababab"},
        {"ALLTRIM('  a b  ') + LTRIM('  c ') + RTRIM(' d  ') + TRIM('e  ')", "C:a bc  de"},
        {"UPPER('abc\xA1\xE0xyz') + LOWER('ABC')", "C:ABC\xA1\xE0XYZabc"},
        {"PADL('ab', 4) + PADR('cd', 4, '*') + PADC('e', 4, '-')", "C:  abcd**-e--"},
        {"PADR(12, 4) + PADL('abcdef', 3)", "C:12  abc"},
        {"STRZERO(42, 6) + STRZERO(7, 3, 1)", "C:0000427.0"},
        {"STR(3.14159)", "C:         3.14159"},
        {"STR(42) + STR(2.5, 3) + STR(2.456, 6, 2)", "C:        42  3  2.46"},
        {"STR(1234, 3)", "C:***"},
        {"STR(-2.5, 4)", "C:  -3"},
        {"VAL('  12.50kg') + 1", "N:        13.50"},
        {"INT(-7.9) + INT(7.9)", "N:         0"},
        {"ROUND(2.675, 2)", "N:         2.68"},
        {"ROUND(-2.5, 0)", "N:        -3"},
        {"ROUND(1234.5, -2)", "N:      1200"},
        {"ABS(-3)", "N:         3"},
        {"MAX(3, 7) + MIN(3, 7)", "N:        10"},
        {"DTOS(MAX(0d20260101, 0d20251231))", "C:20260101"},
        {"MOD(7, 3) + MOD(-7, 3) * 10 + MOD(7, -3) * 100", "N:      -179"},
        {"AT('cd', 'abcdcd') + RAT('cd', 'abcdcd') * 10 + AT('', 'ab') * 100", "N:        53"},
        {"STUFF('abcdef', 2, 3, 'XY')", "C:aXYef"},
        {"STRTRAN('a b c', ' ', '~')", "C:a~b~c"},
        {"TRANSFORM(1234.56, '999999.9')", "C:  1234.6"},
        {"TRANSFORM('ab', '@!')", "C:AB"},
        {"DTOS(0d20261212) + DTOC(0d20261212)", "C:2026121212/12/2026"},
        {"DTOS(CTOD('05/01/1970')) + DTOS(CTOD('05/01/69'))", "C:1970010520690105"},
        {"DTOC(CTOD('31/02/2026'))", "C:  /  /    "},
        {"DTOS(STOD('20261231'))", "C:20261231"},
        {"DTOS(DATE()) + ' ' + TIME()", "C:20261212 13:05:09"},
        {"DAY(0d20261225) + MONTH(0d20261225) * 100 + YEAR(0d20261225) * 10000", "N:  20261225"},
        {"CMONTH(0d20260215) + CDOW(0d20261212) + CMONTH(CTOD(''))", "C:FebruarySaturday"},
        {"DOW(0d20261212)", "N:  7"},
        {"EMPTY('  ') .AND. EMPTY(0) .AND. EMPTY(CTOD('')) .AND. EMPTY(.F.)", "L:.T."},
        {"EMPTY(' x') .OR. EMPTY(0.01) .OR. EMPTY(.T.)", "L:.F."},
        {"IIF(1 > 2, 'yes', 'no') + IF(.T., 'Y', 'N')", "C:noY"},
        {"IIF(.T., 1, 1/0)", "N:         1"}, // only the chosen branch runs
        {"VALTYPE(1) + VALTYPE('a') + VALTYPE(DATE()) + VALTYPE(.T.)", "C:NCDL"},
        {"ISDIGIT('7a') .AND. ISALPHA('a7') .AND. ISUPPER('Ab') .AND. ISLOWER('aB')", "L:.T."},
        {"SQRT(16) + EXP(0) + LOG(1)", "N:         5"},
        {"STR(SECONDS(), 8, 2)", "C:47109.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.expr), c.expect) << c.expr;
}

// TYPE evaluates its text without ever calling the handler: this handler counts calls and throws,
// yet calls stays 0. "UE" marks a syntax error and "UI" an unknown function; 1/0 is numeric
// because division by zero gives 0.
TEST_F(ExprTest, TypeReportsWithoutReachingTheHandler) {
    int calls = 0;
    const ErrorHook previous = setErrorHandler([&](const ErrorRecord&) -> ErrorReply {
        ++calls;
        throw Error({});
    });
    env.variables().set("cSerial", Value::text("123"));
    env.variables().setArray("aLine", {Value::number(1)});
    struct Case {
        const char* expr;
        const char* expect;
    } cases[] = {
        {"TYPE('1+1')", "C:N"},          {"TYPE('cSerial')", "C:C"},   {"TYPE('DATE()')", "C:D"},
        {"TYPE('1 = 1')", "C:L"},        {"TYPE('nosuchvar')", "C:U"}, {"TYPE('1 +')", "C:UE"},
        {"TYPE('NOSUCHFN(1)')", "C:UI"}, {"TYPE('1 + \"a\"')", "C:U"}, {"TYPE('1/0')", "C:N"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.expr), c.expect) << c.expr;
    EXPECT_EQ(calls, 0);
    setErrorHandler(previous);
}

// Variable names ignore case. A bound variable calls its function on every read, so nLive + nLive
// is 1 + 2 = 3. A provider receives the name in upper case and answers only for CSERIAL. pSum
// keeps two decimals, giving 3.75.
TEST_F(ExprTest, VariablesArraysAndProviders) {
    VariableScope& vars = env.variables();
    vars.set("cUser", Value::text("ADMIN "));
    vars.setArray("pSum", {Value::number(1.5, 10, 2), Value::number(2.25, 10, 2)});
    int reads = 0;
    vars.bind("nLive", [&] { return Value::number(++reads); });
    vars.addProvider([](std::string_view name, Value& out) {
        if (name != "CSERIAL")
            return false;
        out = Value::text("12345678");
        return true;
    });

    EXPECT_EQ(run("CUSER + cuser"), "C:ADMIN ADMIN ");
    EXPECT_EQ(run("m->cUser"), "C:ADMIN ");
    EXPECT_EQ(run("pSum[1] + PSUM[2]"), "N:         3.75");
    EXPECT_EQ(run("LEN(pSum)"), "N:         2");
    EXPECT_EQ(run("cSerial"), "C:12345678");
    EXPECT_EQ(run("nLive + nLive"), "N:         3");

    // Compiled once, the expression sees later changes.
    const Expression e = Expression::compile("cUser", env);
    vars.set("CUSER", Value::text("OP1"));
    EXPECT_EQ(shown(e.eval()), "C:OP1");
    vars.array("pSum")->at(0) = Value::number(10);
    EXPECT_EQ(run("pSum[1]"), "N:        10");
    EXPECT_TRUE(vars.contains("csErial"));
    EXPECT_TRUE(vars.remove("cuser"));
    EXPECT_FALSE(vars.contains("cUser"));
}

// Functions are registered with a minimum and maximum argument count; -1 as the maximum lets STR
// take four. A registered name wins over a built-in until it is removed, after which STR(1, 2) is
// built-in again: " 1".
TEST_F(ExprTest, RegisteredFunctionsAndTheirArgumentCounts) {
    std::vector<Value> seen;
    env.functions().add("Zero", 2, 2, [&](Args a) {
        seen.assign(a.begin(), a.end());
        return Value::text(strZero(a[0].num(), static_cast<int>(a[1].num())));
    });
    env.functions().add("STR", 1, -1, [](Args) { return Value::text("mine"); });
    EXPECT_EQ(run("zero(7, 4)"), "C:0007");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].num(), 4);
    EXPECT_EQ(run("STR(1, 2, 3, 4)"), "C:mine"); // registered wins over built-in
    EXPECT_TRUE(env.functions().remove("str"));
    EXPECT_EQ(run("STR(1, 2)"), "C: 1");

    // Too few or too many arguments throw, for registered and built-in functions alike.
    EXPECT_THROW(evaluate("ZERO(7)", env), Error);
    EXPECT_THROW(evaluate("SUBSTR('a')", env), Error);
    EXPECT_THROW(evaluate("DATE(1)", env), Error);
}

// Unqualified names are looked up first among the selected area's fields and then among variables;
// alias-> and M-> choose one explicitly. RECNO() and the others read the selected area, and
// alias->(...) evaluates inside another area.
TEST_F(ExprTest, FieldsOfTheSelectedAreaAndByAlias) {
    MemArea batching(
        "BATCHING",
        {{"ITEM", 'C', 4, 0}, {"DATE", 'D', 8, 0}, {"ACTUAL1", 'N', 10, 2}, {"CUSER", 'C', 6, 0}});
    MemArea detail("DETAIL", {{"FORMULA", 'C', 10, 0}, {"ITEM", 'C', 2, 0}});
    batching.addValues({Value::text("0001"), Value::date(toDayNumber(2026, 1, 2)),
                        Value::number(12.5), Value::text("FIELD")});
    // The second argument marks this row deleted, which DELETED() reports below.
    batching.addValues({Value::text("0002"), Value::date(0), Value::number(7), Value::text("")},
                       true);
    detail.addValues({Value::text("F-01"), Value::text("D")});
    MemAreas areas;
    areas.add(batching);
    areas.add(detail);
    env.setAreaSource(&areas);
    env.variables().set("cUser", Value::text("VAR"));

    batching.go(1);
    // Fields keep their widths: "0001", "F-01" padded to 10 and "D" padded to 2.
    EXPECT_EQ(run("item + detail->formula + Detail->ITEM"), "C:0001F-01      D ");
    EXPECT_EQ(run("STR(actual1)"), "C:     12.50"); // a field's own width
    EXPECT_EQ(run("cUser"), "C:FIELD ");            // a field hides a variable
    EXPECT_EQ(run("M->cUser + FIELD->cUser"), "C:VARFIELD ");
    EXPECT_EQ(run("DTOS(date) + STR(RECNO()) + STR(RECCOUNT())"), "C:20260102      1      2");
    EXPECT_EQ(run("DELETED()"), "L:.F.");
    // detail->(RECNO()) is detail's record 1, plus batching's record 1, giving 2.
    EXPECT_EQ(run("detail->(RECNO()) + RECNO()"), "N:         2");
    batching.go(2);
    // STR(7, 5, 1) gives "  7.0", and the empty date turns into eight blanks.
    EXPECT_EQ(run("ITEM + STR(actual1, 5, 1) + DTOS(date)"), "C:0002  7.0        ");
    EXPECT_EQ(run("DELETED() .AND. EMPTY(DATE)"), "L:.T.");
    batching.go(3);
    EXPECT_EQ(run("EOF()"), "L:.T.");

    areas.select(&detail);
    // batching sits past its last row, so its ITEM reads as four blanks after detail's "D ".
    EXPECT_EQ(run("ITEM + batching->item"), "C:D     ");
    EXPECT_EQ(run("cUser"), "C:VAR");
}

// A key compiled for wdata reads wdata's fields even though another area was added first and is
// the one unqualified names reach otherwise.
TEST_F(ExprTest, KeysBindFieldsOfTheirArea) {
    MemArea wdata("WDATA", {{"NUMBER", 'C', 10, 0}, {"DATE", 'D', 8, 0}, {"TIME", 'C', 8, 0}});
    wdata.addValues(
        {Value::text("0000000042"), Value::date(toDayNumber(2026, 3, 4)), Value::text("08:15:00")});
    wdata.addValues({Value::text("0000000043"), Value::date(0), Value::text("")});
    // Another area selected: the key still reads the area it was compiled for.
    MemArea other("OTHER", {{"TIME", 'C', 2, 0}});
    other.addValues({Value::text("xx")});
    MemAreas areas;
    areas.add(other);
    areas.add(wdata);
    env.setAreaSource(&areas);

    const KeyFunction key = makeKeyCompiler(env)("DTOS(DATE)+TIME+NUMBER", wdata);
    Value out;
    wdata.go(1);
    key(wdata, out);
    EXPECT_EQ(shown(out), "C:2026030408:15:000000000042");
    wdata.go(2);
    key(wdata, out);
    // Empty date and empty time give 8 + 8 blanks ahead of NUMBER.
    EXPECT_EQ(shown(out), "C:                0000000043");

    const Expression upper = Expression::compileFor("UPPER(wdata->time) + other->time", env, wdata);
    wdata.go(1);
    // evalIn gives wdata as the area for unqualified names, while the alias reaches OTHER as
    // usual.
    upper.evalIn(wdata, out);
    EXPECT_EQ(shown(out), "C:08:15:00xx");
    // Without an area to stand for the selected one, names resolve as usual.
    EXPECT_EQ(shown(Expression::compileFor("TIME", env, wdata).eval()), "C:xx");
}

// Nesting 5000 deep, in brackets or in ! operators, throws an Error, while a flat sum of 20001
// terms evaluates. 10^400 and 2^2000 overflow to infinity and infinity minus infinity is not a
// number; each case shows that such values end as stars, empty text or a bounded date rather than
// a crash.
TEST_F(ExprTest, SurvivesDeepAndLongInput) {
    std::string deep(5000, '(');
    deep += "1" + std::string(5000, ')');
    EXPECT_THROW(evaluate(deep, env), Error);
    std::string notChain;
    for (int i = 0; i < 5000; ++i)
        notChain += "!";
    EXPECT_THROW(evaluate(notChain + ".T.", env), Error);
    std::string sum = "0";
    for (int i = 0; i < 20000; ++i)
        sum += "+1";
    EXPECT_EQ(run(sum), "N:     20000");
    // Infinite and undefined numbers stay harmless wherever a count or a date is made.
    const std::string huge = "1" + std::string(400, '0');
    struct Case {
        std::string expr;
        std::string expect;
    } cases[] = {
        {"STR(" + huge + ", 6)", "C:******"},
        {"CHR(" + huge + ")", std::string("C:\0", 3)},
        {"STR(2^2000, 6)", "C:******"},
        {"TRANSFORM(2^2000 - 2^2000, '999.9')", "C:*****"},
        {"SUBSTR('abc', 2^2000) + LEFT('abc', 2^2000 - 2^2000) + PADL('x', -(2^2000))", "C:"},
        {"DTOS(0d20260101 + (2^2000 - 2^2000)) + DTOS(0d20260101 - 2^2000)", "C:        00010101"},
        {"ROUND(1.5, 2^2000)", "N:         1.500000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.expr), c.expect) << c.expr;
    EXPECT_THROW(evaluate("SPACE(1000000000000)", env), Error);
    EXPECT_THROW(evaluate("REPLICATE('abc', 100000000)", env), Error);
    // One megabyte is the longest text.
    EXPECT_EQ(run("LEN(SPACE(1048575) + 'x')"), "N:   1048576");
    EXPECT_THROW(evaluate("SPACE(1048576) + 'x'", env), Error);
}
