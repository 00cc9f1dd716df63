// Library lookup, picture buttons, the dialog base, the wait box and the
// screen style.
#include "app.h"
#include "data/settings.h"
#include "platform/cp874.h"
#include "ui/widgets/dialogbase.h"
#include "ui/widgets/library.h"
#include "ui/widgets/picturebutton.h"
#include "ui/widgets/screenstyle.h"
#include "ui/widgets/waitbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace bp;

namespace {

// A temporary current directory with a library folder of the given spelling.
class TempCwd {
public:
    // The temporary directory becomes the current directory, and the library folder is created
    // inside it with exactly the spelling given.
    explicit TempCwd(const QString& libraryName) : old_(QDir::currentPath()) {
        bp::test::guiApp();
        QDir(dir_.path()).mkdir(libraryName);
        lib_ = dir_.filePath(libraryName);
        QDir::setCurrent(dir_.path());
    }
    // The destructor body restores the old directory before members are destroyed in reverse
    // order, so dir_ is removed only once it is no longer the current directory.
    ~TempCwd() { QDir::setCurrent(old_); }
    // Writes a solid-colour BMP of the given size into the library folder; a failed save ends only
    // this helper, through ASSERT_TRUE.
    void picture(const QString& name, QSize size, QColor colour = Qt::red) const {
        QImage img(size, QImage::Format_RGB888);
        img.fill(colour);
        ASSERT_TRUE(img.save(lib_ + u'/' + name, "BMP"));
    }
    QString lib() const { return lib_; }

private:
    QString old_;
    QTemporaryDir dir_;
    QString lib_;
};

} // namespace

// Backslash or slash separators, the ".\library\" prefix or none, and any mix of case in folder
// and file name must all resolve to the absolute path of the one existing file, here spelled
// PopSave.BMP.
TEST(Library, FilesMatchWithoutRegardToCaseAndTheSettingsPrefix) {
    TempCwd cwd(QStringLiteral("LIBRARY"));
    cwd.picture(QStringLiteral("PopSave.BMP"), {32, 32});
    const QString expected = QDir(cwd.lib()).absoluteFilePath(QStringLiteral("PopSave.BMP"));
    for (const char16_t* name : {u".\\library\\PopSave.bmp", u".\\LIBRARY\\POPSAVE.BMP",
                                 u"popsave.bmp", u"library/PopSave.bmp"})
        EXPECT_EQ(libraryFile(QStringView(name)), expected)
            << QString::fromUtf16(name).toStdString();
    EXPECT_EQ(libraryDir(), QDir::cleanPath(cwd.lib()));
}

// The local library folder is empty, so the picture found must lie outside it, and a name found
// nowhere gives an empty string.
TEST(Library, APictureMissingHereComesFromTheSourceLibrary) {
    TempCwd cwd(QStringLiteral("library"));
    const QString f = libraryFile(u".\\library\\goodbye.bmp");
    ASSERT_FALSE(f.isEmpty());
    EXPECT_FALSE(f.startsWith(cwd.lib()));
    EXPECT_TRUE(libraryFile(u"no-such-picture.bmp").isEmpty());
}

// A 40 by 40 picture gives a 40 by 40 icon in a 48 by 48 button, 4 pixels more on each side; the
// tooltip and status text go in through cp874() and come back as Unicode.
TEST(PictureButton, LoadsItsPictureWithHandCursorTooltipAndStatusText) {
    TempCwd cwd(QStringLiteral("library"));
    cwd.picture(QStringLiteral("PopCan.bmp"), {40, 40});
    PictureButton b(QStringLiteral(".\\library\\PopCan.bmp"), cp874("ยกเลิกการทำงาน"));
    b.setStatusText(cp874("ส่วนทดสอบ"));
    EXPECT_TRUE(b.pictureLoaded());
    EXPECT_EQ(b.iconSize(), QSize(40, 40));
    EXPECT_EQ(b.size(), QSize(48, 48));
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b.toolTip(), QString::fromUtf8("ยกเลิกการทำงาน"));
    EXPECT_EQ(b.statusTip(), QString::fromUtf8("ส่วนทดสอบ"));
}

