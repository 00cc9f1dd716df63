// Indexes: seeks on prefixes, walks across pages, keys that change, numeric
// and date keys, relations, and the .ntx header bytes.
#include "engine_fixture.h"
#include "xbase/dates.h"
#include "xbase/ntx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace xbase;
using enginetest::joinKey;
using enginetest::ScratchDir;

namespace {

// Checks the index file independently of the area: pages, order, every row once.
NtxVerify verifyFile(const std::string& base, WorkArea& area, const KeyFunction& key) {
    NtxIndex x;
    std::string why;
    EXPECT_EQ(x.open(base, false, why), NtxIndex::OpenResult::Ok) << why;
    const std::uint32_t n = area.recCount();
    // The callback gives verify each record's key as the area would compute it now. It calls
    // area.go, so after verify the area is left on whichever row was read last, not where the
    // caller had it.
    return x.verify(n, [&](std::uint32_t r, std::string& k) {
        area.go(r);
        Value v;
        key(area, v);
        k = v.str();
        // resize both pads and cuts. With keyLen 10, "A" becomes "A" and nine blanks, and a longer
        // value is truncated, so the callback always hands back a key exactly the width stored in
        // the file.
        k.resize(x.keyLen(), ' ');
        return true;
    });
}

// The file checks out, and a walk in index order gives the rows of codes
// (record number to CODE) sorted by code, then record number.
void expectIndexHolds(const std::string& base, WorkArea& a, const KeyFunction& key,
                      const std::map<std::uint32_t, std::string>& codes) {
    const NtxVerify v = verifyFile(base, a, key);
    EXPECT_TRUE(v.ok) << v.problem;
    EXPECT_EQ(v.entries, codes.size());
    // The CODE field's width is looked up by name because get("CODE").str() comes back
    // blank-padded to that width. Each code in the map must be no longer than the field for the
    // padding below to work.
    const std::size_t width = a.fields()[std::size_t(a.fieldIndex("CODE"))].width;
    std::vector<std::pair<std::string, std::uint32_t>> want;
    for (const auto& [r, c] : codes)
        want.push_back({c + std::string(width - c.size(), ' '), r});
    // Sorting the (padded code, record number) pairs orders ties by record number, which is the
    // order an index walk is expected to give for equal keys.
    std::sort(want.begin(), want.end());
    std::size_t i = 0;
    for (a.goTop(); !a.eof(); a.skip(), ++i) {
        // Stops the walk before it reads past want if the index yields more rows than the map
        // holds. The check after the loop catches a walk that stops short.
        ASSERT_LT(i, want.size());
        ASSERT_EQ(a.get("CODE").str(), want[i].first);
        ASSERT_EQ(a.recNo(), want[i].second);
    }
    EXPECT_EQ(i, want.size());
}

std::string randomCode(std::mt19937& rng, int len) {
    std::string s;
    for (int i = 0; i < len; ++i)
        s += static_cast<char>('A' + rng() % 6);
    return s;
}

// Each entry reads "CODE#recno". The backward walk runs from bottom to bof and is then reversed,
// so both directions can be compared to the same forward list.
std::vector<std::string> walk(WorkArea& a, bool backward) {
    std::vector<std::string> v;
    if (backward) {
        for (a.goBottom(); !a.bof(); a.skip(-1))
            v.push_back(a.get("CODE").str() + "#" + std::to_string(a.recNo()));
        std::reverse(v.begin(), v.end());
    } else {
        for (a.goTop(); !a.eof(); a.skip(1))
            v.push_back(a.get("CODE").str() + "#" + std::to_string(a.recNo()));
    }
    return v;
}

} // namespace

