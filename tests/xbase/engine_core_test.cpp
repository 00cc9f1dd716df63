// Table files: field round trips, header bytes, natural-order navigation,
// locks within one process, bulk operations.
#include "engine_fixture.h"
#include "xbase/dates.h"
#include "xbase/error.h"

#include <gtest/gtest.h>

using namespace xbase;
using enginetest::ScratchDir;

namespace {

// Covers every field type the engine writes: a short and a long character field, numbers with and
// without decimals, a date, a logical and a memo.
std::vector<FieldDef> everyType() {
    return {{"NAME", 'C', 12, 0}, {"LONGTEXT", 'C', 300, 0}, {"QTY", 'N', 10, 2},
            {"COUNT", 'N', 5, 0}, {"DAY", 'D', 8, 0},        {"OK", 'L', 1, 0},
            {"NOTE", 'M', 10, 0}};
}

// Reads four little-endian header bytes as an unsigned count.
std::uint32_t u32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
           (static_cast<unsigned char>(s[at + 2]) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24);
}
// Reads two little-endian header bytes, as used for the header and record lengths.
unsigned u16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

} // namespace

TEST(EngineFormat, EveryFieldTypeRoundTripsThroughTheFile) {
    ScratchDir dir;
    const std::string t = dir / "ROWS";
    Workspace::create(t, everyType());
    const std::string thai = "\xA1\xD2\xC3\xBC\xC5\xD4\xB5"; // code page 874 bytes
    const std::string longText = std::string(290, 'x') + "end";
    struct Row {
        std::string name;
        double qty;
        double count;
        DayNumber day;
        bool ok;
        std::string note;
        // A 10.2 field stores two decimals, rounding half away from zero in these cases: 2.675
        // gives 2.68 and 0.005 gives 0.01.
        double qtyBack; // what the 10.2 field gives back
    };
    const std::vector<Row> rows = {
        {thai, 2.675, 7, toDayNumber(2026, 12, 9), true, "first memo\r\nline two", 2.68},
        {"B", -1234.5, -99, 0, false, "", -1234.5},
        {"", 0.005, 0, toDayNumber(1970, 1, 1), true, std::string(1500, 'm'), 0.01},
    };
    {
        Workspace ws;
        WorkArea* a = ws.use(t);
        ASSERT_NE(a, nullptr);
        for (const Row& r : rows) {
            ASSERT_TRUE(a->append());
            a->put("NAME", Value::text(r.name));
            a->put("LONGTEXT", Value::text(longText));
            a->put("QTY", Value::number(r.qty));
            a->put("COUNT", Value::number(r.count));
            a->put("DAY", Value::date(r.day));
            a->put("OK", Value::logical(r.ok));
            a->put("NOTE", Value::text(r.note));
        }
        a->commit();
    }
    Workspace ws;
    WorkArea* a = ws.use(t);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->recCount(), rows.size());
    EXPECT_EQ(a->fields(), everyType());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        a->go(static_cast<std::uint32_t>(i + 1));
        const Row& r = rows[i];
        std::string name = r.name;
        name.resize(12, ' ');
        // Field names are matched without regard to case, and character values come back
        // blank-padded to the field width.
        EXPECT_EQ(a->get("name").str(), name);
        // 293 characters of text in a 300-wide field gain seven trailing blanks.
        EXPECT_EQ(a->get("LONGTEXT").str(), longText + std::string(7, ' '));
        EXPECT_DOUBLE_EQ(a->get("QTY").num(), r.qtyBack);
        EXPECT_EQ(a->get("QTY").width(), 10);
        EXPECT_EQ(a->get("QTY").decimals(), 2);
        EXPECT_DOUBLE_EQ(a->get("COUNT").num(), r.count);
        EXPECT_EQ(a->get("DAY").day(), r.day);
        EXPECT_EQ(a->get("OK").boolean(), r.ok);
        EXPECT_EQ(a->get("NOTE").str(), r.note);
        EXPECT_EQ(a->get("NOTE").type(), Type::Memo);
    }
    a->go(1);
    EXPECT_EQ(a->raw(a->fieldIndex("QTY")), "      2.68");
    EXPECT_EQ(a->raw(a->fieldIndex("DAY")), "20261209");
    a->go(2);
    // Day number 0 is stored as eight blanks.
    EXPECT_EQ(a->raw(a->fieldIndex("DAY")), "        ");
    // An empty memo stores no block reference, leaving the ten-wide field blank.
    EXPECT_EQ(a->raw(a->fieldIndex("NOTE")), "          ");
}

