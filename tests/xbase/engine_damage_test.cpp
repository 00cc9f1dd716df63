// Damaged files: the engine reports a clear error or reads what is really
// there, never crashes, never writes over a file it could not read, and
// rebuilds an index it cannot trust from its key.
#include "engine_fixture.h"
#include "xbase/error.h"
#include "xbase/ntx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace xbase;
using enginetest::joinKey;
using enginetest::ScratchDir;

namespace {

// Row count shared by the fixture, the index walk and the expected counts. It is also the modulus
// for the codes: 37 and 400 share no factor, so (i * 37) % 400 visits 0..399 once each, giving 400
// distinct keys K1000..K1399 that are written out of key order.
constexpr int kRows = 400;

// Reads a little-endian 16-bit value, low byte first. For example, bytes 0x60 0xEA give 0xEA60 =
// 60000. operator[] is unchecked, so at + 1 must lie inside s.
unsigned u16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
// Joins two little-endian halves, the one at `at` being the low half.
std::uint32_t u32(const std::string& s, std::size_t at) {
    return u16(s, at) | (static_cast<std::uint32_t>(u16(s, at + 2)) << 16);
}
// Writes v little-endian over two existing bytes and does not grow s. Only the low 16 bits survive
// the char casts.
void put16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
// Splits v into halves and writes the low half first, mirroring u32.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A table of kRows rows with a memo and a two-level index on CODE.
struct Fixture {
    // dir is declared before t, so it is already built when t's initializer joins it with the base
    // name. The tests append ".dbf", ".dbt" and ".ntx" to t.
    ScratchDir dir;
    std::string t = dir / "GOOD";
    // CODE is 20 wide, QTY 8 wide with 2 decimals, and NOTE is a 10-wide memo pointer. That gives
    // records of 1 + 20 + 8 + 10 = 39 bytes, with the deletion flag first. Row r holds QTY r - 1,
    // which the truncation test checks at the bottom row.
    Fixture() {
        Workspace::create(t, {{"CODE", 'C', 20, 0}, {"QTY", 'N', 8, 2}, {"NOTE", 'M', 10, 0}});
        Workspace ws;
        WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
        for (int i = 0; i < kRows; ++i) {
            a->append();
            a->put("CODE", Value::text("K" + std::to_string((i * 37) % kRows + 1000)));
            a->put("QTY", Value::number(i));
            a->put("NOTE", Value::text("note " + std::to_string(i)));
        }
        a->createIndex(t, "CODE", joinKey({"CODE"}));
    }
    // Damage is done in memory on the whole file, then written back. The method is const because
    // it touches only the disk.
    void mutate(const std::string& ext, const std::function<void(std::string&)>& f) const {
        std::string s = enginetest::readFile(t + ext);
        f(s);
        enginetest::writeFile(t + ext, s);
    }
};

// A seek finds its row, and the walk in index order lists every row once, in
// key order.
void expectTrueIndex(WorkArea& a) {
    // CODE is padded to 20 bytes, so only the first five characters are compared.
    EXPECT_TRUE(a.seek(Value::text("K1234")));
    EXPECT_EQ(a.get("CODE").str().substr(0, 5), "K1234");
    std::string prev;
    int n = 0;
    // The strict less-than fails on a repeated or out-of-order key. The count check catches rows
    // that are missing. With 400 distinct codes, the two checks together mean each row appears
    // exactly once.
    for (a.goTop(); !a.eof(); a.skip()) {
        const std::string c = a.get("CODE").str();
        ASSERT_LT(prev, c);
        prev = c;
        ++n;
    }
    EXPECT_EQ(n, kRows);
}

} // namespace

// The offsets follow the dBase layout. The 32-byte header holds the record count at 4, the header
// length at 8 and the record length at 10. Field descriptors of 32 bytes follow, with the name at
// 0, the type at 11 and the width at 16. So 32 + 16 is CODE's width, 64 + 11 is QTY's type, and a
// record length of 12 is below the 39 the fields need.
TEST(EngineDamage, TablesThatCannotBeReadAreReportedAndLeftAlone) {
    const Fixture fx;
    const std::string good = enginetest::readFile(fx.t + ".dbf");
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"cut inside the header", [](std::string& s) { s.resize(20); }},
        {"cut inside the descriptors", [](std::string& s) { s.resize(50); }},
        {"empty file", [](std::string& s) { s.clear(); }},
        {"version byte", [](std::string& s) { s[0] = 0x42; }},
        {"header length past the end", [](std::string& s) { put16(s, 8, 60000); }},
        {"header length too small", [](std::string& s) { put16(s, 8, 40); }},
        {"record shorter than its fields", [](std::string& s) { put16(s, 10, 12); }},
        {"field of width zero", [](std::string& s) { s[32 + 16] = 0; }},
        {"unknown field type", [](std::string& s) { s[64 + 11] = 'X'; }},
        {"date field of width 3",
         [](std::string& s) {
             s[64 + 11] = 'D';
             s[64 + 16] = 3;
         }},
        {"nameless field", [](std::string& s) { s[32] = 0; }},
    };
    // Each case starts from the untouched bytes, so no damage carries over from an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::writeFile(fx.t + ".dbf", good);
        fx.mutate(".dbf", c.damage);
        // The snapshot is taken after the damage, so the final check proves that the failed open
        // wrote nothing back.
        const std::string before = enginetest::readFile(fx.t + ".dbf");
        Workspace ws;
        try {
            ws.use(fx.t);
            ADD_FAILURE() << "opened a damaged table";
        } catch (const Error& e) {
            EXPECT_EQ(e.record().genCode, EG_CORRUPTION);
            EXPECT_FALSE(e.record().description.empty());
        }
        EXPECT_EQ(enginetest::readFile(fx.t + ".dbf"), before);
    }
}

