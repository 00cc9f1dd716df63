// xbtool eval and verify over a small directory of tables, run as a program.

#include "engine_fixture.h"
#include "xbase/dates.h"
#include "xbase/expr.h"
#include "xbase/workspace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

using namespace xbase;
using enginetest::ScratchDir;

namespace {

// code stays -1 when popen fails or the child does not exit normally.
struct Result {
    int code = -1;
    std::string out;
};

// Wraps the string in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen): it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class XbtoolEval : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run in their build folder, tests/xbase under the build's root.
        const char* bin = std::getenv("BP_BINARY_DIR");
        // BP_BINARY_DIR, when set, overrides the default path, which is relative to the working
        // directory.
        tool = std::string(bin ? bin : "../..") + "/tools/xbtool/xbtool";
        // Skipping inside SetUp skips the test body too.
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << "xbtool is not built";
        // The table names differ in case from the names the cases pass, such as DETAIL and
        // BATCHING.
        Workspace::create(dir / "detail", {{"FORMULA", 'C', 10, 0}});
        Workspace::create(dir / "Batching", {{"ITEM", 'C', 4, 0},
                                             {"DATE", 'D', 8, 0},
                                             {"ACTUAL1", 'N', 10, 2},
                                             {"DONE", 'L', 1, 0}});
        Workspace ws;
        Environment env(&ws);
        installKeyCompiler(ws, env);
        WorkArea* d = ws.use(dir / "detail");
        ASSERT_TRUE(d && d->append());
        // The byte above 0x7F checks that eval passes non-ASCII text through unchanged, padded to
        // the field width.
        d->put("FORMULA", Value::text("NPK\xA1"));
        d->commit();
        WorkArea* b = ws.use(dir / "Batching");
        ASSERT_TRUE(b);
        // Row i gets ITEM "000i", date December 10+i, ACTUAL1 100.25*i (100.25, 200.5, 300.75) and
        // DONE true only on row 2.
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(b->append());
            b->put("ITEM", Value::text("000" + std::to_string(i)));
            b->put("DATE", Value::date(toDayNumber(2026, 12, 10 + i)));
            b->put("ACTUAL1", Value::number(100.25 * i));
            b->put("DONE", Value::logical(i == 2));
            b->commit();
        }
        // A key only the expression language can compute.
        b->createIndex(dir / "bkey", "STR(ACTUAL1*2,10,2)+DTOS(DATE)");
        ws.closeAll();
    }

    Result run(const std::vector<std::string>& args) {
        std::string cmd = shellQuoted(tool);
        for (const auto& a : args)
            cmd += " " + shellQuoted(a);
        // stderr is discarded, so out holds only what the tool prints to stdout.
        cmd += " 2>/dev/null";
        Result r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return r;
        char buf[256];
        size_t n;
        // The pipe is drained to end of file before pclose, so the child never waits on a full
        // pipe.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int status = pclose(p);
        // A child killed by a signal reports -1, as a popen failure does.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    ScratchDir dir;
    std::string tool;
};

} // namespace

// As these cases show, bad expressions or tables give exit code 1 and bad options give 2. A table
// with no --goto reads record 1, and a record past the end prints blanks of the field width.
TEST_F(XbtoolEval, PrintsValuesOverPositionedTables) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"ITEM + detail->formula", "--use", "DETAIL", "--use", "batching", "--goto", "BATCHING:2"},
         0,
         "0002NPK\xA1      \n"},
        {{"ACTUAL1", "--use", "batching", "--goto", "batching:3"}, 0, "    300.75\n"},
        {{"DATE", "--use", "batching"}, 0, "20261211\n"},
        {{"DONE", "--use", "Batching:B", "--goto", "B:2"}, 0, ".T.\n"},
        {{"chr(2) + cSerial + chr(13)", "--var", "cSerial=12345678"},
         0,
         "\x02"
         "12345678\r\n"},
        {{"b->item", "--use", "batching:b", "--goto", "b:9"}, 0, "    \n"},
        {{"nosuchvar"}, 1, ""},
        {{"1 +"}, 1, ""},
        {{"1", "--use", "nosuchtable"}, 1, ""},
        {{"1", "--goto", "NOALIAS:1"}, 2, ""},
        {{"1", "--bogus", "x"}, 2, ""},
        {{}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"eval", dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // With no expression the directory is removed as well, leaving "eval" alone.
        if (c.args.empty())
            args.pop_back();
        const Result r = run(args);
        SCOPED_TRACE(c.args.empty() ? std::string("(no expression)") : c.args[0]);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
    }
}

// Row 2's ACTUAL1 changes from 200.5 to 999, so its stored key STR(401.00…) no longer matches the
// recomputed STR(1998.00…).
TEST_F(XbtoolEval, VerifyChecksKeysAgainstTheirExpression) {
    EXPECT_EQ(run({"verify", dir / "Batching", dir / "bkey"}).code, 0);
    {
        // Changed without the index attached: the stored key no longer matches.
        Workspace ws;
        WorkArea* b = ws.use(dir / "Batching");
        ASSERT_TRUE(b);
        b->go(2);
        // The record is locked before the put and commit.
        ASSERT_TRUE(b->lockRecord());
        b->put("ACTUAL1", Value::number(999));
        b->commit();
        ws.closeAll();
    }
    const Result r = run({"verify", dir / "Batching", dir / "bkey"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("BAD"), std::string::npos) << r.out;
}
