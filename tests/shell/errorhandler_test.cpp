/*
 * Exercises the shell's error handler end to end. The pure formatting helpers (message line,
 * button row, log text, value rendering) are checked directly. An ErrorHandler wired to a scripted
 * prompt and a manual clock is then driven through silent answers, user choices, re-entry and
 * failures inside the handler itself. The fixture swaps the process exit for a hook that records
 * exit codes, points the log into a temporary directory and supplies fixed system facts, so every
 * run yields the same text. Tests that call install() reach the handler through xbase::raiseError
 * rather than through handle().
 */
#include "files.h"
#include "platform/clock.h"
#include "shell/errorhandler.h"
#include "xbase/dates.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace bp;
using xbase::ErrorRecord;
using xbase::ErrorReply;

using bp::test::readFile;

namespace {

// A retryable, defaultable engine error; its message line, "Error BASE/1003  Variable does not
// exist: CNOSUCH", is what several tests below expect in prompts and logs.
ErrorRecord noVariable() {
    ErrorRecord r;
    r.genCode = xbase::EG_NOVAR;
    r.subsystem = "BASE";
    r.subCode = 1003;
    r.description = "Variable does not exist";
    r.operation = "CNOSUCH";
    r.canRetry = true;
    r.canDefault = true;
    return r;
}

// Fixed host facts handed to the handler through setSystemFacts, so the System section of the log
// does not depend on the machine running the tests.
SystemFacts fixedSystem() {
    SystemFacts s;
    s.cpuName = "Test CPU";
    s.cpuMhz = 2600;
    s.memoryBytes = 4ull << 30;
    s.freeMemoryPercent = 40;
    s.compiler = "GCC 12";
    s.os = "Linux 6.1, Build #1";
    s.tasks = {"blendplant", "bash"};
    return s;
}

// A handler whose exits are recorded instead of ending the test.
struct HandlerFixture : ::testing::Test {
    // The temporary directory is removed with the fixture, so each test gets a fresh Error.log
    // path.
    QTemporaryDir dir;
    ScriptedErrorPrompt prompt;
    ManualClock clock{QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9))};
    // Declared after prompt and clock because it is built from them; member order decides
    // construction order.
    ErrorHandler handler{prompt, clock};
    // Exit codes the handler asked for, in order; an empty vector means the handler never tried to
    // end the program.
    std::vector<int> exits;
    std::string log = dir.path().toStdString() + "/Error.log";

    void SetUp() override {
        // Must run before any handle() call, or a choice that ends the program would end the test
        // binary too.
        handler.setExit([this](int code) { exits.push_back(code); });
        handler.setLogPath(log);
        handler.setSystemFacts(fixedSystem);
    }
    // Replaces the whole scripted prompt, which also empties what it recorded in asked and stops,
    // so each case counts only its own dialogs.
    void answer(std::vector<ErrorChoice> a) { prompt = ScriptedErrorPrompt(std::move(a)); }
};

} // namespace

TEST(ErrorMessage, Forms) {
    struct Case {
        int os, severity;
        const char* subsystem;
        int sub;
        const char *description, *file, *operation, *expected;
    } cases[] = {
        {0, xbase::ES_ERROR, "BASE", 1003, "Variable does not exist", "", "CNOSUCH",
         "Error BASE/1003  Variable does not exist: CNOSUCH"},
        {0, xbase::ES_WARNING, "DBFNTX", 1001, "Open error", "BATCHING.dbf", "USE",
         "Warning DBFNTX/1001  Open error: BATCHING.dbf"},
        {2, xbase::ES_ERROR, "DBFNTX", 1001, "Open error", "WDATA.dbf", "",
         "(DOS Error 2) DBFNTX/1001  Open error: WDATA.dbf"},
        {0, xbase::ES_CATASTROPHIC, "", 0, "", "", "", "Error ?\?\?/?\?\?"},
        {0, xbase::ES_WHOCARES, "TERM", 7, "", "", "OP", "Warning TERM/7: OP"},
    };
    for (const auto& c : cases) {
        ErrorRecord r;
        r.osCode = c.os;
        r.severity = c.severity;
        r.subsystem = c.subsystem;
        r.subCode = c.sub;
        r.description = c.description;
        r.fileName = c.file;
        r.operation = c.operation;
        EXPECT_EQ(errorMessage(r), c.expected);
    }
}