TEST(EngineDamage, TablesAreReadByWhatIsReallyThere) {
    const Fixture fx;
    const std::string good = enginetest::readFile(fx.t + ".dbf");
    const std::string goodIndex = enginetest::readFile(fx.t + ".ntx");
    // Both values come from the undamaged header and stay valid for every case, because no case
    // touches bytes 8 to 11.
    const std::size_t hdr = u16(good, 8), rec = u16(good, 10);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::uint32_t rows;
    } cases[] = {
        {"cut in the middle of record 11", [&](std::string& s) { s.resize(hdr + rec * 10 + 7); },
         10},
        {"count far beyond the file", [](std::string& s) { put32(s, 4, 1000000); }, kRows},
        {"no end mark", [](std::string& s) { s.pop_back(); }, kRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enginetest::writeFile(fx.t + ".dbf", good);
        // The index is restored too, because the previous case may have rebuilt it for fewer rows.
        enginetest::writeFile(fx.t + ".ntx", goodIndex);
        fx.mutate(".dbf", c.damage);
        Workspace ws;
        WorkArea* a = ws.use(fx.t);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->recCount(), c.rows);
        a->goBottom();
        EXPECT_EQ(a->recNo(), c.rows);
        // The last row r holds QTY r - 1, so this shows the bottom row really is the last whole
        // record.
        EXPECT_EQ(a->get("QTY").num(), c.rows - 1);
        a->go(c.rows + 1);
        EXPECT_TRUE(a->eof());
        // The index lists rows the table no longer has: it is rebuilt.
        a->addIndex(fx.t, joinKey({"CODE"}));
        // The count must equal the rows that are really present. For the cut case, entries for
        // rows 11..400 must be gone after the rebuild.
        int n = 0;
        for (a->goTop(); !a->eof(); a->skip())
            ++n;
        EXPECT_EQ(n, int(c.rows));
    }
}

TEST(EngineDamage, BadFieldContentsAndMemoPointers) {
    const Fixture fx;
    const std::string good = enginetest::readFile(fx.t + ".dbf");
    const std::size_t hdr = u16(good, 8), rec = u16(good, 10);
    fx.mutate(".dbf", [&](std::string& s) {
        // Within a record, QTY spans bytes 21..28 and NOTE spans 29..38, after the deletion flag
        // and the 20 CODE bytes. Adding rec moves to the next row.
        s.replace(hdr + 1 + 20, 8, "12x.!@#$");              // row 1: junk number
        s.replace(hdr + rec + 1 + 28, 10, "  99999999");     // row 2: memo past the .dbt
        s.replace(hdr + 2 * rec + 1 + 28, 10, "abc       "); // row 3: not a block number
    });
    // The memo file is shortened by 700 bytes, so the memos stored last are partly or wholly gone.
    fx.mutate(".dbt", [](std::string& s) { s.resize(s.size() - 700); }); // last memos cut
    Workspace ws;
    WorkArea* a = ws.use(fx.t);
    a->go(1);
    EXPECT_EQ(a->get("QTY").num(), 12); // read as far as it is a number
    a->go(2);
    EXPECT_EQ(a->get("NOTE").str(), "");
    a->go(3);
    EXPECT_EQ(a->get("NOTE").str(), "");
    // Each original note is at most 8 characters ("note 399"). Whether a memo survived, was cut or
    // was lost, a read must never run on past it.
    for (std::uint32_t r = 4; r <= kRows; ++r) {
        a->go(r);
        EXPECT_LE(a->get("NOTE").str().size(), 8u);
    }
    // A new memo goes after what the file really holds.
    a->go(4);
    a->put("NOTE", Value::text(std::string(600, 'n')));
    a->go(5);
    a->put("NOTE", Value::text("short"));
    a->commit();
    // Both rows are read back after the commit. This shows the 600-byte memo and the later short
    // one did not overlap.
    a->go(4);
    EXPECT_EQ(a->get("NOTE").str(), std::string(600, 'n'));
    a->go(5);
    EXPECT_EQ(a->get("NOTE").str(), "short");

    // Once its memo file is gone, a table with a memo field must refuse to open rather than open
    // without it.
    std::filesystem::remove(fx.t + ".dbt");
    ws.closeAll();
    EXPECT_THROW(ws.use(fx.t), Error);
}

