/*
 * Drives the login, rights, password and supervisor-code dialogs through real Qt widgets, plus the
 * start-up login flow that ties them to the Userlist table on disk. Modal dialogs block in `exec`,
 * so `whenModal` and `whenDialog` queue a polling timer before the blocking call. The timer acts
 * on the dialog once it is the active modal widget. The `Userchk` fixture gives each test a
 * temporary table directory and a session, table access and prompts wired together. Rows are
 * written through a separate workspace so the code under test opens them from disk.
 */
#include "app.h"
#include "users/screens/userdialogs.h"

#include "data/access.h"
#include "data/paths.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/tables.h"
#include "memarea.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "ui/widgets/picturebutton.h"
#include "users/login.h"
#include "users/password.h"
#include "users/rights.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace bp;
using bp::test::MemArea;

namespace {

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// CLERK has a blank password and rights "3A1 x7", which hold a letter, a blank and a 7 that the
// dialogs must show as 0.
MemArea userlist() {
    MemArea a(
        "Userlist",
        {{"CODE", 'C', 6, 0}, {"NAME", 'C', 30, 0}, {"PASS_W", 'C', 6, 0}, {"TRUSTEE", 'C', 42, 0}},
        [](const MemArea& m) { return m.text(0); });
    a.addRow({"ADMIN", "Administrator", encipherPassword("SECRET"), pad("666666", 42)});
    a.addRow({"CLERK", "Clerk", "", pad("3A1 x7", 42)});
    a.reindex();
    return a;
}

// Key clicks and focus checks need an active window, so the test waits until the window manager
// activates it.
void activate(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

/// Runs `user` on the next modal dialog that opens.
void whenModal(std::function<void(QWidget*)> user) {
    // The timer is heap-allocated because it must outlive this call and keep firing during the
    // dialog's nested event loop. It deletes itself with `deleteLater` once it has acted. It
    // checks every 5 ms until some modal widget is active.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, user] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stop before calling `user`: the callback may close the dialog and spin the event
            // loop, and the timer must not fire on the same dialog again.
            timer->stop();
            timer->deleteLater();
            user(w);
        }
    });
    timer->start();
}

/// Runs `user` on the next modal dialog of type T that becomes active.
template <class T> void whenDialog(std::function<void(T*)> user) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, user] {
        // Filtering by type lets handlers for different dialogs be queued at once; each waits for
        // its own class. The login dialog's handler does not act on the password dialog that opens
        // after it, and the reverse.
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            user(d);
        }
    });
    timer->start();
}

} // namespace

