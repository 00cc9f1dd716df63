/*
 * Tests the code picker dialog on in-memory code tables, and POPCODE with code-table maintenance
 * on real table files in a temporary directory, plus the image viewer. The in-memory tests give a
 * CodeBrowser an area and a user level, open PopCodeDialog on it, and check search, choosing,
 * button rules by level, colours of current and marked rows, and that the window fits the screen.
 * The table tests build a RAWMAT table on disk with one marked row and call POPCODE while a
 * polling timer plays the user in any modal dialog. The area's record position shows what the
 * browser has moved to.
 */
#include "app.h"
#include "masterdata/screens/popcode.h"
#include "masterdata/screens/showimage.h"
#include "platform/clock.h"

#include "data/paths.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/tables.h"
#include "masterdata/editors.h"
#include "memarea.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "ui/widgets/picturebutton.h"
#include "ui/widgets/screenstyle.h"
#include "ui/widgets/tablebrowse.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace bp;
using bp::test::MemArea;

namespace {

// Strips trailing blanks from fixed-width codes. An all-blank string gives npos + 1 = 0 and ends
// up empty.
std::string trimmed(std::string s) {
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Eight rows in code order: A01, B02, NPK01, NPK02, NPK03, NPK11, NPK15 (marked deleted), XYZ15.
// Only NPK03 has the name GRADE 15; the other unmarked rows have GRADE 16.
MemArea formulas() {
    MemArea a = MemArea::codeTable("FORMULA");
    for (const char* c : {"A01", "B02", "NPK01", "NPK02", "NPK03", "NPK11", "XYZ15"})
        a.addRow({c, std::string("GRADE ") + (std::string_view(c).ends_with('3') ? "15" : "16")});
    a.addRow({"NPK15", "MARKED"}, true);
    a.reindex();
    return a;
}

} // namespace

TEST(PopCodeDialog, DrivenThroughItsWidgetsInPickerMode) {
    bp::test::guiApp();
    MemArea area = formulas();
    ScriptedPrompts prompts;
    ManualClock clock;
    // The fourth setting is the user level, 1 here, which allows choosing and searching but no
    // changes; the level loop below reads it from the same place.
    CodeBrowser browser(area, prompts, clock, {2, 3, true, 1, false});
    ASSERT_EQ(browser.start("q"), CodeBrowser::Start::ShowDialog);
    PopCodeDialog dialog(browser, *codeTableInfo(3));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QApplication::processEvents();

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  ส่วนจัดการตารางรหัสสูตรผสม"));
    // All eight rows are counted, the marked one included.
    EXPECT_EQ(dialog.counter()->text(), QStringLiteral("Record = 8"));
    EXPECT_EQ(dialog.list()->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("   รหัสสูตรผสม"));
    // Level 1: no add, edit or delete; choose, search, top, bottom always.
    EXPECT_FALSE(dialog.addButton()->isEnabled());
    EXPECT_FALSE(dialog.editButton()->isEnabled());
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
    EXPECT_TRUE(dialog.chooseButton()->isEnabled());
    EXPECT_EQ(dialog.chooseButton()->toolTip(), QStringLiteral("เลือกข้อมูลนี้"));

    // Typing into the Code box forces upper case; the search walks from there.
    dialog.codeBox()->setFocus();
    QTest::keyClicks(dialog.codeBox(), QStringLiteral("npk"));
    EXPECT_EQ(dialog.codeBox()->text(), QStringLiteral("NPK"));
    // Leaving the Code box moves to the first code starting with NPK.
    dialog.textBox()->setFocus(); // leaving the Code box goes to NPK01
    QTest::keyClicks(dialog.textBox(), QStringLiteral("15"));
    EXPECT_EQ(trimmed(std::string(area.raw(0))), "NPK01");
    QTest::mouseClick(dialog.searchButton(), Qt::LeftButton);
    // NPK03 is the row at index 4, the first after NPK01 whose text holds 15.
    EXPECT_EQ(trimmed(std::string(area.raw(0))), "NPK03");
    EXPECT_EQ(dialog.list()->browseModel().currentRow(), 4);
    QTest::mouseClick(dialog.searchButton(), Qt::LeftButton); // marked rows are searched too
    EXPECT_EQ(trimmed(std::string(area.raw(0))), "NPK15");
    QTest::mouseClick(dialog.searchButton(), Qt::LeftButton);
    // After NPK15 the search finds nothing more: it stays there and shows the not-found alert
    // once, even though XYZ15 holds 15 in its code.
    EXPECT_EQ(trimmed(std::string(area.raw(0))), "NPK15");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("ไม่พบข้อมูลที่ระบุ !"));