TEST(ErrorButtons, QuitInTheMiddleOrOnTheLeft) {
    using C = ErrorChoice;
    EXPECT_EQ(errorButtonRow(false, false), std::vector<C>{C::Quit});
    EXPECT_EQ(errorButtonRow(true, false), (std::vector<C>{C::Quit, C::Retry}));
    EXPECT_EQ(errorButtonRow(false, true), (std::vector<C>{C::Quit, C::Default}));
    // With both Retry and Default offered, Quit sits between them; otherwise Quit comes first.
    EXPECT_EQ(errorButtonRow(true, true), (std::vector<C>{C::Retry, C::Quit, C::Default}));
}

TEST(ErrorLog, EightSectionsInOrderWithCrlf) {
    ErrorRecord r = noVariable();
    r.args = {xbase::Value::text("abc"), xbase::Value::number(12.5, 10, 1),
              xbase::Value::logical(true)};
    ErrorLogFacts f;
    f.programPath = "/opt/blendplant/blendplant";
    f.programSize = 1234567;
    f.fromStart = std::chrono::seconds(3725);
    f.occurredAt = "12/12/2026 14:05:09";
    f.stack = {{"production.cpp", "bp::PRODUCTION()", 42}, {"main.cpp", "main", 7}};
    f.system = fixedSystem();
    AreaFacts a;
    a.number = 1;
    a.current = true;
    a.alias = "BATCHING";
    a.recNo = 5;
    a.recCount = 120;
    a.indexes = {{"INDENT2+ITEM", "BATCHING", true}};
    a.relations = {{"INDENT2", "DETAIL"}};
    f.areas = {a};
    f.classes = {"bp::MainWindow"};
    f.staticVariables = 98;
    f.memoryActual = 1000;
    f.memoryHighest = 2000;

    const std::string text = errorLogText(r, f);
    // Every line ends with CRLF and no LF stands alone.
    ASSERT_TRUE(text.ends_with("\r\n"));
    // Every LF is checked, so a single stray bare LF anywhere in the text fails at its offset.
    for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
        ASSERT_EQ(text[i - 1], '\r') << i;

    const char* titles[] = {"Application",      "Stack Calls",    "System",
                            "Variables in use", "Linked RDDs",    "DataBases in use",
                            "Classes in use:",  "Memory Analysis"};
    // Each heading search starts after the previous match, which enforces the order of the eight
    // titles, not just their presence.
    size_t at = 0;
    for (const char* t : titles) {
        // A title followed by an underline of '=' exactly as long as the title, e.g. "System" gets
        // six.
        const std::string head =
            std::string(t) + "\r\n" + std::string(std::strlen(t), '=') + "\r\n";
        const size_t found = text.find(head, at);
        ASSERT_NE(found, std::string::npos) << t;
        // A heading must start a line: either the text begins with it or a CRLF precedes it.
        EXPECT_TRUE(found == 0 || text.compare(found - 2, 2, "\r\n") == 0) << t;
        at = found + head.size();
    }

    // Worked values: 3725 s prints as 01:02:05 (1 h, 2 min, 5 s); 1234567 gains thousands
    // separators; arguments are numbered in a width of four and tagged C, N or L by type.
    const char* lines[] = {
        "   Path and name: /opt/blendplant/blendplant (64 bits)\r\n",
        "   Size: 1,234,567 bytes\r\n",
        "   Time from start: 01:02:05\r\n",
        "   Error occurred at: 12/12/2026 14:05:09\r\n",
        "   Error description: Error BASE/1003  Variable does not exist: CNOSUCH\r\n",
        "   Args:\r\n     [   1] = C   \"abc\"\r\n     [   2] = N   12.5\r\n"
        "     [   3] = L   .T.\r\n",
        "   Called from: production.cpp => bp::PRODUCTION()(42)\r\n"
        "   Called from: main.cpp => main(7)\r\n",
        "   CPU type: Test CPU 2600 Mhz\r\n",
        "   Hardware memory: 4097 megs\r\n",
        "   Total applications running: 2\r\n     1 blendplant\r\n     2 bash\r\n",
        "   CNOSUCH\r\n     Param   1: C    \"abc\"\r\n",
        "  1 => BATCHING                           RddName: DBFNTX\r\n",
        "     RecNo    RecCount    BOF   EOF\r\n         5         120    .F.   .F.\r\n",
        "       => INDENT2+ITEM                       BATCHING\r\n",
        "     Relations in use\r\n       TO INDENT2 INTO DETAIL\r\n",
        "     1 bp::MainWindow\r\n",
        "      Actual  Value: 1000 bytes\r\n      Highest Value: 2000 bytes\r\n",
    };
    for (const char* l : lines)
        EXPECT_NE(text.find(l), std::string::npos) << l;
}