// A file that starts with the BMP signature but holds no bitmap and a file that does not exist
// must both leave no picture, an empty picture path and non-empty button text, and a click must
// still emit clicked once.
TEST(PictureButton, MissingOrBrokenPictureStillGivesAUsableButton) {
    TempCwd cwd(QStringLiteral("library"));
    QFile broken(cwd.lib() + QStringLiteral("/Broken.bmp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BM not really a bitmap");
    broken.close();
    for (const char16_t* name : {u".\\library\\Broken.bmp", u".\\library\\Nothing.bmp"}) {
        PictureButton b{QString::fromUtf16(name)};
        EXPECT_FALSE(b.pictureLoaded());
        EXPECT_TRUE(b.picturePath().isEmpty());
        EXPECT_FALSE(b.text().isEmpty());
        int clicks = 0;
        QObject::connect(&b, &QToolButton::clicked, [&] { ++clicks; });
        b.click();
        EXPECT_EQ(clicks, 1);
    }
}

// accept() asks the validator once and stays open when it says no; Escape asks the cancel guard
// and closes with Rejected only when it allows it; after showing again, a passing validator closes
// with Accepted.
TEST(DialogBase, ValidatorAndCancelGuardDecideWhetherItCloses) {
    bp::test::guiApp();
    DialogBase d(cp874("  ทดสอบ"));
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("  ทดสอบ"));
    bool valid = false, mayCancel = false;
    int asked = 0;
    d.setValidator([&] {
        ++asked;
        return valid;
    });
    d.setCancelGuard([&] { return mayCancel; });
    d.show();
    d.accept();
    EXPECT_TRUE(d.isVisible()) << "refused validation keeps the dialog open";
    EXPECT_EQ(asked, 1);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible()) << "refused cancel keeps the dialog open";
    mayCancel = true;
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);

    d.show();
    valid = true;
    d.accept();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Return in a line edit moves focus to the next widget in creation order, a then b then ok, and on
// a focused button presses it; the dialog must stay open after that.
TEST(DialogBase, EnterMovesThroughFieldsAndPressesAFocusedButton) {
    bp::test::guiApp();
    DialogBase d(QStringLiteral("  x"));
    auto* a = new QLineEdit(&d);
    auto* b = new QLineEdit(&d);
    auto* ok = new QPushButton(QStringLiteral("ok"), &d);
    b->move(0, 30);
    ok->move(0, 60);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    d.show();
    QApplication::setActiveWindow(&d);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(d.focusWidget(), b);
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(d.focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks > 0; })); // after the press animation
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(d.isVisible()) << "Enter alone never closes the dialog";
}