TEST(EngineIndex, SeekExactAndSoftComparePrefixes) {
    ScratchDir dir;
    Workspace::create(dir / "S", {{"CODE", 'C', 3, 0}});
    {
        Workspace ws;
        WorkArea* a = ws.use(dir / "S");
        // Record numbers follow append order: AC1 is 1, AB2 is 2, AA1 is 3 and AB1 is 4. In key
        // order the rows run AA1, AB1, AB2, AC1.
        for (const char* c : {"AC1", "AB2", "AA1", "AB1"}) {
            ASSERT_TRUE(a->append());
            a->put("CODE", Value::text(c));
        }
        a->createIndex(dir / "S", "CODE", joinKey({"CODE"}));
    }
    struct Case {
        const char* key;
        bool soft;
        bool found;
        const char* landsOn; // nullptr: end of file
    } cases[] = {
        {"AB", false, true, "AB1"},     {"AB2", false, true, "AB2"}, {"AB3", false, false, nullptr},
        {"AB3", true, false, "AC1"},    {"AC", true, true, "AC1"}, // the prefix after AB
        {"A", false, true, "AA1"},      {"", false, true, "AA1"},    {"AD", true, false, nullptr},
        {"AB1XYZ", false, true, "AB1"}, {"0", true, false, "AA1"},
    };
    // The index built above is reopened with addIndex under each open mode, and the same cases
    // must hold in both.
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        Workspace ws;
        WorkArea* a = ws.use(dir / "S", "", mode);
        a->addIndex(dir / "S", joinKey({"CODE"}));
        for (const auto& c : cases) {
            const bool got = a->seek(Value::text(c.key), c.soft);
            EXPECT_EQ(got, c.found) << c.key;
            EXPECT_EQ(a->found(), c.found) << c.key;
            if (c.landsOn) {
                EXPECT_FALSE(a->eof()) << c.key;
                EXPECT_EQ(a->get("CODE").str(), c.landsOn) << c.key;
            } else {
                EXPECT_TRUE(a->eof()) << c.key;
                // At end of file the record number is recCount() + 1, which is 5 for these four
                // rows.
                EXPECT_EQ(a->recNo(), 5u) << c.key;
            }
        }
        // After a seek the walk continues in key order from there.
        a->seek(Value::text("AB2"));
        a->skip(-1);
        EXPECT_EQ(a->get("CODE").str(), "AB1");
        // AB1 is second in key order (AA1, AB1, AB2, AC1), so keyNo reports 2.
        EXPECT_EQ(a->keyNo(), 2u);
        a->seek(Value::text("AB1"));
        a->skip(1);
        EXPECT_EQ(a->get("CODE").str(), "AB2");
    }
}

