/*
 * Tests the formula editor and the table-driven code editors without any dialog, working directly
 * on in-memory table areas. Each test builds a FormulaEditor or CodeEditor on a MemArea, changes
 * its values as a dialog would, then calls finish with a ManualClock and checks the stored row.
 * The checks cover the record pointer, the LINK and UPDATE fields, locks and commits. A
 * finish(false) or a blank code must store nothing and leave the area on the row it started from.
 * Editor specs are looked up by table number through editorSpec, and numbers 3 and 7 have none.
 */
#include "masterdata/codeedit.h"
#include "masterdata/formulaedit.h"

#include "data/access.h"
#include "data/tables.h"
#include "memarea.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "tablearea.h"

#include <gtest/gtest.h>

namespace bp {
namespace {

using test::cell;
using test::MemArea;
using test::tableArea;
using xbase::Value;

// Fills a row by field name; other fields stay blank.
void addRow(MemArea& a, std::initializer_list<std::pair<const char*, std::string>> cells) {
    // The row starts with one blank string per field, so any field not named in cells is stored
    // empty.
    std::vector<std::string> row(a.fields().size());
    for (const auto& [name, v] : cells)
        row[static_cast<size_t>(a.fieldIndex(name))] = v;
    // reindex runs after every added row, so code-order lookups made right after addRow already
    // see the new row.
    a.addRow(row);
    a.reindex();
}

// Reads a numeric field of the current row through the area's typed get, rather than as the raw
// text that cell returns.
double number(const MemArea& a, const char* name) {
    return a.get(a.fieldIndex(name)).num();
}

// --- formula editor -------------------------------------------------------

class FormulaEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Row 1 is a fully filled formula with an UPDATE stamp. Row 2 has only a code, a name and
        // LINK "X". Both carry LINK "X" so that the tests can see it being cleared.
        addRow(area, {{"CODE", "F15"},
                      {"NAME", "Fifteen"},
                      {"CAPACITY", "1000"},
                      {"AGG1", "UREA"},
                      {"QTY1", "201"},
                      {"BIG1", "50"},
                      {"FAST1", "5"},
                      {"UPDATE", "2024010112000000"},
                      {"LINK", "X"}});
        addRow(area, {{"CODE", "F16"}, {"NAME", "Sixteen"}, {"LINK", "X"}});
        // Tests start on row 2. Those that need F15 move to row 1 before opening the editor.
        area.go(2);
    }
    MemArea area = tableArea(TableId::Formula);
    ManualClock clock;
    // The fields are, in order, the grade, the per value, the lock setting and an empty last
    // member. A lock of "0" leaves the editor open.
    FormulaSettings unlocked{"15-15-15", "0.2", "0", {}};
};

// An edit copies the current row into v and keeps the code on entry in cChk. The grade and per
// shown on the panel come from the settings, not from the row.
TEST_F(FormulaEditorTest, OpeningLoadsRowAndPanelDefaults) {
    area.go(1);
    FormulaSettings s = unlocked;
    s.npk = "16-16-08";
    s.per = "0.5";
    FormulaEditor ed(area, false, s);
    EXPECT_EQ(ed.v.cCode, "F15");
    EXPECT_EQ(ed.cChk, "F15");
    EXPECT_EQ(ed.v.cpAgg[0], "UREA");
    EXPECT_EQ(ed.v.cpQty[0], 201);
    EXPECT_EQ(ed.cNPK, "16-16-08");
    EXPECT_EQ(ed.cPER, 0.5);
    EXPECT_EQ(ed.cFIL, FillerChoice::Filler);
    // The total line stays empty until FORMCALC runs.
    EXPECT_TRUE(ed.cpFormQ.empty());
    EXPECT_STREQ(ed.title(), "  แก้ไขข้อมูลรหัสสูตรผสมเดิม");

    // The same area opened for adding starts with blank values and uses the add title instead of
    // the edit title.
    FormulaEditor add(area, true, s);
    EXPECT_EQ(add.v.cCode, "");
    EXPECT_EQ(add.v.cpQty[0], 0);
    EXPECT_STREQ(add.title(), "  เพิ่มข้อมูลรหัสสูตรผสม");
}

