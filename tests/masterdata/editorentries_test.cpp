// The entry fields of the real code editors: what an operator types, pastes
// and sees in the company and formula editors.
#include "app.h"
#include "data/tables.h"
#include "entrytesting.h"
#include "masterdata/codebrowser.h"
#include "masterdata/codeedit.h"
#include "masterdata/screens/codeeditdialog.h"
#include "masterdata/screens/formuladialog.h"
#include "memarea.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "tablearea.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace bp {
namespace {

using namespace test;

// A table with one row, of code OLD, current.
MemArea oneRow(TableId id) {
    // The row is blank apart from its code. It is reindexed and made current, so an edit editor
    // opened on it loads this row.
    MemArea a = tableArea(id);
    std::vector<std::string> row(a.fields().size());
    row[static_cast<size_t>(a.fieldIndex("CODE"))] = "OLD";
    a.addRow(row);
    a.reindex();
    a.go(1);
    return a;
}

class EditorEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bp::test::guiApp(); }

    // Runs the calculator of a formula dialog with a capacity and a choice.
    static void calculate(QDialog& d, const QString& capacity, const char* choice) {
        // The capacity is entered first, then the filler radio button is chosen by object name, so
        // that calc reads both.
        entry(d, "capacity")->setText(capacity);
        d.findChild<QRadioButton*>(QString::fromLatin1(choice))->click();
        d.findChild<QPushButton*>(QStringLiteral("calc"))->click();
    }

    static void showActive(QDialog& d) {
        // Focus, keyboard and paste tests need the dialog to be the active window. The assertion
        // waits for the window system to confirm this.
        d.show();
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    }
    static QLineEdit* entry(QDialog& d, const char* name) {
        // A missing entry is recorded as a failure but not thrown, so the caller still receives
        // the null pointer.
        auto* e = d.findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    ScriptedPrompts prompts;
};

