#pragma once
// The password cipher of Userlist->PASS_W. This is the one place that knows it:
// replace these two functions to change the cipher.
//
// Properties (see docs/users.md): reversible, keeps the length, blanks stay
// blanks (so a blank stored password still means "not set"), printable ASCII
// stays printable ASCII and never becomes a blank, other bytes (Thai) pass
// unchanged. It hides a password from a casual look at the table; it is not
// a protection against someone who has this source.

#include <string>
#include <string_view>

namespace bp {

/// Width of the stored password.
inline constexpr int kPasswordWidth = 6;

/// Enciphers a password of any length into the same number of bytes.
std::string encipherPassword(std::string_view plain);
/// Inverse of encipherPassword.
std::string decipherPassword(std::string_view stored);

/// The typed text as it is compared and stored: upper case (ASCII letters),
/// cut or blank-padded to kPasswordWidth.
std::string normalizePassword(std::string_view typed);

/// True when a stored PASS_W holds a password (not blank).
bool passwordIsSet(std::string_view stored);

} // namespace bp