TEST(EngineIndex, WalksAndSeeksAcrossPagesOfADeepTree) {
    ScratchDir dir;
    // 100-byte keys: eight to a page, so 3,000 rows make a tree four levels deep.
    const std::vector<FieldDef> fields = {{"CODE", 'C', 6, 0}, {"PAD", 'C', 94, 0}};
    const KeyFunction key = joinKey({"CODE", "PAD"});
    std::mt19937 rng(7);
    // The multimap's keys are the 4-letter code plus two blanks, which is the 6-wide CODE field.
    // Equal keys keep insertion order, which is ascending record number, matching the index's tie
    // order. PAD stays blank, so it cannot change the order.
    std::multimap<std::string, std::uint32_t> expect;
    struct Variant {
        const char* name;
        bool builtByInserts;
        OpenMode mode;
    } variants[] = {{"one pass, shared", false, OpenMode::Shared},
                    {"inserts, shared", true, OpenMode::Shared},
                    {"one pass, exclusive", false, OpenMode::Exclusive},
                    {"inserts, exclusive", true, OpenMode::Exclusive}};
    for (const Variant& var : variants) {
        SCOPED_TRACE(var.name);
        // Each variant gets its own table name, for example DEEPIS for inserts, shared, so every
        // variant starts from a new file.
        const std::string t = dir / (std::string("DEEP") + (var.builtByInserts ? "I" : "P") +
                                     (var.mode == OpenMode::Shared ? "S" : "X"));
        Workspace::create(t, fields);
        Workspace ws;
        WorkArea* a = ws.use(t, "", var.mode);
        // When the index exists before the rows are appended, every append inserts into it one key
        // at a time. Otherwise the index is built in one pass after all 3000 rows exist.
        if (var.builtByInserts)
            a->createIndex(t, "CODE+PAD", key);
        expect.clear();
        // Reseeding gives every variant the same 3000 codes, so expect is rebuilt identically each
        // time.
        rng.seed(7);
        for (std::uint32_t r = 1; r <= 3000; ++r) {
            const std::string code = randomCode(rng, 4); // many duplicates
            ASSERT_TRUE(a->append());
            a->put("CODE", Value::text(code));
            expect.emplace(code + "  ", r);
        }
        a->unlockAll();
        if (!var.builtByInserts)
            a->createIndex(t, "CODE+PAD", key);

        std::vector<std::string> want;
        for (const auto& [k, r] : expect)
            want.push_back(k + "#" + std::to_string(r));
        EXPECT_EQ(walk(*a, false), want);
        EXPECT_EQ(walk(*a, true), want);
        // Long jumps land where single steps would.
        a->goTop();
        // Jumps of 7 from the top must land on every seventh entry of want. The bound i + 7 < size
        // keeps each jump inside the table.
        for (std::size_t i = 0; i + 7 < want.size(); i += 7) {
            ASSERT_EQ(a->get("CODE").str() + "#" + std::to_string(a->recNo()), want[i]);
            a->skip(7);
        }
        a->goBottom();
        // From the last of 3000 entries, 2999 steps back reach the first entry exactly without
        // setting bof. One more step back sets it.
        a->skip(-2999);
        EXPECT_EQ(a->get("CODE").str() + "#" + std::to_string(a->recNo()), want[0]);
        EXPECT_FALSE(a->bof());
        a->skip(-1);
        EXPECT_TRUE(a->bof());
        a->go(a->recCount());
        // From the last record number, skipping 3000 overshoots to eof. Stepping back from eof
        // must then land on the last entry in key order, which need not be that record.
        a->skip(3000);
        EXPECT_TRUE(a->eof());
        a->skip(-1);
        EXPECT_EQ(a->get("CODE").str() + "#" + std::to_string(a->recNo()), want.back());

        // Every code and every prefix of three, present or not: the first
        // entry at or after it, whether it sits in a leaf or a branch page,
        // and the walk goes on from there.
        std::set<std::string> probes;
        for (const auto& [k, r] : expect) {
            probes.insert(k.substr(0, 4));
            probes.insert(k.substr(0, 3));
            // A Z never occurs in a code, so prefix + "Z" is never present. It sorts after every
            // code sharing the prefix, so the seek lands on the first entry of the next prefix, or
            // on eof.
            probes.insert(k.substr(0, 3) + "Z");
        }
        for (const std::string& p : probes) {
            const auto it = expect.lower_bound(p);
            // lower_bound gives the first key at or after the probe. "there" holds when that key
            // starts with the probe, the same prefix rule the soft seek reports through its
            // result.
            const bool there = it != expect.end() && it->first.compare(0, p.size(), p) == 0;
            ASSERT_EQ(a->seek(Value::text(p), true), there) << p;
            if (it == expect.end()) {
                EXPECT_TRUE(a->eof()) << p;
                continue;
            }
            ASSERT_EQ(a->get("CODE").str() + "#" + std::to_string(a->recNo()),
                      it->first + "#" + std::to_string(it->second))
                << p;
            a->skip(1);
            // The next step must reach the multimap successor, which checks that the walk carries
            // on correctly from wherever the seek landed.
            const auto after = std::next(it);
            if (after == expect.end())
                EXPECT_TRUE(a->eof()) << p;
            else
                EXPECT_EQ(a->recNo(), after->second) << p;
        }

        // The file itself, read by a second open.
        ws.closeAll();
        WorkArea* b = ws.use(t);
        const NtxVerify v = verifyFile(t, *b, key);
        EXPECT_TRUE(v.ok) << v.problem;
        // With eight keys to a page, 3000 entries cannot fit in fewer than three levels.
        EXPECT_GE(v.depth, 3);
        EXPECT_EQ(v.entries, 3000u);
    }
}