// lLock starts from the setting: "1" locks, while "0" or an empty setting leaves the editor open.
// FUNLOCK then compares the entry with the expected code. A match unlocks, and any mismatch, an
// empty entry included, locks even when the setting was open.
TEST_F(FormulaEditorTest, LockFollowsSettingAndUnlockCode) {
    struct {
        const char* lock;
        const char* entry;
        bool want;
    } cases[] =
        {
            {"1", nullptr, false},  {"0", nullptr, true},   {"", nullptr, true},
            {"1", "081515", true},  {"1", "081615", false}, {"1", "", false},
            {"0", "000000", false}, // a wrong code locks an editor the setting left open
            {"0", "", false},
        };
    for (const auto& c : cases) {
        FormulaSettings s = unlocked;
        s.lock = c.lock;
        FormulaEditor ed(area, false, s);
        // A null entry means FUNLOCK is never called, so the result shows the setting alone.
        if (c.entry)
            ed.FUNLOCK(c.entry, "081515");
        EXPECT_EQ(ed.lLock, c.want) << "lock " << c.lock << " entry " << (c.entry ? c.entry : "-");
    }
}

// Each big, fast or slow compensation that is strictly greater than its line's new weight is
// zeroed, and a value equal to the weight is kept. With weights 201, 330, 253 and 216, big 202
// falls but 330 stays, and fast 201 stays but 331 and 216.01 fall. Adjust and feed values are
// never touched.
TEST_F(FormulaEditorTest, CalculationResetsCompensationsAboveTheNewWeight) {
    FormulaEditor ed(area, true, unlocked);
    ed.v.cCap = 1000;
    // New weights will be 201, 330, 253, 216.
    ed.v.cpBig = {202, 330, 0, 500};
    ed.v.cpFast = {201, 331, 5, 216.01};
    ed.v.cpSlow = {0.1, 0.1, 253.5, 216};
    ed.v.cpAdjust = {999, 999, 999, 999};
    ed.v.cpFeed = {1.5, 2, 0, 0};
    ed.FORMCALC();
    EXPECT_EQ(ed.v.cpBig, (std::array<double, 4>{0, 330, 0, 0}));
    EXPECT_EQ(ed.v.cpFast, (std::array<double, 4>{201, 0, 5, 0}));
    EXPECT_EQ(ed.v.cpSlow, (std::array<double, 4>{0.1, 0.1, 0, 216}));
    EXPECT_EQ(ed.v.cpAdjust, (std::array<double, 4>{999, 999, 999, 999}));
    EXPECT_EQ(ed.v.cpFeed, (std::array<double, 4>{1.5, 2, 0, 0}));
    // The calculation also fills the four materials, with the filler on the last line.
    EXPECT_EQ(ed.v.cpAgg, (std::array<std::string, 4>{"UREA", "DAP", "MOP", "FILLER"}));
    // The total line is encoded in cp874 and sums the weights: 201 + 330 + 253 + 216 = 1000.00,
    // which equals the capacity.
    EXPECT_EQ(ed.cpFormQ, cp874("รวม = 1000.00"));

    // A second calculation with a negative line zeroes what is now above it.
    ed.v.cpSlow[3] = 0.1;
    // This overload takes the grade, per, filler choice and capacity directly. For "46-00-00" the
    // last line comes out at -9, so its slow value of 0.1 is above the weight and becomes 0.
    ed.FORMCALC("46-00-00", 0.2, FillerChoice::Filler, 1000);
    EXPECT_EQ(ed.v.cpQty[3], -9);
    EXPECT_EQ(ed.v.cpSlow[3], 0);
}