TEST(ErrorLog, ValueInfo) {
    EXPECT_EQ(valueInfo(xbase::Value::text("A B")), "\"A B\"");
    EXPECT_EQ(valueInfo(xbase::Value::number(3, 10, 0)), "3");
    // Dates render day first, then month, then the four-digit year.
    EXPECT_EQ(valueInfo(xbase::Value::date(xbase::toDayNumber(2026, 1, 2))), "02/01/2026");
    EXPECT_EQ(valueInfo(xbase::Value::logical(false)), ".F.");
    EXPECT_EQ(valueInfo(xbase::Value()), "NIL");
}

TEST_F(HandlerFixture, SilentAnswers) {
    ErrorRecord zero;
    zero.genCode = xbase::EG_ZERODIV;
    // Division by zero is answered with the number 0 and no dialog, even though no choice was
    // scripted.
    const ErrorReply z = handler.handle(zero);
    EXPECT_EQ(z.kind, ErrorReply::UseValue);
    EXPECT_TRUE(z.value.isNumber());
    EXPECT_EQ(z.value.num(), 0);

    int flagged = 0;
    // The hook fires once for each error answered silently, as the cases below check.
    handler.setNetErrHook([&] { ++flagged; });
    struct Case {
        int gen, os;
        bool canDefault;
        bool silent;
    } cases[] = {
        {xbase::EG_OPEN, 32, true, true},      {xbase::EG_OPEN, 5, true, true},
        {xbase::EG_APPENDLOCK, 0, true, true}, {xbase::EG_OPEN, 2, true, false},
        {xbase::EG_OPEN, 32, false, false},    {xbase::EG_APPENDLOCK, 0, false, false},
    };
    for (const auto& c : cases) {
        ErrorRecord r;
        r.genCode = c.gen;
        r.osCode = c.os;
        r.canDefault = c.canDefault;
        answer({ErrorChoice::Default});
        flagged = 0;
        const ErrorReply reply = handler.handle(r);
        EXPECT_EQ(flagged, c.silent ? 1 : 0) << c.gen << "/" << c.os;
        EXPECT_EQ(prompt.asked.size(), c.silent ? 0u : 1u) << c.gen << "/" << c.os;
        if (c.silent) {
            EXPECT_EQ(reply.kind, ErrorReply::Default);
        }
    }
    // Non-silent cases were answered Default, which never ends the program.
    EXPECT_TRUE(exits.empty());
}

