/*
 * Tests the login, rights-saving, password-change and welcome-text functions against an in-memory
 * Userlist table. Each test builds a fresh table with `userlist()` and positions it with
 * `seekUser`. The rights and password tests then check what was written, the prompts shown, the
 * beeps played, the clock pauses taken and whether the row was left unlocked. `checkLogin` doubles
 * as the check that a changed password took effect.
 */
#include "users/login.h"
#include "users/password.h"

#include "data/access.h"
#include "data/session.h"
#include "data/settings.h"
#include "memarea.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bp;
using bp::test::MemArea;

namespace {

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Three users: a full six-letter code, a shorter code that is a prefix of it, and a row with a
// blank stored password. The key lambda indexes on column 0 (CODE). `reindex()` runs after the
// rows are added so that `seek` can find them.
MemArea userlist() {
    MemArea a(
        "Userlist",
        {{"CODE", 'C', 6, 0}, {"NAME", 'C', 30, 0}, {"PASS_W", 'C', 6, 0}, {"TRUSTEE", 'C', 42, 0}},
        [](const MemArea& m) { return m.text(0); });
    a.addRow({"ADMIN", "Administrator", encipherPassword("SECRET"), pad("666666", 42)});
    a.addRow({"ADM", "Short code", encipherPassword("OTHER "), pad("1", 42)});
    a.addRow({"NOPASS", "No password yet", "", ""});
    a.reindex();
    return a;
}

// CODE is six characters wide and the key is the raw field text, so a shorter code must be padded
// with blanks to match; "ADM" is sought as "ADM   ".
void seekUser(MemArea& a, const std::string& code) {
    ASSERT_TRUE(a.seek(xbase::Value::text(pad(code, 6))));
}

} // namespace

TEST(Login, NameIsACaseInsensitiveExactCode) {
    MemArea users = userlist();
    struct Case {
        std::string_view name, password;
        bool ok;
        std::string_view user;
    } cases[] = {
        {"admin", "secret", true, "ADMIN"},
        {" ADMIN         ", "SECRET", true, "ADMIN"},
        {"ADMIN", "SECRE", false, ""},
        {"ADM", "SECRET", false, ""}, // ADMIN's password under another code
        {"ADM", "other", true, "ADM"},
        {"AD", "SECRET", false, ""}, // only the beginning of a code
        {"ADMINX", "SECRET", false, ""},
        {"ADMINISTRATOR", "SECRET", false, ""},
        {"", "", false, ""},
        {"nopass", "", true, "NOPASS"}, // no password set: blank logs in
        {"NOPASS", "X", false, ""},
    };
    // The cases cover case folding, surrounding blanks, a one-letter-short password, a prefix of a
    // code, a code extended past the stored one, a row's NAME used as a code, and the
    // blank-password row.
    for (const Case& c : cases) {
        std::string user = "unchanged";
        std::string trustee;
        EXPECT_EQ(checkLogin(users, c.name, c.password, user, trustee), c.ok)
            << c.name << "/" << c.password;
        // Only a successful login writes the user code; trustee is checked only for ADMIN, whose
        // rights are "666666" padded to the 42-character field.
        if (c.ok) {
            EXPECT_EQ(user, c.user);
            if (c.user == "ADMIN") {
                EXPECT_EQ(trustee, pad("666666", 42));
            }
        } else {
            // A refused login must leave the output untouched, so callers can keep their previous
            // user.
            EXPECT_EQ(user, "unchanged");
        }
    }
}

