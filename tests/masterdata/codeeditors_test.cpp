/*
 * Drives the real editor dialogs through their Qt widgets: the user editor CEDIT04 and the formula
 * editor command built by makeCodeEditors. Each test queues a zero-delay timer before opening the
 * modal dialog, so that the timer's lambda runs inside the dialog's event loop. From there it
 * inspects the buttons and fields, clicks them, and closes the dialog, after which the blocking
 * call returns. Services for the password and rights dialogs are replaced with stubs, and
 * RecordingView captures how the browser list would be refreshed and positioned after a save.
 */
#include "app.h"
#include "masterdata/screens/codeeditors.h"

#include "data/session.h"
#include "data/settings.h"
#include "data/tables.h"
#include "masterdata/codebrowser.h"
#include "masterdata/codeedit.h"
#include "memarea.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace bp {
namespace {

using test::MemArea;

class UserEditor : public ::testing::Test {
protected:
    // A QApplication has to exist before any widget is created, and it is made once for the whole
    // suite.
    static void SetUpTestSuite() { bp::test::guiApp(); }

    void SetUp() override {
        const TableDef& def = tableDef(TableId::Userlist);
        const int code = def.fieldIndex("CODE");
        // The area's index key is the text of the CODE field, so reindex orders the rows by code.
        area = std::make_unique<MemArea>(def.alias, def.fields,
                                         [code](const MemArea& m) { return m.text(code); });
        std::vector<std::string> row(def.fields.size());
        row[static_cast<size_t>(code)] = "CLERK";
        row[static_cast<size_t>(def.fieldIndex("NAME"))] = "Clerk";
        area->addRow(row);
        area->reindex();
        area->go(1);
        // The stub locks, writes and commits the password on its own, so the new password is
        // stored even if the editor dialog is later cancelled.
        services.passUser = [](CodeEditContext& c, QWidget*) {
            // The password dialog stores its own change at once.
            c.area.lockRecord();
            c.area.put(c.area.fieldIndex("PASS_W"), xbase::Value::text("QWERTY"));
            c.area.commit();
            c.area.unlockAll();
        };
        services.trustee = [](CodeEditContext&, QWidget*) {};
    }

    // Runs CEDIT04 and, while its dialog is open, reports which buttons it
    // shows and then runs the given action on it.
    std::vector<QString> run(bool adding, const char* trustee, std::function<void(QDialog&)> act) {
        // The session's rights string decides whether the editor shows the password and rights
        // buttons.
        session.CTRUSTEE = trustee;
        std::vector<QString> buttons;
        // The timer fires only once CEDIT04's modal dialog is running its event loop. Buttons are
        // collected by object name before the action runs, because the action may close the
        // dialog.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            for (QToolButton* b : dlg->findChildren<QToolButton*>())
                buttons.push_back(b->objectName());
            act(*dlg);
        });
        // Table 4 is the user list. The two null members are left unset in these user tests.
        CodeEditContext c{session, prompts, *area, 4, adding, nullptr, nullptr};
        // This call blocks until the dialog is closed by the queued action.
        CEDIT04(c, services);
        return buttons;
    }
    static void click(QDialog& d, const char* name) {
        // Buttons are looked up by object name, so a renamed button makes the assertion fail
        // instead of crashing.
        QToolButton* b = d.findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    std::string cell(const char* name) {
        // Stored fields are space-padded, so trailing blanks are trimmed before comparing.
        return xbase::trimRight(area->raw(area->fieldIndex(name)));
    }

    Settings settings;
    Session session{settings};
    ScriptedPrompts prompts;
    std::unique_ptr<MemArea> area;
    ManualClock clock;
    CodeEditorServices services{clock};
};

// Only an edit by a session whose rights string has '6' in the sixth place shows all four buttons.
// A '5' there, or an add, shows only save and cancel.
TEST_F(UserEditor, PasswordAndRightsButtonsOnlyForLevelSixWhenEditing) {
    const std::vector<QString> all = {QStringLiteral("save"), QStringLiteral("password"),
                                      QStringLiteral("rights"), QStringLiteral("cancel")};
    const std::vector<QString> plain = {QStringLiteral("save"), QStringLiteral("cancel")};
    EXPECT_EQ(run(false, "66666666666666", [](QDialog& d) { click(d, "cancel"); }), all);
    EXPECT_EQ(run(false, "66666566666666", [](QDialog& d) { click(d, "cancel"); }), plain);
    EXPECT_EQ(run(true, "66666666666666", [](QDialog& d) { click(d, "cancel"); }), plain);
}

// The password stub committed QWERTY at once, so it survives the cancel. The name typed before the
// cancel is discarded, and the area stays on row 1.
TEST_F(UserEditor, PasswordSetThenCancelKeepsThePassword) {
    run(false, "66666666666666", [](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("NAME"))->setText(QStringLiteral("Changed"));
        click(d, "password");
        click(d, "cancel");
    });
    EXPECT_EQ(cell("PASS_W"), "QWERTY");
    EXPECT_EQ(cell("NAME"), "Clerk");
    EXPECT_EQ(area->recNo(), 1u);
}

