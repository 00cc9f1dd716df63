// The main window built offscreen: toolbar, menu bar, client area, status bar,
// exit confirmation and the commands' wiring.
#include "app.h"
#include "data/session.h"
#include "data/settings.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/launcher.h"
#include "platform/prompts.h"
#include "shell/screens/mainwindow.h"
#include "ui/widgets/picturebutton.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

#include <map>
#include <memory>
#include <vector>

using namespace bp;

namespace {

// Turns the UTF-8 literals used throughout these tests into QStrings for comparison.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct Fixture {
    // Ensures a GUI application object exists; every test here builds widgets.
    Fixture() { bp::test::guiApp(); }
    Settings settings;
    Session session{settings};
    ScriptedPrompts prompts;
    RecordingLauncher launcher;
    ManualClock clock{QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7))};
    // Log of every command hook called, as "name" or "name n", in call order.
    std::vector<std::string> ran;
    // What the rights check returns; tests flip it to see refused access.
    bool grant = true;
    // When false, the optional hooks stay empty; the Report test relies on that to reach the
    // not-yet-available prompt.
    bool allHooks = false;

    // Builds a main window whose commands only record themselves into ran and whose services are
    // the fixture's prompts, launcher and clock. The optional confirmExit replaces the finish
    // dialog.
    std::unique_ptr<MainWindow> window(std::function<bool()> confirmExit = {}) {
        ShellCommands c;
        c.process = [this](int level) { ran.push_back("process " + std::to_string(level)); };
        c.interlink = [this](int mode) { ran.push_back("interlink " + std::to_string(mode)); };
        c.iotest = [this] { ran.emplace_back("iotest"); };
        if (allHooks) {
            // Wraps a hook name into a no-argument recorder; rec1 adds the integer argument after
            // a space, e.g. "popcode 3".
            auto rec0 = [this](const char* name) {
                return [this, name] { ran.emplace_back(name); };
            };
            auto rec1 = [this](const char* name) {
                return [this, name](int n) {
                    ran.push_back(std::string(name) + " " + std::to_string(n));
                };
            };
            c.report = rec0("report");
            c.popcode = rec1("popcode");
            c.fgindex = rec0("fgindex");
            c.fgbackup = rec1("fgbackup");
            c.fgdelete = rec0("fgdelete");
            c.fgrestore = rec1("fgrestore");
            c.dtset = rec0("dtset");
            c.varset = rec0("varset");
            c.fontsel = rec1("fontsel");
            c.printerSetup = rec0("printer");
        }
        ShellServices s;
        s.prompts = &prompts;
        s.launcher = &launcher;
        s.clock = &clock;
        // Ignores both arguments, so every rights check gets the same answer.
        s.rights = [this](int, int) { return grant; };
        s.confirmExit = std::move(confirmExit);
        auto w = std::make_unique<MainWindow>(settings, session, std::move(c), std::move(s));
        // Fixed size, so the client-area geometry checks below are reproducible.
        w->resize(1024, 768);
        return w;
    }
};

// One menu entry as the test expects it: depth-first, "-" for a separator.
struct Item {
    // Nesting level: 0 for the menu bar, 1 for a sub-menu, 2 for a sub-menu inside it.
    int depth;
    const char* text;
    const char* status;
    // True when the entry opens a sub-menu rather than running a command.
    bool submenu = false;
};

// Appends each action as (depth, text, status tip, has sub-menu). A sub-menu's own entry is
// written before its children, giving depth-first order. Separators become "-" with an empty
// status.
void flatten(const QList<QAction*>& actions, int depth,
             std::vector<std::tuple<int, QString, QString, bool>>& out) {
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            out.emplace_back(depth, u"-"_s, QString(), false);
            continue;
        }
        out.emplace_back(depth, a->text(), a->statusTip(), a->menu() != nullptr);
        if (a->menu())
            flatten(a->menu()->actions(), depth + 1, out);
    }
}

} // namespace