TEST(EngineIndex, BuildReadsEveryRowOfALargeFile) {
    // More rows than one reading pass takes, some of them appended after the
    // file was opened (and so past what the open mapped).
    ScratchDir dir;
    const std::string t = dir / "BIG";
    Workspace::create(t, {{"CODE", 'C', 8, 0}, {"PAD", 'C', 31, 0}});
    const KeyFunction key = joinKey({"CODE"});
    // 7919 shares no factor with 100000, so r * 7919 % 100000 differs for every r below 100000.
    // Each row's code is therefore unique and a seek finds exactly that row. For example, r = 1
    // gives "10007919".
    auto codeOf = [](std::uint32_t r) { return std::to_string(10000000 + (r * 7919) % 100000); };
    const std::uint32_t before = 60000, after = 500;
    for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        Workspace ws;
        WorkArea* a = ws.use(t, "", mode);
        // Starting at recCount() + 1 appends only the rows still missing up to row 60000.
        for (std::uint32_t r = a->recCount() + 1; r <= before; ++r) {
            ASSERT_TRUE(a->append());
            a->put("CODE", Value::text(codeOf(r)));
        }
        ws.closeAll();
        // Reopening before the last 500 appends puts those rows past what this open first saw,
        // which is the case the build must still read.
        a = ws.use(t, "", mode);
        for (std::uint32_t r = before + 1; r <= before + after; ++r) {
            ASSERT_TRUE(a->append());
            a->put("CODE", Value::text(codeOf(r)));
        }
        a->unlockAll();
        a->createIndex(t, "CODE", key);
        // The probes cover the first row, rows in the middle, the last row before the reopen, and
        // the first and last rows after it.
        for (std::uint32_t r : {1u, 26887u, 52500u, before, before + 1, before + after}) {
            ASSERT_TRUE(a->seek(Value::text(codeOf(r)))) << r;
            EXPECT_EQ(a->recNo(), r);
        }
        ws.closeAll();
        a = ws.use(t);
        const NtxVerify v = verifyFile(t, *a, key);
        EXPECT_TRUE(v.ok) << v.problem;
        EXPECT_EQ(v.entries, before + after);
        ws.closeAll();
        // The table is deleted and recreated so that the next open mode starts from an empty
        // table.
        std::filesystem::remove(t + ".dbf");
        Workspace::create(t, {{"CODE", 'C', 8, 0}, {"PAD", 'C', 31, 0}});
    }
}

TEST(EngineIndex, KeysThatChangeMoveTheirEntries) {
    ScratchDir dir;
    const std::string t = dir / "CHG";
    Workspace::create(t, {{"CODE", 'C', 40, 0}, {"N", 'N', 5, 0}});
    const KeyFunction key = joinKey({"CODE"});
    std::mt19937 rng(11);
    std::map<std::uint32_t, std::string> codes;
    {
        Workspace ws;
        WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
        for (std::uint32_t r = 1; r <= 1500; ++r) {
            ASSERT_TRUE(a->append());
            const std::string c = randomCode(rng, 5);
            a->put("CODE", Value::text(c));
            codes[r] = c;
        }
        a->createIndex(t, "CODE", key);
        // Many changes, including back to the same key and to keys that empty
        // whole pages, so that pages borrow and merge.
        for (int i = 0; i < 4000; ++i) {
            // A random row from 1 to 1500 is picked, so the same row can change many times.
            const std::uint32_t r = 1 + rng() % 1500;
            a->go(r);
            const std::string c =
                i % 3 == 0 ? codes[r] : (i < 2000 ? "ZZ" : "") + randomCode(rng, 5);
            a->put("CODE", Value::text(c));
            a->put("N", Value::number(i));
            codes[r] = c;
            // A commit every 500 changes means many changes are pending between commits.
            if (i % 500 == 0)
                a->commit();
        }
        a->commit();
    }
    Workspace ws;
    WorkArea* a = ws.use(t);
    a->addIndex(t, key);
    expectIndexHolds(t, *a, key, codes);
    // After a change the next skip goes on from the row's new place.
    a->goTop();
    const std::uint32_t firstRec = a->recNo();
    // "ZZZZZZZ" sorts after every code here, since codes use only A to F after any "ZZ". That
    // makes this row last in key order, so the next skip reaches eof.
    a->put("CODE", Value::text("ZZZZZZZ"));
    a->skip(1);
    EXPECT_TRUE(a->eof());
    a->go(firstRec);
    // Stepping back from the moved row must give the entry before its new place, not the row
    // itself.
    a->skip(-1);
    EXPECT_NE(a->get("CODE").str().substr(0, 7), "ZZZZZZZ");
}