// Adding appends the row as record 3 and leaves the area on it. The code is stored in upper case,
// LINK is written blank, and UPDATE gets no stamp. Every lock is released and at least one commit
// is made.
TEST_F(FormulaEditorTest, AddingStoresEveryFieldWithLinkBlankAndNoStamp) {
    FormulaEditor ed(area, true, unlocked);
    ed.v.cCode = "n20";
    ed.v.cName = "New";
    ed.v.cCap = 2000;
    ed.v.cTime = 60;
    ed.v.cDisc = 15;
    ed.FORMCALC("16-16-08", 0.2, FillerChoice::NoFiller, 2000);
    ed.v.cpFeed[1] = 2.5;
    // finish(true) returns true only when a row was stored.
    ASSERT_TRUE(ed.finish(true, clock));

    EXPECT_EQ(area.recCount(), 3u);
    EXPECT_EQ(area.recNo(), 3u);
    EXPECT_EQ(cell(area, "CODE"), "N20");
    EXPECT_EQ(cell(area, "NAME"), "New");
    EXPECT_EQ(number(area, "CAPACITY"), 2000);
    EXPECT_EQ(number(area, "TIME"), 60);
    EXPECT_EQ(number(area, "DISCHARGE"), 15);
    EXPECT_EQ(cell(area, "AGG4"), "AM");
    // These are the weights FORMCALC produced for 16-16-08 at 2000 without filler. The negative
    // first line is stored as computed.
    EXPECT_EQ(number(area, "QTY1"), -70);
    EXPECT_EQ(number(area, "QTY4"), 1094);
    EXPECT_EQ(number(area, "FEED2"), 2.5);
    EXPECT_EQ(cell(area, "LINK"), "");
    EXPECT_EQ(cell(area, "UPDATE"), "");
    EXPECT_TRUE(area.locked.empty());
    EXPECT_GE(area.commits, 1);
}

// Storing an edit goes back to the row that was open at construction, even though the area was
// moved. The row is rewritten under a record lock, the existing UPDATE stamp is kept and LINK is
// cleared. No row is added.
TEST_F(FormulaEditorTest, EditingRewritesUnderLockKeepsStampClearsLink) {
    area.go(1);
    FormulaEditor ed(area, false, unlocked);
    ed.v.cName = "Renamed";
    area.go(2); // the code picker may have moved things; storing goes back to the row
    ASSERT_TRUE(ed.finish(true, clock));
    area.go(1);
    EXPECT_EQ(cell(area, "NAME"), "Renamed");
    EXPECT_EQ(cell(area, "LINK"), "");
    EXPECT_EQ(cell(area, "UPDATE"), "2024010112000000");
    EXPECT_EQ(area.recCount(), 2u);
    EXPECT_GE(area.lockAttempts, 1);
    EXPECT_TRUE(area.locked.empty());
}

// Both a cancel and a save with a code of only spaces return false. They add no row, leave the
// area on row 2, and leave that row's LINK "X" untouched.
TEST_F(FormulaEditorTest, CancelOrEmptyCodeStoresNothingAndReturnsToTheRow) {
    for (bool saved : {false, true}) {
        FormulaEditor ed(area, true, unlocked);
        ed.v.cName = "Nothing";
        if (saved)
            ed.v.cCode = "  ";
        EXPECT_FALSE(ed.finish(saved, clock));
        EXPECT_EQ(area.recCount(), 2u);
        EXPECT_EQ(area.recNo(), 2u);
        EXPECT_EQ(cell(area, "LINK"), "X");
    }
}

TEST_F(FormulaEditorTest, CodeAndNameChecks) {
    FormulaEditor ed(area, false, unlocked);
    std::vector<std::pair<std::string, std::string>> asked;
    // The check receives the code on entry and the new code. It refuses only F15, and every call
    // it gets is recorded in asked.
    const CodeCheck check = [&](const std::string& o, const std::string& n) {
        asked.emplace_back(o, n);
        return n != "F15";
    };
    // The editor was opened on row 2, so both codes are F16 and the check accepts.
    EXPECT_TRUE(ed.codeAcceptable(check));
    ed.v.cCode = "F15";
    EXPECT_FALSE(ed.codeAcceptable(check));
    ed.v.cCode = "";
    EXPECT_FALSE(ed.codeAcceptable(check));
    // The blank code never reaches the check, so only the F16 and F15 calls are recorded.
    EXPECT_EQ(asked.size(), 2u); // an empty code is refused before the check
    EXPECT_EQ(asked[0].first, "F16");
    EXPECT_TRUE(ed.nameAcceptable());
    // A name of only spaces counts as empty and is refused.
    ed.v.cName = " ";
    EXPECT_FALSE(ed.nameAcceptable());
}

// --- the other code editors -----------------------------------------------

struct EditorCase {
    // The table number given to editorSpec, the TableId used to build the area, and whether that
    // table has a LINK field.
    int table;
    TableId id;
    bool hasLink;
};

class CodeEditorStore : public ::testing::TestWithParam<EditorCase> {};