// Retry means retry only once the main loop runs; during start-up it ends the program (exit 1) and
// the reply falls back to Default. Quit always ends with exit 1.
TEST_F(HandlerFixture, ChoicesAndWhatTheyDo) {
    struct Case {
        ErrorChoice choice;
        bool mainLoop;
        ErrorReply::Kind reply;
        bool ends;
    } cases[] = {
        {ErrorChoice::Default, false, ErrorReply::Default, false},
        {ErrorChoice::Retry, true, ErrorReply::Retry, false},
        {ErrorChoice::Retry, false, ErrorReply::Default, true}, // during start-up
        {ErrorChoice::Quit, true, ErrorReply::Default, true},
    };
    for (const auto& c : cases) {
        answer({c.choice});
        exits.clear();
        handler.setMainLoopRunning(c.mainLoop);
        const ErrorReply reply = handler.handle(noVariable());
        EXPECT_EQ(reply.kind, c.reply);
        EXPECT_EQ(exits, c.ends ? std::vector<int>{1} : std::vector<int>{});
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].message, "Error BASE/1003  Variable does not exist: CNOSUCH");
        EXPECT_TRUE(prompt.asked[0].canRetry);
    }
    // The handler stays in force: a division by zero after a Default is still 0.
    ErrorRecord zero;
    zero.genCode = xbase::EG_ZERODIV;
    EXPECT_EQ(handler.handle(zero).kind, ErrorReply::UseValue);
}

TEST_F(HandlerFixture, WritesTheLogBeforeAsking) {
    std::string seen;
    // The file is read while the dialog is up, which proves the log is fully written before the
    // user is asked.
    prompt.whileAsking = [&] { seen = readFile(log); };
    std::ofstream(log) << "an older log that is longer than nothing\n";
    // Advancing 3,725,000 ms moves the clock by 01:02:05, so the occurrence time becomes 14:05:09
    // plus that, i.e. 15:07:14.
    clock.advance(3725 * 1000);
    handler.handle(noVariable());
    EXPECT_NE(seen.find("   Time from start: 01:02:05\r\n"), std::string::npos);
    EXPECT_NE(seen.find("   Error occurred at: 12/12/2026 15:07:14\r\n"), std::string::npos);
    EXPECT_TRUE(seen.starts_with("Application\r\n===========\r\n"));
    EXPECT_NE(seen.find("   Error description: Error BASE/1003"), std::string::npos);
    // The older content is gone, so the log is overwritten, not appended to.
    EXPECT_EQ(seen.find("older log"), std::string::npos);
    EXPECT_NE(seen.find("   CPU type: Test CPU 2600 Mhz"), std::string::npos);
}

TEST_F(HandlerFixture, UnwritableLogIsSkipped) {
    handler.setLogPath(dir.path().toStdString() + "/no/such/dir/Error.log");
    answer({ErrorChoice::Default});
    EXPECT_EQ(handler.handle(noVariable()).kind, ErrorReply::Default);
    EXPECT_EQ(prompt.asked.size(), 1u);
    // A log that cannot be opened does not count as a failure inside the handler, so no stop box
    // appears.
    EXPECT_TRUE(prompt.stops.empty());
}

TEST_F(HandlerFixture, ReentryEndsAtOnce) {
    answer({ErrorChoice::Default, ErrorChoice::Default});
    std::vector<int> exitsInside;
    prompt.whileAsking = [&] {
        // Cleared first so the nested call cannot run this hook again.
        prompt.whileAsking = nullptr;
        handler.handle(noVariable());
        exitsInside = exits;
    };
    handler.handle(noVariable());
    // A second error while the dialog is open ends the program at once with exit 1, before the
    // outer dialog returns.
    EXPECT_EQ(exitsInside, std::vector<int>{1});
    EXPECT_EQ(prompt.asked.size(), 1u); // no second dialog
    // Silent answers still work while the dialog is up.
    ErrorRecord zero;
    zero.genCode = xbase::EG_ZERODIV;
    // Silent answers do not count as re-entry, so they neither exit nor ask.
    prompt.whileAsking = [&] { EXPECT_EQ(handler.handle(zero).kind, ErrorReply::UseValue); };
    exits.clear();
    handler.handle(noVariable());
    EXPECT_TRUE(exits.empty());
}

