// Files checked against independent readers from Debian: Python's dbf module
// and Perl's XBase (which also walks .ntx files). Skipped when absent.
#include "engine_fixture.h"
#include "xbase/dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

using namespace xbase;
using enginetest::joinKey;
using enginetest::ScratchDir;

namespace {

// The pipe is closed through pclose by the unique_ptr deleter. An empty string means popen failed.
// The exit status is ignored, so callers add 2>&1 to make the script's errors show up in the
// compared output.
std::string run(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    if (!p)
        return out;
    std::array<char, 4096> buf{};
    // The loop ends when fread returns 0, which happens at end of stream or on a read error.
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p.get()))
        out.append(buf.data(), n);
    return out;
}

// The check's output is discarded. Only exit status 0 counts as present, which is how each test
// decides to skip.
bool have(const std::string& check) {
    return std::system((check + " >/dev/null 2>&1").c_str()) == 0;
}

const char* kPython = "/usr/bin/python3";

} // namespace

TEST(EngineForeign, PythonDbfReadsWhatTheEngineWrites) {
    if (!have(std::string(kPython) + " -c 'import dbf'"))
        GTEST_SKIP() << "python3-dbf not installed";
    ScratchDir dir;
    const std::string t = dir / "OUT";
    // The second row leaves DAY, OK and NOTE blank and is marked deleted. This checks how Python
    // reports blanks and the deletion flag.
    Workspace::create(t, {{"CODE", 'C', 10, 0},
                          {"QTY", 'N', 10, 2},
                          {"DAY", 'D', 8, 0},
                          {"OK", 'L', 1, 0},
                          {"NOTE", 'M', 10, 0}});
    {
        // The workspace is confined to this block, so it is destroyed before the script reads the
        // files.
        Workspace ws;
        WorkArea* a = ws.use(t);
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("B1"));
        a->put("QTY", Value::number(12.5));
        a->put("DAY", Value::date(toDayNumber(2026, 12, 9)));
        a->put("OK", Value::logical(true));
        a->put("NOTE", Value::text("memo one"));
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("A1"));
        a->put("QTY", Value::number(-3.25));
        a->setDeleted(true); // OK stays blank: unknown to Python
        a->commit();
    }
    const std::string script = dir / "read.py";
    enginetest::writeFile(script, "import dbf, sys\n"
                                  "t = dbf.Table(sys.argv[1]); t.open()\n"
                                  "print(len(t))\n"
                                  "for r in t:\n"
                                  "    print('%s|%s|%s|%s|%s|%s' % (r.code.strip(), r.qty, r.day,"
                                  " r.ok, r.note.strip(), dbf.is_deleted(r)))\n");
    // The comparison is exact: the row count line, then one pipe-separated line per record, with
    // the deleted flag last.
    const std::string out = run(std::string(kPython) + " " + script + " " + t + ".dbf 2>&1");
    EXPECT_EQ(out, "2\n"
                   "B1|12.5|2026-12-09|True|memo one|False\n"
                   "A1|-3.25|None|None||True\n");
}

