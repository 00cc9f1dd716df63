#pragma once
// Login, rights and password changes on the user table, and the welcome text.
// The functions taking a WorkArea work on an open Userlist positioned as the
// caller left it; record writes wait for the row's lock without limit.

#include "xbase/workspace.h"

#include <optional>
#include <string>
#include <string_view>

namespace bp {

class Beeper;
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

/// USERCHK: opens Userlist shared with its index (OPEN shows why it cannot),
/// checks the attempt, closes Userlist. On success sets CUSER and CTRUSTEE.
bool USERCHK(Session& session, TableAccess& access, std::string_view name,
             std::string_view password);

/// Saving the rights editor: writes the rights (normalised to 42 digits 0-6)
/// into TRUSTEE of the current row. When the row is the logged-in user's
/// (session given), CTRUSTEE changes too, so the rights apply at once.
void saveRights(xbase::WorkArea& userlist, std::string_view rights, Session* session);

/// Outcome of saving the password change.
enum class PasswordChange { RepeatDiffers, Changed, WrongOld };

/// Saving the password change of the current row: the repetition must equal
/// the new password; the old one must equal the stored one unless none is
/// set. Sounds the 900 Hz tone and shows the result as a warning.
PasswordChange changePassword(xbase::WorkArea& userlist, Prompts& prompts, Beeper& beeper,
                              std::string_view oldPassword, std::string_view newPassword,
                              std::string_view repeat);

/// The welcome text: the whole of "DocFile.txt" in the table directory
/// (CDRV1); nothing when the file is missing or unreadable.
std::optional<std::string> welcomeText(const Settings& settings);

} // namespace bp
