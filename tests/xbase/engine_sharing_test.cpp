// Stations sharing a table: what one station writes must leave every row of
// the others as they wrote it (flag byte, deletion state, index entry).
#include "engine_fixture.h"
#include "station.h"
#include "xbase/error.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>

using namespace xbase;
using bp::test::startStation;
using bp::test::stationOk;
using enginetest::joinKey;
using enginetest::rawTable;
using enginetest::ScratchDir;
using enginetest::verifyIndex;

namespace {

const std::vector<FieldDef> kRows = {{"CODE", 'C', 12, 0}, {"N", 'N', 8, 0}};

std::string codeOf(const std::string& row) {
    std::string c = row.substr(1, 12);
    c.erase(c.find_last_not_of(' ') + 1);
    return c;
}

// Every row's flag byte is a blank or '*' as the model says, the end mark
// follows the last row, and a fresh open reads the same deletion states.
void expectRows(const std::string& t, const std::map<std::string, bool>& deleted) {
    const enginetest::RawTable raw = rawTable(t + ".dbf");
    ASSERT_EQ(raw.rows.size(), deleted.size());
    EXPECT_EQ(raw.after, 0x1A);
    for (std::size_t r = 0; r < raw.rows.size(); ++r) {
        const std::string code = codeOf(raw.rows[r]);
        ASSERT_EQ(deleted.count(code), 1u) << "row " << r + 1 << " holds " << code;
        EXPECT_EQ(raw.rows[r][0], deleted.at(code) ? '*' : ' ')
            << "flag byte of row " << r + 1 << " (" << code << ")";
    }
    Workspace ws;
    WorkArea* a = ws.use(t);
    ASSERT_NE(a, nullptr);
    for (std::uint32_t r = 1; r <= a->recCount(); ++r) {
        a->go(r);
        EXPECT_EQ(a->deleted(), deleted.at(codeOf(" " + a->get("CODE").str())));
    }
    a->addIndex(t, joinKey({"CODE"}));
    const NtxVerify v = verifyIndex(t, *a, joinKey({"CODE"}));
    EXPECT_TRUE(v.ok) << v.problem;
}

void makeIndexed(const std::string& t) {
    Workspace::create(t, kRows);
    Workspace ws;
    ws.use(t)->createIndex(t, "CODE", joinKey({"CODE"}));
}

// Two stations of one process on a new indexed table.
struct TwoStations {
    explicit TwoStations(const std::string& t) {
        makeIndexed(t);
        a = one.use(t);
        b = two.use(t);
        a->addIndex(t, joinKey({"CODE"}));
        b->addIndex(t, joinKey({"CODE"}));
    }
    Workspace one, two;
    WorkArea* a = nullptr;
    WorkArea* b = nullptr;
};

} // namespace

TEST(EngineSharing, EditsAndAppendsOfTwoWorkAreasKeepEveryFlagByte) {
    ScratchDir dir;
    const std::string t = dir / "FLAGS";
    TwoStations st(t);
    WorkArea* a = st.a;
    WorkArea* b = st.b;
    std::map<std::string, bool> deleted;
    for (int round = 0; round < 20; ++round) {
        // b appends, a appends after it and marks its row deleted, then b
        // edits the row it last knew as the last one.
        ASSERT_TRUE(b->append());
        const std::uint32_t mine = b->recNo();
        b->put("CODE", Value::text("B" + std::to_string(round)));
        b->unlockAll();
        deleted["B" + std::to_string(round)] = false;
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("A" + std::to_string(round)));
        a->setDeleted(round % 2 == 0);
        a->unlockAll();
        deleted["A" + std::to_string(round)] = round % 2 == 0;
        b->go(mine);
        ASSERT_TRUE(b->lockRecord());
        b->put("N", Value::number(round));
        b->unlockAll();
        // a undeletes and deletes again rows b does not touch.
        if (round % 4 == 2) {
            a->go(a->recNo());
            ASSERT_TRUE(a->lockRecord());
            a->setDeleted(true);
            a->unlockAll();
        }
    }
    st.one.closeAll();
    st.two.closeAll();
    expectRows(t, deleted);
}