TEST(LoginDialog, RetriesUntilTheNameAndPasswordMatch) {
    bp::test::guiApp();
    MemArea users = userlist();
    ScriptedPrompts prompts;
    std::string loggedIn;
    LoginDialog dialog(
        [&](const std::string& name, const std::string& password) {
            std::string trustee;
            // The callback maps `checkLogin`'s result onto the dialog's outcome and records the
            // logged-in code in `loggedIn`.
            return checkLogin(users, name, password, loggedIn, trustee) ? LoginResult::LoggedIn
                                                                        : LoginResult::Refused;
        },
        prompts);
    int welcomes = 0;
    dialog.setWelcome([&] { ++welcomes; });
    activate(dialog);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  ส่วนการระบุชื่อผู้ใช้โปรแกรม"));
    EXPECT_TRUE(dialog.nameEntry()->hasFocus());
    EXPECT_EQ(dialog.passwordEntry()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.nameEntry()->maxLength(), 15);
    EXPECT_EQ(dialog.passwordEntry()->maxLength(), 6);

    QTest::keyClicks(dialog.nameEntry(), QStringLiteral("admin"));
    // The name entry upper-cases as the user types.
    EXPECT_EQ(dialog.nameEntry()->text(), QStringLiteral("ADMIN"));
    QTest::keyClicks(dialog.passwordEntry(), QStringLiteral("wrong"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // A refused login shows one message and keeps the dialog open for another try.
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, cp874("ส่วนบันทึกรหัสผ่าน"));
    EXPECT_EQ(prompts.shown()[0].text, cp874("ชื่อและรหัสผ่านไม่ถูกต้อง"));

    // Clicking the picture runs the welcome callback set with `setWelcome`.
    QTest::mouseClick(dialog.picture(), Qt::LeftButton);
    EXPECT_EQ(welcomes, 1);

    // The password entry keeps its text after a refusal, so it is cleared before the retry.
    dialog.passwordEntry()->clear();
    QTest::keyClicks(dialog.passwordEntry(), QStringLiteral("secret"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(loggedIn, "ADMIN");
}

TEST(LoginDialog, WideEnoughForItsTitle) {
    bp::test::guiApp();
    ScriptedPrompts prompts;
    LoginDialog dialog([](const std::string&, const std::string&) { return LoginResult::Refused; },
                       prompts);
    activate(dialog);
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // The dialog must be wider than its title drawn in the system title font and lie wholly within
    // the available screen area.
    EXPECT_GT(dialog.width(), fm.horizontalAdvance(dialog.windowTitle()));
    EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
}

TEST(LoginDialog, EscapeCancels) {
    bp::test::guiApp();
    ScriptedPrompts prompts;
    LoginDialog dialog([](const std::string&, const std::string&) { return LoginResult::LoggedIn; },
                       prompts);
    activate(dialog);
    // Escape rejects without calling the callback into a message, so nothing is shown.
    QTest::keyClick(dialog.nameEntry(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(prompts.shown().empty());
}

// A table directory of its own, with a Userlist that rows are added to.
class Userchk : public ::testing::Test {
protected:
    // The members are initialised in declaration order, which the code relies on. `access` needs
    // `session`, `prompts` and `clock` built first, and `path` needs `dir`. The table directory
    // ends in '/' and is where `realPath` places the Userlist file.
    Userchk() {
        bp::test::guiApp();
        settings.CDRV1 = dir.path().toStdString() + "/";
        access.setOpenLimit(0.2);
    }
    // Creates the table on first use and appends one row through its own workspace, then commits
    // and closes. The row is then on disk and unlocked before the code under test opens the table.
    void addUser(const char* code, const std::string& stored, const std::string& trustee) {
        if (!QFile::exists(QString::fromStdString(path)))
            createTable(def, path);
        xbase::Workspace ws;
        xbase::WorkArea* a = ws.use(path);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->append());
        a->put(a->fieldIndex("CODE"), xbase::Value::text(code));
        a->put(a->fieldIndex("PASS_W"), xbase::Value::text(stored));
        a->put(a->fieldIndex("TRUSTEE"), xbase::Value::text(trustee));
        a->commit();
        ws.closeAll();
    }
    // Returns the raw PASS_W field of the given record, so a blank password reads as six blanks
    // and a set one as the enciphered bytes.
    std::string storedPassword(std::uint32_t recno) {
        xbase::Workspace ws;
        xbase::WorkArea* a = ws.use(path);
        a->go(recno);
        return std::string(a->raw(a->fieldIndex("PASS_W")));
    }

    QTemporaryDir dir;
    Settings settings;
    Session session{settings};
    ScriptedPrompts prompts;
    ManualClock clock;
    TableAccess access{session.workspace(), prompts, clock};
    const TableDef& def = tableDef(TableId::Userlist);
    std::string path = realPath(dir.path().toStdString() + "/", def.file);
};

TEST_F(Userchk, LogsInAgainstTheUserTableThroughTheDialog) {

    // Without the table the login fails with OPEN's message.
    EXPECT_EQ(USERCHK(session, access, "ADMIN", "SECRET"), LoginResult::Refused);
    EXPECT_EQ(prompts.shown().size(), 1u);

    addUser("ADMIN", encipherPassword("SECRET"), pad("654321", 42));
    // The login dialog as start-up runs it: a cancel ends without a user and
    // with every table closed; the right name and password log in.
    session.workspace().use(path, "OTHER");
    // Queued before PASSWORD because PASSWORD blocks in the modal login dialog until the handler
    // acts.
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(PASSWORD(session, access, prompts));
    EXPECT_TRUE(session.workspace().areas().empty());
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<LoginDialog*>(w);
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->nameEntry(), QStringLiteral("Admin"));
        QTest::keyClicks(d->passwordEntry(), QStringLiteral("secret"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(PASSWORD(session, access, prompts));
    EXPECT_EQ(session.CUSER, "ADMIN");
    session.CUSER.clear();
    session.CTRUSTEE.clear();

    // A wrong password through USERCHK adds no prompt; the count stays at the one from the failed
    // open. A correct one fills user and rights and leaves the Userlist alias closed.
    EXPECT_EQ(USERCHK(session, access, "admin", "secrex"), LoginResult::Refused);
    EXPECT_TRUE(session.CUSER.empty());
    EXPECT_EQ(USERCHK(session, access, "admin", "secret"), LoginResult::LoggedIn);
    EXPECT_EQ(session.CUSER, "ADMIN");
    EXPECT_EQ(session.CTRUSTEE, pad("654321", 42));
    EXPECT_FALSE(session.workspace().isOpen(def.alias));
    EXPECT_EQ(prompts.shown().size(), 1u);
}

TEST(TrusteeDialog, RefusesLevelsAboveSixAndSavesLettersAsZeros) {
    bp::test::guiApp();
    MemArea users = userlist();
    // The dialog edits the row at the current position, so CLERK must be sought first; the key is
    // padded to six characters.
    ASSERT_TRUE(users.seek(xbase::Value::text("CLERK ")));
    ScriptedPrompts prompts;
    Settings settings;
    Session session(settings);
    session.CUSER = "CLERK";
    ManualClock clock;
    TrusteeDialog dialog(users, prompts, clock, &session);
    activate(dialog);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  CLERK : Clerk"));
    // Stored "3A1 x7" shows as 3,0,1,0,0,0: the letter, the blank, the x and the 7 all appear as
    // 0.
    const QString shown[] = {QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1"),
                             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    for (int pos = 1; pos <= 6; ++pos)
        EXPECT_EQ(dialog.entry(pos)->text(), shown[pos - 1]) << pos;

    // 7 is a digit the entry takes, but leaving it shows the level help and
    // brings the focus back.
    dialog.entry(2)->setFocus();
    dialog.entry(2)->selectAll();
    QTest::keyClicks(dialog.entry(2), QStringLiteral("7"));
    // Moving focus away triggers validation. The help prompt shows and focus returns to entry 2,
    // which still holds 7.
    dialog.entry(3)->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, cp874("  การกำหนดระดับอำนาจ"));
    EXPECT_EQ(prompts.shown()[0].text, rightsLevelHelp());
    EXPECT_TRUE(dialog.entry(2)->hasFocus());

    // Save refuses while an entry is wrong (one help box), then writes the digits.
    dialog.saveButton()->setFocus();
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(dialog.saved());
    EXPECT_EQ(prompts.shown().size(), 2u);
    EXPECT_TRUE(dialog.entry(2)->hasFocus());
    dialog.entry(2)->selectAll();
    QTest::keyClicks(dialog.entry(2), QStringLiteral("4"));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.saved());
    // Entry 2 now holds 4 and entry 6 was shown as 0, so the digits saved are 3,4,1,0,0,0, padded
    // to 42 with '0'.
    std::string expected = "341000";
    expected.resize(42, '0');
    EXPECT_EQ(users.text(3), expected);
    EXPECT_EQ(session.CTRUSTEE, expected); // the logged-in user's rights apply at once
}

TEST(TrusteeDialog, ACancelClickIsNeverStoppedByAWrongEntry) {
    bp::test::guiApp();
    MemArea users = userlist();
    ASSERT_TRUE(users.seek(xbase::Value::text("CLERK ")));
    ScriptedPrompts prompts;
    ManualClock clock;
    // No session is passed, so no live rights are updated on save.
    TrusteeDialog dialog(users, prompts, clock, nullptr);
    activate(dialog);
    dialog.entry(1)->setFocus();
    dialog.entry(1)->selectAll();
    // 9 is out of range, but Cancel must close at once with no help box and nothing saved.
    QTest::keyClicks(dialog.entry(1), QStringLiteral("9"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(dialog.saved());
}

TEST(PassUserDialog, SetsAFirstPasswordWithoutTheOldOne) {
    bp::test::guiApp();
    MemArea users = userlist();
    ASSERT_TRUE(users.seek(xbase::Value::text("CLERK ")));
    ScriptedPrompts prompts;
    RecordingBeeper beeper;
    ManualClock clock;
    PassUserDialog dialog(users, prompts, beeper, clock);
    activate(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("  CLERK - Clerk"));

    // Save with a blank entry does nothing.
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(dialog.isVisible());

    // CLERK has no stored password, so whatever is typed as the old one is accepted.
    QTest::keyClicks(dialog.oldEntry(), QStringLiteral("x"));
    QTest::keyClicks(dialog.newEntry(), QStringLiteral("abc"));
    QTest::keyClicks(dialog.repeatEntry(), QStringLiteral("abd"));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("การทวนรหัสใหม่ไม่ถูกต้อง"));
    EXPECT_TRUE(dialog.isVisible());

    dialog.repeatEntry()->clear();
    QTest::keyClicks(dialog.repeatEntry(), QStringLiteral("abc"));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    // Both the mismatch message and the success message beep, hence two tones; the new password is
    // stored normalised as "ABC   " and enciphered.
    EXPECT_EQ(prompts.shown().back().text, cp874("การเปลี่ยนรหัสใหม่เรียบร้อย"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(users.text(2), encipherPassword("ABC   "));
    EXPECT_EQ(beeper.tones().size(), 2u);
}

TEST(Funpass, TheCodeCountsAtTheMomentTheDialogCloses) {
    bp::test::guiApp();
    // The dialog opens at 14:07:30 on the 9th, so the right code is "140709". Twenty seconds later
    // is still 14:07 and is accepted; forty seconds later is 14:08 and is refused.
    ManualClock clock(QDateTime(QDate(2026, 5, 9), QTime(14, 7, 30)));
    struct Case {
        std::int64_t waitMs; // time spent before OK
        bool accepted;
    } cases[] = {{20'000, true}, {40'000, false}};
    for (const Case& c : cases) {
        // Each case restarts the clock, since `advance` in the previous run moved it on.
        clock.set(QDateTime(QDate(2026, 5, 9), QTime(14, 7, 30)));
        whenModal([&](QWidget* w) {
            auto* d = qobject_cast<FunPassDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("  AUTHORITY CHECK"));
            EXPECT_EQ(d->entry()->echoMode(), QLineEdit::Normal);
            QTest::keyClicks(d->entry(), QStringLiteral("140709"));
            // Time passes between typing and OK, showing that the check uses the time when OK is
            // pressed, not when the code was typed.
            clock.advance(c.waitMs);
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        EXPECT_EQ(FUNPASS(clock), c.accepted) << c.waitMs;
    }
}

TEST_F(Userchk, ABlankStoredPasswordMustBeReplacedToLogIn) {
    RecordingBeeper beeper;
    addUser("NEWBIE", "", pad("3", 42));
    // The blank password matches, but nobody is logged in by it.
    EXPECT_EQ(USERCHK(session, access, "newbie", ""), LoginResult::PasswordToChoose);
    EXPECT_TRUE(session.CUSER.empty());

    // Login with the blank password opens the password change; Cancel there
    // ends the login without a user and leaves the row as it was.
    auto login = [](LoginDialog* d) {
        QTest::keyClicks(d->nameEntry(), QStringLiteral("newbie"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    };
    bool oldAsked = true;
    // Both handlers are queued before PASSWORD, which opens the login dialog and then the password
    // dialog. Type filtering sends each handler to its own dialog.
    whenDialog<PassUserDialog>([&](PassUserDialog* d) {
        // The old-password entry is read-only here, because there is no old password to give.
        oldAsked = !d->oldEntry()->isReadOnly();
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    });
    whenDialog<LoginDialog>(login);
    EXPECT_FALSE(PASSWORD(session, access, prompts, nullptr, &beeper));
    EXPECT_FALSE(oldAsked);
    EXPECT_TRUE(session.CUSER.empty());
    EXPECT_TRUE(session.workspace().areas().empty());
    // The cancelled change leaves the stored field blank: six blanks.
    EXPECT_EQ(storedPassword(1), "      ");
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.shown().back().text,
              cp874("ผู้ใช้นี้ยังไม่ได้กำหนดรหัสผ่าน กรุณากำหนดรหัสผ่านใหม่ก่อนเข้าใช้โปรแกรม"));

    // Save with the new password left blank does nothing; a chosen password
    // is stored and logs the user in.
    bool blankRefused = false;
    whenDialog<PassUserDialog>([&](PassUserDialog* d) {
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        // With the new password blank, Save does nothing and the dialog stays open.
        blankRefused = d->isVisible();
        QTest::keyClicks(d->newEntry(), QStringLiteral("abc"));
        QTest::keyClicks(d->repeatEntry(), QStringLiteral("abc"));
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    });
    whenDialog<LoginDialog>(login);
    EXPECT_TRUE(PASSWORD(session, access, prompts, nullptr, &beeper));
    EXPECT_TRUE(blankRefused);
    EXPECT_EQ(session.CUSER, "NEWBIE");
    EXPECT_EQ(session.CTRUSTEE, pad("3", 42));
    // "abc" is stored as its normalised, enciphered form, and the login then completes with that
    // user's rights.
    EXPECT_EQ(storedPassword(1), encipherPassword("ABC   "));
    EXPECT_EQ(prompts.shown().back().text, cp874("การเปลี่ยนรหัสใหม่เรียบร้อย"));
    EXPECT_FALSE(session.workspace().isOpen(def.alias));
}
