#pragma once
// Login, rights and password changes on the user table, and the welcome text.
// The functions taking a WorkArea work on an open Userlist positioned as the
// caller left it; record writes wait for the row's lock without limit, pausing
// on the clock given.

#include "xbase/workspace.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bp {

class Beeper;
class Clock;
class Prompts;
class Session;
class TableAccess;
struct Settings;

/// One login attempt on an open Userlist indexed on CODE. The name must be a
/// user code exactly (case-insensitive, blanks around it ignored); the typed
/// password, upper-cased and enciphered, must equal PASS_W. On success gives
/// the code without trailing blanks and the rights string.
bool checkLogin(xbase::WorkArea& userlist, std::string_view name, std::string_view password,
                std::string& user, std::string& trustee);

/// What a login attempt leads to.
enum class LoginResult {
    Refused,          ///< wrong name or password, or Userlist not openable
    LoggedIn,         ///< CUSER and CTRUSTEE are set
    PasswordToChoose, ///< the user has no password yet (blank PASS_W): nobody
                      ///< is logged in until one is chosen (choosePasswordAtLogin)
};

/// USERCHK: opens Userlist shared with its index (OPEN shows why it cannot),
/// checks the attempt, closes Userlist. LoggedIn sets CUSER and CTRUSTEE. A
/// blank stored password is not a way in: the attempt that matches it gives
/// PasswordToChoose and sets nothing.
LoginResult USERCHK(Session& session, TableAccess& access, std::string_view name,
                    std::string_view password);

/// The end of the login of a user who has no password yet. Tells the user
/// to choose one, opens Userlist on the user's row and runs `choose` there
/// (the password-change dialog, which stores the password itself). When the
/// row then holds a password the user is logged in (CUSER, CTRUSTEE) and the
/// result is true; otherwise (the dialog was cancelled) nobody is logged in.
/// Userlist is closed at the end.
bool choosePasswordAtLogin(Session& session, TableAccess& access, Prompts& prompts,
                           std::string_view user,
                           const std::function<void(xbase::WorkArea& userlist)>& choose);

/// Saving the rights editor: writes the rights (normalised to 42 digits 0-6)
/// into TRUSTEE of the current row. When the row is the logged-in user's
/// (session given), CTRUSTEE changes too, so the rights apply at once.
void saveRights(xbase::WorkArea& userlist, const Clock& clock, std::string_view rights,
                Session* session);

/// Outcome of saving the password change.
enum class PasswordChange { RepeatDiffers, Changed, WrongOld };

/// Saving the password change of the current row: the repetition must equal
/// the new password; the old one must equal the stored one unless none is
/// set. Sounds the 900 Hz tone and shows the result as a warning.
PasswordChange changePassword(xbase::WorkArea& userlist, Prompts& prompts, Beeper& beeper,
                              const Clock& clock, std::string_view oldPassword,
                              std::string_view newPassword, std::string_view repeat);

/// The welcome text: the whole of "DocFile.txt" in the table directory
/// (CDRV1); nothing when the file is missing or unreadable.
std::optional<std::string> welcomeText(const Settings& settings);

} // namespace bp