TEST(EngineFormat, NumbersThatDoNotFitShowAsterisks) {
    ScratchDir dir;
    Workspace::create(dir / "N", {{"V", 'N', 6, 2}});
    Workspace ws;
    WorkArea* a = ws.use(dir / "N");
    struct Case {
        double v;
        const char* raw;
    } cases[] = {{999.99, "999.99"}, {1000, "******"},  {-99.99, "-99.99"},
                 {-100, "******"},   {0.125, "  0.13"}, {-0.125, " -0.13"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(a->append());
        a->put("V", Value::number(c.v));
        EXPECT_EQ(a->raw(0), c.raw) << c.v;
    }
}

TEST(EngineFormat, HeaderCountDateAndEndMarkStayTrue) {
    ScratchDir dir;
    const std::string t = dir / "H";
    Workspace::create(t, {{"CODE", 'C', 4, 0}, {"TEXT", 'C', 300, 0}});
    std::string f = enginetest::readFile(t + ".dbf");
    // 32 header bytes, 32 per field descriptor (64 here), one 0x0D terminator and one 0x1A end
    // mark, with no records yet.
    ASSERT_EQ(f.size(), 32u + 64 + 1 + 1);
    EXPECT_EQ(f[0], 0x03);
    EXPECT_EQ(u32(f, 4), 0u);
    // Header length 97 = 32 + 64 + 1. Record length 305 = 1 deletion-flag byte + 4 + 300.
    EXPECT_EQ(u16(f, 8), 97u);
    EXPECT_EQ(u16(f, 10), 305u);
    EXPECT_EQ(f.substr(32, 5), std::string("CODE\0", 5));
    EXPECT_EQ(f[32 + 11], 'C');
    // A long character field keeps its high width byte in the decimals byte.
    EXPECT_EQ(static_cast<unsigned char>(f[64 + 16]), 300 % 256);
    EXPECT_EQ(static_cast<unsigned char>(f[64 + 17]), 1);
    EXPECT_EQ(f[96], 0x0D);
    EXPECT_EQ(f.back(), 0x1A);

    // One append through a shared open and one through an exclusive open, so both paths must
    // update the count and end mark.
    for (auto mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        Workspace ws;
        WorkArea* a = ws.use(t, "", mode);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("AB"));
        a->commit();
    }
    f = enginetest::readFile(t + ".dbf");
    EXPECT_EQ(u32(f, 4), 2u);
    EXPECT_EQ(f.size(), 97u + 2 * 305 + 1);
    EXPECT_EQ(f.back(), 0x1A);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Header bytes 1–3 are the years since 1900, the month and the day, set to today's local date
    // by the write.
    EXPECT_EQ(static_cast<unsigned char>(f[1]), tm.tm_year);
    EXPECT_EQ(static_cast<unsigned char>(f[2]), tm.tm_mon + 1);
    EXPECT_EQ(static_cast<unsigned char>(f[3]), tm.tm_mday);
    // The second record starts at 97 + 305; the extra byte skips its deletion flag.
    EXPECT_EQ(f.substr(97 + 305 + 1, 4), "AB  ");

    // A shared change of a row dates the file without touching the count.
    f[1] = 90;
    f[4] = 2;
    enginetest::writeFile(t + ".dbf", f);
    {
        Workspace ws;
        WorkArea* a = ws.use(t);
        a->go(1);
        ASSERT_TRUE(a->lockRecord());
        a->put("CODE", Value::text("CD"));
        a->commit();
    }
    const std::string g = enginetest::readFile(t + ".dbf");
    EXPECT_EQ(static_cast<unsigned char>(g[1]), tm.tm_year);
    EXPECT_EQ(g.substr(4, 4), f.substr(4, 4));
}