TEST(Login, SavingRightsWritesDigitsAndUpdatesTheLoggedInUser) {
    MemArea users = userlist();
    Settings settings;
    Session session(settings);
    session.CUSER = "ADM";
    session.CTRUSTEE = "1";

    // Another station holds the row for two pauses: the save waits on the clock.
    ManualClock clock;
    // While `refuseLocks` is set the row cannot be locked, so `saveRights` pauses on the clock and
    // retries. The pause hook lifts the refusal once 2 × kRetryPauseMs have passed, so exactly two
    // pauses happen.
    users.refuseLocks = true;
    clock.onPause([&](std::int64_t) {
        if (clock.pausedMs() >= 2 * kRetryPauseMs)
            users.refuseLocks = false;
    });
    seekUser(users, "ADM");
    saveRights(users, clock, "5X4 3", &session);
    EXPECT_EQ(clock.pausedMs(), 2 * kRetryPauseMs);
    // "5X4 3" is stored as digits with anything else as '0': 5, X→0, 4, blank→0, 3. The rest is
    // '0'-padded to 42, giving "504030" followed by 36 zeros.
    EXPECT_EQ(users.text(3), "504030" + std::string(36, '0'));
    // The session's user is ADM, so saving ADM's row also updates the live rights.
    EXPECT_EQ(session.CTRUSTEE, users.text(3));
    EXPECT_TRUE(users.locked.empty());
    EXPECT_GE(users.commits, 1);

    // Another user's rights wait for that user's next login.
    seekUser(users, "ADMIN");
    saveRights(users, clock, "1", &session);
    // "1" alone grows to "1" plus 41 zeros. The session keeps ADM's rights because the saved row
    // belongs to ADMIN.
    EXPECT_EQ(users.text(3), "1" + std::string(41, '0'));
    EXPECT_EQ(session.CTRUSTEE, "504030" + std::string(36, '0'));
}

TEST(Login, PasswordChangeRules) {
    struct Case {
        std::string_view user, oldPw, newPw, repeat;
        PasswordChange result;
        std::string_view message;
    } cases[] = {
        {"ADMIN", "secret", "newpw", "NEWPW", PasswordChange::Changed, "การเปลี่ยนรหัสใหม่เรียบร้อย"},
        {"ADMIN", "WRONG", "NEWPW", "NEWPW", PasswordChange::WrongOld, "ระบุรหัสเดิมไม่ถูกต้อง"},
        {"ADMIN", "SECRET", "NEWPW", "NEWPX", PasswordChange::RepeatDiffers, "การทวนรหัสใหม่ไม่ถูกต้อง"},
        // No password set: any old text is accepted.
        {"NOPASS", "ANY", "FIRST", "FIRST", PasswordChange::Changed, "การเปลี่ยนรหัสใหม่เรียบร้อย"},
    };
    for (const Case& c : cases) {
        MemArea users = userlist();
        ScriptedPrompts prompts;
        RecordingBeeper beeper;
        ManualClock clock;
        seekUser(users, std::string(c.user));
        // The stored, enciphered PASS_W before the attempt, compared afterwards for the refused
        // cases.
        const std::string before = users.text(2);
        EXPECT_EQ(changePassword(users, prompts, beeper, clock, c.oldPw, c.newPw, c.repeat),
                  c.result)
            << c.user << " " << c.oldPw;
        // Every outcome, success or refusal, shows exactly one alert and one 900 Hz tone.
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0],
                  (ScriptedPrompts::Shown{PromptKind::Alert, cp874("  ส่วนการกำหนดรหัสผ่าน"),
                                          cp874(c.message)}));
        EXPECT_EQ(beeper.tones().size(), 1u);
        EXPECT_EQ(beeper.tones()[0].frequencyHz, 900);

        std::string user, trustee;
        if (c.result == PasswordChange::Changed) {
            EXPECT_TRUE(checkLogin(users, c.user, c.newPw, user, trustee));
            EXPECT_FALSE(checkLogin(users, c.user, c.oldPw, user, trustee));
            EXPECT_TRUE(users.locked.empty());
        } else {
            // Re-seek before reading, since the failed change may have moved the table position.
            seekUser(users, std::string(c.user));
            EXPECT_EQ(users.text(2), before);
        }
    }
}

TEST(Login, WelcomeTextIsReadWholeFromTheTableDirectory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings settings;
    // The table directory is given with a trailing backslash, yet `welcomeText` must still find
    // docfile.TXT inside it. With no file it returns no value.
    settings.CDRV1 = dir.path().toStdString() + "\\";
    EXPECT_FALSE(welcomeText(settings).has_value());

    QFile f(QDir(dir.path()).filePath(QStringLiteral("docfile.TXT")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::string text = cp874("ยินดีต้อนรับ\r\nline 2\r\n");
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.close();
    // The file's bytes come back unchanged, CR/LF line ends included.
    EXPECT_EQ(welcomeText(settings), text);
}