TEST(MainWindow, TitleColourAndClientAreaFollowTheSettings) {
    Fixture f;
    f.settings.CHLINE = cp874("บริษัท ปุ๋ยไทย จำกัด");
    // 16711680 is 0xFF0000 and must come out as QColor(0, 0, 255): the setting keeps red in its
    // low byte and blue in its high byte.
    f.settings.CCOLOR = 16711680;
    auto w = f.window();
    EXPECT_EQ(w->windowTitle(), u8("  โปรแกรมควบคุมการผสม สำหรับ บริษัท ปุ๋ยไทย จำกัด"));
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_EQ(w->headerLabel()->text(), u8("บริษัท ปุ๋ยไทย จำกัด"));
    EXPECT_EQ(w->headerLabel()->palette().color(QPalette::Window), QColor(0, 0, 40));
    EXPECT_EQ(w->headerLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(w->creditLabel()->text().startsWith(u8("พัฒนาโดย: ")));
    EXPECT_EQ(w->creditLabel()->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(w->creditLabel()->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    // The client picture must load; the stream text names the image file when it is missing.
    ASSERT_FALSE(w->pictureLabel()->pixmap().isNull()) << "MAIN.BMP";
    EXPECT_EQ(w->pictureLabel()->pixmap().size(), QSize(720, 480));
    EXPECT_EQ(w->pictureLabel()->size(), QSize(720, 480));
    EXPECT_EQ(w->pictureLabel()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w->headerLabel()->size(), QSize(720, 30));
    EXPECT_EQ(w->creditLabel()->size(), QSize(560, 30));
    // Header, picture and credit keep the distances of the formulas.
    EXPECT_EQ(w->pictureLabel()->y() - w->headerLabel()->y(), 42);
    // Vertical steps: picture minus header is 42 (header height 30 plus a 12-pixel gap), credit
    // minus picture is 493 (picture height 480 plus 13).
    EXPECT_EQ(w->creditLabel()->y() - w->pictureLabel()->y(), 493);
    // 80 equals (720 - 560) / 2, so the credit label sits centred under the picture.
    EXPECT_EQ(w->creditLabel()->x() - w->pictureLabel()->x(), 80);

    // Positions count from the top of the client area, under the menu bar,
    // and follow the screen's size.
    w->resize(600, 400);
    // Shown so the window has a screen and real geometry to compare against clientPlacement.
    w->show();
    const QSize screen = w->screen()->geometry().size();
    // The placement formulas use the screen size, not the window size; a screen smaller than the
    // window would make the test meaningless.
    ASSERT_TRUE(screen.width() > 600 && screen.height() > 400);
    const ClientPlacement p = clientPlacement(screen.width(), screen.height());
    // The client area starts one pixel under the menu bar's bottom edge.
    const QPoint clientTop(0, w->menuBar()->geometry().bottom() + 1);
    EXPECT_EQ(w->headerLabel()->mapTo(w.get(), QPoint(0, 0)), clientTop + p.header.topLeft());
    EXPECT_EQ(w->pictureLabel()->mapTo(w.get(), QPoint(0, 0)), clientTop + p.picture.topLeft());
    EXPECT_EQ(w->creditLabel()->mapTo(w.get(), QPoint(0, 0)), clientTop + p.credit.topLeft());
}

TEST(MainWindow, ToolbarHasElevenPictureButtonsInOrder) {
    Fixture f;
    auto w = f.window();
    struct Button {
        const char* name;
        const char* status;
        const char* tip;
    } const expected[] = {
        {"Process", "ส่วนบันทึกข้อมูลการทำงาน", "บันทึกการทำงาน"},
        {"Internet", "ส่วนเชื่อมต่อเครือข่าย InterNET", "InterNET"},
        {"Control", "ส่วนทดสอบการควบคุม", "ทดสอบ"},
        {"Report", "ส่วนจัดทำรายงานต่างๆ", "รายงาน"},
        {"index", "ส่วนซ่อมบำรุงรักษาแฟ้มข้อมูล", "บำรุงรักษา"},
        {"clock", "ส่วนกำหนดวันที่และเวลาของระบบ", "ตั้งวันและเวลา"},
        {"varia", "ส่วนกำหนดค่าตัวแปรของระบบ", "ตั้งค่าตัวแปร"},
        {"Calc", "เรียกใช้เครื่องคิดเลข", "เครื่องคิดเลข"},
        {"printer", "กำหนดและตั้งค่าเครื่องพิมพ์", "ตั้งค่าเครื่องพิมพ์"},
        {"note", "เรียกใช้ Text Editor", "Notepad"},
        {"exit", "เสร็จการทำงานและออกจากโปรแกรม", "ออกจากโปรแกรม"},
    };
    const QList<PictureButton*> buttons = w->toolBar()->findChildren<PictureButton*>();
    // std::ssize makes the count signed, matching QList's size type.
    ASSERT_EQ(buttons.size(), std::ssize(expected));
    // Left to right is the bar's order.
    w->show();
    QList<PictureButton*> ordered = buttons;
    // findChildren gives no visual order, so buttons are sorted by x to read the bar left to
    // right.
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        PictureButton* b = ordered[static_cast<qsizetype>(i)];
        const Button& e = expected[i];
        EXPECT_EQ(b->objectName(), QString::fromUtf8(e.name));
        EXPECT_TRUE(b->pictureLoaded()) << e.name;
        EXPECT_EQ(QFileInfo(b->picturePath()).completeBaseName().toLower(),
                  QString::fromUtf8(e.name).toLower());
        EXPECT_EQ(b->statusTip(), u8(e.status)) << e.name;
        EXPECT_EQ(b->toolTip(), u8(e.tip)) << e.name;
        EXPECT_EQ(b->size(), QSize(48, 48)) << e.name;
        // Buttons keep a raised frame rather than the flat auto-raise look.
        EXPECT_FALSE(b->autoRaise()) << e.name;
    }
    EXPECT_EQ(w->toolBar()->cursor().shape(), Qt::PointingHandCursor);
    // Each button stands in a group of its own.
    int separators = 0;
    for (QAction* a : w->toolBar()->actions())
        separators += a->isSeparator();
    // Eleven buttons, each in its own group, give exactly ten separators between them.
    EXPECT_EQ(separators, 10);
}

TEST(MainWindow, MenuBarHoldsEveryItemSubMenuSeparatorAndStatusText) {
    Fixture f;
    auto w = f.window();
    const Item expected[] = {
        {0, "บันทึกการทำงาน", "ส่วนบันทึกข้อมูลและสั่งการทำงาน"},
        {0, "ทดสอบ", "ส่วนทดสอบการควบคุม"},
        {0, "รายงาน", "ส่วนการทำรายงานต่างๆ"},
        {0, "ตารางรหัส", "ส่วนกำหนดรหัสข้อมูลต่างๆ", true},
        {1, "รหัสบริษัท", "ส่วนกำหนดตารางรหัสบริษัท"},
        {1, "-", ""},
        {1, "รหัสวัตถุดิบ", "ส่วนกำหนดตารางรหัสวัตถุดิบ"},
        {1, "-", ""},
        {1, "รหัสสูตรการผสม", "ส่วนกำหนดตารางรหัสสูตรการผสม"},
        {1, "-", ""},
        {1, "รหัสหน่วยนับ", "ส่วนกำหนดตารางรหัสหน่วยนับ"},
        {1, "-", ""},
        {1, "รหัสผู้ใช้โปรแกรม", "ส่วนกำหนดตารางรหัสผู้ใช้โปรแกรม"},
        {1, "-", ""},
        {1, "รหัสรายงาน", "ส่วนกำหนดตารางรหัสรายงาน"},
        {0, "จัดการแฟ้มข้อมูล", "ส่วนจัดการระบบแฟ้มข้อมูล", true},
        {1, "เชื่อมต่อInterNET", "ส่วนการเชื่อมต่อเครือข่าย InterNET"},
        {1, "-", ""},
        {1, "บำรุงรักษาแฟ้มข้อมูล", "ส่วนบำรุงรักษาแฟ้มข้อมูล"},
        {1, "-", ""},
        {1, "ทำสำเนาข้อมูล", "ส่วนการทำสำเนาแฟ้มข้อมูล", true},
        {2, "ข้อมูลการทำงาน", "ทำสำเนาแฟ้มข้อมูลบันทึกการทำงาน"},
        {2, "-", ""},
        {2, "สำเนาข้อมูลตารางรหัส", "ส่วนการทำสำเนาแฟ้มข้อมูลตารางรหัสต่างๆ"},
        {1, "ลบข้อมูลการทำงาน", "ทำการลบข้อมูลบันทึกการทำงาน"},
        {1, "อ่านข้อมูลกลับ", "ส่วนการอ่านข้อมูลการทำงานจากสำเนา", true},
        {2, "อ่านข้อมูลการทำงาน", "ทำการอ่านข้อมูลบันทึกการทำงาน"},
        {2, "-", ""},
        {2, "อ่านข้อมูลตารางรหัส", "ส่วนการอ่านแฟ้มข้อมูลตารางรหัสต่างๆ"},
        {0, "กำหนดค่าระบบ", "ส่วนการกำหนดและตั้งค่าตัวแปรต่างๆ", true},
        {1, "วันที่/เวลา", "ส่วนกำหนดค่าวันที่และเวลาของระบบ"},
        {1, "-", ""},
        {1, "กำหนดค่าระบบ", "ส่วนกำหนดค่าตัวแปรของระบบ"},
        {1, "-", ""},
        {1, "เครื่องพิมพ์", "ส่วนการตั้งค่าเครื่องพิมพ์"},
        {1, "-", ""},
        {1, "อักษรรายงาน 1", "ส่วนกำหนดรูปแบบอักษรข้อมูลรายงาน"},
        {1, "อักษรรายงาน 2", "ส่วนกำหนดรูปแบบอักษรกลุ่มรายงาน"},
        {1, "อักษรรายงาน 3", "ส่วนกำหนดรูปแบบอักษรหัวรายงาน"},
        {1, "-", ""},
        {1, "อักษรเอกสาร 1", "ส่วนกำหนดรูปแบบอักษรเอกสาร #1"},
        {1, "อักษรเอกสาร 2", "ส่วนกำหนดรูปแบบอักษรเอกสาร #2"},
        {1, "อักษรเอกสาร 3", "ส่วนกำหนดรูปแบบอักษรเอกสาร #3"},
        {1, "-", ""},
        {1, "NotePad", "ส่วนเรียกใช้ Text editor"},
        {0, "ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม"},
    };
    std::vector<std::tuple<int, QString, QString, bool>> actual;
    flatten(w->menuBar()->actions(), 0, actual);
    // Checking the count first keeps the index loop below inside both arrays.
    ASSERT_EQ(actual.size(), std::size(expected));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const Item& e = expected[i];
        const auto& [depth, text, status, submenu] = actual[i];
        EXPECT_EQ(depth, e.depth) << i << " " << e.text;
        EXPECT_EQ(text, u8(e.text)) << i;
        EXPECT_EQ(status, u8(e.status)) << i << " " << e.text;
        EXPECT_EQ(submenu, e.submenu) << i << " " << e.text;
    }
}

TEST(MainWindow, StatusBarShowsSupplierClockDateAndKeyboardState) {
    Fixture f;
    auto w = f.window();
    QStatusBar* bar = w->statusBar();
    ASSERT_NE(bar->findChild<QLabel*>(u"supplier"_s), nullptr);
    EXPECT_FALSE(bar->findChild<QLabel*>(u"supplier"_s)->text().isEmpty());
    // Time and date are read from the manual clock, not the system clock.
    EXPECT_EQ(bar->findChild<QLabel*>(u"time"_s)->text(), u"14:05:07");
    EXPECT_EQ(bar->findChild<QLabel*>(u"date"_s)->text(), u"09/03/2024");
    for (const char16_t* name : {u"caps", u"num", u"ins"})
        EXPECT_NE(bar->findChild<QLabel*>(QString::fromUtf16(name)), nullptr);
    f.clock.advance(2000);
    QLabel* time = bar->findChild<QLabel*>(u"time"_s);
    // Advancing the manual clock changes nothing by itself; the label picks up 14:05:09 only when
    // the window's timer ticks next, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return time->text() == u"14:05:09"; })) // the next tick
        << time->text().toStdString();
}

TEST(MainWindow, ButtonsAndMenuItemsRunTheirCommands) {
    Fixture f;
    // CALINK "1" makes the process command also run interlink 1, so clicking Process records
    // "process 9" and then "interlink 1".
    f.settings.CALINK = "1";
    auto w = f.window();
    w->toolBar()->findChild<PictureButton*>(u"Process"_s)->click();
    w->toolBar()->findChild<PictureButton*>(u"Control"_s)->click();
    w->toolBar()->findChild<PictureButton*>(u"Internet"_s)->click();
    w->toolBar()->findChild<PictureButton*>(u"Calc"_s)->click();
    w->toolBar()->findChild<PictureButton*>(u"note"_s)->click();
    EXPECT_EQ(f.ran,
              (std::vector<std::string>{"process 9", "interlink 1", "iotest", "interlink 2"}));
    // Calculator and notepad go to the launcher, not to command hooks.
    EXPECT_EQ(f.launcher.started(), (std::vector<std::string>{"Calc", "NotePad"}));

    // A refused rights check opens nothing, but the automatic link still runs.
    f.ran.clear();
    f.grant = false;
    // The first menu entry is the process command; with rights refused, process 9 is skipped but
    // the automatic interlink 1 still runs.
    w->menuBar()->actions().first()->trigger();
    EXPECT_EQ(f.ran, std::vector<std::string>{"interlink 1"});
    // A screen not there yet says so.
    f.grant = true;
    // Report has no hook in this fixture, so the click shows one Info prompt.
    w->toolBar()->findChild<PictureButton*>(u"Report"_s)->click();
    ASSERT_EQ(f.prompts.shown().size(), 1u);
    EXPECT_EQ(f.prompts.shown()[0].kind, PromptKind::Info);
}

TEST(MainWindow, FinishCancelKeepsTheWindowOkClosesIt) {
    Fixture f;
    auto w = f.window();
    w->show();
    QString title, goodbyeSize;
    QSize picture;
    auto answer = [&](const char* button) {
        // Scheduled with a zero timer so it runs inside the modal dialog's event loop, after the
        // dialog is open, and clicks the button whose text matches.
        QTimer::singleShot(0, [&, button] {
            QWidget* d = QApplication::activeModalWidget();
            ASSERT_NE(d, nullptr);
            title = d->windowTitle();
            if (auto* l = d->findChild<QLabel*>(u"goodbye"_s))
                picture = l->pixmap().size();
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text() == u8(button))
                    b->click();
        });
    };
    // The first scripted answer leaves the window visible; the second, given before close(), lets
    // close() return true and hide it.
    answer("&ยกเลิก");
    w->toolBar()->findChild<PictureButton*>(u"exit"_s)->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(title, u8("  ออกจากโปรแกรม"));
    EXPECT_EQ(picture, QSize(175, 125));

    answer("&ตกลง");
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
}

