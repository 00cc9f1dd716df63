/*
 * Tests of TableAccess over tables created from the catalogue in a temporary data directory:
 * opening tables and building indexes, retries against locks, prefix seeks, the consecutive-number
 * counter, and unique row keys. A ManualClock stands in for real waiting, so every retry limit
 * shows up as a total paused time, and ScriptedPrompts records each message instead of showing it.
 * Competing stations are separate processes started with startStation and kept in step through
 * Signal pipes; a clock pause hook releases the other station at a chosen moment. Fixture helpers
 * create and fill tables through their own workspaces, closing them before TableAccess opens the
 * same files.
 */
#include "data/access.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/tables.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "station.h"
#include "xbase/dates.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace bp;
using xbase::Value;

using bp::test::startStation;
using bp::test::stationExit;

namespace {

// Advances by a fixed step at every reading of the monotonic count, so retry
// limits run out after a known number of attempts without real waiting.
// A one-byte pipe a parent and a child process use to say "ready" / "go on".
class Signal {
public:
    // The pipe is created before startStation, so the child process inherits both ends; without a
    // pipe the test cannot go on, so it aborts.
    Signal() {
        if (pipe(fd_) != 0)
            std::abort();
    }
    ~Signal() {
        close(fd_[0]);
        close(fd_[1]);
    }
    // post writes one byte and wait blocks until one byte can be read; the results are ignored,
    // and the attribute only silences the unused-result warning.
    void post() { [[maybe_unused]] auto n = write(fd_[1], "x", 1); }
    void wait() {
        char c;
        [[maybe_unused]] auto n = read(fd_[0], &c, 1);
    }

private:
    int fd_[2];
};

// A data directory with the stored tables created from the catalogue.
class AccessTest : public ::testing::Test {
protected:
    // root_ ends with a slash; the three drive settings get the same folder in backslash form,
    // which tableDef paths must translate.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        // Windows spelling, as in the settings file.
        std::string win = root_;
        std::replace(win.begin(), win.end(), '/', '\\');
        settings_.CDRV1 = win;
        settings_.CDRV2 = win;
        settings_.CDRV4 = win;
    }

    // Resolves a file name under the data directory with realPath.
    std::string path(std::string_view file) const { return realPath(root_, file); }

    void create(TableId id) { createTable(tableDef(id), tableDef(id).path(settings_)); }

    // Appends rows of (field, value) pairs to a table opened exclusively.
    void fill(TableId id, const std::vector<std::vector<std::pair<std::string, Value>>>& rows) {
        xbase::Workspace ws;
        xbase::WorkArea* a =
            ws.use(tableDef(id).path(settings_), "FILL", xbase::OpenMode::Exclusive);
        ASSERT_NE(a, nullptr);
        for (const auto& row : rows) {
            ASSERT_TRUE(a->append());
            for (const auto& [name, v] : row)
                a->put(name, v);
        }
        a->commit();
        ws.closeAll();
    }

    // Gives the counter table one row holding csno, as the installation does.
    void setCounter(double csno) {
        create(TableId::Consec);
        fill(TableId::Consec, {{{"CSNO", Value::number(csno)}}});
    }

    // Reads the counter through a separate shared workspace, so it does not disturb the areas
    // under test; -1 signals that the open failed.
    double counter() {
        xbase::Workspace ws;
        xbase::WorkArea* a = ws.use(path("consec"), "C", xbase::OpenMode::Shared);
        EXPECT_NE(a, nullptr);
        if (!a)
            return -1;
        a->go(1);
        return a->get("CSNO").num();
    }

    QTemporaryDir dir_;
    std::string root_;
    Settings settings_;
    xbase::Workspace ws_;
    ScriptedPrompts prompts_;
    ManualClock clock_;
    // Declared after the workspace, prompts and clock, so those members are constructed before
    // TableAccess is given them.
    TableAccess access_{ws_, prompts_, clock_};
};

// Strips only trailing spaces, the padding of fixed-width fields.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