TEST(EngineIndex, KeysLeavingOneEndEmptyWholeSubtrees) {
    // Eight keys to a page: rows leaving one end in order empty leaves and
    // then branch pages, which borrow from and merge with their neighbours.
    ScratchDir dir;
    const std::vector<FieldDef> fields = {{"CODE", 'C', 6, 0}, {"PAD", 'C', 94, 0}};
    const KeyFunction key = joinKey({"CODE", "PAD"});
    const std::uint32_t rows = 2000, moved = 1950;
    struct Variant {
        const char* name;
        bool fromLow; // rows leave the low end for the high one, or back
    } variants[] = {{"low end empties", true}, {"high end empties", false}};
    for (const Variant& var : variants) {
        SCOPED_TRACE(var.name);
        const std::string t = dir / (var.fromLow ? "LOW" : "HIGH");
        Workspace::create(t, fields);
        std::map<std::uint32_t, std::string> codes;
        {
            Workspace ws;
            WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
            for (std::uint32_t r = 1; r <= rows; ++r) {
                ASSERT_TRUE(a->append());
                // Codes run "B10001" to "B12000", all six characters long, and they start in
                // record order.
                codes[r] = "B" + std::to_string(10000 + r);
                a->put("CODE", Value::text(codes[r]));
            }
            a->createIndex(t, "CODE+PAD", key);
            for (std::uint32_t i = 0; i < moved; ++i) {
                // With fromLow, rows 1 up to 1950 become "C" codes, one at a time from the lowest
                // entry up. Otherwise rows 2000 down to 51 become "A" codes from the highest entry
                // down. Either way 50 "B" rows remain in the middle.
                const std::uint32_t r = var.fromLow ? 1 + i : rows - i;
                a->go(r);
                codes[r] = (var.fromLow ? "C" : "A") + std::to_string(10000 + r);
                a->put("CODE", Value::text(codes[r]));
                // A commit after every change writes out each step of the shrinking end.
                a->commit();
            }
        }
        Workspace ws;
        WorkArea* a = ws.use(t);
        a->addIndex(t, key);
        expectIndexHolds(t, *a, key, codes);
    }
}