// For each spec, every declared field must exist in the table. An add then sets each field by its
// kind and checks that each value is stored, with Code fields in upper case. An edit of row 1 has
// to wait for a lock that is refused at first.
TEST_P(CodeEditorStore, AddAndEditWriteFieldsAndClearLink) {
    ManualClock clock;
    const EditorCase& c = GetParam();
    const EditorSpec* spec = editorSpec(c.table);
    ASSERT_NE(spec, nullptr);
    MemArea area = tableArea(c.id);
    ASSERT_EQ(area.fieldIndex("LINK") >= 0, c.hasLink);
    for (const EditorField& f : spec->fields)
        ASSERT_GE(area.fieldIndex(f.name), 0) << f.name;
    if (c.hasLink)
        addRow(area, {{"CODE", "OLD"}, {"NAME", "Old"}, {"LINK", "X"}});
    else
        addRow(area, {{"CODE", "OLD"}, {"NAME", "Old"}});

    // Add a row: every field gets a value.
    CodeEditor add(area, *spec, true);
    EXPECT_EQ(add.codeOnEntry(), "");
    for (size_t i = 0; i < spec->fields.size(); ++i) {
        const EditorField& f = spec->fields[i];
        if (f.kind == EditorField::Number)
            add.setValue(static_cast<int>(i), Value::number(12.5));
        else if (f.kind == EditorField::Code)
            add.setValue(static_cast<int>(i), Value::text("new1"));
        else
            add.setValue(static_cast<int>(i), Value::text(std::string("v-") + f.name));
    }
    ASSERT_TRUE(add.finish(true, clock));
    EXPECT_EQ(area.recNo(), 2u);
    for (const EditorField& f : spec->fields) {
        if (f.kind == EditorField::Number)
            EXPECT_EQ(number(area, f.name), 12.5) << f.name;
        else if (f.kind == EditorField::Code)
            EXPECT_EQ(cell(area, f.name), "NEW1");
        else
            EXPECT_EQ(cell(area, f.name), std::string("v-") + f.name);
    }
    if (c.hasLink) {
        EXPECT_EQ(cell(area, "LINK"), "");
    }

    // Edit the old row: LINK is cleared, the row count stays. Another station
    // holds the row for two pauses; the store waits for it on the clock.
    area.go(1);
    CodeEditor edit(area, *spec, false);
    EXPECT_EQ(edit.codeOnEntry(), "OLD");
    edit.setValue(1, Value::text("Changed"));
    area.refuseLocks = true;
    // The clock calls this hook on each pause, and locks are granted again once the total pause
    // reaches two retry intervals. finish therefore has to retry the lock and pause on the clock
    // between tries, exactly twice, as the next check shows.
    clock.onPause([&](std::int64_t) {
        if (clock.pausedMs() >= 2 * kRetryPauseMs)
            area.refuseLocks = false;
    });
    ASSERT_TRUE(edit.finish(true, clock));
    EXPECT_EQ(clock.pausedMs(), 2 * kRetryPauseMs);
    area.go(1);
    EXPECT_EQ(cell(area, "NAME"), "Changed");
    if (c.hasLink) {
        EXPECT_EQ(cell(area, "LINK"), "");
    }
    EXPECT_EQ(area.recCount(), 2u);
    EXPECT_TRUE(area.locked.empty());
}

// A cancelled editor, whether adding or editing, leaves the current row, its values and the row
// count as they were, even after code and name were changed in the editor.
TEST_P(CodeEditorStore, CancelLeavesRowAndPosition) {
    ManualClock clock;
    const EditorCase& c = GetParam();
    MemArea area = tableArea(c.id);
    addRow(area, {{"CODE", "A"}, {"NAME", "Alpha"}});
    addRow(area, {{"CODE", "B"}, {"NAME", "Beta"}});
    area.go(2);
    for (bool adding : {false, true}) {
        CodeEditor ed(area, *editorSpec(c.table), adding);
        ed.setValue(0, Value::text("ZZ"));
        ed.setValue(1, Value::text("Changed"));
        EXPECT_FALSE(ed.finish(false, clock));
        EXPECT_EQ(area.recNo(), 2u);
        EXPECT_EQ(cell(area, "NAME"), "Beta");
        EXPECT_EQ(area.recCount(), 2u);
    }
}

// gtest calls this to print a parameter in failure messages. It shows the spec's function id
// instead of raw bytes.
void PrintTo(const EditorCase& c, std::ostream* os) {
    *os << editorSpec(c.table)->functionId;
}