TEST_F(AccessTest, OpenReportsAMissingTableWithoutTryingToOpen) {
    // A missing file gives exactly one prompt, and no area is left open under the alias.
    EXPECT_FALSE(access_.OPEN(settings_.CDRV1, "COMPANY", "code", false, "COMPANY", "COMPANY"));
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].title, cp874("ส่วนการเปิดแฟ้ม"));
    EXPECT_EQ(prompts_.shown()[0].text, cp874("ไม่พบแฟ้ม COMPANY"));
    EXPECT_FALSE(ws_.isOpen("COMPANY"));

    // The report generator's display name.
    EXPECT_FALSE(access_.OPEN(settings_.CDRV1, "REPLIST", "code", false, cp874("ตารางรหัสรายงาน"),
                              "REPLIST", "RepList"));
    // The message names the display-name argument rather than the file.
    EXPECT_EQ(prompts_.shown().back().text, cp874("ไม่พบแฟ้ม ตารางรหัสรายงาน"));
}

TEST_F(AccessTest, OpenBuildsAMissingIndexAndFindsFilesWhateverTheirCase) {
    create(TableId::WData);
    const auto row = [](const char* number, const char* date, const char* time) {
        return std::vector<std::pair<std::string, Value>>{{"NUMBER", Value::text(number)},
                                                          {"DATE", Value::date(xbase::ctod(date))},
                                                          {"TIME", Value::text(time)}};
    };
    // Key order is date, then time, then number: 0000000004 at 07:59:59 on the first day, then 1
    // and 2 tied at 09:00:00 and split by NUMBER, then 3 on the later date.
    fill(TableId::WData,
         {row("0000000003", "02/01/2024", "08:00:00"), row("0000000001", "01/01/2024", "09:00:00"),
          row("0000000002", "01/01/2024", "09:00:00"),
          row("0000000004", "01/01/2024", "07:59:59")});
    // The screen spells the table in lower case.
    ASSERT_TRUE(access_.OPEN(settings_.CDRV2, "wdata", "DTOS(DATE)+TIME+NUMBER", false, "WDATA",
                             "WDATA", "WDATA"));
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_TRUE(existsNoCase(path("WDATA.ntx")));
    xbase::WorkArea* a = ws_.selected();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->alias(), "WDATA");
    std::vector<std::string> order;
    for (a->goTop(); !a->eof(); a->skip())
        order.push_back(a->get("NUMBER").str());
    EXPECT_EQ(order,
              (std::vector<std::string>{"0000000004", "0000000001", "0000000002", "0000000003"}));

    // Opening it again closes the old area and attaches the existing index.
    ASSERT_TRUE(access_.OPEN(tableDef(TableId::WData), settings_));
    EXPECT_EQ(ws_.areas().size(), 1u);
    EXPECT_EQ(ws_.selected()->indexCount(), 1);
    ws_.selected()->goTop();
    EXPECT_EQ(ws_.selected()->get("NUMBER").str(), "0000000004");
}

TEST_F(AccessTest, ExclusiveOpenRebuildsAnExistingIndex) {
    create(TableId::Company);
    fill(TableId::Company, {{{"CODE", Value::text("B")}}, {{"CODE", Value::text("A")}}});
    ASSERT_TRUE(access_.OPEN(tableDef(TableId::Company), settings_));
    ws_.closeAll();
    // Rows appended without the index make the index file stale.
    fill(TableId::Company, {{{"CODE", Value::text("0")}}});

    // The third argument asks for an exclusive open, which rebuilds the index; the stale index
    // would not hold the row "0", so the seek for it checks the rebuild.
    ASSERT_TRUE(access_.OPEN(tableDef(TableId::Company), settings_, true));
    xbase::WorkArea* a = ws_.selected();
    std::string codes;
    for (a->goTop(); !a->eof(); a->skip())
        codes += trimmed(a->get("CODE").str());
    EXPECT_EQ(codes, "0AB");
    EXPECT_TRUE(a->seek(Value::text("0")));
}