TEST(MainWindow, CloseRequestAsksFinishEveryTime) {
    Fixture f;
    int asked = 0;
    bool answer = false;
    // The injected confirmExit counts calls and answers from the local flag instead of opening the
    // dialog.
    auto w = f.window([&] {
        ++asked;
        return answer;
    });
    w->show();
    // Each close request asks again; a refusal is not remembered.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->close());
    EXPECT_EQ(asked, 2);
    answer = true;
    // The Exit command goes through the same confirmation as a close request, making a third ask.
    w->runCommand(Command::Exit);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(asked, 3);
}

TEST(MainWindow, PointedButtonOrHighlightedItemShowsItsStatusText) {
    Fixture f;
    auto w = f.window();
    w->show();
    // A synthetic Enter event is enough for a button to put its status text in the status bar.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w->toolBar()->findChild<PictureButton*>(u"Report"_s), &enter);
    EXPECT_EQ(w->statusBar()->currentMessage(), u8("ส่วนจัดทำรายงานต่างๆ"));

    // Index 3 is the code-tables sub-menu, the fourth top-level entry in the menu list test.
    QMenu* codes = w->menuBar()->actions().at(3)->menu();
    ASSERT_NE(codes, nullptr);
    w->menuBar()->setActiveAction(w->menuBar()->actions().at(3));
    ASSERT_TRUE(codes->isVisible());
    // Index 1 is a separator, so index 2 is the second real item.
    codes->setActiveAction(codes->actions().at(2)); // after the first separator
    EXPECT_EQ(w->statusBar()->currentMessage(), u8("ส่วนกำหนดตารางรหัสวัตถุดิบ"));
    codes->close();
}

