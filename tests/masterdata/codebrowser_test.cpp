/*
 * Drives CodeBrowser, the logic of a code-table dialog, against an in-memory MemArea of code and
 * description rows. FakeView records the list updates it asks for, ScriptedPrompts answers its
 * questions and ManualClock absorbs lock retries. Each browser takes options whose first, third,
 * fourth and fifth fields are the mode, the changes switch, the rights level and the locked flag,
 * and its view is set right after it is built. start decides between taking a typed code at once
 * and opening the dialog. CFILTER, CSEARCH, CSELECT, CEDIT and CDELETE then act on the current
 * row. CODCHK and BROWADJ are checked separately.
 */
#include "masterdata/codebrowser.h"

#include "data/access.h"
#include "memarea.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"

#include <gtest/gtest.h>

using namespace bp;
using bp::test::MemArea;

namespace {

/// Records what the logic asked of the list.
struct FakeView final : CodeBrowserView {
    int refreshes = 0;
    int counters = 0;
    int closes = 0;
    // The row count the view reports. BROWADJ compares a new row's place against it to decide
    // where to show that row.
    int rows = 10;
    int shownAt = 0;
    std::string codeText;
    void refreshList() override { ++refreshes; }
    void refreshCounter() override { ++counters; }
    void showCodeText(const std::string& t) override { codeText = t; }
    int visibleRows() const override { return rows; }
    void showCurrentAt(int position) override { shownAt = position; }
    void closeDialog() override { ++closes; }
};

// Column 0 is the code field of the row the area stands on.
std::string code(const MemArea& a) {
    return a.text(0);
}
// Only trailing blanks are removed. For an all-blank string, find_last_not_of gives npos, npos + 1
// wraps to 0, and the whole string is erased.
std::string trimmed(std::string s) {
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Nine rows are added, and the last call marks ABC as deleted. reindex orders them by code: A01,
// ABC, B02, NPK01, NPK02, NPK03, NPK10, NPK11, XYZ15. Seeks and the tests' expected positions rely
// on this order.
MemArea fixture() {
    MemArea a = MemArea::codeTable("FORMULA");
    a.addRow({"A01", "UREA 46-0-0"});
    a.addRow({"B02", "DAP 18-46-0"});
    a.addRow({"NPK01", "GRADE 15-15-15"});
    a.addRow({"NPK02", "GRADE 16-20-0"});
    a.addRow({"NPK03", "GRADE 15-7-18"});
    a.addRow({"NPK10", "GRADE 13-13-21"});
    a.addRow({"NPK11", "SPECIAL 15"});
    a.addRow({"XYZ15", "OTHER"});
    a.addRow({"ABC", "MARKED ROW"}, true);
    a.reindex();
    return a;
}

struct BrowserTest : ::testing::Test {
    MemArea area = fixture();
    ScriptedPrompts prompts;
    FakeView view;
    ManualClock clock;

    // The browser is returned by value with the shared FakeView already attached, so each case
    // starts from a new browser but the same area and prompts.
    CodeBrowser make(int mode, int level = 6, bool changes = true, bool locked = false) {
        CodeBrowser b(area, prompts, clock, {mode, 3, changes, level, locked});
        b.setView(&view);
        return b;
    }
};

} // namespace

// The typed code is upper-cased before lookup. Only mode 2 takes an exact match at once, even on
// the marked ABC row. Otherwise the area goes to the first code that begins with the trimmed text,
// or to the first row if none does. The Code box is always kCodeBoxWidth wide and holds the text
// only when some code begins with it, so QQQ leaves it blank.
TEST_F(BrowserTest, StartTakesAnExactCodeAtOnceOnlyInPickerMode) {
    struct Case {
        int mode;
        std::string_view typed;
        CodeBrowser::Start start;
        std::string_view row;     // code the area stands on
        std::string_view codeBox; // trimmed Code box text
    } cases[] = {
        {2, "NPK02", CodeBrowser::Start::TakenAtOnce, "NPK02", ""},
        {2, "npk02", CodeBrowser::Start::TakenAtOnce, "NPK02", ""},     // lower case found
        {2, "ABC", CodeBrowser::Start::TakenAtOnce, "ABC", ""},         // marked deleted
        {2, "NPK0", CodeBrowser::Start::ShowDialog, "NPK01", "NPK0"},   // beginning of codes
        {2, "AB        ", CodeBrowser::Start::ShowDialog, "ABC", "AB"}, // padded field value
        {2, "QQQ", CodeBrowser::Start::ShowDialog, "A01", ""},
        {2, "", CodeBrowser::Start::ShowDialog, "A01", ""},
        {1, "NPK02", CodeBrowser::Start::ShowDialog, "NPK02", "NPK02"},
    };
    for (const Case& c : cases) {
        CodeBrowser b = make(c.mode);
        // lpAccept is set first so the test shows that start always clears it.
        b.lpAccept = true;
        EXPECT_EQ(b.start(c.typed), c.start) << c.typed;
        EXPECT_EQ(trimmed(code(area)), c.row) << c.typed;
        EXPECT_FALSE(b.lpAccept);
        if (c.start == CodeBrowser::Start::ShowDialog) {
            EXPECT_EQ(b.cGet1.size(), kCodeBoxWidth);
            EXPECT_EQ(trimmed(b.cGet1), c.codeBox) << c.typed;
        } else {
            EXPECT_EQ(trimmed(b.chosenCode()), c.row);
        }
    }
    EXPECT_TRUE(prompts.shown().empty());
}

// CFILTER upper-cases the box, goes to NPK01 and shows NPK as the code text. Each CSEARCH then
// looks from the next row for a row that contains 15 and stays within the NPK prefix: first NPK03
// (15-7-18), then NPK11, skipping NPK02 and NPK10.
TEST_F(BrowserTest, SearchWalksForwardWithinTheCodePrefix) {
    CodeBrowser b = make(2);
    b.start("NPK");
    b.cGet1 = "npk";
    b.CFILTER();
    ASSERT_EQ(trimmed(code(area)), "NPK01");
    EXPECT_EQ(trimmed(view.codeText), "NPK");
    b.cGet2 = "15";

    // NPK01 holds 15 too but is never found: the search starts after it.
    for (std::string_view expected : {"NPK03", "NPK11"}) {
        b.CSEARCH();
        EXPECT_EQ(trimmed(code(area)), expected);
    }
    EXPECT_TRUE(prompts.shown().empty());
    // XYZ15 holds 15 but lies outside the prefix.
    b.CSEARCH();
    EXPECT_EQ(trimmed(code(area)), "NPK11");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0],
              (ScriptedPrompts::Shown{PromptKind::Alert, cp874("  ส่วนทำการค้นหา"),
                                      cp874("ไม่พบข้อมูลที่ระบุ !")}));

    // Standing before the prefix rows, the next row is already out of scope.
    area.goTop();
    b.CSEARCH();
    EXPECT_EQ(trimmed(code(area)), "A01");
    EXPECT_EQ(prompts.shown().size(), 2u);

    // An empty Code box searches the rest of the table; an empty text does nothing.
    b.cGet1.assign(kCodeBoxWidth, ' ');
    b.cGet2 = "other";
    b.CSEARCH();
    EXPECT_EQ(trimmed(code(area)), "XYZ15");
    b.cGet2 = "   ";
    const int refreshes = view.refreshes;
    b.CSEARCH();
    EXPECT_EQ(view.refreshes, refreshes);
}