TEST(EngineFormat, HeaderDatesComeFromTheWorkspacesToday) {
    ScratchDir dir;
    const std::string t = dir / "D";
    DayNumber today = toDayNumber(2031, 2, 3);
    // The function reads `today` by reference, so each later change to `today` is what the next
    // write sees.
    const TodayFunction clock = [&] { return today; };
    auto headerDate = [](const std::string& file) {
        const std::string f = enginetest::readFile(file);
        return toDayNumber(1900 + static_cast<unsigned char>(f[1]),
                           static_cast<unsigned char>(f[2]), static_cast<unsigned char>(f[3]));
    };
    Workspace::create(t, {{"CODE", 'C', 4, 0}}, clock);
    EXPECT_EQ(headerDate(t + ".dbf"), today);
    // Appends and changes, shared and exclusive, and a copy: each write
    // dates the header with the day the workspace is told.
    for (auto mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        // Advancing before each write shows the header takes the workspace's day, not a date
        // cached from creation.
        today += 40;
        Workspace ws;
        ws.setToday(clock);
        WorkArea* a = ws.use(t, "", mode);
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text("AB"));
        a->commit();
        EXPECT_EQ(headerDate(t + ".dbf"), today);
        today += 1;
        a->go(1);
        ASSERT_TRUE(a->lockRecord());
        a->put("CODE", Value::text("CD"));
        a->commit();
        ws.closeAll();
        // Closing the workspace makes sure the change has reached the file before the header is
        // read.
        EXPECT_EQ(headerDate(t + ".dbf"), today);
    }
    Workspace ws;
    ws.setToday(clock);
    today = toDayNumber(2040, 12, 31);
    // A copy's header is dated by the day of the workspace doing the copy.
    ws.use(t)->copyTo(dir / "COPY", {});
    EXPECT_EQ(headerDate(dir / "COPY.dbf"), today);
}

TEST(EngineNavigation, NaturalOrderBoundaries) {
    ScratchDir dir;
    const std::string t = dir / "NAV";
    Workspace::create(t, {{"N", 'N', 3, 0}});
    Workspace ws;
    WorkArea* a = ws.use(t);
    // Empty table: top is both ends, recno is the phantom 1.
    a->goTop();
    EXPECT_TRUE(a->eof());
    EXPECT_TRUE(a->bof());
    EXPECT_EQ(a->recNo(), 1u);
    EXPECT_TRUE(a->get("N").isNumber());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(a->append());
        a->put("N", Value::number(i));
    }
    a->goTop();
    EXPECT_FALSE(a->bof());
    // Skipping back from the first row sets bof and stays on record 1.
    a->skip(-1);
    EXPECT_TRUE(a->bof());
    EXPECT_EQ(a->recNo(), 1u);
    a->skip(2);
    EXPECT_EQ(a->recNo(), 3u);
    // Skipping past the last of three rows gives eof at record 4 (count + 1), where fields read as
    // blank, so N is 0.
    a->skip(1);
    EXPECT_TRUE(a->eof());
    EXPECT_EQ(a->recNo(), 4u);
    EXPECT_EQ(a->get("N").num(), 0);
    a->skip(-1);
    EXPECT_FALSE(a->eof());
    EXPECT_EQ(a->recNo(), 3u);
    a->go(7);
    EXPECT_TRUE(a->eof());
    a->goBottom();
    EXPECT_EQ(a->get("N").num(), 3);
    // A skip far past the start clamps to record 1 with bof set.
    a->skip(-10);
    EXPECT_TRUE(a->bof());
    EXPECT_EQ(a->recNo(), 1u);
}

TEST(EngineRecords, DeletedRowsStayVisibleUntilPacked) {
    ScratchDir dir;
    const std::string t = dir / "DEL";
    Workspace::create(t, {{"CODE", 'C', 3, 0}});
    Workspace ws;
    WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
    for (const char* c : {"C", "A", "D", "B"}) {
        ASSERT_TRUE(a->append());
        a->put("CODE", Value::text(c));
    }
    // Records are C, A, D, B in natural order. The CODE index walks them as A(2), B(4), C(1),
    // D(3).
    a->createIndex(dir / "DEL", "CODE", enginetest::joinKey({"CODE"}));
    a->go(2);
    a->setDeleted(true);
    // Delete, undelete, delete: only the final state counts, so record 4 ends deleted.
    a->go(4);
    a->setDeleted(true);
    a->setDeleted(false);
    a->setDeleted(true);
    a->go(3);
    std::string seen;
    for (a->goTop(); !a->eof(); a->skip())
        seen += a->get("CODE").str().substr(0, 1) + (a->deleted() ? "*" : "");
    // Deleted rows are still visited and marked: A and B carry '*'.
    EXPECT_EQ(seen, "A*B*CD");
    a->pack();
    EXPECT_EQ(a->recCount(), 2u);
    seen.clear();
    for (a->goTop(); !a->eof(); a->skip())
        seen += a->get("CODE").str().substr(0, 1) + std::to_string(a->recNo());
    // Packing drops A and B and renumbers the survivors, C as 1 and D as 2, and the index follows
    // the new numbers.
    EXPECT_EQ(seen, "C1D2");
    ws.closeAll();
    const std::string f = enginetest::readFile(t + ".dbf");
    // Header 32 + one descriptor 32 + terminator 1 + two 4-byte records (flag plus three
    // characters) + end mark 1.
    EXPECT_EQ(f.size(), 32u + 32 + 1 + 2 * 4 + 1);
    Workspace ws2;
    WorkArea* b = ws2.use(t);
    b->addIndex(dir / "DEL", enginetest::joinKey({"CODE"}));
    EXPECT_TRUE(b->seek(Value::text("D")));
    EXPECT_EQ(b->recNo(), 2u);
}

