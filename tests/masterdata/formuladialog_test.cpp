/*
 * Drives the formula maintenance dialog through its widgets on a one-row in-memory formula table.
 * The fixture finds widgets by object name, types into them with real key events so focus-out
 * checks fire, and answers the modal unlock dialog from a zero-delay timer. Tests cover adding a
 * record with the mix calculator, locking recipe fields and unlocking them with the supervisor
 * code, entries that refuse to lose focus while their checks fail, and cancelling. Changes reach
 * the table only when FormulaEditor::finish is given the dialog's saved flag and the clock.
 */
#include "app.h"
#include "masterdata/screens/formuladialog.h"

#include "data/tables.h"
#include "masterdata/codebrowser.h"
#include "memarea.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "tablearea.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace bp {
namespace {

using test::cell;
using test::MemArea;

// Builds the formula table with one row, code OLD, whose LINK and QTY1 are set so tests can see
// whether finish kept or cleared them. The key function indexes rows by their CODE text, and go(1)
// puts the area on that row before an editor reads it.
MemArea formulaArea() {
    const TableDef& def = tableDef(TableId::Formula);
    const int code = def.fieldIndex("CODE");
    MemArea a(def.alias, def.fields, [code](const MemArea& m) { return m.text(code); });
    std::vector<std::string> row(def.fields.size());
    row[static_cast<size_t>(code)] = "OLD";
    row[static_cast<size_t>(def.fieldIndex("NAME"))] = "Old formula";
    row[static_cast<size_t>(def.fieldIndex("QTY1"))] = "500";
    row[static_cast<size_t>(def.fieldIndex("LINK"))] = "X";
    a.addRow(row);
    a.reindex();
    a.go(1);
    return a;
}

class FormulaDialogTest : public ::testing::Test {
protected:
    // The Qt application has to exist before any widget in the suite is built.
    static void SetUpTestSuite() { bp::test::guiApp(); }

    // Looks a widget up by object name. A missing name fails the test but still returns null, so
    // callers that go on using it crash.
    template <class T = QLineEdit> T* w(QDialog& d, const char* name) {
        T* found = d.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The window has to be active for setFocus and the focus-out checks to behave as they would
    // for a user; the test stops if it never becomes active.
    void showActive(QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    }

    // Replaces an entry's text by typing, as a user would.
    static void type(QLineEdit* e, const QString& text) {
        // Selecting first makes the typed keys replace the old text instead of adding to it.
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // Answers the unlock dialog with the entry once it is shown.
    void answerUnlock(const QString& entry) {
        // openUnlock and the right click run a modal loop that does not return until the dialog
        // closes, so the answer is queued beforehand and runs once that loop starts processing
        // events.
        QTimer::singleShot(0, [entry] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("  FORMULA AUDITION"));
            QTest::keyClicks(dlg->findChild<QLineEdit*>(QStringLiteral("password")), entry);
            dlg->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        });
    }

