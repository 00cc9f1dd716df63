// Several stations on one directory: separate processes (fork) and separate
// opens in one process, which must exclude each other the same way.
#include "engine_fixture.h"
#include "station.h"
#include "xbase/ntx.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace xbase;
using bp::test::startStation;
using bp::test::stationOk;
using enginetest::joinKey;
using enginetest::ScratchDir;
using enginetest::verifyIndex;

namespace {

// Two-field layout shared by most tests here: CODE is text 12 bytes wide, and N is a number 8 wide
// with no decimals.
const std::vector<FieldDef> kRows = {{"CODE", 'C', 12, 0}, {"N", 'N', 8, 0}};

} // namespace

// Four forked stations each append 5000 rows to one indexed table at the same time. Afterwards the
// record count, the index entry count and the number of distinct codes must each be exactly 20000,
// so no append overwrote another and no key went missing.
TEST(EngineStations, FourProcessesAppendingToOneIndexedTable) {
    ScratchDir dir;
    const std::string t = dir / "BATCH";
    Workspace::create(t, kRows);
    {
        Workspace ws;
        // The index is created once, before any child starts, so each station only attaches it
        // with addIndex.
        ws.use(t)->createIndex(t, "CODE", joinKey({"CODE"}));
    }
    constexpr int kProcs = 4, kRowsEach = 5000;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        // p is captured by value, so each station keeps its own suffix no matter how the loop
        // variable moves on.
        kids.push_back(startStation([&, p] {
            Workspace ws;
            WorkArea* a = ws.use(t);
            if (!a)
                return false;
            a->addIndex(t, joinKey({"CODE"}));
            for (int i = 0; i < kRowsEach; ++i) {
                // A refused append is simply retried, so contention with the other stations only
                // delays this one.
                while (!a->append()) {
                }
                // Keys interleave with the other processes' keys.
                char code[16];
                // 7919 shares no factor with 5000, so i*7919 mod 5000 visits each of 0..4999 once
                // in scattered order (i=1 gives 2919, so station 0 writes "02919-0"); the "-p"
                // suffix keeps codes distinct across stations.
                std::snprintf(code, sizeof code, "%05d-%d", (i * 7919) % kRowsEach, p);
                a->put("CODE", Value::text(code));
                a->put("N", Value::number(p));
                // Releases what this row's append locked; the other stations' append loops depend
                // on it to make progress.
                a->unlockAll();
            }
            return true;
        }));
    }
    // stationOk is checked for every child before the parent reads the table, so the checks below
    // see all four stations' work.
    for (pid_t k : kids)
        EXPECT_TRUE(stationOk(k));
    Workspace ws;
    WorkArea* a = ws.use(t);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->recCount(), std::uint32_t(kProcs * kRowsEach));
    // verifyIndex walks the index file against the table; entries must equal the row count, one
    // per appended row.
    const NtxVerify v = verifyIndex(t, *a, joinKey({"CODE"}));
    EXPECT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.entries, std::uint64_t(kProcs * kRowsEach));
    std::set<std::string> codes;
    // Record numbers run from 1 to recCount.
    for (std::uint32_t r = 1; r <= a->recCount(); ++r) {
        a->go(r);
        codes.insert(a->get("CODE").str());
    }
    EXPECT_EQ(codes.size(), std::size_t(kProcs * kRowsEach));
}