// Typing lowercase into the code field gives an uppercase stored code, and the field accepts at
// most six characters. The Thai name is stored in cp874. A new user row has a blank password and
// blank rights.
TEST_F(UserEditor, SaveThroughTheDialogStoresTheRow) {
    const std::vector<QString> shown = run(true, "66666666666666", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("  เพิ่มข้อมูลรหัสพนักงานใหม่"));
        QLineEdit* code = d.findChild<QLineEdit*>(QStringLiteral("CODE"));
        EXPECT_EQ(code->maxLength(), 6);
        QTest::keyClicks(code, QStringLiteral("boss"));
        d.findChild<QLineEdit*>(QStringLiteral("NAME"))->setText(QStringLiteral("หัวหน้า"));
        click(d, "save");
    });
    EXPECT_EQ(area->recCount(), 2u);
    EXPECT_EQ(cell("CODE"), "BOSS");
    EXPECT_EQ(cell("NAME"), cp874("หัวหน้า"));
    EXPECT_EQ(cell("PASS_W"), "");
    EXPECT_EQ(cell("TRUSTEE"), "");
}

// Records what the editors ask of the browser's list.
struct RecordingView final : CodeBrowserView {
    // Counts list refreshes, and records each position passed to showCurrentAt in call order.
    int refreshes = 0;
    std::vector<int> shownAt;
    void refreshList() override { ++refreshes; }
    void refreshCounter() override {}
    void showCodeText(const std::string&) override {}
    // A fixed page height of ten rows for the editors' positioning logic.
    int visibleRows() const override { return 10; }
    void showCurrentAt(int position) override { shownAt.push_back(position); }
    void closeDialog() override {}
};

class FormulaEditorCommand : public UserEditor {
protected:
    // This replaces the base SetUp with two formula rows, A1 and B1, both with LINK "X". The
    // current row is B1.
    void SetUp() override {
        const TableDef& def = tableDef(TableId::Formula);
        const int code = def.fieldIndex("CODE");
        formulas = std::make_unique<MemArea>(def.alias, def.fields,
                                             [code](const MemArea& m) { return m.text(code); });
        for (const char* c : {"A1", "B1"}) {
            std::vector<std::string> row(def.fields.size());
            row[static_cast<size_t>(code)] = c;
            row[static_cast<size_t>(def.fieldIndex("LINK"))] = "X";
            formulas->addRow(row);
        }
        formulas->reindex();
        formulas->go(2);
    }

    // A right-click on the editor's cancel button opens the unlock prompt. Its answer is queued
    // first, so that it runs inside the prompt's modal loop, where it types the entry and presses
    // ok. The emit returns after the prompt has closed.
    static void unlockWith(QDialog& editor, const QString& entry) {
        QTimer::singleShot(0, [entry] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QLineEdit*>(QStringLiteral("password"))->setText(entry);
            dlg->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        });
        QToolButton* cancel = editor.findChild<QToolButton*>(QStringLiteral("cancel"));
        emit cancel->customContextMenuRequested(QPoint(1, 1));
    }

    // The clock starts at a fixed moment, because the accepted unlock entry depends on the clock's
    // current minute.
    ManualClock clock{QDateTime(QDate(2024, 3, 12), QTime(10, 15, 30))};
    std::unique_ptr<MemArea> formulas;
    const CodeEditors editors = makeCodeEditors(CodeEditorServices{clock});
    RecordingView view;
};

// The default formula lock setting is on, so quantity fields open read-only. An entry accepted in
// the current minute unlocks them. The same entry one minute later is wrong and locks them again,
// and a different entry accepted at the new time unlocks them. The new formula C1 is then
// calculated with the default filler choice and saved as the third row in code order.
TEST_F(FormulaEditorCommand, SupervisorCodeOfThisMinuteUnlocksThenAddsAndPlacesTheRow) {
    ASSERT_EQ(settings.CFLOCK, "1");
    std::vector<bool> readOnly;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QLineEdit* qty = dlg->findChild<QLineEdit*>(QStringLiteral("qty1"));
        readOnly.push_back(qty->isReadOnly());
        unlockWith(*dlg, QStringLiteral("101512"));
        readOnly.push_back(qty->isReadOnly());
        clock.advance(60 * 1000); // the same code one minute later
        unlockWith(*dlg, QStringLiteral("101512"));
        readOnly.push_back(qty->isReadOnly());
        unlockWith(*dlg, QStringLiteral("101612"));
        readOnly.push_back(qty->isReadOnly());
        dlg->findChild<QLineEdit*>(QStringLiteral("code"))->setText(QStringLiteral("C1"));
        dlg->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("New"));
        dlg->findChild<QPushButton*>(QStringLiteral("calc"))->click();
        dlg->findChild<QToolButton*>(QStringLiteral("save"))->click();
    });
    // Table 3 is the formula table. The view is passed so that the command can refresh and
    // position the browser list after storing.
    CodeEditContext c{session, prompts, *formulas, 3, true, &view, nullptr};
    editors.run(c);

    EXPECT_EQ(readOnly, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(formulas->recCount(), 3u);
    EXPECT_EQ(xbase::trimRight(formulas->raw(formulas->fieldIndex("CODE"))), "C1");
    EXPECT_EQ(xbase::trimRight(formulas->raw(formulas->fieldIndex("AGG4"))), "FILLER");
    EXPECT_EQ(xbase::trimRight(formulas->raw(formulas->fieldIndex("LINK"))), "");
    EXPECT_EQ(view.shownAt, (std::vector<int>{3})); // third in code order
    EXPECT_GE(view.refreshes, 1);
}

// A cancelled add stores nothing, puts the area back on B1 where it started, and never asks the
// view to show a position.
TEST_F(FormulaEditorCommand, CancelGoesBackToTheRowItStartedFrom) {
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QToolButton*>(QStringLiteral("cancel"))->click();
    });
    CodeEditContext c{session, prompts, *formulas, 3, true, &view, nullptr};
    editors.run(c);
    EXPECT_EQ(formulas->recCount(), 2u);
    EXPECT_EQ(formulas->recNo(), 2u);
    EXPECT_TRUE(view.shownAt.empty());
}

} // namespace
} // namespace bp