TEST(EngineIndex, NumericDateAndUniqueKeys) {
    ScratchDir dir;
    const std::string t = dir / "NUM";
    Workspace::create(t, {{"V", 'N', 8, 2}, {"D", 'D', 8, 0}, {"C", 'C', 2, 0}});
    Workspace ws;
    WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
    // Record numbers follow this list: -3.5 is record 2, 7.5 is record 8, and -120.25 is the
    // smallest value.
    const double values[] = {5, -3.5, 120.25, 0, -120.25, -0.01, 99999.99, 7.5};
    int day = 0;
    for (double v : values) {
        ASSERT_TRUE(a->append());
        a->put("V", Value::number(v));
        // Row 4 (day 3) gets the empty date. Every other row gets a distinct date, with month 1 +
        // day and day of month 28 - day. For example, day 1 gives 2020-02-27, which is sought
        // below.
        a->put("D", Value::date(day == 3 ? 0 : toDayNumber(2020, 1 + day % 12, 28 - day)));
        a->put("C", Value::text(day % 2 ? "X" : "Y"));
        ++day;
    }
    a->createIndex(dir / "NUMV", "V", [](const WorkArea& w, Value& out) { out = w.get("V"); });
    std::vector<double> got;
    for (a->goTop(); !a->eof(); a->skip())
        got.push_back(a->get("V").num());
    std::vector<double> want(std::begin(values), std::end(values));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(a->seek(Value::number(-3.5)));
    EXPECT_EQ(a->recNo(), 2u);
    // No row holds 6, so the soft seek reports not found and lands on the next larger value, 7.5.
    EXPECT_FALSE(a->seek(Value::number(6), true));
    EXPECT_EQ(a->get("V").num(), 7.5);

    a->createIndex(dir / "NUMD", "D", [](const WorkArea& w, Value& out) { out = w.get("D"); });
    std::vector<std::string> dates;
    for (a->goTop(); !a->eof(); a->skip())
        dates.push_back(dtos(a->get("D").day()));
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    EXPECT_EQ(dates.front(), "        "); // the empty date sorts first
    EXPECT_TRUE(a->seek(Value::date(toDayNumber(2020, 2, 27))));

    // A unique index keeps the first row of each key.
    a->createIndex(dir / "NUMC", "C", joinKey({"C"}), true);
    std::vector<std::uint32_t> recs;
    for (a->goTop(); !a->eof(); a->skip())
        recs.push_back(a->recNo());
    // Odd days carry "X" and even days "Y", so record 2 is the first X and record 1 the first Y. X
    // sorts first, giving 2 then 1.
    EXPECT_EQ(recs, (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(a->indexCount(), 3);
    EXPECT_EQ(a->indexKey(1), "V");
    // Order numbers count from 1 in the order the indexes were created, so order 1 is the V index.
    // Order 0 walks in plain record order.
    a->setOrder(1);
    a->goTop();
    EXPECT_EQ(a->get("V").num(), -120.25);
    a->setOrder(0);
    a->goTop();
    EXPECT_EQ(a->recNo(), 1u);
}

TEST(EngineIndex, HeaderAndPageBytes) {
    ScratchDir dir;
    const std::string t = dir / "HDR";
    Workspace::create(t, {{"CODE", 'C', 10, 0}});
    Workspace ws;
    WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
    for (const char* c : {"B", "A"}) {
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text(c));
    }
    a->createIndex(t, "CODE", joinKey({"CODE"}));
    ws.closeAll();
    const std::string f = enginetest::readFile(t + ".ntx");
    // Two rows fit in one page, so the file is a 1024-byte header followed by one root page at
    // 1024.
    ASSERT_EQ(f.size(), 2048u);
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(f[at]) |
                                     (static_cast<unsigned char>(f[at + 1]) << 8));
    };
    EXPECT_EQ(u16(0), 6u);    // signature
    EXPECT_EQ(u16(4), 1024u); // root page offset (low half)
    // An item of 18 bytes is a 4-byte child, a 4-byte record number and the 10-byte key.
    EXPECT_EQ(u16(12), 18u);  // item size
    EXPECT_EQ(u16(14), 10u);  // key size
    EXPECT_EQ(u16(16), 0u);   // decimals
    EXPECT_EQ(u16(18), 50u);  // keys per page
    EXPECT_EQ(u16(20), 25u);  // half page
    EXPECT_EQ(f.substr(22, 5), std::string("CODE\0", 5));
    EXPECT_EQ(f[278], 0);
    // Root page: two entries, each (child, recno, key) at the offsets listed.
    EXPECT_EQ(u16(1024), 2u);
    const unsigned first = u16(1026);
    // The entry offsets are relative to the page start. Adding 4 skips the child field to reach
    // the record number: "A" is record 2.
    EXPECT_EQ(f.substr(1024 + first + 4, 14), std::string("\x02\0\0\0A         ", 14));
    const unsigned second = u16(1028);
    // The second entry is read whole: a zero child field, record 1, and key "B" padded to 10.
    EXPECT_EQ(f.substr(1024 + second, 18), std::string("\0\0\0\0\x01\0\0\0B         ", 18));
    // Reopening an exclusive table keeps the counter moving on each write.
    Workspace ws2;
    a = ws2.use(t);
    a->addIndex(t, joinKey({"CODE"}));
    ASSERT_TRUE(a->append());
    a->put("CODE", Value::text("C"));
    a->commit();
    ws2.closeAll();
    const std::string g = enginetest::readFile(t + ".ntx");
    EXPECT_NE(g.substr(2, 2), f.substr(2, 2));
    // Bytes 12 to 277 are compared, covering the sizes and the key expression, while only bytes 2
    // and 3 are expected to change.
    EXPECT_EQ(g.substr(12, 266), f.substr(12, 266)); // sizes and expression untouched
}