TEST(EngineSharing, TwoProcessesAppendingAndEditingKeepEveryFlagByte) {
    ScratchDir dir;
    const std::string t = dir / "FLAGS2";
    makeIndexed(t);
    constexpr int kRowsEach = 400;
    // A row is deleted when its number is a multiple of 3; every row is
    // edited again right after it was written, while the other process appends.
    std::vector<pid_t> kids;
    for (int p = 0; p < 2; ++p) {
        kids.push_back(startStation([&, p] {
            Workspace ws;
            WorkArea* a = ws.use(t);
            if (!a)
                return false;
            a->addIndex(t, joinKey({"CODE"}));
            for (int i = 0; i < kRowsEach; ++i) {
                while (!a->append()) {
                }
                const std::uint32_t mine = a->recNo();
                a->put("CODE", Value::text("P" + std::to_string(p) + "-" + std::to_string(i)));
                a->setDeleted(i % 3 == 0);
                a->commit();
                a->unlockAll();
                a->go(mine);
                while (!a->lockRecord()) {
                }
                a->put("N", Value::number(i));
                a->commit();
                a->unlockAll();
            }
            return true;
        }));
    }
    for (pid_t k : kids)
        EXPECT_TRUE(stationOk(k));
    std::map<std::string, bool> deleted;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kRowsEach; ++i)
            deleted["P" + std::to_string(p) + "-" + std::to_string(i)] = i % 3 == 0;
    expectRows(t, deleted);
}

TEST(EngineSharing, AnAppendWaitsForAnotherStationsFileLockAndHoldsItsNewRow) {
    ScratchDir dir;
    const std::string t = dir / "APPLOCK";
    TwoStations st(t);
    WorkArea* a = st.a;
    WorkArea* b = st.b;
    ASSERT_TRUE(a->append());
    a->put("CODE", Value::text("FIRST"));
    a->unlockAll();

    // Another open of this process and another process hold the file lock.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t kid = startStation([&] {
        Workspace ws;
        WorkArea* c = ws.use(t);
        char x = c && c->lockFile() ? 'l' : 'n';
        if (write(toParent[1], &x, 1) != 1 || read(toChild[0], &x, 1) != 1)
            return false;
        return true;
    });
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'l');
    EXPECT_FALSE(a->append());
    EXPECT_TRUE(st.one.netErr());
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    EXPECT_TRUE(stationOk(kid));
    ASSERT_TRUE(b->lockFile());
    EXPECT_FALSE(a->append());
    b->unlockAll();

    // A lock another station holds on the next row number refuses the append
    // too, instead of leaving the new row unlocked.
    ASSERT_TRUE(b->lockRecord(2));
    EXPECT_FALSE(a->append());
    b->unlockAll();
    EXPECT_EQ(a->recCount(), 1u);

    ASSERT_TRUE(a->append());
    EXPECT_FALSE(st.one.netErr());
    EXPECT_EQ(a->recNo(), 2u);
    b->go(2);
    EXPECT_FALSE(b->lockRecord());
    EXPECT_FALSE(b->lockFile());
    a->put("CODE", Value::text("SECOND"));
    a->unlockAll();
    EXPECT_TRUE(b->lockRecord());
    EXPECT_EQ(b->get("CODE").str(), "SECOND      ");
    b->unlockAll();

    // Under its own file lock a station appends, and the row is covered.
    ASSERT_TRUE(a->lockFile());
    ASSERT_TRUE(a->append());
    b->go(3);
    EXPECT_FALSE(b->lockRecord());
    a->unlockAll();
    EXPECT_TRUE(b->lockRecord());
}

