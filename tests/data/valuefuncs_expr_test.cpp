// The value functions called by name from stored expressions.
#include "data/settings.h"
#include "data/tables.h"
#include "data/valuefuncs.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "xbase/dates.h"
#include "xbase/error.h"
#include "xbase/expr.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bp;
using xbase::Value;

namespace {

class ValueFunctionsInExpressions : public ::testing::Test {
protected:
    void SetUp() override {
        host_.settings = &settings_;
        host_.prompts = &prompts_;
        registerValueFunctions(env_.functions(), host_);
    }
    Value eval(std::string_view text) { return xbase::evaluate(text, env_); }

    Settings settings_;
    // Wraps xbase::evaluate so each test evaluates a whole expression against env_, where SetUp
    // registered the value functions by name.
    ScriptedPrompts prompts_;
    ValueFunctionHost host_;
    xbase::Environment env_;
};

} // namespace

TEST_F(ValueFunctionsInExpressions, EveryFunctionAnswersByName) {
    struct Case {
        const char* expr;
        std::string want; // as text: texts as they are, numbers by STR-like printing
    } cases[] = {
        {"ZERO(7, 4)", "0007"},
        {"zero(12.9, 4) + '-' + Zero(12345, 4)", "0012-2345"},
        {"ZERO2(12.34, 8)", "000012.3"},
        {"SPLIT('A|B||D', 4, '|', 'C')", "D"},
        {"STR(SPLIT('12,x-3.5kg', 2), 5, 1)", " -3.5"},
        {"STR(BIN2DEC('101'), 3)", "  5"},
        {"DEC2BIN(5)", "00000101"},
        {"STR(HEX2DEC('1F'), 3)", " 31"},
        {"HEX2BIN('F')", "00001111"},
        {"MONTHNAME(2)", cp874("กุมภาพันธ์")},
        {"BCYEAR(CTOD('09/12/2026'))", cp874("วันที่  09  ธันวาคม  พ.ศ.2569")},
        {"DTOC(FIRSTDAY(CTOD('31/12/2026')))", "01/12/2026"},
        {"DTOC(LASTDAY(CTOD('15/02/2024')))", "29/02/2024"},
        {"STR(SELCOLOR(.T.), 3)", "255"},
        {"STR(XROUND(2.5, 0), 1)", "3"},
        {"IIF(EQCHECK('x', 1.004, 1), 'Y', 'N')", "Y"},
    };
    for (const auto& c : cases) {
        const Value v = eval(c.expr);
        ASSERT_TRUE(v.isText()) << c.expr;
        EXPECT_EQ(v.str(), c.want) << c.expr;
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

// The tests change settings_ and host_ after SetUp has run, so these cases only pass if the
// registered functions read the host at call time. With CFORMAT "9999.99", 12.345 is printed as
// 12.35 and then zero-padded to 8 characters, giving 00012.35. EQCHECK on unequal values returns
// false and shows its first argument as the prompt text. A fourth argument of .T. skips the check.
// CDECCOR "N" sends the exact half 2.5 down to 2.
TEST_F(ValueFunctionsInExpressions, SettingsAndPromptsComeFromTheHost) {
    settings_.CFORMAT = "9999.99";
    EXPECT_EQ(eval("ZERO2(12.345, 8)").str(), "00012.35");

    EXPECT_FALSE(eval("EQCHECK('" + std::string("diff") + "', 1, 2)").boolean());
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "diff");
    EXPECT_TRUE(eval("EQCHECK('diff', 1, 2, .T.)").boolean());

    host_.CDECCOR = "N";
    EXPECT_EQ(eval("XROUND(2.5, 0)").num(), 2);
}

// The handler records each error and returns a default ErrorReply. ZERO given the text '7' where a
// number is expected must raise exactly one EG_ARG record that names ZERO, carries both arguments
// and allows a default. The default answer becomes an empty text result.
TEST_F(ValueFunctionsInExpressions, WrongArgumentTypesReachTheHandler) {
    std::vector<xbase::ErrorRecord> seen;
    auto old = xbase::setErrorHandler([&](const xbase::ErrorRecord& r) {
        seen.push_back(r);
        return xbase::ErrorReply{};
    });
    const Value v = eval("ZERO('7', 4)");
    // The old handler is restored before any ASSERT. A failing ASSERT returns early, and restoring
    // first keeps the capturing handler from leaking into later tests.
    xbase::setErrorHandler(old);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].genCode, xbase::EG_ARG);
    EXPECT_EQ(seen[0].operation, "ZERO");
    EXPECT_TRUE(seen[0].canDefault);
    ASSERT_EQ(seen[0].args.size(), 2u);
    EXPECT_EQ(v.str(), ""); // the default answer
}

// This test builds a real COMPANY table in a temporary directory. Rows are appended out of code
// order and then indexed on CODE, so goTop and next walk C1, C2, C3, C4. From C1, a mode 3 search
// for ACME starts after the current row and matches C2's "acme farm", so the comparison ignores
// case. Repeating the search finds nothing after C2, so the area stays on C2 and one prompt is
// shown. Mode 2 then moves to the last row, C4. Each of the three calls redraws once.
TEST(ValueFunctionsOnTables, SactionSearchesAWorkAreaThroughAStoredExpression) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/COMPANY";
    createTable(tableDef(TableId::Company), path);
    xbase::Workspace ws;
    xbase::WorkArea* a = ws.use(path, "COMPANY", xbase::OpenMode::Exclusive);
    ASSERT_NE(a, nullptr);
    for (const char* row : {"C3|Delta Farm", "C1|Acme Ltd", "C2|acme farm", "C4|Other"}) {
        ASSERT_TRUE(a->append());
        // Kind "C" makes SPLIT return the field as text, so "C3|Delta Farm" gives C3 for field 1
        // and Delta Farm for field 2.
        a->put("CODE", SPLIT(row, 1, "|", "C"));
        a->put("NAME", SPLIT(row, 2, "|", "C"));
    }
    a->commit();
    a->createIndex(dir.path().toStdString() + "/COMPANY", "CODE", builtinKey("CODE", *a));

    xbase::Environment env(&ws);
    // Each row is searched through this compiled CODE + NAME expression, evaluated on whatever row
    // the area currently stands on.
    const xbase::Expression expr = xbase::Expression::compile("CODE + NAME", env);
    ScriptedPrompts prompts;
    int redraws = 0;
    // The empty braces pass no extra options. The lambda counts the list redraws that SACTION asks
    // for.
    AreaSearchList list(*a, {}, [&] { ++redraws; });

    a->goTop(); // C1 Acme Ltd
    EXPECT_TRUE(SACTION(
        list, 3, "ACME", [&] { return expr.eval(); }, prompts));
    EXPECT_EQ(a->get("CODE").str().substr(0, 2), "C2");
    EXPECT_TRUE(SACTION(
        list, 3, "ACME", [&] { return expr.eval(); }, prompts));
    EXPECT_EQ(a->get("CODE").str().substr(0, 2), "C2"); // back where it was
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_TRUE(SACTION(list, 2, "", {}, prompts));
    EXPECT_EQ(a->get("CODE").str().substr(0, 2), "C4");
    EXPECT_EQ(redraws, 3);
}