    // A code typed into the Code box followed by Enter chooses the row it found.
    dialog.codeBox()->setFocus();
    dialog.codeBox()->clear();
    QTest::keyClicks(dialog.codeBox(), QStringLiteral("npk1"));
    // Enter in the Code box moves to the first code starting with NPK1, NPK11, and chooses it,
    // which sets lpAccept and closes the dialog.
    QTest::keyClick(dialog.codeBox(), Qt::Key_Return);
    EXPECT_TRUE(browser.lpAccept);
    EXPECT_EQ(trimmed(browser.chosenCode()), "NPK11");
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PopCodeDialog, StaysWithinTheAvailableScreenArea) {
    bp::test::guiApp();
    // Each larger font makes the dialog grow; the saved style is put back after each pass so later
    // tests see the usual look.
    const ScreenStyle saved = screenStyle();
    for (const int px : {12, 20, 24}) {
        ScreenStyle big = saved;
        big.font.setPixelSize(px);
        installScreenStyle(big);
        MemArea area = formulas();
        ScriptedPrompts prompts;
        ManualClock clock;
        CodeBrowser browser(area, prompts, clock, {1, 3, true, 6, false});
        ASSERT_EQ(browser.start(""), CodeBrowser::Start::ShowDialog);
        PopCodeDialog dialog(browser, *codeTableInfo(3));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QRect available = dialog.screen()->availableGeometry();
        EXPECT_TRUE(available.contains(dialog.frameGeometry())) << px;
        installScreenStyle(saved);
    }
}

