// xbtool as plants and tests use it: dump a table, verify an index.
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>

using namespace xbase;
using enginetest::ScratchDir;

namespace {

// code stays -1 when popen fails or the tool does not exit normally.
struct Result {
    int code = -1;
    std::string out;
};

Result xbtool(const std::string& args) {
    const char* bin = std::getenv("BP_BINARY_DIR");
    const std::string exe = std::string(bin ? bin : "../..") + "/tools/xbtool/xbtool";
    Result r;
    // The arguments go to the shell unquoted, and stderr is merged into the captured output.
    FILE* p = popen((exe + " " + args + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf{};
    // The loop ends when fread returns 0, at end of file or on error.
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p))
        r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Three rows B2, A1 and C3, with QTY taken from each code's digit (2, 1, 3). Row 2 gets a memo
// with CR LF, row 3 is marked deleted, and an index on CODE is made with the table's base name.
void makeTable(const std::string& t) {
    Workspace::create(t, {{"CODE", 'C', 4, 0}, {"QTY", 'N', 5, 1}, {"NOTE", 'M', 10, 0}});
    Workspace ws;
    WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
    for (const char* c : {"B2", "A1", "C3"}) {
        a->append();
        a->put("CODE", Value::text(c));
        a->put("QTY", Value::number(c[1] - '0'));
    }
    a->go(2);
    a->put("NOTE", Value::text("two\r\nlines"));
    a->go(3);
    a->setDeleted(true);
    a->createIndex(t, "CODE", enginetest::joinKey({"CODE"}));
}

} // namespace

// Output, traced: the deleted row carries '*', N(5,1) prints as "  2.0", and the memo's CR LF
// appears as the escapes \r\n.
TEST(Xbtool, DumpShowsStructureAndRowsWithDeletedMarked) {
    ScratchDir dir;
    makeTable(dir / "T");
    const Result r = xbtool("dump " + (dir / "T"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Table: " + (dir / "T") +
                         "\n"
                         "Records: 3\n"
                         "Fields: 3\n"
                         "   1  CODE       C     4  0\n"
                         "   2  QTY        N     5  1\n"
                         "   3  NOTE       M    10  0\n"
                         "Rows (* = marked deleted):\n"
                         "       1   B2  |  2.0|\n"
                         "       2   A1  |  1.0|two\\r\\nlines\n"
                         "       3 * C3  |  3.0|\n");
    EXPECT_NE(xbtool("dump " + (dir / "NONE")).code, 0);
    // No arguments and an unknown command both exit with 2, the usage code.
    EXPECT_EQ(xbtool("").code, 2);
    EXPECT_EQ(xbtool("frobnicate x").code, 2);
}

TEST(Xbtool, VerifyReportsTheIndexAndFailsOnABadOne) {
    ScratchDir dir;
    const std::string t = dir / "T";
    makeTable(t);
    // The paths are first given with extensions, then without, and both forms must be accepted.
    Result r = xbtool("verify " + t + ".dbf " + t + ".ntx");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Key: CODE\nKey size: 4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Depth: 1\nEntries: 3\nRecords: 3\nResult: OK"), std::string::npos)
        << r.out;

    // Swap the keys of two entries: the order is broken.
    std::string f = enginetest::readFile(t + ".ntx");
    // Keys in the index file are padded to the four-character width, so "A1  " and "B2  " locate
    // the two entries. Swapping their first two characters leaves the entries out of order.
    const std::size_t a = f.find("A1  "), b = f.find("B2  ");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    f.replace(a, 2, "B2");
    f.replace(b, 2, "A1");
    enginetest::writeFile(t + ".ntx", f);
    r = xbtool("verify " + t + " " + t);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Result: BAD"), std::string::npos) << r.out;

    // A row missing from the index.
    {
        Workspace ws;
        WorkArea* w = ws.use(t);
        // A blank fourth row that the old index does not know about.
        w->append();
        w->commit();
    }
    makeTable(dir / "U");
    // U's index comes from an identical three-row table, so it has no entry for T's fourth record.
    std::filesystem::copy_file(dir / "U.ntx", t + ".ntx",
                               std::filesystem::copy_options::overwrite_existing);
    r = xbtool("verify " + t + " " + t);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("record 4 missing"), std::string::npos) << r.out;
    // A file that is not an index at all must also give exit code 1.
    enginetest::writeFile(t + ".ntx", "not an index");
    EXPECT_EQ(xbtool("verify " + t + " " + t).code, 1);
}