TEST(MainWindow, EveryMenuItemRunsItsCommand) {
    Fixture f;
    // Every optional hook records itself, so no item should fall back to a prompt; the final check
    // on prompts relies on that.
    f.allHooks = true;
    // Turns off the automatic link, so the process item records "process 9" alone.
    f.settings.CALINK = "0";
    auto w = f.window([] { return false; });
    struct Case {
        const char* text;
        std::vector<std::string> ran; // hooks called, or the launcher's line
    } const cases[] = {
        {"บันทึกการทำงาน", {"process 9"}},
        {"ทดสอบ", {"iotest"}},
        {"รายงาน", {"report"}},
        {"รหัสบริษัท", {"popcode 1"}},
        {"รหัสวัตถุดิบ", {"popcode 2"}},
        {"รหัสสูตรการผสม", {"popcode 3"}},
        {"รหัสหน่วยนับ", {"popcode 6"}},
        {"รหัสผู้ใช้โปรแกรม", {"popcode 4"}},
        {"รหัสรายงาน", {"popcode 5"}},
        {"เชื่อมต่อInterNET", {"interlink 2"}},
        {"บำรุงรักษาแฟ้มข้อมูล", {"fgindex"}},
        {"ข้อมูลการทำงาน", {"fgbackup 1"}},
        {"สำเนาข้อมูลตารางรหัส", {"fgbackup 2"}},
        {"ลบข้อมูลการทำงาน", {"fgdelete"}},
        {"อ่านข้อมูลการทำงาน", {"fgrestore 1"}},
        {"อ่านข้อมูลตารางรหัส", {"fgrestore 2"}},
        {"วันที่/เวลา", {"dtset"}},
        {"กำหนดค่าระบบ", {"varset"}},
        {"เครื่องพิมพ์", {"printer"}},
        {"อักษรรายงาน 1", {"fontsel 1"}},
        {"อักษรรายงาน 2", {"fontsel 2"}},
        {"อักษรรายงาน 3", {"fontsel 3"}},
        {"อักษรเอกสาร 1", {"fontsel 4"}},
        {"อักษรเอกสาร 2", {"fontsel 5"}},
        {"อักษรเอกสาร 3", {"fontsel 6"}},
        {"NotePad", {"launch NotePad"}},
    };
    // Leaf items by text ("กำหนดค่าระบบ" is both a sub-menu and its item).
    std::map<QString, QAction*> leaves;
    // Collects only leaves, so a sub-menu sharing its text with one of its own items never shadows
    // the item in the map.
    std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->menu())
                collect(a->menu()->actions());
            else if (!a->isSeparator())
                leaves[a->text()] = a;
        }
    };
    collect(w->menuBar()->actions());
    for (const Case& c : cases) {
        f.ran.clear();
        // Launcher starts before this item are skipped; only new ones are added to the trace,
        // prefixed with "launch ".
        const auto before = f.launcher.started().size();
        ASSERT_TRUE(leaves.count(u8(c.text))) << c.text;
        leaves[u8(c.text)]->trigger();
        std::vector<std::string> ran = f.ran;
        for (auto i = before; i < f.launcher.started().size(); ++i)
            ran.push_back("launch " + f.launcher.started()[i]);
        EXPECT_EQ(ran, c.ran) << c.text;
    }
    EXPECT_TRUE(f.prompts.shown().empty());
}