TEST(PopCodeDialog, MaintenanceButtonsByLevelAndMarking) {
    bp::test::guiApp();
    MemArea area = formulas();
    // Level 3 allows only add, level 4 adds edit, level 5 adds delete.
    for (int level : {3, 4, 5}) {
        ScriptedPrompts prompts;
        ManualClock clock;
        CodeBrowser browser(area, prompts, clock, {1, 3, true, level, false});
        browser.start("");
        PopCodeDialog dialog(browser, *codeTableInfo(3));
        EXPECT_TRUE(dialog.addButton()->isEnabled()) << level;
        EXPECT_EQ(dialog.editButton()->isEnabled(), level >= 4) << level;
        EXPECT_EQ(dialog.deleteButton()->isEnabled(), level >= 5) << level;
    }

    ScriptedPrompts prompts;
    ManualClock clock;
    CodeBrowser browser(area, prompts, clock, {1, 3, true, 5, false});
    browser.start("B02");
    PopCodeDialog dialog(browser, *codeTableInfo(3));
    dialog.show();
    QApplication::processEvents();
    // Starting on B02 puts the list's current row at index 1.
    ASSERT_EQ(trimmed(std::string(area.raw(0))), "B02");
    const QModelIndex row = dialog.list()->model()->index(1, 0);
    // The current row is black on green.
    EXPECT_EQ(dialog.list()->model()->data(row, Qt::BackgroundRole).value<QColor>(),
              QColor(0, 255, 0));
    EXPECT_EQ(dialog.list()->model()->data(row, Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::black));
    // The scripted answer accepts the delete confirmation, so the click marks B02.
    prompts.answer({true});
    QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(area.deleted());
    // Marked rows show red text, current or not.
    EXPECT_EQ(dialog.list()->model()->data(row, Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    const QModelIndex other = dialog.list()->model()->index(0, 0);
    EXPECT_EQ(dialog.list()->model()->data(other, Qt::BackgroundRole).value<QColor>(),
              QColor(192, 192, 192));
    QTest::mouseClick(dialog.bottomButton(), Qt::LeftButton);
    EXPECT_EQ(trimmed(std::string(area.raw(0))), "XYZ15");
    // XYZ15 is the last of the eight rows, index 7.
    EXPECT_EQ(dialog.list()->browseModel().currentRow(), 7);
}

// POPCODE itself, on real tables in a temporary table directory.
struct PopCodeOnTables : ::testing::Test {
    // Holds the table files; it is made the CDRV1 directory so realPath resolves into it.
    QTemporaryDir dir;
    Settings settings;
    std::unique_ptr<Session> session;
    ScriptedPrompts prompts;
    ManualClock clock;
    int dialogsShown = 0;
    std::function<void(QDialog*)> onDialog; // what the "user" does in the dialog

    void SetUp() override {
        bp::test::guiApp();
        ASSERT_TRUE(dir.isValid());
        settings.CDRV1 = dir.path().toStdString() + "/";
        session = std::make_unique<Session>(settings);
        session->CTRUSTEE = std::string(42, '6');
        const TableDef& def = *codeTable(2);
        const std::string path = realPath(settings.CDRV1, def.file);
        createTable(def, path);
        xbase::Workspace ws;
        // Code table 2 is opened under the alias RAWMAT and gets five materials in code order AM,
        // DAP, FILLER, MOP, UREA. Only MOP is marked deleted.
        xbase::WorkArea* a = ws.use(path, "RAWMAT");
        ASSERT_NE(a, nullptr);
        for (const char* c : {"AM", "DAP", "FILLER", "MOP", "UREA"}) {
            ASSERT_TRUE(a->append());
            a->put(a->fieldIndex("CODE"), xbase::Value::text(c));
            a->put(a->fieldIndex("NAME"), xbase::Value::text(std::string("Material ") + c));
            a->setDeleted(std::string_view(c) == "MOP");
            // Each row is committed and unlocked before the next append, and closeAll closes the
            // file so POPCODE opens it itself.
            a->commit();
            a->unlockAll();
        }
        ws.closeAll();
    }

    bool pick(std::string& value, std::string returnAlias = {}) {
        // Whatever modal dialog opens is handed to onDialog, or cancelled.
        QTimer timer;
        // POPCODE blocks inside the dialog's modal loop, so a timer polls every 10 ms for an
        // active modal dialog. It counts the dialog and hands it to onDialog, or rejects it when
        // onDialog is empty.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++dialogsShown;
                if (onDialog)
                    onDialog(d);
                else
                    d->reject();
            }
        });
        timer.start();
        PopCodeCall call;
        // Mode 2 on table 2 writes the chosen code into value, and changesAllowed is false.
        call.mode = 2;
        call.table = 2;
        call.target = &value;
        call.returnAlias = std::move(returnAlias);
        call.changesAllowed = false;
        return POPCODE(*session, prompts, clock, call);
    }
};

TEST_F(PopCodeOnTables, AnExactCodeIsTakenAtOnceEvenWhenMarked) {
    const std::pair<std::string, std::string> cases[] = {
        {"DAP", "DAP"}, {"dap", "DAP"}, {"MOP       ", "MOP"}};
    for (const auto& [typed, code] : cases) {
        std::string value = typed;
        EXPECT_TRUE(pick(value)) << typed;
        EXPECT_EQ(trimmed(value), code);
    }
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(session->workspace().isOpen("RAWMAT")); // the caller's tables stay open
}

TEST_F(PopCodeOnTables, NothingChosenRestoresTheFieldAndTheCallersArea) {
    std::string value = "fil";
    std::string codeBoxSeen;
    std::string rowSeen;
    onDialog = [&](QDialog* d) {
        auto* pop = qobject_cast<PopCodeDialog*>(d);
        ASSERT_NE(pop, nullptr);
        QApplication::processEvents();
        codeBoxSeen = toCp874(pop->codeBox()->text());
        // Reads the caller's RAWMAT row while the dialog is open, showing the browser has moved to
        // the first code starting with FIL.
        rowSeen = trimmed(std::string(session->workspace().area("RAWMAT")->raw(
            session->workspace().area("RAWMAT")->fieldIndex("CODE"))));
        d->reject();
    };
    EXPECT_FALSE(pick(value, "RAWMAT"));
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(codeBoxSeen, "FIL");
    EXPECT_EQ(rowSeen, "FILLER");
    // Rejecting returns false and leaves the typed value as it was, not upper-cased.
    EXPECT_EQ(value, "fil");
}