TEST(EngineForeign, EngineReadsWhatPythonDbfWrites) {
    if (!have(std::string(kPython) + " -c 'import dbf'"))
        GTEST_SKIP() << "python3-dbf not installed";
    ScratchDir dir;
    const std::string script = dir / "write.py";
    enginetest::writeFile(script,
                          "import dbf, sys, datetime\n"
                          "t = dbf.Table(sys.argv[1], 'CODE C(7); QTY N(12,3); DAY D; OK L; "
                          "NOTE M', dbf_type='db3')\n"
                          "t.open(dbf.READ_WRITE)\n"
                          "t.append(('X9', 1.125, datetime.date(1999,2,3), True, 'from python'))\n"
                          "t.append(('Y8', -7, None, False, ''))\n"
                          "t.close()\n");
    // Python creates an upper-case FOREIGN.DBF, and the test then opens the base name "foreign".
    // So the engine is expected to find the file under that name.
    run(std::string(kPython) + " " + script + " " + (dir / "FOREIGN.DBF"));
    Workspace ws;
    WorkArea* a = ws.use(dir / "foreign");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->recCount(), 2u);
    // The field definitions must come through unchanged from the other writer, including the width
    // and the 3 decimals.
    EXPECT_EQ(a->fields()[1], (FieldDef{"QTY", 'N', 12, 3}));
    a->goTop();
    // CODE is 7 wide, so "X9" comes back padded with five spaces.
    EXPECT_EQ(a->get("CODE").str(), "X9     ");
    EXPECT_EQ(a->get("QTY").num(), 1.125);
    EXPECT_EQ(a->get("DAY").day(), toDayNumber(1999, 2, 3));
    EXPECT_TRUE(a->get("OK").boolean());
    EXPECT_EQ(a->get("NOTE").str(), "from python");
    // The engine's own writes keep the foreign file readable by its author.
    a->put("NOTE", Value::text("changed by the engine, longer than one block? no"));
    a->createIndex(dir / "foreign", "CODE", joinKey({"CODE"}));
    ASSERT_TRUE(a->append());
    a->put("CODE", Value::text("A0"));
    ws.closeAll();
    const std::string check = dir / "check.py";
    enginetest::writeFile(check, "import dbf, sys\n"
                                 "t = dbf.Table(sys.argv[1]); t.open()\n"
                                 "print(len(t), t[0].note.strip(), t[2].code.strip())\n");
    EXPECT_EQ(run(std::string(kPython) + " " + check + " " + (dir / "FOREIGN.DBF") + " 2>&1"),
              "3 changed by the engine, longer than one block? no A0\n");
}

TEST(EngineForeign, PerlXBaseWalksTheIndexInKeyOrder) {
    if (!have("perl -MXBase -MXBase::Index -e 1"))
        GTEST_SKIP() << "libdbd-xbase-perl not installed";
    ScratchDir dir;
    const std::string t = dir / "PERL";
    // The index exists before any row is added, so every append goes through the index insert path
    // rather than a bulk build.
    Workspace::create(t, {{"CODE", 'C', 10, 0}, {"N", 'N', 6, 0}});
    std::vector<std::string> want;
    {
        Workspace ws;
        WorkArea* a = ws.use(t);
        a->createIndex(t, "CODE", joinKey({"CODE"}));
        // Enough rows for a three-level tree, added one by one so that pages split.
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(a->append());
            // 7717 and 3000 share no factor, so the codes C10000..C12999 are distinct but arrive
            // scrambled. For example, i = 1 gives 1717 + 10000 = C11717.
            const std::string code = "C" + std::to_string((i * 7717) % 3000 + 10000);
            a->put("CODE", Value::text(code));
            a->put("N", Value::number(i));
            // Locks are released after each row, before the next append.
            a->unlockAll();
        }
        // The expected lines come from the engine's own index walk: the six-character code and its
        // record number. Perl must list the same pairs in the same order.
        for (a->goTop(); !a->eof(); a->skip())
            want.push_back(a->get("CODE").str().substr(0, 6) + " " + std::to_string(a->recNo()));
    }
    const std::string script = dir / "walk.pl";
    enginetest::writeFile(script, "use XBase; use XBase::Index;\n"
                                  "my $t = new XBase $ARGV[0] or die XBase->errstr;\n"
                                  "my $i = new XBase::Index $ARGV[1], 'dbf' => $t"
                                  " or die XBase::Index->errstr;\n"
                                  "$i->prepare_select;\n"
                                  "while (my ($k, $r) = $i->fetch) { $k =~ s/ +$//;"
                                  " print \"$k $r\\n\"; }\n");
    const std::string out = run("perl " + script + " " + t + ".dbf " + t + ".ntx 2>&1");
    std::string expect;
    for (const auto& w : want)
        expect += w + "\n";
    // The mismatch locates the first differing byte. Only the first 200 bytes of Perl's output are
    // shown with it.
    const auto diff = std::mismatch(out.begin(), out.end(), expect.begin(), expect.end());
    EXPECT_TRUE(out == expect) << "differs at byte " << (diff.first - out.begin()) << ": "
                               << out.substr(0, 200);
}