INSTANTIATE_TEST_SUITE_P(
    Editors, CodeEditorStore,
    ::testing::Values(EditorCase{1, TableId::Company, true}, EditorCase{2, TableId::RawMat, true},
                      EditorCase{4, TableId::Userlist, false},
                      EditorCase{5, TableId::RepList, false}, EditorCase{6, TableId::Unit, true}),
    [](const auto& param) { return std::string(editorSpec(param.param.table)->functionId); });

// A new user row gets a blank password and blank rights. Editing an existing user's name leaves
// the PASS_W and TRUSTEE values it already had unchanged.
TEST(CodeEditor, UserRowKeepsPasswordAndRights) {
    ManualClock clock;
    MemArea area = tableArea(TableId::Userlist);
    addRow(area, {{"CODE", "BOSS"}, {"NAME", "Boss"}, {"PASS_W", "ABCDEF"}, {"TRUSTEE", "666"}});
    const EditorSpec& spec = *editorSpec(4);
    CodeEditor add(area, spec, true);
    add.setValue(0, Value::text("clerk"));
    add.setValue(1, Value::text("Clerk"));
    ASSERT_TRUE(add.finish(true, clock));
    EXPECT_EQ(cell(area, "CODE"), "CLERK");
    EXPECT_EQ(cell(area, "PASS_W"), "");
    EXPECT_EQ(cell(area, "TRUSTEE"), "");

    area.go(1);
    CodeEditor edit(area, spec, false);
    edit.setValue(1, Value::text("Big Boss"));
    ASSERT_TRUE(edit.finish(true, clock));
    area.go(1);
    EXPECT_EQ(cell(area, "PASS_W"), "ABCDEF");
    EXPECT_EQ(cell(area, "TRUSTEE"), "666");
}

TEST(CodeEditor, EmptyCodeOrNameIsRefused) {
    ManualClock clock;
    MemArea area = tableArea(TableId::Company);
    CodeEditor ed(area, *editorSpec(1), true);
    int checks = 0;
    // The check counts its calls and always accepts, so the count shows whether the editor asked
    // it at all.
    const CodeCheck check = [&](const std::string&, const std::string&) { return ++checks > 0; };
    // With the code and name both blank, both are refused before the check is ever called.
    EXPECT_FALSE(ed.codeAcceptable(check));
    EXPECT_FALSE(ed.nameAcceptable());
    EXPECT_EQ(checks, 0);
    ed.setValue(0, Value::text("C1"));
    ed.setValue(1, Value::text("Name"));
    EXPECT_TRUE(ed.codeAcceptable(check));
    EXPECT_TRUE(ed.nameAcceptable());
    EXPECT_EQ(checks, 1);
    ed.setValue(0, Value::text("   "));
    // A code of spaces makes finish(true) return false and write no row, even though the code was
    // accepted a moment earlier.
    EXPECT_FALSE(ed.finish(true, clock)); // Save with an empty code stores nothing
    EXPECT_EQ(area.recCount(), 0u);
}

// When editing, the buttons are offered only when the sixth character of the rights string is '6',
// whatever the other characters are. "66666566666666" fails, as do an 'X' there and an empty
// string. Adding never offers them.
TEST(CodeEditor, PasswordAndRightsButtonsNeedLevelSixWhenEditing) {
    struct {
        bool adding;
        const char* trustee;
        bool want;
    } cases[] = {
        {false, "66666666666666", true},
        {false, "00000600000000", true},
        {false, "66666566666666", false},
        {false, "66666X66666666", false},
        {false, "", false},
        {true, "66666666666666", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(userEditorOffersAuthority(c.adding, c.trustee), c.want)
            << c.trustee << (c.adding ? " adding" : " editing");
}

TEST(CodeEditor, SpecsMatchTheTables) {
    // Table 3 has the formula editor instead of a field spec.
    EXPECT_EQ(editorSpec(3), nullptr);
    EXPECT_EQ(editorSpec(7), nullptr);
    EXPECT_STREQ(editorSpec(2)->editTitle, "  แก้ไขข้อมูลรหัสวัตถุดิบเดิม");
    EXPECT_STREQ(editorSpec(6)->fields[2].label, "จำนวน(Kg.)");
}

} // namespace
} // namespace bp