// Four stations each do 1000 read-modify-write increments of record 1. Only a record lock held
// from the read to the commit keeps an increment from being lost, so the total must come to
// exactly 4000.
TEST(EngineStations, LockedIncrementsFromFourProcessesAddUp) {
    ScratchDir dir;
    const std::string t = dir / "COUNTER";
    Workspace::create(t, kRows);
    {
        Workspace ws;
        WorkArea* a = ws.use(t);
        // Seeds the single counter row with 0 before any station starts.
        ASSERT_TRUE(a->append());
        a->put("N", Value::number(0));
        a->unlockAll();
    }
    std::vector<pid_t> kids;
    for (int p = 0; p < 4; ++p) {
        kids.push_back(startStation([&] {
            Workspace ws;
            WorkArea* a = ws.use(t);
            if (!a)
                return false;
            for (int i = 0; i < 1000; ++i) {
                a->go(1);
                // The lock is taken before N is read on the next line, so the value read cannot
                // change before it is written back.
                while (!a->lockRecord()) {
                }
                a->put("N", Value::number(a->get("N").num() + 1));
                // The commit happens before unlockAll, so the next station to win the lock reads
                // the new value.
                a->commit();
                a->unlockAll();
            }
            return true;
        }));
    }
    for (pid_t k : kids)
        EXPECT_TRUE(stationOk(k));
    Workspace ws;
    WorkArea* a = ws.use(t);
    a->go(1);
    EXPECT_EQ(a->get("N").num(), 4000);
}

// A child holds a shared open on the table. While it does, an exclusive open in the parent must
// fail with netErr set, while a shared one succeeds; once the child closes, the exclusive open
// succeeds.
TEST(EngineStations, ExclusiveOpenRefusedWhileAnotherProcessHasTheTable) {
    ScratchDir dir;
    const std::string t = dir / "EXCL";
    Workspace::create(t, kRows);
    // toParent carries the child's "opened" and "closed" signals; toChild carries the parent's
    // go-ahead to close.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t kid = startStation([&] {
        Workspace ws;
        if (!ws.use(t))
            return false;
        char c = 'o';
        // The child reports that it holds the table, then blocks until the parent has tried its
        // own opens.
        if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1)
            return false;
        ws.closeAll();
        return write(toParent[1], &c, 1) == 1;
    });
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    Workspace ws;
    EXPECT_EQ(ws.use(t, "", OpenMode::Exclusive), nullptr);
    EXPECT_TRUE(ws.netErr());
    EXPECT_NE(ws.use(t, "", OpenMode::Shared), nullptr); // shared is fine
    // Without this close, the parent's own shared open would still refuse its exclusive open
    // further down, just as the child's does.
    ws.closeAll();
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    // Waits until the child has closed the table.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_NE(ws.use(t, "", OpenMode::Exclusive), nullptr);
    EXPECT_FALSE(ws.netErr());
    EXPECT_TRUE(stationOk(kid));
}