    MemArea area = formulaArea();
    ScriptedPrompts prompts;
    // The grade and compensation here are the initial contents of the npk and per entries, shown
    // as 15-15-15 and 0.20.
    FormulaSettings settings{"15-15-15", "0.2", "0", {}};
};

TEST_F(FormulaDialogTest, AddFormulaWithTheCalculatorAndSave) {
    ManualClock clock;
    // Opened as a new record, as the add title shows and the second row after finish confirms.
    FormulaEditor ed(area, true, settings);
    FormulaDialogHooks hooks;
    hooks.codeCheck = [this](const std::string& o, const std::string& n) {
        return CODCHK(area, prompts, o, n);
    };
    FormulaDialog dlg(ed, hooks);
    showActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  เพิ่มข้อมูลรหัสสูตรผสม"));
    EXPECT_EQ(w<QLabel>(dlg, "total")->text(), QStringLiteral("รวม = 0.00"));
    EXPECT_EQ(w(dlg, "npk")->text(), QStringLiteral("15-15-15"));
    EXPECT_EQ(w(dlg, "per")->text(), QStringLiteral("0.20"));
    EXPECT_TRUE(w<QRadioButton>(dlg, "filler")->isChecked());

    // Entries hold no more than their fields.
    const TableDef& def = tableDef(TableId::Formula);
    for (const char* f : {"code", "name", "remarks", "agg3"}) // field names, any case
        EXPECT_EQ(w(dlg, f)->maxLength(), def.fields[def.fieldIndex(f)].width) << f;
    QTest::keyClicks(w(dlg, "code"), QStringLiteral("n15"));
    // The code entry turns typed lower case into upper case.
    EXPECT_EQ(w(dlg, "code")->text(), QStringLiteral("N15"));
    w(dlg, "name")->insert(QStringLiteral("สูตรใหม่")); // keyClicks types ASCII only
    type(w(dlg, "capacity"), QStringLiteral("1000"));
    type(w(dlg, "fast1"), QStringLiteral("300")); // above the new weight: reset
    type(w(dlg, "slow2"), QStringLiteral("0.5")); // below: kept
    // The editor holds the typed 300 until calc checks it against the new capacity.
    EXPECT_EQ(ed.v.cpFast[0], 300);
    w<QPushButton>(dlg, "calc")->click();

    // The same figures as the 15-15-15 Filler example at 1000 kg in the calculator test, shown
    // with two decimals.
    const char* want[] = {"201.00", "330.00", "253.00", "216.00"};
    const char* agg[] = {"UREA", "DAP", "MOP", "FILLER"};
    for (int n = 0; n < 4; ++n) {
        const std::string i = std::to_string(n + 1);
        EXPECT_EQ(w(dlg, ("qty" + i).c_str())->text(), QString::fromLatin1(want[n]));
        EXPECT_EQ(w(dlg, ("agg" + i).c_str())->text(), QString::fromLatin1(agg[n]));
    }
    EXPECT_EQ(w(dlg, "fast1")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(w(dlg, "slow2")->text(), QStringLiteral("0.50"));
    EXPECT_EQ(w<QLabel>(dlg, "total")->text(), QStringLiteral("รวม = 1000.00"));

    // The NO FILLER choice puts AM on line 4.
    w<QRadioButton>(dlg, "nofiller")->click();
    w<QPushButton>(dlg, "calc")->click();
    EXPECT_EQ(w(dlg, "agg4")->text(), QStringLiteral("AM"));
    EXPECT_EQ(w(dlg, "qty1")->text(), QStringLiteral("20.00"));
    EXPECT_EQ(w(dlg, "qty4")->text(), QStringLiteral("397.00"));

    // Editing a quantity and leaving it refreshes the total.
    w(dlg, "qty4")->setFocus();
    w(dlg, "qty4")->selectAll();
    QTest::keyClicks(w(dlg, "qty4"), QStringLiteral("400"));
    QTest::keyClick(w(dlg, "qty4"), Qt::Key_Tab);
    // 20 + 330 + 253 + 400 = 1003, so the total follows the edited line rather than the last
    // calculation.
    EXPECT_EQ(w<QLabel>(dlg, "total")->text(), QStringLiteral("รวม = 1003.00"));

    w<QToolButton>(dlg, "save")->click();
    EXPECT_TRUE(dlg.saved());
    // saved() only says the dialog closed through Save; the row is written by finish.
    ASSERT_TRUE(ed.finish(dlg.saved(), clock));
    EXPECT_EQ(area.recCount(), 2u);
    EXPECT_EQ(cell(area, "CODE"), "N15");
    EXPECT_EQ(cell(area, "NAME"), cp874("สูตรใหม่"));
    EXPECT_EQ(cell(area, "AGG4"), "AM");
    EXPECT_EQ(area.get(area.fieldIndex("QTY4")).num(), 400);
    // The new record starts with an empty LINK; the X belongs to the existing row.
    EXPECT_EQ(cell(area, "LINK"), "");
}

// A lock setting of 1 makes the code, capacity, grade, compensation and material lines read-only
// and disables calc and the filler choice, while the other fields stay editable.
TEST_F(FormulaDialogTest, LockedRecipeFieldsAndSupervisorUnlock) {
    settings.lock = "1";
    FormulaEditor ed(area, false, settings);
    FormulaDialogHooks hooks;
    hooks.supervisorCode = [] { return std::string("101512"); };
    FormulaDialog dlg(ed, hooks);
    showActive(dlg);
    const char* locked[] = {"code", "capacity", "npk", "per", "agg1", "qty1", "agg4", "qty4"};
    const char* open[] = {"name",  "time",  "discharge", "remarks", "big1",
                          "fast2", "slow3", "adjust4",   "feed1"};
    auto expectLocked = [&](bool on) {
        for (const char* n : locked)
            EXPECT_EQ(w(dlg, n)->isReadOnly(), on) << n;
        for (const char* n : open)
            EXPECT_FALSE(w(dlg, n)->isReadOnly()) << n;
        EXPECT_EQ(w<QPushButton>(dlg, "calc")->isEnabled(), !on);
        EXPECT_EQ(w<QRadioButton>(dlg, "filler")->isEnabled(), !on);
    };
    expectLocked(true);

    // A right click on Cancel opens the unlock dialog.
    answerUnlock(QStringLiteral("101512"));
    QToolButton* cancel = w<QToolButton>(dlg, "cancel");
    // Emitting the signal directly stands in for the right click on Cancel.
    emit cancel->customContextMenuRequested(QPoint(1, 1));
    expectLocked(false);

    // A code that does not match the hook's answer locks the fields again.
    answerUnlock(QStringLiteral("101513"));
    dlg.openUnlock();
    expectLocked(true);
}

// The lock setting starts off, yet a wrong or empty unlock entry still locks the editor.
TEST_F(FormulaDialogTest, WrongUnlockCodeLocksAnOpenEditor) {
    FormulaEditor ed(area, false, settings);
    FormulaDialogHooks hooks;
    hooks.supervisorCode = [] { return std::string("101512"); };
    FormulaDialog dlg(ed, hooks);
    showActive(dlg);
    EXPECT_FALSE(w(dlg, "qty1")->isReadOnly());
    answerUnlock(QString());
    dlg.openUnlock();
    EXPECT_TRUE(w(dlg, "qty1")->isReadOnly());
    EXPECT_FALSE(w<QPushButton>(dlg, "calc")->isEnabled());
}

TEST_F(FormulaDialogTest, FieldsRefuseToBeLeftWhileTheirCheckFails) {
    ManualClock clock;
    const TableDef& def = tableDef(TableId::Formula);
    std::vector<std::string> row(def.fields.size());
    row[static_cast<size_t>(def.fieldIndex("CODE"))] = "TAKEN";
    // A second row owns code TAKEN, so CODCHK can find a duplicate. go(1) returns the area to OLD,
    // the row being edited.
    area.addRow(row);
    area.reindex();
    area.go(1);

    FormulaEditor ed(area, false, settings);
    std::vector<std::string> picked;
    FormulaDialogHooks hooks;
    hooks.codeCheck = [this](const std::string& o, const std::string& n) {
        return CODCHK(area, prompts, o, n);
    };
    // Records each code the dialog hands over, which the dialog has already upper-cased. UR is
    // resolved to a padded code, and only NOPE counts as unresolved.
    hooks.pickMaterial = [&picked](QWidget*, std::string& code) {
        picked.push_back(code);
        if (code == "UR")
            code = "UREA      ";
        return code != "NOPE";
    };
    FormulaDialog dlg(ed, hooks);
    showActive(dlg);

    // A code another row has: the alert, and the focus stays.
    QLineEdit* code = w(dlg, "code");
    type(code, QStringLiteral("TAKEN"));
    QTest::keyClick(code, Qt::Key_Tab);
    QApplication::processEvents();
    // The duplicate code alert is shown once and the entry keeps the focus.
    EXPECT_TRUE(code->hasFocus());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("รหัสนี้มีในตารางข้อมูลแล้ว !"));
    // Its own code again is accepted.
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("OLD"));
    QTest::keyClick(code, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_FALSE(code->hasFocus());
    // Going back to the row's own code passes the check without a second alert.
    EXPECT_EQ(prompts.shown().size(), 1u);

    // A material code the picker does not resolve is restored and keeps the focus.
    QLineEdit* agg2 = w(dlg, "agg2");
    agg2->setFocus();
    QTest::keyClicks(agg2, QStringLiteral("nope"));
    QTest::keyClick(agg2, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(agg2->hasFocus());
    // The refused entry goes back to its previous text, which was empty.
    EXPECT_EQ(agg2->text(), QString());
    // The picker's choice replaces what was typed.
    QTest::keyClicks(agg2, QStringLiteral("ur"));
    QTest::keyClick(agg2, Qt::Key_Tab);
    QApplication::processEvents();
    // The padded code from the picker appears trimmed in the entry and in the editor's values.
    EXPECT_EQ(agg2->text(), QStringLiteral("UREA"));
    EXPECT_EQ(ed.v.cpAgg[1], "UREA");
    EXPECT_EQ(picked, (std::vector<std::string>{"NOPE", "UR"}));

    // An empty name refuses to be left, and Save does not close meanwhile.
    QLineEdit* name = w(dlg, "name");
    name->setFocus();
    name->clear();
    // While the empty name holds the focus, Save neither closes the dialog nor sets saved.
    w<QToolButton>(dlg, "save")->click();
    EXPECT_FALSE(dlg.saved());
    EXPECT_TRUE(dlg.isVisible());

    // Save with an empty code closes the dialog without storing.
    code->setFocus();
    code->clear();
    w<QToolButton>(dlg, "save")->click();
    EXPECT_TRUE(dlg.saved());
    // Saving with an empty code closes the dialog, but finish stores nothing and returns false.
    EXPECT_FALSE(ed.finish(dlg.saved(), clock));
    EXPECT_EQ(cell(area, "NAME"), "Old formula");
}

TEST_F(FormulaDialogTest, CancelLeavesTheRow) {
    ManualClock clock;
    FormulaEditor ed(area, false, settings);
    // No hooks at all: Cancel needs none.
    FormulaDialog dlg(ed, {});
    showActive(dlg);
    w(dlg, "name")->setText(QStringLiteral("Changed"));
    // Cancel leaves the row as it was.
    w<QToolButton>(dlg, "cancel")->click();
    // The name was changed without typing, and after Cancel finish leaves both NAME and LINK as
    // they were.
    EXPECT_FALSE(ed.finish(dlg.saved(), clock));
    EXPECT_EQ(cell(area, "NAME"), "Old formula");
    EXPECT_EQ(cell(area, "LINK"), "X");
}

} // namespace
} // namespace bp