namespace {

// What a writer under a file-size limit saw before it stopped.
struct LimitRun {
    int committed = 0; // rows appended, filled and committed
    int writeErrors = 0;
    int otherErrors = 0;
    char file = '?'; // extension's first letter of the file the error named
};

} // namespace

TEST(EngineSharing, WritesFailingUnderAFileSizeLimitAreErrorsAndKeepTableAndIndexAgreeing) {
    struct Case {
        const char* name;
        int padWidth;   // row length beyond the key field
        int rowsBefore; // rows there before the limit
        bool blankKeys; // rows before carry blank keys (the append's insert splits)
        int extraPages; // room the index file has left, in pages
        OpenMode mode;
    };
    const Case cases[] = {
        {"index full at once", 1, 60, false, 0, OpenMode::Shared},
        {"index full after a split", 1, 60, false, 1, OpenMode::Shared},
        {"index full later", 1, 60, false, 3, OpenMode::Shared},
        {"append's blank key splits", 1, 70, true, 0, OpenMode::Shared},
        {"table full first", 400, 3, false, 8, OpenMode::Shared},
        {"exclusive, index full", 1, 60, false, 1, OpenMode::Exclusive},
        {"exclusive, table full first", 400, 3, false, 8, OpenMode::Exclusive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string t = dir / "LIMIT";
        Workspace::create(t, {{"CODE", 'C', 20, 0}, {"PAD", 'C', c.padWidth, 0}});
        {
            Workspace ws;
            WorkArea* a = ws.use(t);
            for (int i = 0; i < c.rowsBefore; ++i) {
                ASSERT_TRUE(a->append());
                if (!c.blankKeys)
                    a->put("CODE", Value::text("K" + std::to_string(i * 7919 % 1000)));
            }
            a->createIndex(t, "CODE", joinKey({"CODE"}));
        }
        const auto size = [](const std::string& f) { return std::filesystem::file_size(f); };
        const rlim_t limit =
            std::max(size(t + ".ntx") + std::uintmax_t(c.extraPages) * 1024, size(t + ".dbf")) +
            100;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t kid = startStation([&] {
            LimitRun run;
            const rlimit rl{limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            signal(SIGXFSZ, SIG_IGN);
            setErrorHandler([&](const ErrorRecord& r) {
                if (r.genCode == EG_WRITE && r.osCode == EFBIG) {
                    ++run.writeErrors;
                    run.file = r.fileName.empty() ? '?' : r.fileName[r.fileName.size() - 3];
                } else {
                    ++run.otherErrors;
                }
                return ErrorReply{};
            });
            try {
                Workspace ws;
                WorkArea* a = ws.use(t, "", c.mode);
                a->addIndex(t, joinKey({"CODE"}));
                for (int i = 0; i < 3000; ++i) {
                    if (!a->append())
                        break;
                    a->put("CODE", Value::text("N" + std::to_string(i * 4099 % 3001)));
                    a->commit();
                    a->unlockAll();
                    ++run.committed;
                }
            } catch (const Error&) {
            }
            return write(fds[1], &run, sizeof run) == sizeof run;
        });
        close(fds[1]);
        LimitRun run;
        const auto got = read(fds[0], &run, sizeof run);
        close(fds[0]);
        EXPECT_TRUE(stationOk(kid));
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof run)) << "the writer stopped without a word";
        EXPECT_GE(run.writeErrors, 1) << "the failure reached the handler";
        EXPECT_EQ(run.otherErrors, 0);
        EXPECT_EQ(run.file, c.padWidth > 100 ? 'd' : 'n');

        // Every committed row is there, the failed one is not, and the index
        // lists each row under its key.
        Workspace ws;
        WorkArea* a = ws.use(t);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->recCount(), std::uint32_t(c.rowsBefore + run.committed));
        const enginetest::RawTable raw = rawTable(t + ".dbf");
        EXPECT_EQ(raw.rows.size(), a->recCount());
        EXPECT_EQ(raw.after, 0x1A);
        for (const std::string& row : raw.rows)
            EXPECT_EQ(row[0], ' ');
        a->addIndex(t, joinKey({"CODE"}));
        const NtxVerify v = verifyIndex(t, *a, joinKey({"CODE"}));
        EXPECT_TRUE(v.ok) << v.problem;
        EXPECT_EQ(v.entries, a->recCount());
        if (run.committed > 0) {
            const int last = run.committed - 1;
            EXPECT_TRUE(a->seek(Value::text("N" + std::to_string(last * 4099 % 3001) + " ")));
        }
    }
}