// When no code begins with the box text, CFILTER still returns true. It leaves the record where it
// was, keeps the upper-cased text in the box and shows one prompt. A blank box goes to the first
// row without a prompt.
TEST_F(BrowserTest, GoToCodeKeepsThePlaceWhenNothingMatches) {
    CodeBrowser b = make(1);
    area.go(5);
    const auto rec = area.recNo();
    b.cGet1 = "zz";
    EXPECT_TRUE(b.CFILTER());
    EXPECT_EQ(area.recNo(), rec);
    EXPECT_EQ(b.cGet1, "ZZ");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("ไม่พบรหัสที่ระบุ"));
    EXPECT_EQ(prompts.shown()[0].title, cp874("ตารางรหัส"));

    b.cGet1 = "   ";
    b.CFILTER();
    EXPECT_EQ(trimmed(code(area)), "A01");
    EXPECT_EQ(prompts.shown().size(), 1u);
}

// On an empty table the go-to reports once. In mode 1, CSELECT and CEDIT(false) are both refused
// with the same message. CDELETE has no row to mark, so it asks nothing. Adding still runs the
// editor with adding set, and afterwards the counter is refreshed once and reads Record = 0.
TEST(CodeBrowserEmpty, EmptyTableReportsOnceRefusesChoosingAndStillAdds) {
    MemArea area = MemArea::codeTable("UNIT");
    area.reindex();
    ScriptedPrompts prompts;
    FakeView view;
    ManualClock clock;
    CodeBrowser b(area, prompts, clock, {1, 6, true, 6, false});
    b.setView(&view);
    int edits = 0;
    b.setEditorRunner([&](bool adding) { edits += adding ? 100 : 1; });
    EXPECT_EQ(b.start(""), CodeBrowser::Start::ShowDialog);
    b.CFILTER(); // the go-to run when the dialog is drawn
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("ไม่พบรหัสที่ระบุ"));
    b.CSELECT();
    b.CEDIT(false);
    ASSERT_EQ(prompts.shown().size(), 3u);
    EXPECT_EQ(prompts.shown()[1].text, cp874("ไม่สามารถแก้ไขข้อมูลนี้ได้"));
    EXPECT_EQ(prompts.shown()[2].text, cp874("ไม่สามารถแก้ไขข้อมูลนี้ได้"));
    b.CDELETE(); // nothing to mark: no question
    EXPECT_EQ(prompts.shown().size(), 3u);
    b.CEDIT(true);
    EXPECT_EQ(edits, 100);
    EXPECT_EQ(view.counters, 1);
    EXPECT_EQ(b.counterText(), "Record = 0");
}