// The child appends rows without end and reports each row number once it is committed. The parent
// kills it with SIGKILL after at least 400 rows, then checks that every reported row is intact,
// memo included, and that a rebuilt index is sound.
TEST(EngineStations, ProcessKilledWhileAppendingLeavesEveryCommittedRow) {
    ScratchDir dir;
    const std::string t = dir / "KILL";
    Workspace::create(t, {{"CODE", 'C', 12, 0}, {"N", 'N', 8, 0}, {"NOTE", 'M', 10, 0}});
    {
        Workspace ws;
        ws.use(t)->createIndex(t, "CODE", joinKey({"CODE"}));
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t kid = startStation([&] {
        Workspace ws;
        WorkArea* a = ws.use(t);
        a->addIndex(t, joinKey({"CODE"}));
        // The loop never ends by itself; the child stops only when it is killed or a pipe write
        // fails.
        for (int i = 1;; ++i) {
            while (!a->append()) {
            }
            a->put("CODE", Value::text("R" + std::to_string(i)));
            a->put("N", Value::number(i));
            a->put("NOTE", Value::text("memo of row " + std::to_string(i)));
            a->commit();
            a->unlockAll();
            // i is reported only after commit and unlockAll, so every number the parent reads
            // names a finished row.
            if (write(fds[1], &i, sizeof i) != sizeof i)
                return false;
        }
    });
    int committed = 0;
    // committed ends up as the last reported row number, 400 or the value reported when the pipe
    // read fails.
    while (committed < 400 && read(fds[0], &committed, sizeof committed) == sizeof committed) {
    }
    kill(kid, SIGKILL);
    waitpid(kid, nullptr, 0);
    // Drain what it reported before it died.
    close(fds[1]);
    int more = 0;
    while (read(fds[0], &more, sizeof more) == sizeof more)
        committed = more;

    Workspace ws;
    WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
    ASSERT_NE(a, nullptr);
    // At least committed rows, not exactly: the child may have appended a row it never got to
    // report.
    ASSERT_GE(a->recCount(), std::uint32_t(committed));
    for (int i = 1; i <= committed; ++i) {
        // The table started empty and had only one writer, so row i sits at record i.
        a->go(std::uint32_t(i));
        ASSERT_EQ(a->get("N").num(), i);
        ASSERT_EQ(a->get("NOTE").str(), "memo of row " + std::to_string(i));
    }
    // Opening exclusively rebuilds the index, which then lists every row.
    a->createIndex(t, "CODE", joinKey({"CODE"}));
    EXPECT_TRUE(a->seek(Value::text("R" + std::to_string(committed) + " ")));
    ws.closeAll();
    // Reopens shared and attaches the rebuilt index to check its file independently.
    a = ws.use(t);
    a->addIndex(t, joinKey({"CODE"}));
    const NtxVerify v = verifyIndex(t, *a, joinKey({"CODE"}));
    EXPECT_TRUE(v.ok) << v.problem;
}

// Two workspaces in one process open the same table. Changes made through a, both new rows and a
// key moved to another place, must show up in b's seeks, counts and walks even though b has
// already read the index.
TEST(EngineStations, AStationSeesRowsAndKeysAnotherChanged) {
    ScratchDir dir;
    const std::string t = dir / "SEE";
    Workspace::create(t, kRows);
    Workspace one, two;
    WorkArea* a = one.use(t);
    a->createIndex(t, "CODE", joinKey({"CODE"}));
    WorkArea* b = two.use(t);
    b->addIndex(t, joinKey({"CODE"}));
    // Appends keys K1000 to K1299.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("K" + std::to_string(1000 + i)));
        a->unlockAll();
    }
    // b caches pages while walking, then a changes keys under it.
    int n = 0;
    for (b->goTop(); !b->eof(); b->skip())
        ++n;
    EXPECT_EQ(n, 300);
    EXPECT_TRUE(b->seek(Value::text("K1150")));
    ASSERT_TRUE(a->seek(Value::text("K1150")));
    ASSERT_TRUE(a->lockRecord());
    // Renaming K1150 to A0 moves its index entry from the middle to the front.
    a->put("CODE", Value::text("A0"));
    a->unlockAll();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("Z" + std::to_string(i)));
        a->unlockAll();
    }
    EXPECT_FALSE(b->seek(Value::text("K1150")));
    EXPECT_TRUE(b->seek(Value::text("A0")));
    EXPECT_TRUE(b->seek(Value::text("Z99")));
    EXPECT_EQ(b->recCount(), 400u);
    // b was on K1151 when the entries around it moved; its walk goes on.
    b->seek(Value::text("K1151"));
    // a's top is now A0; renaming it to K1151X puts that entry just after K1151, next to where b
    // is.
    a->goTop();
    ASSERT_TRUE(a->lockRecord());
    a->put("CODE", Value::text("K1151X"));
    a->unlockAll();
    b->skip();
    // CODE is 12 wide, so values come back padded with blanks.
    EXPECT_EQ(b->get("CODE").str(), "K1151X      ");
    b->skip();
    EXPECT_EQ(b->get("CODE").str(), "K1152       ");
    n = 0;
    // Walking backward must also reach all 400 rows: 300 original plus 100 Z keys, with the
    // renamed ones still counted once.
    for (b->goBottom(); !b->bof(); b->skip(-1))
        ++n;
    EXPECT_EQ(n, 400);
}