TEST(DialogBase, OpensCentredOnTheScreen) {
    bp::test::guiApp();
    DialogBase d(QStringLiteral("  x"));
    d.resize(300, 200);
    d.show();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The frame centre may differ from the screen centre by up to 2 pixels, to allow for rounding.
    EXPECT_LE((d.frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

// Worked example for the first case: the frame is 408 wide, (1024 - 408) / 2 = 308, plus the
// 4-pixel left frame gives x 312; it is 334 tall, 40 + (728 - 334) / 2 = 237, plus the 30-pixel
// title bar gives y 267. Too tall gives height 728 - 34 = 694 at y 70; too wide gives width 1016
// at x 4; a 420-pixel title widens the client to 420; a 900 minimum keeps height 900 with the
// title bar top at y 40.
TEST(DialogBase, PlacementKeepsTheWindowWithinTheAvailableArea) {
    // A 1024x768 screen with a 40-pixel panel on top; frames of 4 pixels and
    // a 30-pixel title bar.
    const QRect available(0, 40, 1024, 728);
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char* what;
        QSize wanted, minimum;
        int titleWidth;
        QRect client;
    } cases[] = {
        {"fits: centred", {400, 300}, {200, 100}, 0, {312, 267, 400, 300}},
        {"too tall: bounded, the list gives up rows",
         {632, 728},
         {632, 400},
         0,
         {196, 70, 632, 694}},
        {"too wide and tall", {1400, 900}, {300, 300}, 0, {4, 70, 1016, 694}},
        {"narrow content, long title", {250, 300}, {250, 300}, 420, {302, 267, 420, 300}},
        {"minimum larger than the screen: title bar stays in view",
         {900, 900},
         {900, 900},
         0,
         {62, 70, 900, 900}},
    };
    for (const Case& c : cases) {
        const QRect r = dialogPlacement(c.wanted, c.minimum, c.titleWidth, frame, available);
        EXPECT_EQ(r, c.client) << c.what;
        // 34 is the 30-pixel title bar plus the 4-pixel bottom frame; when even the minimum does
        // not fit, as with 900, the window runs past the bottom and containment is not checked.
        if (c.minimum.height() + 34 <= available.height()) {
            EXPECT_TRUE(available.contains(r.marginsAdded(frame))) << c.what;
        }
    }
}

TEST(DialogBase, WideEnoughForItsTitleAndWithinTheScreen) {
    bp::test::guiApp();
    const QString title = QStringLiteral("  ส่วนการระบุชื่อผู้ใช้โปรแกรมและรหัสผ่านของพนักงาน");
    DialogBase d(title);
    auto* layout = new QVBoxLayout(&d);
    auto* tall = new QLabel(QString(u'x'), &d);
    tall->setMinimumSize(50, 50);
    layout->addWidget(tall);
    auto* text = new QPlainTextEdit(&d);
    text->setMinimumSize(100, 100);
    layout->addWidget(text);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The title is measured in the system title font, and the window must be wider than that text
    // and fit inside the available area.
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    EXPECT_GT(d.width(), fm.horizontalAdvance(title));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(d.frameGeometry()));
}

// After hide() the window still exists and is only hidden.
TEST(WaitBox, ShowsTextAndHides) {
    bp::test::guiApp();
    WaitBox w;
    w.show(cp874("กรุณารอสักครู่"));
    ASSERT_NE(w.window(), nullptr);
    EXPECT_TRUE(w.window()->isVisible());
    EXPECT_TRUE(w.window()->findChild<QLabel*>()->text() == QString::fromUtf8("กรุณารอสักครู่"));
    w.hide();
    EXPECT_FALSE(w.window()->isVisible());
}

// Colour values are read as Windows RGB values: red in the low byte, then green, then blue, so
// 16711680 (255 x 65536) is pure blue and 255 is pure red.
TEST(ScreenStyle, ColourAndFontFollowTheWindowsConventions) {
    bp::test::guiApp();
    struct ColourCase {
        long value;
        QColor colour;
    } const colours[] = {
        {16711680, QColor(0, 0, 255)},
        {250 + 250 * 256 + 255 * 65536, QColor(250, 250, 255)},
        {255, QColor(255, 0, 0)},
        {0, QColor(0, 0, 0)},
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(colorFromRgbValue(c.value), c.colour) << c.value;

    // A negative height is the character height, so -25 gives 25 pixels; a positive height covers
    // the whole cell, so 30 gives a pixel size from 1 to 30. Scaling -24 by 2/3 gives 16 and by
    // 0.5 gives 12.
    EXPECT_EQ(screenFont("MS Sans Serif", 0, -25).pixelSize(), 25)
        << "negative height: character height";
    const QFont cell = screenFont("MS Sans Serif", 0, 30);
    EXPECT_GT(cell.pixelSize(), 0);
    EXPECT_LE(cell.pixelSize(), 30) << "positive height: the whole cell";
    EXPECT_EQ(scaledFont(screenFont("x", 0, -24), 2.0 / 3).pixelSize(), 16);
    EXPECT_EQ(scaledFont(screenFont("x", 0, -24), 0.5).pixelSize(), 12);

    // Settings are read through the same rules: the height string "-18" gives an 18-pixel font and
    // colour 16711680 gives blue.
    Settings s;
    s.CFONT0 = "Tahoma";
    s.CHEIGHT0 = "-18";
    s.CCOLOR = 16711680;
    const ScreenStyle style = styleFromSettings(s);
    EXPECT_EQ(style.font.family(), u"Tahoma");
    EXPECT_EQ(style.font.pixelSize(), 18);
    EXPECT_EQ(style.background, QColor(0, 0, 255));
}