TEST(EngineWorkspace, AliasesSelectionAndFailures) {
    ScratchDir dir;
    Workspace::create(dir / "Userlist", {{"CODE", 'C', 6, 0}});
    Workspace ws;
    // File names are matched without regard to case.
    WorkArea* a = ws.use(dir / "USERLIST", "Userlist");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(ws.isOpen("USERLIST"));
    EXPECT_EQ(ws.selected(), a);
    // A second shared open of the same file under another alias is allowed.
    WorkArea* b = ws.use(dir / "userlist", "second");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ws.areas().size(), 2u);
    EXPECT_TRUE(ws.select("userlist"));
    EXPECT_EQ(ws.selected(), a);
    EXPECT_FALSE(ws.select("nothing"));
    // A second exclusive open of an open table is refused, with the flag.
    EXPECT_EQ(ws.use(dir / "USERLIST", "third", OpenMode::Exclusive), nullptr);
    EXPECT_TRUE(ws.netErr());
    ws.close("USERLIST");
    EXPECT_FALSE(ws.isOpen("Userlist"));
    // Closing the selected area leaves no area selected.
    EXPECT_EQ(ws.selected(), nullptr);
    // A missing file is an error, not a refused open.
    EXPECT_THROW(ws.use(dir / "MISSING"), Error);
    ws.closeAll();
    // Once every area is closed the exclusive open succeeds, and `netErr` is cleared.
    EXPECT_NE(ws.use(dir / "USERLIST", "", OpenMode::Exclusive), nullptr);
    EXPECT_FALSE(ws.netErr());
    // A field name starting with a digit, and a numeric field 30 wide, are both rejected when the
    // table is created.
    EXPECT_THROW(Workspace::create(dir / "BAD", {{"1X", 'C', 3, 0}}), Error);
    EXPECT_THROW(Workspace::create(dir / "BAD", {{"X", 'N', 30, 0}}), Error);
}

TEST(EngineLocks, LocksExcludeOtherOpensInTheSameProcess) {
    ScratchDir dir;
    const std::string t = dir / "LK";
    Workspace::create(t, {{"N", 'N', 5, 0}});
    // Two workspaces on one file behave as two stations, so their locks must exclude each other
    // within the one process.
    Workspace one, two;
    WorkArea* a = one.use(t);
    WorkArea* b = two.use(t);
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(a->append());
    // The appends leave locks held, which would block the checks below.
    a->unlockAll();
    a->go(2);
    b->go(2);
    EXPECT_TRUE(a->lockRecord());
    EXPECT_FALSE(b->lockRecord());
    // A file lock is refused while the other open holds any record lock.
    EXPECT_FALSE(b->lockFile());
    b->go(3);
    EXPECT_TRUE(b->lockRecord());
    EXPECT_FALSE(a->lockFile());
    // An append while the other holds the file lock is refused with the flag.
    a->unlockAll();
    b->unlockAll();
    ASSERT_TRUE(a->lockFile());
    // While `a` holds the file lock, `b` cannot lock even a single record.
    EXPECT_FALSE(b->lockRecord(1));
    a->unlockAll();
    EXPECT_TRUE(b->lockRecord(1));
    b->unlockAll();
    // The lock re-reads the row another open changed.
    b->go(1);
    a->go(1);
    EXPECT_EQ(b->get("N").num(), 0);
    ASSERT_TRUE(a->lockRecord());
    a->put("N", Value::number(41));
    a->unlockAll();
    // The write reached the file, but `b` still reads its own buffer; only taking the lock reloads
    // the row.
    EXPECT_EQ(b->get("N").num(), 0); // b's buffer is from before
    ASSERT_TRUE(b->lockRecord());
    EXPECT_EQ(b->get("N").num(), 41);
    // Rows appended by the other open are seen without reopening.
    ASSERT_TRUE(a->append());
    a->unlockAll();
    // The record count is re-read, so a row appended through the other workspace is seen without
    // reopening.
    EXPECT_EQ(b->recCount(), 4u);
    b->goBottom();
    EXPECT_EQ(b->recNo(), 4u);
}

