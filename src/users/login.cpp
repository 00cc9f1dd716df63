/*
 * Carries out login, the first-password choice, rights saving and password changes against a
 * Userlist work area, and reads the welcome text. USERCHK and choosePasswordAtLogin each open
 * Userlist through TableAccess, find the user's row with seekUser, and close the table again. Only
 * these two set the session's CUSER and CTRUSTEE; saveRights may refresh CTRUSTEE later. Every
 * write goes through lockRow, then put, commit and unlockAll. Passwords are compared and stored
 * only in the normalized, enciphered form that users/password produces.
 */
#include "users/login.h"

#include "data/access.h"
#include "data/paths.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/tables.h"
#include "platform/beeper.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/text.h"

#include <fstream>
#include <sstream>

namespace bp {
namespace {

// The width of a user code in the CODE index key, and the tone that changePassword sounds after
// each save attempt, in hertz and milliseconds.
constexpr int kCodeWidth = 6;
constexpr int kToneHz = 900;
constexpr int kToneMs = 200;

// Returns the raw field bytes with their blanks kept, so that PASS_W can be compared byte for byte
// with an enciphered password. An unknown field name gives an empty string.
std::string fieldText(const xbase::WorkArea& area, std::string_view name) {
    const int i = area.fieldIndex(name);
    return i < 0 ? std::string() : std::string(area.raw(i));
}

// An unknown field name is skipped and nothing is written.
void putText(xbase::WorkArea& area, std::string_view name, const std::string& value) {
    const int i = area.fieldIndex(name);
    if (i >= 0)
        area.put(i, xbase::Value::text(value));
}

// Retries lockRecord until it succeeds, and the clock paces the waiting. There is no time limit,
// so a row held by another station blocks the caller.
void lockRow(xbase::WorkArea& area, const Clock& clock) {
    waitUntil(clock, [&] { return area.lockRecord(); }); // another station may hold it
}

// Stands on the row of the user code (exactly, case-insensitive); false when
// there is none.
bool seekUser(xbase::WorkArea& userlist, std::string_view name) {
    // Drops the blanks around the name and upper-cases it. An empty result, or one wider than the
    // code, is refused before any seek.
    const std::string code = xbase::upper(xbase::trim(name));
    if (code.empty() || code.size() > static_cast<std::size_t>(kCodeWidth))
        return false;
    // The key is blank-padded to the code width, so "AB" is sought as "AB" plus four blanks. The
    // CODE check after the seek rejects any row whose trimmed code differs from the one asked for.
    std::string key = code;
    key.resize(kCodeWidth, ' ');
    return userlist.seek(xbase::Value::text(key)) &&
           xbase::trim(fieldText(userlist, "CODE")) == code;
}

} // namespace

bool checkLogin(xbase::WorkArea& userlist, std::string_view name, std::string_view password,
                std::string& user, std::string& trustee) {
    if (!seekUser(userlist, name))
        return false;
    const std::string code = xbase::trim(fieldText(userlist, "CODE"));
    // The typed password is cut or blank-padded to the stored width before it is enciphered.
    // Blanks stay blanks, so an empty entry matches a blank PASS_W of that width, and USERCHK
    // turns that match into PasswordToChoose.
    if (encipherPassword(normalizePassword(password)) != fieldText(userlist, "PASS_W"))
        return false;
    user = code;
    trustee = fieldText(userlist, "TRUSTEE");
    return true;
}

LoginResult USERCHK(Session& session, TableAccess& access, std::string_view name,
                    std::string_view password) {
    const TableDef& def = tableDef(TableId::Userlist);
    // If Userlist cannot be opened, the attempt counts as refused.
    if (!access.OPEN(def, session.settings()))
        return LoginResult::Refused;
    std::string user;
    std::string trustee;
    xbase::WorkArea* area = session.workspace().area(def.alias);
    LoginResult result = LoginResult::Refused;
    // A matching attempt counts as a login only when PASS_W is not blank. Otherwise the user must
    // first choose a password.
    if (area && checkLogin(*area, name, password, user, trustee))
        result = passwordIsSet(fieldText(*area, "PASS_W")) ? LoginResult::LoggedIn
                                                           : LoginResult::PasswordToChoose;
    // Userlist is closed on every path once it has been opened, and this happens before the
    // session changes.
    session.workspace().close(def.alias);
    // Only LoggedIn touches the session. PasswordToChoose leaves CUSER as it was until
    // choosePasswordAtLogin succeeds.
    if (result == LoginResult::LoggedIn) {
        session.CUSER = user;
        session.CTRUSTEE = trustee;
    }
    return result;
}

bool choosePasswordAtLogin(Session& session, TableAccess& access, Prompts& prompts,
                           std::string_view user,
                           const std::function<void(xbase::WorkArea& userlist)>& choose) {
    // The notice is shown before the table is opened, so it appears even when the open then fails.
    prompts.info(cp874("  ส่วนการกำหนดรหัสผ่าน"),
                 cp874("ผู้ใช้นี้ยังไม่ได้กำหนดรหัสผ่าน กรุณากำหนดรหัสผ่านใหม่ก่อนเข้าใช้โปรแกรม"));
    const TableDef& def = tableDef(TableId::Userlist);
    if (!access.OPEN(def, session.settings()))
        return false;
    xbase::WorkArea* area = session.workspace().area(def.alias);
    bool set = false;
    // Finds the row with the same code rule as login. An empty hook writes nothing, so the result
    // then depends only on whether PASS_W was already set.
    if (area && seekUser(*area, user)) {
        if (choose)
            choose(*area);
        // PASS_W is read again after the hook, so a cancelled dialog that stored nothing gives
        // false.
        set = passwordIsSet(fieldText(*area, "PASS_W"));
        if (set) {
            session.CUSER = xbase::trim(fieldText(*area, "CODE"));
            session.CTRUSTEE = fieldText(*area, "TRUSTEE");
        }
    }
    session.workspace().close(def.alias);
    return set;
}

void saveRights(xbase::WorkArea& userlist, const Clock& clock, std::string_view rights,
                Session* session) {
    // Any input becomes 42 digits from 0 to 6 before the write, so TRUSTEE and CTRUSTEE receive
    // the same string.
    const std::string digits = normalizeRights(rights);
    lockRow(userlist, clock);
    putText(userlist, "TRUSTEE", digits);
    userlist.commit();
    userlist.unlockAll();
    // The non-empty CUSER test stops a session with nobody logged in from matching a row whose
    // CODE is blank.
    if (session && !session->CUSER.empty() &&
        xbase::trim(fieldText(userlist, "CODE")) == xbase::trim(session->CUSER))
        session->CTRUSTEE = digits;
}

PasswordChange changePassword(xbase::WorkArea& userlist, Prompts& prompts, Beeper& beeper,
                              const Clock& clock, std::string_view oldPassword,
                              std::string_view newPassword, std::string_view repeat) {
    const std::string title = cp874("  ส่วนการกำหนดรหัสผ่าน");
    const std::string fresh = normalizePassword(newPassword);
    PasswordChange result;
    // The repetition is checked first; on a mismatch nothing is read or written.
    if (fresh != normalizePassword(repeat)) {
        result = PasswordChange::RepeatDiffers;
    } else {
        const std::string stored = fieldText(userlist, "PASS_W");
        // With no stored password the old entry is ignored. Otherwise the stored value is
        // deciphered and compared with the normalized old entry, so letter case and padding blanks
        // do not matter.
        if (!passwordIsSet(stored) || decipherPassword(stored) == normalizePassword(oldPassword)) {
            lockRow(userlist, clock);
            putText(userlist, "PASS_W", encipherPassword(fresh));
            userlist.commit();
            userlist.unlockAll();
            result = PasswordChange::Changed;
        } else {
            result = PasswordChange::WrongOld;
        }
    }
    // The tone sounds for every outcome, just before that outcome's warning.
    beeper.beep(kToneHz, kToneMs);
    switch (result) {
    case PasswordChange::RepeatDiffers:
        prompts.alert(title, cp874("การทวนรหัสใหม่ไม่ถูกต้อง"));
        break;
    case PasswordChange::Changed:
        prompts.alert(title, cp874("การเปลี่ยนรหัสใหม่เรียบร้อย"));
        break;
    case PasswordChange::WrongOld:
        prompts.alert(title, cp874("ระบุรหัสเดิมไม่ถูกต้อง"));
        break;
    }
    return result;
}

std::optional<std::string> welcomeText(const Settings& settings) {
    // An empty path here means no such file was found. The file is read whole in binary mode, and
    // its bytes are left unconverted for the caller.
    const std::string path = findExisting(realPath(settings.CDRV1, "DocFile.txt"));
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace bp
