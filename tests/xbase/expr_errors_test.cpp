// Errors of the expression language reaching the error handler, and what its
// answers make of them.

#include "memarea.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/format.h"

#include <gtest/gtest.h>

#include <deque>

using namespace xbase;
using bp::test::MemArea;
using bp::test::MemAreas;

namespace {

// Type letter, a colon, then the display text, so "N:         0" shows both.
std::string shown(const Value& v) {
    return std::string(1, static_cast<char>(v.type())) + ":" + displayText(v);
}

// Installs a handler that records each error and answers from a script
// (Default when the script is empty); restores the previous one at the end.
class ScriptedHandler {
public:
    // The handler pops one scripted answer for each error it sees; once the queue is empty it
    // replies Default. It captures this, so the object must outlive every evaluation made while it
    // is installed.
    ScriptedHandler() {
        previous_ = setErrorHandler([this](const ErrorRecord& r) {
            seen.push_back(r);
            // onError runs before the answer is chosen, so it can change the environment that a
            // Retry then evaluates again.
            if (onError)
                onError(r);
            if (answers.empty())
                return ErrorReply{ErrorReply::Default, {}};
            ErrorReply a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    // Restores whatever handler was current before, including none.
    ~ScriptedHandler() { setErrorHandler(std::move(previous_)); }
    std::vector<ErrorRecord> seen;
    std::deque<ErrorReply> answers;
    std::function<void(const ErrorRecord&)> onError;

private:
    ErrorHook previous_;
};

} // namespace

// Each expression raises exactly one error. The test checks the code, the operation named and the
// retry and default options, and also what Default makes of the error: either a result or a thrown
// Error.
TEST(ExprErrors, RecordsDescribeTheFailure) {
    Environment env;
    MemArea batching("BATCHING", {{"ITEM", 'C', 4, 0}});
    batching.addValues({Value::text("0001")});
    MemAreas areas;
    areas.add(batching);
    // With an area source, "batching->" and "field->" resolve; field-> names the selected area, so
    // both NOSUCH cases report BATCHING->NOSUCH.
    env.setAreaSource(&areas);

    struct Case {
        const char* expr;
        int genCode;
        const char* operation;
        bool canRetry, canDefault;
        const char* defaultResult; // the value Default gives ("" when it throws)
    } cases[] = {
        {"nosuch + 'x'", EG_NOVAR, "NOSUCH", true, true, "C:x"},
        {"m->item", EG_NOVAR, "ITEM", true, true, "C:"},
        {"wdata->number", EG_NOALIAS, "WDATA", true, true, "C:"},
        {"batching->nosuch", EG_NOFIELD, "BATCHING->NOSUCH", true, true, "C:"},
        {"field->nosuch", EG_NOFIELD, "BATCHING->NOSUCH", true, true, "C:"},
        {"1 + 'a'", EG_ARG, "+", false, true, "N:         0"},
        {"'a' - 1", EG_ARG, "-", false, true, "C:"},
        {"ITEM * 2", EG_ARG, "*", false, true, "N:         0"},
        {"1 = 'a'", EG_ARG, "=", false, true, "L:.F."},
        {"1 $ 'a'", EG_ARG, "$", false, true, "L:.F."},
        {"1 .AND. .T.", EG_ARG, ".AND.", false, true, "L:.F."},
        {".NOT. 'a'", EG_ARG, ".NOT.", false, true, "L:.F."},
        {"-'a'", EG_ARG, "-", false, true, "N:         0"},
        {"IIF(1, 2, 3)", EG_ARG, "IIF", false, true, "N:         3"},
        {"SUBSTR(1, 2)", EG_ARG, "SUBSTR", false, true, "C:"},
        {"DTOS('20260101')", EG_ARG, "DTOS", false, true, "C:"},
        {"LEN(5)", EG_ARG, "LEN", false, true, "N:         0"},
        {"MAX(1, 'a')", EG_ARG, "MAX", false, true, "N:         0"},
        {"0d20260101 + 0d20260101", EG_ARG, "+", false, true, "D:        "},
        {"SPACE(999999999)", EG_ARG, "SPACE", false, true, "C:"},
        {"1 +", EG_SYNTAX, "1 +", false, false, ""},
        {"'open", EG_SYNTAX, "'open", false, false, ""},
        {"(1", EG_SYNTAX, "(1", false, false, ""},
        {"1 2", EG_SYNTAX, "1 2", false, false, ""},
        {"a := 1", EG_SYNTAX, "a := 1", false, false, ""},
        {"&macro", EG_SYNTAX, "&macro", false, false, ""},
        {".X.", EG_SYNTAX, ".X.", false, false, ""},
        {"NOSUCHFN(1)", EG_NOFUNC, "NOSUCHFN", true, false, ""},
        {"LEFT('a')", EG_ARG, "LEFT", false, false, ""},
    };
    // A fresh handler per case has no scripted answers, so every error gets Default; where
    // canDefault is false, evaluate throws.
    for (const auto& c : cases) {
        ScriptedHandler h;
        SCOPED_TRACE(c.expr);
        // An empty defaultResult marks the cases that throw.
        if (*c.defaultResult) {
            EXPECT_EQ(shown(evaluate(c.expr, env)), c.defaultResult);
        } else {
            EXPECT_THROW(evaluate(c.expr, env), Error);
        }
        // Exactly one record: the default value must not cause a second error, e.g. the unknown
        // variable defaults to empty text, and "" + 'x' gives "x".
        ASSERT_EQ(h.seen.size(), 1u);
        const ErrorRecord& r = h.seen[0];
        EXPECT_EQ(r.genCode, c.genCode);
        EXPECT_EQ(r.operation, c.operation);
        EXPECT_EQ(r.canRetry, c.canRetry);
        EXPECT_EQ(r.canDefault, c.canDefault);
        EXPECT_EQ(r.subsystem, "BASE");
        EXPECT_FALSE(r.description.empty());
    }
}

TEST(ExprErrors, ArgumentsCarryTheOperands) {
    Environment env;
    ScriptedHandler h;
    // Arguments keep the operands in their written order: the text "kg" first, then the number
    // 12.5.
    evaluate("'kg' + 12.5", env);
    ASSERT_EQ(h.seen.size(), 1u);
    ASSERT_EQ(h.seen[0].args.size(), 2u);
    EXPECT_EQ(shown(h.seen[0].args[0]), "C:kg");
    EXPECT_EQ(h.seen[0].args[1].num(), 12.5);
}

TEST(ExprErrors, DivisionByZeroGivesZeroAndGoesOn) {
    Environment env;
    {
        // No handler installed: zero without a word.
        const ErrorHook none = setErrorHandler({});
        // With no handler, 10 / 0 gives 0, plus 5 makes 5, and STR width 3 shows "  5".
        EXPECT_EQ(shown(evaluate("STR(10 / 0 + 5, 3)", env)), "C:  5");
        EXPECT_EQ(shown(evaluate("7 % 0", env)), "N:         0");
        EXPECT_EQ(shown(evaluate("MOD(7, 0)", env)), "N:         0");
        // Restores the handler that was current before the block.
        setErrorHandler(none);
    }
    ScriptedHandler h;
    h.answers.push_back({ErrorReply::UseValue, Value::number(0)});
    // The handler answers the division with 0, so 1 + 0 gives 1.
    EXPECT_EQ(shown(evaluate("1 + 4 / (2 - 2)", env)), "N:         1");
    ASSERT_EQ(h.seen.size(), 1u);
    EXPECT_EQ(h.seen[0].genCode, EG_ZERODIV);
    EXPECT_EQ(h.seen[0].operation, "/");
    // args[0] is the dividend, 4.
    EXPECT_EQ(h.seen[0].args[0].num(), 4);
}

TEST(ExprErrors, AnswersRetryUseValueAndQuit) {
    Environment env;
    // Compiled before the variable exists; the missing name is reported only when e is evaluated,
    // once in each block below.
    const Expression e = Expression::compile("cLate + '!'", env);

    { // Retry after the handler defined the variable: evaluated again.
        ScriptedHandler h;
        h.answers.push_back({ErrorReply::Retry, {}});
        // Defines cLate inside the handler, so the Retry that follows finds it and yields "now!".
        h.onError = [&](const ErrorRecord&) { env.variables().set("cLate", Value::text("now")); };
        EXPECT_EQ(shown(e.eval()), "C:now!");
        EXPECT_EQ(h.seen.size(), 1u);
        // Removed again, so the next block meets a missing variable once more.
        env.variables().remove("cLate");
    }
    { // A value from the handler stands for the missing one.
        ScriptedHandler h;
        h.answers.push_back({ErrorReply::UseValue, Value::text("given")});
        EXPECT_EQ(shown(e.eval()), "C:given!");
    }
    { // Retry where it is not offered, or Default where it is not: no result.
        ScriptedHandler h;
        h.answers.push_back({ErrorReply::Retry, {}});
        // 1 + 'a' cannot be retried, so a Retry answer leaves no result and the call throws.
        EXPECT_THROW(evaluate("1 + 'a'", env), Error);
        h.answers.push_back({ErrorReply::Default, {}});
        // The syntax error offers no Default, so that answer throws too.
        EXPECT_THROW(evaluate("1 +", env), Error);
    }
    { // An unknown function found on retry: the call goes ahead.
        ScriptedHandler h;
        h.answers.push_back({ErrorReply::Retry, {}});
        h.onError = [&](const ErrorRecord&) {
            // The function is registered during the error, so the retried call finds it.
            env.functions().add("LATEFN", 0, 0, [](Args) { return Value::text("late"); });
        };
        EXPECT_EQ(shown(evaluate("LATEFN()", env)), "C:late");
        ASSERT_EQ(h.seen.size(), 1u);
        EXPECT_EQ(h.seen[0].genCode, EG_NOFUNC);
    }
    { // A syntax error given a value: the expression is that value.
        ScriptedHandler h;
        h.answers.push_back({ErrorReply::UseValue, Value::text("fallback")});
        EXPECT_EQ(shown(evaluate("1 +", env)), "C:fallback");
    }
    // No handler at all: the error is thrown with its record.
    const ErrorHook none = setErrorHandler({});
    try {
        evaluate("nosuchvar", env);
        ADD_FAILURE() << "no error";
    } catch (const Error& err) {
        EXPECT_EQ(err.record().genCode, EG_NOVAR);
        EXPECT_EQ(err.record().operation, "NOSUCHVAR");
    }
    setErrorHandler(none);
}

// Indexes are 1-based and fractions are cut, so 1.9 reads element 1 and the sum is "b" + "a".
// Out-of-range indexes give NIL under Default; a text index is an argument error, and an unknown
// array an unknown variable whose default is empty text.
TEST(ExprErrors, ArrayBounds) {
    Environment env;
    env.variables().setArray("aLine", {Value::text("a"), Value::text("b")});
    ScriptedHandler h;
    EXPECT_EQ(shown(evaluate("aLine[2] + aLine[1.9]", env)), "C:ba");
    // Valid indexes raise nothing.
    EXPECT_TRUE(h.seen.empty());
    EXPECT_EQ(shown(evaluate("aLine[3]", env)), "U:NIL");
    EXPECT_EQ(shown(evaluate("aLine[0]", env)), "U:NIL");
    EXPECT_EQ(shown(evaluate("aLine['x']", env)), "U:NIL");
    EXPECT_EQ(shown(evaluate("noArray[1]", env)), "C:");
    ASSERT_EQ(h.seen.size(), 4u);
    EXPECT_EQ(h.seen[0].genCode, EG_BOUND);
    EXPECT_EQ(h.seen[1].genCode, EG_BOUND);
    EXPECT_EQ(h.seen[2].genCode, EG_ARG);
    EXPECT_EQ(h.seen[3].genCode, EG_NOVAR);
}