TEST(EngineRelations, ChildFollowsParent) {
    ScratchDir dir;
    Workspace::create(dir / "DETAIL", {{"FORMULA", 'C', 10, 0}});
    Workspace::create(dir / "FORMULA", {{"CODE", 'C', 10, 0}, {"NAME", 'C', 10, 0}});
    Workspace ws;
    WorkArea* f = ws.use(dir / "FORMULA");
    // In FORMULA, F2 is record 1 and F1 is record 2. DETAIL also refers to F9, which has no row
    // there.
    for (const char* c : {"F2", "F1"}) {
        ASSERT_TRUE(f->append());
        f->put("CODE", Value::text(c));
        f->put("NAME", Value::text(std::string("name ") + c));
    }
    f->unlockAll();
    f->createIndex(dir / "FORMULA", "CODE", joinKey({"CODE"}));
    WorkArea* d = ws.use(dir / "DETAIL");
    for (const char* c : {"F1", "F9", "F2"}) {
        ASSERT_TRUE(d->append());
        d->put("FORMULA", Value::text(c));
    }
    d->unlockAll();
    // Once the relation is set, each move of d seeks f with d's FORMULA value. Where no code
    // matches, f is left at eof, which gives "-" for F9.
    d->setRelation(*f, joinKey({"FORMULA"}), "DETAIL->FORMULA");
    std::vector<std::string> names;
    for (d->goTop(); !d->eof(); d->skip())
        names.push_back(f->eof() ? "-" : f->get("NAME").str());
    EXPECT_EQ(names, (std::vector<std::string>{"name F1   ", "-", "name F2   "}));
    EXPECT_TRUE(f->eof()); // the parent at end of file takes the child there too
    d->go(3);
    EXPECT_TRUE(f->found());
    d->clearRelations();
    // Without the relation, moving d no longer moves f, so f stays on F2 from the go(3) above.
    d->go(1);
    EXPECT_EQ(f->get("CODE").str(), "F2        ");
    d->setRelation(*f, joinKey({"FORMULA"}), "DETAIL->FORMULA");
    ws.close("FORMULA"); // closing the child drops the relation safely
    d->goTop();
    d->skip();
    // After its child area is closed, d still walks its own rows normally.
    EXPECT_EQ(d->recNo(), 2u);
}

TEST(EngineIndex, EmptyTableWithAnIndexFillsAndEmptiesAgain) {
    ScratchDir dir;
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
        const std::string t = dir / (mode == OpenMode::Shared ? "EMPTY1" : "EMPTY2");
        Workspace::create(t, {{"CODE", 'C', 8, 0}});
        Workspace ws;
        WorkArea* a = ws.use(t, "", mode);
        a->createIndex(t, "CODE", joinKey({"CODE"}));
        // On an empty table, goTop sets both eof and bof.
        a->goTop();
        EXPECT_TRUE(a->eof());
        EXPECT_TRUE(a->bof());
        EXPECT_FALSE(a->seek(Value::text("A"), true));
        EXPECT_TRUE(a->eof());
        a->skip(-1);
        EXPECT_TRUE(a->bof());
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("M"));
        a->goBottom();
        EXPECT_EQ(a->get("CODE").str(), "M       ");
        EXPECT_TRUE(a->seek(Value::text("M")));
        // The only key changes to something else, then the row is packed away.
        a->put("CODE", Value::text("B"));
        a->setDeleted(true);
        a->unlockAll();
        EXPECT_FALSE(a->seek(Value::text("M")));
        EXPECT_TRUE(a->seek(Value::text("B")));
        // pack runs only in the exclusive case. After it, no rows remain and the index walk is
        // empty.
        if (mode == OpenMode::Exclusive) {
            a->pack();
            EXPECT_EQ(a->recCount(), 0u);
            a->goTop();
            EXPECT_TRUE(a->eof());
        }
    }
}