// Adding needs level 3, editing level 4 and deleting level 5. With changes off, all three are
// disabled whatever the level.
TEST_F(BrowserTest, ButtonsFollowTheRightsLevel) {
    struct Case {
        int level;
        bool changes;
        bool add, edit, del;
    } cases[] = {
        {0, true, false, false, false},  {2, true, false, false, false},
        {3, true, true, false, false},   {4, true, true, true, false},
        {5, true, true, true, true},     {6, true, true, true, true},
        {6, false, false, false, false},
    };
    for (const Case& c : cases) {
        const CodeBrowser b = make(1, c.level, c.changes);
        EXPECT_EQ(b.canAdd(), c.add) << c.level;
        EXPECT_EQ(b.canEdit(), c.edit) << c.level;
        EXPECT_EQ(b.canDelete(), c.del) << c.level;
    }
}

// The trailing x makes the typed code fail to match, so the dialog opens. A marked row is refused
// with an Info prompt and the dialog stays open. A live row sets lpAccept, closes the dialog once
// and becomes the chosen code, even at level 1.
TEST_F(BrowserTest, ChoosingInPickerModeAcceptsOnlyUnmarkedRows) {
    CodeBrowser b = make(2, 1);
    b.start("ABC      x"); // no such code: the dialog opens
    area.seek(xbase::Value::text("ABC"));
    b.CSELECT();
    EXPECT_FALSE(b.lpAccept);
    EXPECT_EQ(view.closes, 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0], (ScriptedPrompts::Shown{PromptKind::Info, cp874("  ส่วนตารางรหัส"),
                                                          cp874("ข้อมูลถูกทำเครื่องหมายลบ !")}));
    area.seek(xbase::Value::text("NPK02"));
    b.CSELECT();
    EXPECT_TRUE(b.lpAccept);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(trimmed(b.chosenCode()), "NPK02");
}

