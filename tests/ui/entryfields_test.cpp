// The entry fields every screen shares: guarded fields and what they take.
#include "app.h"
#include "entrytesting.h"
#include "ui/widgets/dialogbase.h"
#include "ui/widgets/entryguard.h"
#include "ui/widgets/entrytext.h"
#include "ui/widgets/screenstyle.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace bp;
using namespace bp::test;
using namespace Qt::StringLiterals;

namespace {

// A dialog with entries that each refuse to be left empty, as code and name
// fields do.
class TwoRefusingEntries : public ::testing::Test {
protected:
    // One QApplication serves the whole suite.
    static void SetUpTestSuite() { bp::test::guiApp(); }
    void SetUp() override {
        auto* layout = new QVBoxLayout(&dialog);
        for (QLineEdit*& e : entries) {
            e = new QLineEdit(&dialog);
            // Each entry refuses to be left while its text is empty.
            guardEntry(e, [e] { return !e->text().isEmpty(); });
            layout->addWidget(e);
            counter.watch(e);
        }
        dialog.show();
        // The window must be active for focus moves and focus events to happen.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        entries[0]->setFocus();
        QApplication::processEvents();
    }
    // The guards are released here, while the dialog still exists.
    void TearDown() override { releaseEntryGuards(&dialog); }