TEST_F(AccessTest, ScreenTablesOpenInOrderAndStopAtTheFirstFailure) {
    create(TableId::Company);
    create(TableId::Batching);
    create(TableId::WData); // DETAIL is missing
    ws_.use(tableDef(TableId::Company).path(settings_), "LEFTOVER");

    // openTables first closes whatever was open, including LEFTOVER, then opens in list order; it
    // stops at DETAIL, so WDATA is never tried and only one prompt appears.
    EXPECT_FALSE(access_.openTables(
        settings_, {TableId::Company, TableId::Batching, TableId::Detail, TableId::WData}));
    EXPECT_FALSE(ws_.isOpen("LEFTOVER"));
    EXPECT_TRUE(ws_.isOpen("COMPANY"));
    EXPECT_TRUE(ws_.isOpen("BATCHING"));
    EXPECT_FALSE(ws_.isOpen("WDATA"));
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, cp874("ไม่พบแฟ้ม DETAIL"));

    create(TableId::Detail);
    EXPECT_TRUE(access_.openTables(
        settings_, {TableId::Company, TableId::Batching, TableId::Detail, TableId::WData}));
    EXPECT_EQ(ws_.areas().size(), 4u);
    // The last table opened is left selected.
    EXPECT_EQ(ws_.selected()->alias(), "WDATA");
}

TEST_F(AccessTest, OpenOfATableHeldExclusivelyElsewhereGivesUpAfterItsLimit) {
    create(TableId::Formula);
    Signal ready, done;
    const pid_t child = startStation([&] {
        xbase::Workspace other;
        if (!other.use(tableDef(TableId::Formula).path(settings_), "FORMULA",
                       xbase::OpenMode::Exclusive))
            return 1;
        ready.post();
        done.wait();
        return 0;
    });
    ready.wait();
    // The limit is given in seconds; the manual clock records 300 ms of pauses without any real
    // wait.
    access_.setOpenLimit(0.3);
    EXPECT_FALSE(access_.OPEN(tableDef(TableId::Formula), settings_));
    EXPECT_EQ(clock_.pausedMs(), 300); // pausing between attempts until the limit
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0], (ScriptedPrompts::Shown{PromptKind::Info, cp874("ส่วนการเปิดแฟ้ม"),
                                                           cp874("ไม่สามารถเปิดแฟ้ม FORMULA")}));
    EXPECT_FALSE(ws_.isOpen("FORMULA"));
    done.post();
    EXPECT_EQ(stationExit(child), 0);

    // Once the other station has closed it, the open succeeds.
    EXPECT_TRUE(access_.OPEN(tableDef(TableId::Formula), settings_));
}