TEST_F(PopCodeOnTables, ChoosingInTheDialogWritesTheCode) {
    std::string value = "ZZ";
    onDialog = [&](QDialog* d) {
        auto* pop = qobject_cast<PopCodeDialog*>(d);
        ASSERT_NE(pop, nullptr);
        QApplication::processEvents();
        // Not found: the list starts on the first row; go to the bottom and
        // choose the marked row (refused), then the one above it.
        QTest::mouseClick(pop->bottomButton(), Qt::LeftButton);
        QTest::keyClick(pop->list(), Qt::Key_Up);
        QTest::keyClick(pop->list(), Qt::Key_Return); // MOP, marked
        if (pop->isVisible()) {
            QTest::keyClick(pop->list(), Qt::Key_Up);
            QTest::keyClick(pop->list(), Qt::Key_Return); // FILLER
        }
    };
    EXPECT_TRUE(pick(value));
    EXPECT_EQ(trimmed(value), "FILLER");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("ข้อมูลถูกทำเครื่องหมายลบ !"));
}

TEST_F(PopCodeOnTables, MaintenanceModeClosesEveryTable) {
    // An extra area is opened so the test can see that maintenance closes areas it did not open
    // itself.
    session->workspace().use(realPath(settings.CDRV1, "RAWMAT"), "OTHER");
    onDialog = [](QDialog* d) { d->reject(); };
    QTimer timer;
    timer.setInterval(10);
    // Plays the user for openCodeTable in the same way pick does, rejecting the one dialog it
    // shows.
    QObject::connect(&timer, &QTimer::timeout, [this] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++dialogsShown;
            d->reject();
        }
    });
    timer.start();
    openCodeTable(*session, prompts, clock, CodeEditors(), 2);
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(session->workspace().areas().empty());
}

TEST_F(PopCodeOnTables, MissingTableReportsAndGivesNoDialog) {
    std::string value = "X";
    PopCodeCall call;
    call.mode = 2;
    call.table = 6; // UNIT was never created
    call.target = &value;
    // The table file is checked before any dialog: the alert names the table and value is left as
    // it was.
    EXPECT_FALSE(POPCODE(*session, prompts, clock, call));
    EXPECT_EQ(value, "X");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("ไม่พบแฟ้ม UNIT"));
}

TEST(ShowImage, ShowsTheNamedPictureOrNoImageAndClosesOnAClick) {
    bp::test::guiApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings settings;
    // A backslash ends the directory, and the image still resolves under dir/image.
    settings.CDRV1 = dir.path().toStdString() + "\\";
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("image")));
    QPixmap pix(40, 30);
    pix.fill(Qt::blue);
    const QString stored = QDir(dir.path()).filePath(QStringLiteral("image/Urea.BMP"));
    ASSERT_TRUE(pix.save(stored, "BMP"));

    // The lookup ignores surrounding blanks and letter case: "  UREA.bmp  " finds the stored
    // Urea.BMP.
    EXPECT_EQ(imageFile(settings, "  UREA.bmp  "), stored);
    const QString fallback = imageFile(settings, "MISSING.BMP");
    EXPECT_NE(fallback, stored);
    // A missing picture gives either no path or a path to noimage.bmp.
    EXPECT_TRUE(fallback.isEmpty() ||
                fallback.endsWith(QStringLiteral("noimage.bmp"), Qt::CaseInsensitive));

    ImageDialog dialog(stored, cp874("ยูเรีย"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  ยูเรีย"));
    ASSERT_FALSE(dialog.picture()->pixmap().isNull());
    EXPECT_EQ(dialog.picture()->pixmap().size(), QSize(40, 30));
    QTest::mouseClick(dialog.picture(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // One click on the picture accepts and closes the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