// In mode 1, choosing a row opens the editor with adding false from level 4 up. At level 3 it is
// refused with one prompt. Neither path accepts.
TEST_F(BrowserTest, ChoosingInMaintenanceModeEditsWhenTheLevelAllows) {
    for (int level : {3, 4}) {
        prompts.clear();
        CodeBrowser b = make(1, level);
        int edits = 0;
        b.setEditorRunner([&](bool adding) { edits += adding ? 100 : 1; });
        area.seek(xbase::Value::text("NPK02"));
        b.CSELECT();
        EXPECT_EQ(edits, level >= 4 ? 1 : 0) << level;
        EXPECT_EQ(prompts.shown().size(), level >= 4 ? 0u : 1u) << level;
        EXPECT_FALSE(b.lpAccept);
    }
}

// The locked flag blocks only adding. Editing the marked ABC row is refused with its own title.
// Editing the live B02 row runs the editor but leaves the counter untouched.
TEST_F(BrowserTest, AddingFormulasIsRefusedWhileLockedAndEditingMarkedRowsAlways) {
    CodeBrowser locked = make(1, 6, true, true);
    int edits = 0;
    locked.setEditorRunner([&](bool) { ++edits; });
    locked.CEDIT(true);
    EXPECT_EQ(edits, 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, cp874("  ส่วนการเพิ่มสูตรผสม"));
    EXPECT_EQ(prompts.shown()[0].text, cp874("ไม่อนุญาตให้เพิ่มสูตรผสม !"));

    area.seek(xbase::Value::text("ABC"));
    locked.CEDIT(false);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(prompts.shown().back().title, cp874("ส่วนทำการแก้ไขรหัสข้อมูล"));

    area.seek(xbase::Value::text("B02"));
    locked.CEDIT(false);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(view.counters, 0);
}

TEST_F(BrowserTest, MarkingAsksFirstAndTwiceRestoresTheRow) {
    CodeBrowser b = make(1, 5);
    area.seek(xbase::Value::text("NPK02"));
    const std::string before = b.counterText();

    // With no queued answer the confirmation counts as No, so nothing is marked.
    b.CDELETE(); // no answer queued: No
    EXPECT_FALSE(area.deleted());
    EXPECT_EQ(prompts.shown().back().text, cp874("สั่งทำเครื่องหมายลบ"));
    EXPECT_EQ(prompts.shown().back().title, cp874("กรุณายืนยันการทำงาน"));

    // Another station holds the row for three pauses: the mark waits on the
    // clock, then writes.
    area.refuseLocks = true;
    // The callback sees each lock-retry pause and frees the row once the total reaches three
    // kRetryPauseMs. The mark must therefore have waited exactly three pauses before writing, and
    // then released its lock.
    clock.onPause([this](std::int64_t) {
        if (clock.pausedMs() >= 3 * kRetryPauseMs)
            area.refuseLocks = false;
    });
    prompts.answer({true, true});
    b.CDELETE();
    EXPECT_TRUE(area.deleted());
    EXPECT_EQ(clock.pausedMs(), 3 * kRetryPauseMs);
    EXPECT_TRUE(area.locked.empty()); // released after the write
    // A second CDELETE on the marked row asks to remove the mark and restores the row. The row
    // stays on NPK02 and the counter text equals the one read before marking.
    b.CDELETE();
    EXPECT_EQ(prompts.shown().back().text, cp874("ยกเลิกเครื่องหมายลบ"));
    EXPECT_FALSE(area.deleted());
    EXPECT_EQ(trimmed(code(area)), "NPK02");
    EXPECT_EQ(b.counterText(), before);
    EXPECT_GE(area.commits, 2);

    // Below level 5 the action does nothing even when reached.
    CodeBrowser viewer = make(1, 4);
    prompts.answer({true});
    viewer.CDELETE();
    EXPECT_FALSE(area.deleted());
    EXPECT_EQ(prompts.pending(), 1u);
}