TEST_F(AccessTest, NetUseWaitsForAReleaseWithinItsLimit) {
    create(TableId::Unit);
    Signal ready, done;
    const pid_t child = startStation([&] {
        xbase::Workspace other;
        if (!other.use(tableDef(TableId::Unit).path(settings_), "UNIT", xbase::OpenMode::Exclusive))
            return 1;
        ready.post();
        done.wait();
        return 0;
    });
    ready.wait();
    // Shared, without limit: the other station ends while this one pauses,
    // and the next attempt opens the table.
    int exitCode = -1;
    // The hook releases the other station at the first pause and waits for it to end, so the next
    // attempt finds the table free.
    clock_.onPause([&](std::int64_t) {
        if (exitCode < 0) {
            done.post();
            exitCode = stationExit(child);
        }
    });
    // A limit of 0 retries without end; one pause of kRetryPauseMs shows that the second attempt
    // succeeded.
    EXPECT_TRUE(access_.NET_USE(tableDef(TableId::Unit).path(settings_), false, 0));
    EXPECT_TRUE(ws_.isOpen("UNIT"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(clock_.pausedMs(), kRetryPauseMs);
    // Alias defaults to the file name; either separator is accepted.
    std::string win = tableDef(TableId::Unit).path(settings_);
    std::replace(win.begin(), win.end(), '/', '\\');
    EXPECT_TRUE(access_.NET_USE(win, false, 1, "U2"));
    EXPECT_EQ(ws_.selected()->alias(), "U2");
}

TEST_F(AccessTest, RecLockZeroWaitsUntilTheOtherStationReleases) {
    create(TableId::Batching);
    fill(TableId::Batching, {{{"ITEM", Value::text("0001")}, {"STAT", Value::text("0")}}});
    Signal ready, done;
    const pid_t child = startStation([&] {
        xbase::Workspace other;
        xbase::WorkArea* a = other.use(tableDef(TableId::Batching).path(settings_), "BATCHING");
        if (!a)
            return 1;
        a->go(1);
        if (!a->lockRecord())
            return 2;
        ready.post();
        done.wait();
        a->put("STAT", Value::text("2"));
        a->commit();
        a->unlockAll();
        return 0;
    });
    ready.wait();
    xbase::WorkArea* a = ws_.use(tableDef(TableId::Batching).path(settings_), "BATCHING");
    ASSERT_NE(a, nullptr);
    a->go(1);
    // The other station writes and ends after this one has waited a second.
    int exitCode = -1;
    // The station is released only once the total pause reaches 1000 ms, so REC_LOCK(0) has to
    // keep retrying until then.
    clock_.onPause([&](std::int64_t) {
        if (clock_.pausedMs() == 1000) {
            done.post();
            exitCode = stationExit(child);
        }
    });
    EXPECT_TRUE(access_.REC_LOCK(0));
    // The lock came only after the other station's write.
    EXPECT_EQ(a->get("STAT").str(), "2");
    EXPECT_EQ(clock_.pausedMs(), 1000);
    a->unlockAll();
    EXPECT_EQ(exitCode, 0);
}

TEST_F(AccessTest, LocksAndAppendsGiveUpAfterAPositiveLimit) {
    create(TableId::Detail);
    fill(TableId::Detail, {{{"INDENT", Value::text("X")}}});
    // A second workspace in the same process holds the file lock, which is enough to block this
    // area.
    xbase::Workspace other;
    xbase::WorkArea* held = other.use(tableDef(TableId::Detail).path(settings_), "DETAIL");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->lockFile());

    xbase::WorkArea* a = ws_.use(tableDef(TableId::Detail).path(settings_), "DETAIL");
    ASSERT_NE(a, nullptr);
    a->go(1);
    EXPECT_FALSE(access_.REC_LOCK(1));
    // Limits are in seconds and the paused total is cumulative: 1000 ms for REC_LOCK(1), then 500
    // more for FIL_LOCK(0.5), giving 1500.
    EXPECT_EQ(clock_.pausedMs(), 1000);
    EXPECT_FALSE(access_.FIL_LOCK(0.5));
    EXPECT_EQ(clock_.pausedMs(), 1500);

    held->unlockAll();
    EXPECT_TRUE(access_.REC_LOCK(1));
    EXPECT_TRUE(access_.FIL_LOCK(1));
    a->unlockAll();

    // A new blank row becomes current.
    EXPECT_TRUE(access_.ADD_REC(0));
    EXPECT_EQ(a->recNo(), 2u);
    // The new row's INDENT is 24 blanks, the field's full width.
    EXPECT_EQ(a->get("INDENT").str(), std::string(24, ' '));
    a->unlockAll();

    // Nothing selected: nothing to lock.
    ws_.closeAll();
    // With no area selected, both calls fail.
    EXPECT_FALSE(access_.REC_LOCK(0));
    EXPECT_FALSE(access_.ADD_REC(0));
}

TEST_F(AccessTest, ESeekLandsAfterEveryKeyWithThePrefix) {
    create(TableId::Company);
    fill(TableId::Company, {{{"CODE", Value::text("AB2")}},
                            {{"CODE", Value::text("AA1")}},
                            {{"CODE", Value::text("AC1")}},
                            {{"CODE", Value::text("AB1")}},
                            {{"CODE", Value::text("A\xFF")}}});
    // In key order the codes are AA1, AB1, AB2, AC1 and A\xFF, since byte 0xFF sorts after every
    // letter.
    ASSERT_TRUE(access_.OPEN(tableDef(TableId::Company), settings_));
    xbase::WorkArea* a = ws_.selected();
    struct Case {
        std::string prefix;
        const char* lands; // nullptr: end of file
    } cases[] = {
        {"AB", "AC1"}, {"AA", "AB1"}, {"AA1", "AB1"},     {"A", nullptr},        {"AC", "A\xFF"},
        {"", nullptr}, {"0", "AA1"},  {"A\xFF", nullptr}, {"\xFF\xFF", nullptr},
    };
    // E_SEEK always returns true; it places the record after the last key that starts with the
    // prefix. "A" matches every key, so it lands at end of file, while "0" matches none and lands
    // on the first key above it, AA1.
    for (const auto& c : cases) {
        a->goTop();
        EXPECT_TRUE(access_.E_SEEK(c.prefix));
        if (c.lands) {
            ASSERT_FALSE(a->eof()) << c.prefix;
            EXPECT_EQ(trimmed(a->get("CODE").str()), c.lands) << c.prefix;
        } else {
            EXPECT_TRUE(a->eof()) << c.prefix;
        }
    }
}

TEST_F(AccessTest, ConsecReadsAndStoresTheCounter) {
    struct Case {
        double csno;
        const char* mode;
        double number;
        const char* result;
        double stored;
    } cases[] = {
        {41, "R", 0, "0000000041", 41},
        {41, "W", 0, "0000000041", 42},
        {41, "W", 100, "0000000041", 101},
        {41, "w", 0, "0000000041", 42},
        {12345678901.0, "R", 0, "2345678901", 12345678901.0},
        {0, "W", 0, "0000000000", 1},
    };
    // W returns the stored number and stores number+1 when number is given (100 gives 101), or
    // stored+1 otherwise; w acts like W; the result keeps the last ten digits, so 12345678901
    // reads as 2345678901.
    for (const auto& c : cases) {
        setCounter(c.csno);
        create(TableId::WData);
        ASSERT_TRUE(access_.OPEN(tableDef(TableId::WData), settings_));
        create(TableId::Company);
        ASSERT_TRUE(access_.OPEN(tableDef(TableId::Company), settings_));
        EXPECT_EQ(access_.CONSEC(settings_.CDRV1, c.mode, c.number), c.result) << c.csno;
        EXPECT_EQ(counter(), c.stored) << c.csno << " " << c.mode << " " << c.number;
        EXPECT_FALSE(ws_.isOpen("consec"));
        ASSERT_NE(ws_.selected(), nullptr);
        // Although COMPANY was opened last, CONSEC closes the counter table and leaves WDATA
        // selected.
        EXPECT_EQ(ws_.selected()->alias(), "WDATA"); // wdata made current
        ws_.closeAll();
    }
}

TEST_F(AccessTest, ConsecFallsBackToZerosWhenItCannotOpen) {
    // Missing file: nothing shown, at once.
    EXPECT_EQ(access_.CONSEC(settings_.CDRV1, "W", 0), "0000000000");
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_EQ(clock_.pausedMs(), 0);

    // Held by another station: zeros after the limit, nothing stored.
    setCounter(7);
    xbase::Workspace other;
    ASSERT_NE(other.use(path("consec"), "consec", xbase::OpenMode::Shared), nullptr);
    // Another area holding the counter table, even a shared one, keeps CONSEC from getting it;
    // CONSEC then gives up silently after 10000 ms, and the counter stays 7.
    EXPECT_EQ(access_.CONSEC(settings_.CDRV1, "W", 0), "0000000000");
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_EQ(clock_.pausedMs(), 10000); // after the open limit
    other.closeAll();
    EXPECT_EQ(counter(), 7);
}

TEST_F(AccessTest, TwoStationsTakingConsecNeverGetTheSameNumber) {
    setCounter(1);
    // Each station runs in its own process with a real clock and writes every number it takes to
    // its own file; 2 stations taking 150 numbers each must give 300 distinct numbers and a final
    // counter of 301.
    constexpr int kStations = 2, kTakes = 150;
    std::vector<std::string> out;
    std::vector<pid_t> kids;
    for (int s = 0; s < kStations; ++s) {
        out.push_back(root_ + "station" + std::to_string(s) + ".txt");
        const std::string file = out.back();
        kids.push_back(startStation([&, file] {
            xbase::Workspace ws;
            ScriptedPrompts prompts;
            SystemClock clock;
            TableAccess access(ws, prompts, clock);
            FILE* f = std::fopen(file.c_str(), "w");
            for (int i = 0; i < kTakes; ++i)
                std::fprintf(f, "%s\n", access.CONSEC(settings_.CDRV1, "W", 0).c_str());
            std::fclose(f);
            // A shown prompt turns into exit status 3, so a station that met a locking message
            // fails the test.
            return prompts.shown().empty() ? 0 : 3;
        }));
    }
    for (const pid_t k : kids)
        EXPECT_EQ(stationExit(k), 0);
    std::set<std::string> seen;
    for (auto& name : out) {
        FILE* f = std::fopen(name.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[64];
        while (std::fgets(line, sizeof line, f)) {
            // Each number is the first ten characters of its line; the newline is left out.
            const std::string v(line, 10);
            EXPECT_NE(v, "0000000000");
            EXPECT_TRUE(seen.insert(v).second) << "taken twice: " << v;
        }
        std::fclose(f);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kStations * kTakes));
    EXPECT_EQ(counter(), 1 + kStations * kTakes);
}

TEST_F(AccessTest, RecordAndLineKeysAreUniqueAndKeepTheRow) {
    create(TableId::WData);
    create(TableId::Detail);
    create(TableId::Batching);
    ManualClock manual(QDateTime(QDate(2024, 1, 15), QTime(8, 30, 5)));
    TableAccess access(ws_, prompts_, manual);
    // Random numbers: the first key's product is 2*3*4 = 24, the second 1000*1000*1000.
    std::deque<unsigned> randoms = {2, 3, 4, 1000, 1000, 1000, 65535, 65535, 65535, 7, 1, 1};
    access.setRandom([&] {
        const unsigned r = randoms.front();
        randoms.pop_front();
        return r;
    });
    // A key is the 14-digit clock time followed by the draws' product left-justified in ten
    // characters.
    const std::string taken = "20240115083005" + std::string("24        ");
    fill(TableId::Detail, {{{"INDENT", Value::text("A")}, {"INDENT2", Value::text("1")}},
                           {{"INDENT", Value::text(taken)}, {"INDENT2", Value::text("2")}}});
    fill(TableId::Batching,
         {{{"INDENT", Value::text(taken)},
           {"INDENT2", Value::text("20240115083005" + std::string("2814620920"))},
           {"ITEM", Value::text("0001")}}});
    ASSERT_TRUE(access.openTables(settings_, {TableId::Batching, TableId::Detail, TableId::WData}));
    xbase::WorkArea* detail = ws_.area("DETAIL");
    xbase::WorkArea* batching = ws_.area("BATCHING");
    detail->go(1);
    batching->go(1);

    // The first key is taken by an order line; the next one is used.
    const std::string key = access.INDENT();
    // The key built from 24 already exists, so the second product is used; the DETAIL record
    // position is kept and WDATA, the last table opened, stays selected.
    EXPECT_EQ(key, "20240115083005" + std::string("1000000000"));
    EXPECT_EQ(key.size(), 24u);
    EXPECT_EQ(detail->recNo(), 1u);
    EXPECT_EQ(ws_.selected()->alias(), "WDATA");

    // 65535^3 = 281462092005375: its first ten digits; the batch already has it.
    ws_.select("DETAIL");
    // 2814620920, the first ten digits of 65535^3, is already a BATCHING INDENT2, so the product 7
    // is used; the selection and BATCHING's position are both kept.
    const std::string line = access.INDENT2(taken);
    EXPECT_EQ(line, "20240115083005" + std::string("7         "));
    EXPECT_EQ(batching->recNo(), 1u);
    EXPECT_EQ(ws_.selected()->alias(), "DETAIL");
    EXPECT_TRUE(randoms.empty());

    // Two keys in the same second differ only in their last ten characters.
    access.setRandom([] { return 12345u; });
    const std::string k1 = access.makeKey();
    // At 400 ms the time part still names the same second; another 1000 ms brings it to 08:30:06.
    manual.advance(400);
    const std::string k2 = access.makeKey();
    EXPECT_EQ(k1.substr(0, 14), k2.substr(0, 14));
    manual.advance(1000);
    EXPECT_EQ(access.makeKey().substr(0, 14), "20240115083006");
}