TEST(EngineDamage, IndexesThatCannotBeTrustedAreRebuilt) {
    const Fixture fx;
    const std::string good = enginetest::readFile(fx.t + ".ntx");
    // In the .ntx header, the signature is at 0, the root page offset at 4, the key size at 14 and
    // the key expression at 22. On a page, the key count is at 0 and item offsets start at 2. Each
    // item starts with a child page pointer followed by a record number. A nonzero first child
    // means the root is a branch.
    const std::uint32_t root = u32(good, 4);
    ASSERT_GT(u32(good, root + u16(good, root + 2)), 0u) << "fixture needs a branch root";
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool headerDamaged;
    } cases[] = {
        {"signature", [](std::string& s) { put16(s, 0, 0x4242); }, true},
        {"root outside the file", [](std::string& s) { put32(s, 4, 0x7FFFFC00); }, true},
        {"root not on a page", [](std::string& s) { put32(s, 4, 1500); }, true},
        {"key size", [](std::string& s) { put16(s, 14, 0); }, true},
        {"file cut to its header", [](std::string& s) { s.resize(1024); }, true},
        {"child pointer outside the file",
         [&](std::string& s) { put32(s, root + u16(s, root + 2), 0x00FFFC00); }, false},
        {"child pointer to the root (loop)",
         [&](std::string& s) { put32(s, root + u16(s, root + 4), root); }, false},
        {"two pages pointing at each other",
         [&](std::string& s) {
             const std::uint32_t child = u32(s, root + u16(s, root + 2));
             // Turn the first leaf into a branch that points back up.
             for (int i = 0; i <= 32; ++i)
                 put32(s, child + u16(s, child + 2 + 2 * i), root);
         },
         false},
        {"item offset outside its page", [&](std::string& s) { put16(s, root + 2, 1020); }, false},
        {"too many keys on a page", [&](std::string& s) { put16(s, root, 900); }, false},
        {"entry for a record past the end",
         [&](std::string& s) { put32(s, 1024 + u16(s, 1026) + 4, 99999); }, false},
        {"later pages cut off", [](std::string& s) { s.resize(s.size() - 3000); }, false},
        {"built on another key", [](std::string& s) { std::memcpy(&s[22], "QTY\0", 4); }, false},
    };
    // Each damage is tried in both open modes, so the rebuild has to work whether the area is
    // shared or exclusive.
    for (const auto& c : cases)
        for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(mode == OpenMode::Shared ? "shared" : "exclusive");
            enginetest::writeFile(fx.t + ".ntx", good);
            fx.mutate(".ntx", c.damage);
            Workspace ws;
            WorkArea* a = ws.use(fx.t, "", mode);
            ASSERT_NE(a, nullptr);
            // These cases break the header itself, so addIndex cannot read the expression. It must
            // throw and leave nothing attached.
            if (c.headerDamaged) {
                // Without the expression there is nothing to rebuild from.
                EXPECT_THROW(a->addIndex(fx.t, joinKey({"CODE"})), Error);
                EXPECT_EQ(a->indexCount(), 0);
            }
            // An explicit expression and key function give the engine what it needs to rebuild,
            // whatever the file says.
            a->attachIndex(fx.t, "CODE", joinKey({"CODE"}));
            ASSERT_EQ(a->indexCount(), 1);
            expectTrueIndex(*a);
            EXPECT_EQ(a->indexKey(1), "CODE");
            ws.closeAll();
            // The file is reopened on its own after closeAll. This checks the rebuilt index that
            // reached the disk, not only the one held in memory.
            NtxIndex x;
            std::string why;
            ASSERT_EQ(x.open(fx.t, false, why), NtxIndex::OpenResult::Ok) << why;
            const NtxVerify v = x.verify(kRows);
            EXPECT_TRUE(v.ok) << v.problem;
        }
}

TEST(EngineDamage, WithoutAKeyADamagedIndexIsAnErrorNotACrash) {
    const Fixture fx;
    // This breaks only the root's first child pointer, so the header still describes a valid key.
    fx.mutate(".ntx", [](std::string& s) {
        const std::uint32_t root = u32(s, 4);
        put32(s, root + u16(s, root + 2), 0x00FFFC00);
    });
    Workspace ws;
    WorkArea* a = ws.use(fx.t);
    // An expression nobody can evaluate: no key, so no rebuild.
    fx.mutate(".ntx", [](std::string& s) { std::memcpy(&s[22], "NOSUCH()", 9); });
    // There is no key function here, so any rebuild would need the stored expression, which cannot
    // be evaluated. Opening the index, moving to the top and seeking must then all report errors.
    EXPECT_THROW(a->addIndex(fx.t), Error);
    EXPECT_THROW(a->goTop(), Error);
    EXPECT_THROW(a->seek(Value::text("K1")), Error);
}