TEST_F(BrowserTest, GoTopAndBottom) {
    CodeBrowser b = make(1);
    // CGOTOP(false) goes to the last code and CGOTOP(true) to the first.
    b.CGOTOP(false);
    EXPECT_EQ(trimmed(code(area)), "XYZ15");
    b.CGOTOP(true);
    EXPECT_EQ(trimmed(code(area)), "A01");
}

// 1234 rows are counted with a thousands comma. Empty options are enough for the counter.
TEST(CodeBrowserCounter, ThousandsCommas) {
    MemArea area = MemArea::codeTable();
    for (int i = 0; i < 1234; ++i)
        area.addRow({std::to_string(100000 + i), "X"});
    area.reindex();
    ScriptedPrompts prompts;
    ManualClock clock;
    CodeBrowser b(area, prompts, clock, {});
    EXPECT_EQ(b.counterText(), "Record = 1,234");
}

// The current row's own code is accepted whatever trailing blanks either side has. Another row's
// code, including the marked ABC, is refused with an Alert. Only an exact code clashes, so AB
// passes. In every case the record pointer ends where it began.
TEST_F(BrowserTest, CodchkRefusesOnlyAnotherRowsCode) {
    area.seek(xbase::Value::text("NPK03"));
    const auto rec = area.recNo();
    struct Case {
        std::string_view oldCode, newCode;
        bool ok;
    } cases[] = {
        {"NPK03     ", "NPK03     ", true}, // unchanged
        {"NPK03", "NPK03     ", true},      // trailing blanks ignored
        {"NPK03     ", "NPK02     ", false},
        {"", "ABC", false}, // marked rows keep their codes
        {"", "AB", true},   // only the beginning of ABC
        {"", "NEW", true},
    };
    for (const Case& c : cases) {
        prompts.clear();
        EXPECT_EQ(CODCHK(area, prompts, c.oldCode, c.newCode), c.ok) << c.newCode;
        EXPECT_EQ(area.recNo(), rec);
        if (!c.ok) {
            ASSERT_EQ(prompts.shown().size(), 1u);
            EXPECT_EQ(prompts.shown()[0],
                      (ScriptedPrompts::Shown{PromptKind::Alert, cp874("คำเตือน"),
                                              cp874("รหัสนี้มีในตารางข้อมูลแล้ว !")}));
        } else {
            EXPECT_TRUE(prompts.shown().empty());
        }
    }
}

// A small table gets A, C and E, so B lands at position 2, 0 at position 1 and Z at position 4. A
// large table gets C10 through C39. There C15X follows C10 to C15 at position 7, while C35X would
// sort far below the 10 visible rows and is shown on the last visible row instead.
TEST(CodeBrowserAdjust, NewRowShowsAtItsPlaceOrOnTheLastVisibleRow) {
    struct Case {
        int rows;    // rows in the table before the add
        int visible; // rows the list shows
        std::string newCode;
        int position; // expected row position
    } cases[] = {
        {3, 10, "B", 2},     {3, 10, "0", 1},      {3, 10, "Z", 4},
        {30, 10, "C15X", 7}, {30, 10, "C35X", 10},
    };
    for (const Case& c : cases) {
        MemArea area = MemArea::codeTable();
        for (int i = 0; i < c.rows; ++i)
            area.addRow({c.rows <= 3 ? std::string(1, static_cast<char>('A' + 2 * i))
                                     : "C" + std::to_string(10 + i)});
        area.reindex();
        area.append();
        area.put(0, xbase::Value::text(c.newCode));
        FakeView view;
        view.rows = c.visible;
        const auto rec = area.recNo();
        // BROWADJ may move the area while it counts, but the test requires the new record to be
        // current again afterwards.
        BROWADJ(view, area, {}, "");
        EXPECT_EQ(view.shownAt, c.position) << c.newCode;
        EXPECT_EQ(area.recNo(), rec);
        EXPECT_GE(view.refreshes, 1);
    }
}