TEST(EngineSharing, AKilledWritersLastRowIsFoundBySeekAfterReopening) {
    ScratchDir dir;
    const std::string t = dir / "KILLED";
    makeIndexed(t);
    std::map<std::string, bool> deleted;
    // Each round a writer appends, fills, deletes some rows and is killed at
    // another moment; then a station opens the table as a screen would.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t kid = startStation([&] {
            Workspace ws;
            WorkArea* a = ws.use(t);
            a->addIndex(t, joinKey({"CODE"}));
            for (int i = 0;; ++i) {
                while (!a->append()) {
                }
                a->put("CODE", Value::text(std::to_string(round) + "-" + std::to_string(i)));
                a->put("N", Value::number(i));
                a->setDeleted(i % 4 == 1);
                a->commit();
                a->unlockAll();
                if (write(fds[1], &i, sizeof i) != sizeof i)
                    return false;
            }
        });
        close(fds[1]);
        int committed = -1;
        while (committed < round % 7 && read(fds[0], &committed, sizeof committed) > 0) {
        }
        usleep(static_cast<useconds_t>(round * 53 % 400));
        kill(kid, SIGKILL);
        waitpid(kid, nullptr, 0);
        for (int more = 0; read(fds[0], &more, sizeof more) == sizeof more;)
            committed = more;
        close(fds[0]);

        Workspace ws;
        WorkArea* a = ws.use(t);
        ASSERT_NE(a, nullptr);
        a->addIndex(t, joinKey({"CODE"}));
        for (int i = 0; i <= committed; ++i)
            deleted[std::to_string(round) + "-" + std::to_string(i)] = i % 4 == 1;
        // Rows past the last reported commit: blank, or filled and maybe
        // committed just before the kill.
        const enginetest::RawTable raw = rawTable(t + ".dbf");
        ASSERT_EQ(raw.rows.size(), a->recCount());
        for (std::uint32_t r = 1; r <= a->recCount(); ++r) {
            const std::string& row = raw.rows[r - 1];
            const std::string code = codeOf(row);
            const bool known = deleted.count(code) == 1;
            if (known)
                EXPECT_EQ(row[0], deleted.at(code) ? '*' : ' ') << "row " << r;
            else
                EXPECT_TRUE(row[0] == ' ' || row[0] == '*') << "row " << r;
            // Every row, the killed writer's last one included, is found
            // under its key.
            a->seek(Value::text(row.substr(1, 12)));
            bool found = false;
            while (a->found() && !a->eof() && a->get("CODE").str() == row.substr(1, 12) && !found) {
                found = a->recNo() == r;
                a->skip();
            }
            EXPECT_TRUE(found) << "row " << r << " (" << code << ") not found by seek";
        }
        // A kill in the middle of a page split can leave entries twice; a
        // walk finds that out and rebuilds the index, which then lists every
        // row once.
        for (a->goTop(); !a->eof(); a->skip()) {
        }
        std::uint32_t walked = 0;
        for (a->goTop(); !a->eof(); a->skip())
            ++walked;
        EXPECT_EQ(walked, a->recCount());
        const NtxVerify v = verifyIndex(t, *a, joinKey({"CODE"}));
        EXPECT_TRUE(v.ok) << v.problem;
    }
}