// Tabbing out of an empty new code moves focus to the name and then straight back to the code, so
// each field is counted twice. Typed letters then appear in upper case in the code. Once the code
// is filled and focus is on the empty name, a mouse click on Save stores nothing, and focus stays
// on the name.
TEST_F(EditorEntries, NewCompanyCodeKeepsTheFocusFromTheEmptyName) {
    MemArea area = oneRow(TableId::Company);
    CodeEditor ed(area, *editorSpec(1), true);
    CodeEditHooks hooks;
    hooks.codeCheck = [&](const std::string& o, const std::string& n) {
        // The real duplicate check runs against the one-row area, with prompts scripted instead of
        // shown.
        return CODCHK(area, prompts, o, n);
    };
    CodeEditDialog dlg(ed, hooks);
    showActive(dlg);
    QLineEdit* code = entry(dlg, "CODE");
    QLineEdit* name = entry(dlg, "NAME");
    code->setFocus();
    spinEvents();
    FocusCounter counter;
    counter.watch(code);
    counter.watch(name);

    QTest::keyClick(code, Qt::Key_Tab);
    spinEvents();
    EXPECT_TRUE(code->hasFocus());
    EXPECT_EQ(counter.count(code), 2);
    EXPECT_EQ(counter.count(name), 2);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abcdef"));
    EXPECT_EQ(code->text(), QStringLiteral("ABCDEF"));
    EXPECT_EQ(name->text(), QString());

    // A click on Save while the name refuses to be left stores nothing.
    QTest::keyClick(code, Qt::Key_Tab);
    spinEvents();
    ASSERT_TRUE(name->hasFocus());
    auto* save = dlg.findChild<QToolButton*>(QStringLiteral("save"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(dlg.saved());
    spinEvents();
    EXPECT_TRUE(name->hasFocus());
    dlg.reject();
}

TEST_F(EditorEntries, PastedAddressIsStoredWithoutControlCharacters) {
    ManualClock clock;
    MemArea area = oneRow(TableId::Company);
    CodeEditor ed(area, *editorSpec(1), false);
    CodeEditDialog dlg(ed, {});
    showActive(dlg);
    // Pasted control characters never reach the stored text: the tab and the line breaks end up as
    // single spaces between words, and the escape and the leading and trailing controls leave no
    // trace.
    paste(entry(dlg, "ADDR1"), QStringLiteral("12 Main\tRd\x1b\r\nBangkok\n"));
    paste(entry(dlg, "NAME"), QStringLiteral("\x01"
                                             "Farm\x01"));
    dlg.findChild<QToolButton*>(QStringLiteral("save"))->click();
    ASSERT_TRUE(ed.finish(dlg.saved(), clock));
    EXPECT_EQ(cell(area, "ADDR1"), "12 Main Rd Bangkok");
    EXPECT_EQ(cell(area, "NAME"), "Farm");
}

TEST_F(EditorEntries, NonThaiCharactersAreRefusedNeverStoredAsQuestionMarks) {
    ManualClock clock;
    MemArea area = oneRow(TableId::Company);
    CodeEditor ed(area, *editorSpec(1), false);
    CodeEditDialog dlg(ed, {});
    showActive(dlg);
    QLineEdit* name = entry(dlg, "NAME");
    QSignalSpy beeps(name, &QLineEdit::inputRejected);
    // Characters that cp874 cannot hold, here "ñ" and the check mark, are dropped from the paste
    // with a single inputRejected signal, and the rest of the text is kept. The trailing space is
    // trimmed when the stored field is read back.
    paste(name, QStringLiteral("ไร่ Caña ✓"));
    EXPECT_EQ(name->text(), QStringLiteral("ไร่ Caa "));
    EXPECT_EQ(beeps.size(), 1);
    dlg.findChild<QToolButton*>(QStringLiteral("save"))->click();
    ASSERT_TRUE(ed.finish(dlg.saved(), clock));
    EXPECT_EQ(cell(area, "NAME"), cp874("ไร่ Caa"));
}

TEST_F(EditorEntries, FormulaQuantitiesAndCodesShowWhole) {
    MemArea area = oneRow(TableId::Formula);
    FormulaEditor ed(area, true, FormulaSettings{"16-16-08", "0.2", "0", {}});
    FormulaDialog dlg(ed, {});
    showActive(dlg);
    // The resize shrinks the dialog to its layout minimum, so the visibility checks test the
    // narrowest width the dialog can have.
    dlg.resize(10, 10); // as small as its layout lets it be
    calculate(dlg, QStringLiteral("2000"), "nofiller");
    EXPECT_EQ(entry(dlg, "qty1")->text(), QStringLiteral("-70.00"));
    EXPECT_EQ(entry(dlg, "qty4")->text(), QStringLiteral("1094.00"));
    entry(dlg, "qty2")->setText(QStringLiteral("123456.00"));
    entry(dlg, "agg3")->setText(QStringLiteral("KCL-GRANUL"));
    entry(dlg, "big1")->setText(QStringLiteral("999999.99"));
    entry(dlg, "feed4")->setText(QStringLiteral("999.9"));
    // Each entry must show its widest accepted value in full, including the negative result, a
    // ten-character material code and the largest big and feed values.
    for (const char* name : {"qty1", "qty2", "qty4", "agg3", "big1", "feed4", "npk", "capacity"})
        EXPECT_TRUE(wholeTextVisible(entry(dlg, name))) << name;

    // A typed quantity too long for "999999.99" is refused with a beep.
    QLineEdit* qty2 = entry(dlg, "qty2");
    QSignalSpy beeps(qty2, &QLineEdit::inputRejected);
    qty2->setFocus();
    qty2->selectAll();
    // The seventh integer digit is refused, with one inputRejected signal, while the first six are
    // kept. The model follows the typed text, so cpQty[1] becomes 123456.
    QTest::keyClicks(qty2, QStringLiteral("1234567"));
    EXPECT_EQ(qty2->text(), QStringLiteral("123456"));
    EXPECT_EQ(beeps.size(), 1);
    EXPECT_EQ(ed.v.cpQty[1], 123456);
    dlg.reject();
}

TEST_F(EditorEntries, RawMaterialCostTooLongIsRefusedNotCut) {
    ManualClock clock;
    MemArea area = oneRow(TableId::RawMat);
    CodeEditor ed(area, *editorSpec(2), false);
    CodeEditDialog dlg(ed, {});
    showActive(dlg);
    QLineEdit* cost = entry(dlg, "COST");
    EXPECT_TRUE(wholeTextVisible(cost));
    QSignalSpy beeps(cost, &QLineEdit::inputRejected);
    cost->setFocus();
    cost->selectAll();
    // A paste too long for the cost field is refused whole instead of being cut, so the field
    // keeps its previous 0.00.
    paste(cost, QStringLiteral("-123456789012345.678"));
    EXPECT_EQ(cost->text(), QStringLiteral("0.00"));
    EXPECT_EQ(beeps.size(), 1);
    cost->selectAll();
    // A cost with nine integer digits and two decimals fits, is stored as a number, and reads back
    // with the same value.
    paste(cost, QStringLiteral("123456789.67"));
    EXPECT_EQ(cost->text(), QStringLiteral("123456789.67"));
    EXPECT_TRUE(wholeTextVisible(cost));
    dlg.findChild<QToolButton*>(QStringLiteral("save"))->click();
    ASSERT_TRUE(ed.finish(dlg.saved(), clock));
    EXPECT_EQ(area.get(area.fieldIndex("COST")).num(), 123456789.67);
}

TEST_F(EditorEntries, LockedRecipeFieldsLookReadOnly) {
    MemArea area = oneRow(TableId::Formula);
    // With the lock setting at "1", the code, capacity, grade, per, materials and quantities are
    // read-only.
    FormulaEditor ed(area, false, FormulaSettings{"15-15-15", "0.2", "1", {}});
    FormulaDialog dlg(ed, {});
    showActive(dlg);
    auto background = [](QLineEdit* e) {
        // The background colour is sampled just inside the left edge at mid height, away from the
        // text, so read-only and editable fields can be compared.
        return e->grab().toImage().pixelColor(4, e->height() / 2);
    };
    const QColor editable = background(entry(dlg, "big1"));
    for (const char* name : {"code", "capacity", "npk", "per", "agg1", "qty1", "qty4"}) {
        QLineEdit* e = entry(dlg, name);
        EXPECT_TRUE(e->isReadOnly()) << name;
        EXPECT_NE(background(e), editable) << name;
    }
    // Name, time, remarks, compensations and feeds stay editable while locked, and they keep the
    // editable background.
    for (const char* name : {"name", "time", "remarks", "fast2", "feed3"})
        EXPECT_EQ(background(entry(dlg, name)), editable) << name;
    dlg.reject();
}

// Without the filler, 16-16-08 at 2000 gives -70 on the first line. Only that field turns red, and
// a warning appears below the total label. The negative weights are stored as computed. Reopening
// the saved row shows the warning and the red field before any calculation, and recalculating with
// the filler gives 428 on the first line, which clears both.
TEST_F(EditorEntries, NegativeWeightsAreRedWithALineUnderTheTotal) {
    ManualClock clock;
    MemArea area = oneRow(TableId::Formula);
    FormulaEditor ed(area, true, FormulaSettings{"16-16-08", "0.2", "0", {}});
    FormulaDialog dlg(ed, {});
    showActive(dlg);
    auto* warning = dlg.findChild<QLabel*>(QStringLiteral("warning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->isVisible());
    // The normal text colour is read before any calculation, to compare the other lines against
    // after the negative result.
    const QColor normal = entry(dlg, "qty2")->palette().color(QPalette::Text);

    calculate(dlg, QStringLiteral("2000"), "nofiller");
    EXPECT_EQ(entry(dlg, "qty1")->text(), QStringLiteral("-70.00"));
    EXPECT_EQ(entry(dlg, "qty1")->palette().color(QPalette::Text), QColor(Qt::red));
    for (const char* name : {"qty2", "qty3", "qty4"})
        EXPECT_EQ(entry(dlg, name)->palette().color(QPalette::Text), normal) << name;
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), QStringLiteral("ไม่สามารถผสมปุ๋ยสูตรนี้ได้ด้วยวัตถุดิบเหล่านี้ (มีน้ำหนักติดลบ)"));
    EXPECT_GT(warning->geometry().top(),
              dlg.findChild<QLabel*>(QStringLiteral("total"))->geometry().top());

    // The weights as computed are what Save stores.
    entry(dlg, "code")->setText(QStringLiteral("N16"));
    entry(dlg, "name")->setText(QStringLiteral("16-16-08"));
    dlg.findChild<QToolButton*>(QStringLiteral("save"))->click();
    ASSERT_TRUE(ed.finish(dlg.saved(), clock));
    EXPECT_EQ(area.get(area.fieldIndex("QTY1")).num(), -70);

    // With the filler the grade can be made: no warning, no red.
    FormulaEditor again(area, false, FormulaSettings{"16-16-08", "0.2", "0", {}});
    FormulaDialog second(again, {});
    showActive(second);
    EXPECT_TRUE(second.findChild<QLabel*>(QStringLiteral("warning"))->isVisible());
    EXPECT_EQ(entry(second, "qty1")->palette().color(QPalette::Text), QColor(Qt::red));
    calculate(second, QStringLiteral("2000"), "filler");
    EXPECT_EQ(entry(second, "qty1")->text(), QStringLiteral("428.00"));
    EXPECT_FALSE(second.findChild<QLabel*>(QStringLiteral("warning"))->isVisible());
    EXPECT_EQ(entry(second, "qty1")->palette().color(QPalette::Text), normal);
    second.reject();
}

} // namespace
} // namespace bp