TEST(EngineBulk, LocateEvalCopyAndTextLines) {
    ScratchDir dir;
    const std::string t = dir / "BULK";
    Workspace::create(t, {{"CODE", 'C', 5, 0}, {"QTY", 'N', 6, 1}, {"NOTE", 'M', 10, 0}});
    Workspace ws;
    WorkArea* a = ws.use(t, "", OpenMode::Exclusive);
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(a->append());
        // Codes run K6 down to K1, so K1 is record 6, with quantity 9.
        a->put("CODE", Value::text("K" + std::to_string(7 - i)));
        a->put("QTY", Value::number(i * 1.5));
        a->put("NOTE", Value::text("note " + std::to_string(i)));
    }
    a->createIndex(dir / "BULK", "CODE", enginetest::joinKey({"CODE"}));
    auto big = [](WorkArea& w) { return w.get("QTY").num() > 5; };
    EXPECT_TRUE(a->locate(big));
    // `locate` searches in index order, so the first match is K1, record 6, not the lowest record
    // number.
    EXPECT_EQ(a->recNo(), 6u); // index order: K1 (recno 6) first
    EXPECT_FALSE(a->locate([](WorkArea& w) { return w.get("QTY").num() > 100; }));
    EXPECT_TRUE(a->eof());
    // The action may change the key it walks on; every row is still visited once.
    int visits = 0;
    // Quantities above 5 belong to records 4–6. Renaming K to Z moves each row within the CODE
    // index, yet each of the three is acted on exactly once.
    a->evalFor(big, [&](WorkArea& w) {
        ++visits;
        w.put("CODE", Value::text("Z" + w.get("CODE").str().substr(1)));
    });
    EXPECT_EQ(visits, 3);
    EXPECT_TRUE(a->eof());
    a->go(3);
    a->setDeleted(true);
    // Only the Z rows are copied. The copy lists them in the source's index order, Z1 first, each
    // with its own memo.
    a->copyTo(dir / "COPY", [](WorkArea& w) { return w.get("CODE").str()[0] == 'Z'; });
    Workspace ws2;
    WorkArea* c = ws2.use(dir / "COPY");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fields(), a->fields());
    std::string seen;
    for (c->goTop(); !c->eof(); c->skip())
        seen += c->get("CODE").str().substr(0, 2) + (c->deleted() ? "*" : "") + "/" +
                c->get("NOTE").str() + ";";
    EXPECT_EQ(seen, "Z1/note 6;Z2/note 5;Z3/note 4;");
    // The copy's memos live in its own file.
    c->go(1);
    c->put("NOTE", Value::text("changed"));
    c->commit();
    a->go(6);
    // A change to a memo in the copy leaves the source's memo untouched.
    EXPECT_EQ(a->get("NOTE").str(), "note 6");

    Workspace::create(dir / "P_ADMIN", {{"Code", 'C', 20, 0}});
    enginetest::writeFile(dir / "Ticket.txt", "first line\r\n\r\n  third\nlast without end");
    WorkArea* p = ws.use(dir / "P_ADMIN", "DocPrn", OpenMode::Exclusive);
    // Each text line becomes one row, blank-padded to the 20-character field. CR/LF and bare LF
    // both end a line, an empty line gives a blank row, and a last line with no line end is kept.
    p->appendFromText(dir / "Ticket.txt");
    std::vector<std::string> lines;
    for (p->goTop(); !p->eof(); p->skip())
        lines.push_back(p->get("CODE").str());
    EXPECT_EQ(lines, (std::vector<std::string>{"first line          ", std::string(20, ' '),
                                               "  third             ", "last without end    "}));
    EXPECT_EQ(p->fieldCount(), 1);
    // The field declared as "Code" is stored and read back as "CODE".
    EXPECT_EQ(p->fields()[0], (FieldDef{"CODE", 'C', 20, 0}));
}