TEST_F(HandlerFixture, ErrorInsideTheHandlerShowsTheStopBox) {
    handler.setSystemFacts([]() -> SystemFacts { throw std::runtime_error("no processor"); });
    handler.handle(noVariable());
    ASSERT_EQ(prompt.stops.size(), 1u);
    EXPECT_TRUE(prompt.stops[0].starts_with("no processor from Errorsys, line:"));
    // The text after "line:" is exactly three characters long.
    EXPECT_EQ(prompt.stops[0].size(), std::string("no processor from Errorsys, line:").size() + 3);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(exits, std::vector<int>{1});

    // An engine error raised while the handler builds its log goes the same way.
    prompt.stops.clear();
    exits.clear();
    // After install(), xbase::raiseError reaches this handler. The engine error raised while
    // gathering facts then becomes the stop-box text instead of re-entering the dialog.
    handler.install();
    handler.setSystemFacts([]() -> SystemFacts {
        ErrorRecord r;
        r.genCode = xbase::EG_READ;
        r.subsystem = "DBFNTX";
        r.subCode = 1010;
        r.description = "Read error";
        r.fileName = "WDATA.dbf";
        xbase::raiseError(r);
        return {};
    });
    xbase::raiseError(noVariable());
    ASSERT_EQ(prompt.stops.size(), 1u);
    EXPECT_TRUE(prompt.stops[0].starts_with(
        "Error DBFNTX/1010  Read error: WDATA.dbf from Errorsys, line:"));
    EXPECT_EQ(exits, std::vector<int>{1});
}

namespace {
// Kept out of line so it has a frame of its own that the stack capture can name.
[[gnu::noinline]] ErrorReply failInsideNamedFunction() {
    ErrorReply r = xbase::raiseError(noVariable());
    // The empty volatile asm keeps the raiseError call from becoming a tail call, so this
    // function's frame stays on the stack.
    asm volatile(""); // keep the call a real call
    return r;
}
} // namespace

TEST_F(HandlerFixture, StackStartsAtTheCallerOfTheFailedOperation) {
    handler.install();
    answer({ErrorChoice::Default});
    failInsideNamedFunction();
    ASSERT_EQ(prompt.asked.size(), 1u);
    const auto& stack = prompt.asked[0].stack;
    ASSERT_FALSE(stack.empty());
    EXPECT_NE(stack[0].find("failInsideNamedFunction"), std::string::npos) << stack[0];
    EXPECT_TRUE(stack[0].starts_with("   Called from: ")) << stack[0];
    // Frames inside raiseError and the handler are skipped; the listing starts at the code that
    // raised.
    for (const auto& l : stack)
        EXPECT_EQ(l.find("raiseError"), std::string::npos) << l;
}

// Runs against the real host, so it checks only that each fact is filled in, not its value.
TEST(SystemFacts, WhatLinuxTells) {
    const SystemFacts s = systemFacts();
    EXPECT_FALSE(s.cpuName.empty());
    EXPECT_GT(s.memoryBytes, 0u);
    EXPECT_FALSE(s.compiler.empty());
    EXPECT_TRUE(s.os.starts_with("Linux ")) << s.os;
    EXPECT_FALSE(s.tasks.empty());
}

TEST(ErrorRecordOf, EscapedExceptions) {
    const ErrorRecord engine = recordOf(xbase::Error(noVariable()));
    EXPECT_EQ(errorMessage(engine), "Error BASE/1003  Variable does not exist: CNOSUCH");
    EXPECT_TRUE(engine.canRetry);

    const ErrorRecord other = recordOf(std::length_error("vector too long"));
    EXPECT_EQ(errorMessage(other), "Error BASE/?\?\?  vector too long");
    EXPECT_FALSE(other.canRetry);
    EXPECT_TRUE(other.canDefault);
}
