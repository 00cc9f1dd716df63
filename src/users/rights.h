#pragma once
// The rights string of Userlist->TRUSTEE: one level digit per function
// position; positions 1 to 14 are in use, the rest are kept as they are.

#include <array>
#include <string>
#include <string_view>

namespace bp {

inline constexpr int kRightsLength = 42;
inline constexpr int kRightsInUse = 14;
inline constexpr int kMaxLevel = 6;

/// Rights positions by name, for callers that gate a command.
enum RightsPosition : int {
    RightWork = 1,
    RightReports = 2,
    RightCompany = 3,
    RightRawMaterial = 4,
    RightFormula = 5,
    RightUsers = 6,
    RightReportCodes = 7,
    RightUnits = 8,
    RightMaintenance = 9,
    RightBackup = 10,
    RightPurge = 11,
    RightRestore = 12,
    RightDateTime = 13,
    RightSettings = 14,
};

/// The level at a 1-based position: the digit's value, 0 for anything that is
/// not a digit and for positions beyond the string.
int rightsLevel(std::string_view trustee, int position);

/// True when the level at the position is at least the given level.
bool hasRight(std::string_view trustee, int position, int level);

/// The string as the rights editor holds it: exactly 42 characters, every
/// character that is not one of "0123456" replaced by "0".
std::string normalizeRights(std::string_view trustee);

/// Validation of one rights entry: a single digit 0 to 6.
bool TRUSCHK(std::string_view entry);

/// Label of a position 1..14 in the rights editor (code page 874).
std::string rightsPositionLabel(int position);
/// Help text of a level 0..6 (code page 874).
std::string rightsLevelText(int level);
/// The level help: "0 = ..." to "6 = ...", one per line (code page 874).
std::string rightsLevelHelp();

} // namespace bp