    DialogBase dialog{QStringLiteral("  entries")};
    QLineEdit* entries[3] = {};
    FocusCounter counter;
};

TEST_F(TwoRefusingEntries, TheFirstKeepsTheFocusOnceAndTypingLandsInIt) {
    struct Case {
        const char* how;
        std::function<void(QLineEdit* from, QLineEdit* to)> leave;
    } cases[] = {
        {"Tab", [](QLineEdit* from, QLineEdit*) { QTest::keyClick(from, Qt::Key_Tab); }},
        {"click", [](QLineEdit*, QLineEdit* to) { QTest::mouseClick(to, Qt::LeftButton); }},
        {"Enter", [](QLineEdit* from, QLineEdit*) { QTest::keyClick(from, Qt::Key_Return); }},
    };
    for (const Case& c : cases) {
        // Filling every entry first lets the focus settle on the first entry without a guard
        // refusing. Clearing them afterwards leaves all three empty, with the focus already in
        // place.
        for (QLineEdit* e : entries)
            e->setText(QStringLiteral("x"));
        entries[0]->setFocus();
        spinEvents();
        for (QLineEdit* e : entries)
            e->clear();
        // Earlier cases and SetUp have already counted events, so only the differences are
        // checked.
        const int before0 = counter.count(entries[0]);
        const int before1 = counter.count(entries[1]);

        c.leave(entries[0], entries[1]);
        spinEvents();
        EXPECT_TRUE(entries[0]->hasFocus()) << c.how;
        // Out and back in for the first, in and out once for the second: no storm.
        EXPECT_EQ(counter.count(entries[0]) - before0, 2) << c.how;
        EXPECT_EQ(counter.count(entries[1]) - before1, 2) << c.how;

        // Typing goes to whatever holds the focus, which shows that the first entry really has it
        // back.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abcdef"));
        EXPECT_EQ(entries[0]->text(), QStringLiteral("abcdef")) << c.how;
        EXPECT_EQ(entries[1]->text(), QString()) << c.how;
        // Filled, it lets the focus go; the empty second now holds it in turn.
        QTest::keyClick(entries[0], Qt::Key_Tab);
        spinEvents();
        EXPECT_TRUE(entries[1]->hasFocus()) << c.how;
    }
}

TEST_F(TwoRefusingEntries, SaveWaitsWhileARefusedEntryTakesTheFocusBack) {
    EXPECT_FALSE(focusedEntryAcceptable(&dialog));
    entries[0]->setText(QStringLiteral("x"));
    EXPECT_TRUE(focusedEntryAcceptable(&dialog));
    entries[0]->clear();
    // Leaving for a control that is not guarded (a Save button taking the
    // focus on a click) refuses; Save, pressed in the same click, waits.
    entries[2]->setText(QStringLiteral("filled"));
    entries[2]->setFocus();
    // Right after the focus moves, before the event loop turns, the check is still pending and the
    // entry counts as unacceptable.
    EXPECT_TRUE(entryCheckPending(&dialog));
    EXPECT_FALSE(focusedEntryAcceptable(&dialog));
    // Turning the loop runs the pending check, which pulls the focus back to the empty first
    // entry.
    spinEvents();
    EXPECT_FALSE(entryCheckPending(&dialog));
    EXPECT_TRUE(entries[0]->hasFocus());
}

TEST(EntryText, ControlCharactersOutLineBreaksAndTabsAsOneBlank) {
    struct Case {
        QString in;
        int cursor;
        QString out;
        int outCursor;
    } cases[] = {
        {u"plain"_s, 5, u"plain"_s, 5},
        {u"a\tb"_s, 3, u"a b"_s, 3},
        {u"a\r\nb"_s, 4, u"a b"_s, 3},    // CR LF is one break
        {u"a\rb\nc"_s, 5, u"a b c"_s, 5}, // lone CR and LF
        {u"a\x1b\x01"
         "b"_s,
         4, u"ab"_s, 2},                          // ESC and 0x01 dropped
        {u"\x7f\u0085x\u2028"_s, 0, u" x "_s, 0}, // DEL out; NEL, LS breaks
        {u"\x01\x02"
         "abc"_s,
         1, u"abc"_s, 0},                       // cursor inside dropped text
        {u"x\u0e01\x0c"_s, 3, u"x\u0e01"_s, 2}, // Thai kept, form feed out
    };
    for (const Case& c : cases) {
        // The cursor is moved back by however many characters before it were dropped or merged.
        // For example, "a\r\nb" with the cursor at 4 gives "a b" with the cursor at 3, because CR
        // LF becomes one blank.
        const EntryText t = cleanEntryText(c.in, c.cursor);
        EXPECT_EQ(t.text, c.out) << c.in.toStdString();
        EXPECT_EQ(t.cursor, c.outCursor) << c.in.toStdString();
    }
}

TEST(EntryText, CharactersCodePage874CannotHoldAreRefusedTheRestKept) {
    struct Case {
        QString in;
        int cursor;
        QString out;
        int outCursor;
        bool refused;
    } cases[] = {
        {u"ราคา 15 บาท"_s, 0, u"ราคา 15 บาท"_s, 0, false}, // Thai held
        {u"€…‘’“”•–—"_s, 9, u"€…‘’“”•–—"_s, 9, false},     // the code page's 0x80-0x9F
        {u"?"_s, 1, u"?"_s, 1, false},                     // a real question mark
        {u"Caña"_s, 4, u"Caa"_s, 3, true},
        {u"ok ✓"_s, 4, u"ok "_s, 3, true},
        {u"中文abc"_s, 2, u"abc"_s, 0, true},
        {u"x😀y"_s, 4, u"xy"_s, 2, true}, // both halves of a surrogate pair
        {u"\u00e9\t"_s, 2, u" "_s, 1, true},
    };
    for (const Case& c : cases) {
        // Dropped characters before the cursor pull it back. In "中文abc", both Han characters lie
        // before cursor 2, which gives 0. In "x😀y", the emoji is two UTF-16 units, so cursor 4
        // becomes 2.
        const EntryText t = cleanEntryText(c.in, c.cursor);
        EXPECT_EQ(t.text, c.out) << c.in.toStdString();
        EXPECT_EQ(t.cursor, c.outCursor) << c.in.toStdString();
        EXPECT_EQ(t.refused, c.refused) << c.in.toStdString();
    }
}

TEST(EntryText, NumberPictureHoldsWhatFitsAndBeginningsOfIt) {
    // Six integer digits, two decimals, and a minus sign allowed in place of a leading digit.
    const NumberPicture qty{6, 2, true};   // "999999.99", minus allowed
    const NumberPicture cost{9, 2, false}; // no minus
    const NumberPicture whole{4, 0, false};
    struct Case {
        const NumberPicture& picture;
        QString text;
        bool holds;
    } cases[] = {
        {qty, u""_s, true},
        {qty, u"-"_s, true},
        {qty, u"12."_s, true},
        {qty, u"999999.99"_s, true},
        {qty, u" 1094.00 "_s, true},
        {qty, u"-99999.99"_s, true},
        {qty, u"-999999"_s, false}, // the sign takes a digit's place
        {qty, u"1234567"_s, false},
        {qty, u"1.234"_s, false},
        {qty, u"1.2.3"_s, false},
        {qty, u"1 2"_s, false},
        {qty, u"1e5"_s, false},
        {qty, u"๑๒"_s, false},
        {cost, u"-1"_s, false},
        {cost, u"123456789.67"_s, true},
        {cost, u"-123456789012345.678"_s, false},
        {whole, u"12."_s, false},
        {whole, u"9999"_s, true},
    };
    // holds also accepts beginnings such as "", "-" and "12.", and blanks around a value.
    for (const Case& c : cases)
        EXPECT_EQ(c.picture.holds(c.text), c.holds) << c.text.toStdString();
    EXPECT_EQ(qty.widest(u'8'), u"888888.88"_s);
    // The negative widest value has one integer digit fewer, because the sign takes that place.
    EXPECT_EQ(qty.widestNegative(u'8'), u"-88888.88"_s);
    // A picture without a minus has no negative form, so the result is empty.
    EXPECT_EQ(cost.widestNegative(u'8'), QString());
}

TEST(EntryFields, PastedControlCharactersNeverReachTheText) {
    bp::test::guiApp();
    DialogBase dialog(QStringLiteral("  entries"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLineEdit(&dialog);
    makeTextEntry(text, 40);
    auto* code = new QLineEdit(&dialog);
    makeUpperCase(code, 10);
    auto* plain = new QLineEdit(&dialog); // made without the helpers
    for (QLineEdit* e : {text, code, plain})
        layout->addWidget(e);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // The tab, CR LF and trailing LF each become one blank, and ESC and 0x01 are dropped.
    const QString pasted = u"12 Main\tRd\x1b\x01\r\nBangkok\n"_s;
    paste(text, pasted);
    EXPECT_EQ(text->text(), u"12 Main Rd Bangkok "_s);
    paste(plain, pasted);
    // The expected text shows that even the entry made without the helpers is cleaned.
    EXPECT_EQ(plain->text(), u"12 Main Rd Bangkok "_s);
    paste(code, u"ab\tc\x01"_s);
    // The code entry upper-cases as well as cleaning.
    EXPECT_EQ(code->text(), u"AB C"_s);
    // Set from stored bytes too.
    text->setText(u"x\ty"_s);
    // Text set by code is cleaned too, not only typed or pasted text.
    EXPECT_EQ(text->text(), u"x y"_s);
}

TEST(EntryFields, NonThaiCharactersAreRefusedWithABeep) {
    bp::test::guiApp();
    DialogBase dialog(QStringLiteral("  entries"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLineEdit(&dialog);
    makeTextEntry(text, 40);
    layout->addWidget(text);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy beeps(text, &QLineEdit::inputRejected);

    text->setFocus();
    typeChar(text, u"ก"_s);
    // ñ is outside the code page, so it is refused with one inputRejected, while ก and a are kept.
    typeChar(text, u"ñ"_s);
    typeChar(text, u"a"_s);
    EXPECT_EQ(text->text(), u"กa"_s);
    EXPECT_EQ(beeps.size(), 1);

    paste(text, u" Café ✓ 中"_s);
    // é, ✓ and 中 are dropped and their blanks kept. The whole paste raises just one more signal.
    EXPECT_EQ(text->text(), u"กa Caf  "_s);
    EXPECT_EQ(beeps.size(), 2);
    EXPECT_EQ(text->cursorPosition(), text->text().size());
}

TEST(EntryFields, NumberAndCodeEntriesShowTheirWidestValueInTheScreenFont) {
    bp::test::guiApp();
    const ScreenStyle saved = screenStyle();
    ScreenStyle big = saved;
    big.font.setPixelSize(26);
    // The larger style is in force only while the dialog is built. The entries keeping 26 pixels
    // afterwards shows that the font is fixed at construction.
    installScreenStyle(big);
    DialogBase dialog(QStringLiteral("  entries"));
    installScreenStyle(saved);
    auto* grid = new QGridLayout(&dialog);
    auto* qty = new QLineEdit(&dialog);
    makeNumeric(qty, 6, 2);
    auto* feed = new QLineEdit(&dialog);
    makeNumeric(feed, 3, 1);
    auto* code = new QLineEdit(&dialog);
    makeUpperCase(code, 10);
    auto* npk = new QLineEdit(&dialog);
    makeMaskedEntry(npk, u"99-99-99"_s);
    int column = 0;
    for (QLineEdit* e : {qty, feed, code, npk})
        grid->addWidget(e, 0, column++);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The entries are squeezed to the layout's minimum, so only their own size hints decide
    // whether the values fit.
    dialog.resize(10, 10); // squeezed as far as the layout lets it
    QApplication::processEvents();

    struct Case {
        QLineEdit* entry;
        QString value;
    } cases[] = {
        {qty, u"999999.99"_s},   {qty, u"888888.88"_s},   {qty, u"-88888.88"_s}, {feed, u"888.8"_s},
        {code, u"WWWWWWWWWW"_s}, {code, u"KCL-GRANUL"_s}, {npk, u"88-88-88"_s},
    };
    for (const Case& c : cases) {
        c.entry->setText(c.value);
        ASSERT_EQ(c.entry->text(), c.value);
        EXPECT_EQ(c.entry->font().pixelSize(), 26);
        EXPECT_TRUE(wholeTextVisible(c.entry)) << c.value.toStdString();
        // The layout's hint for the field holds the value too.
        EXPECT_GE(QWidgetItem(c.entry).sizeHint().width(), entryWidthFor(c.entry, c.value))
            << c.value.toStdString();
    }
}

TEST(EntryFields, ANumberThatDoesNotFitIsRefusedWholeWithABeep) {
    bp::test::guiApp();
    DialogBase dialog(QStringLiteral("  entries"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* cost = new QLineEdit(&dialog);
    makeNumeric(cost, 9, 2, false);
    auto* npk = new QLineEdit(&dialog);
    makeMaskedEntry(npk, u"99-99-99"_s);
    layout->addWidget(cost);
    layout->addWidget(npk);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    QSignalSpy costBeeps(cost, &QLineEdit::inputRejected);
    cost->setText(u"12.50"_s);
    paste(cost, u"-123456789012345.678"_s);
    // A paste that does not fit is refused whole, which leaves the earlier text and gives one
    // signal.
    EXPECT_EQ(cost->text(), u"12.50"_s);
    EXPECT_EQ(costBeeps.size(), 1);
    cost->selectAll();
    // The tenth integer digit is refused, which is the second signal.
    QTest::keyClicks(cost, u"1234567890"_s); // the tenth digit does not fit
    EXPECT_EQ(cost->text(), u"123456789"_s);
    // The third decimal is refused, which is the third signal.
    QTest::keyClicks(cost, u".678"_s);
    EXPECT_EQ(cost->text(), u"123456789.67"_s);
    EXPECT_EQ(costBeeps.size(), 3);

    QSignalSpy npkBeeps(npk, &QLineEdit::inputRejected);
    npk->setText(u"15-15-15"_s);
    npk->setFocus();
    npk->home(false);
    // Only digits fit the 9 positions of the mask, so the letters are refused.
    QTest::keyClicks(npk, u"ab9x9y"_s);
    EXPECT_EQ(npkBeeps.size(), 4); // a, b, x and y
}

// The colour the entry's background shows at its left end.
QColor background(QLineEdit* e) {
    // Samples a pixel 4 pixels in from the left edge, at mid height.
    return e->grab().toImage().pixelColor(4, e->height() / 2);
}

TEST(EntryFields, ALockedEntryLooksReadOnlyAndBeepsAtTyping) {
    bp::test::guiApp();
    DialogBase dialog(QStringLiteral("  entries"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* locked = new QLineEdit(&dialog);
    makeNumeric(locked, 6, 2);
    auto* open = new QLineEdit(&dialog);
    makeNumeric(open, 6, 2);
    layout->addWidget(locked);
    layout->addWidget(open);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const QColor editable = background(open);

    locked->setText(u"1.00"_s);
    locked->setReadOnly(true);
    // A read-only entry is expected to take the palette's disabled Base colour.
    EXPECT_NE(background(locked), editable);
    EXPECT_EQ(locked->palette().color(QPalette::Base),
              QGuiApplication::palette().color(QPalette::Disabled, QPalette::Base));
    QSignalSpy beeps(locked, &QLineEdit::inputRejected);
    locked->setFocus();
    QTest::keyClicks(locked, u"25"_s);
    EXPECT_EQ(locked->text(), u"1.00"_s);
    // Each refused keystroke gives its own signal, so two keystrokes give two.
    EXPECT_EQ(beeps.size(), 2);

    locked->setReadOnly(false);
    // Making the entry editable again restores the normal background.
    EXPECT_EQ(background(locked), editable);
}

} // namespace
