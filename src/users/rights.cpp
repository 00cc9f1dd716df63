/*
 * Reads and normalizes the rights string, and supplies the rights editor's position labels and
 * level help texts. Levels are single characters addressed from position 1. The texts are kept as
 * UTF-8 literals and converted to code page 874 when requested.
 */
#include "users/rights.h"

#include "platform/cp874.h"

namespace bp {
namespace {

// The order follows RightsPosition 1 to 14. Listing more labels than kRightsInUse would not
// compile.
constexpr std::array<const char*, kRightsInUse> kPositionLabels = {
    "บันทึกข้อมูลการทำงาน",   "การทำรายงานต่างๆ",     "ตารางรหัสบริษัท",        "ตารางรหัสวัตถุดิบ",
    "ตารางรหัสสูตรผสม",     "ตารางรหัสผู้ใช้งาน",      "ตารางรหัสรายงาน",      "ตารางรหัสหน่วยนับ",
    "การบำรุงรักษาแฟ้มข้อมูล", "การทำสำเนาแฟ้มข้อมูล",   "การสั่งลบข้อมูลการทำงาน", "การอ่านข้อมูลจากสำเนา",
    "ตั้งค่าวันที่และเวลา",     "กำหนดค่าตัวแปรของระบบ",
};

constexpr std::array<const char*, kMaxLevel + 1> kLevelTexts = {
    "ไม่มีอำนาจ",
    "ดู/ค้นหา",
    "ดู/ค้นหา/พิมพ์",
    "ดู/ค้นหา/พิมพ์/บันทึก",
    "ดู/ค้นหา/พิมพ์/บันทึก/แก้ไข",
    "ดู/ค้นหา/พิมพ์/บันทึก/แก้ไข/ลบ",
    "อำนาจเต็มที่",
};

// Only the characters '0' to '6' are valid levels.
bool isLevelDigit(char c) {
    return c >= '0' && c <= '0' + kMaxLevel;
}

} // namespace

int rightsLevel(std::string_view trustee, int position) {
    // For the trustee string "350", position 2 gives 5, while positions 0 and 4 give 0. Any
    // decimal digit is read at its value, so a '9' counts as 9 here, although normalizeRights
    // would turn it into '0'.
    if (position < 1 || position > static_cast<int>(trustee.size()))
        return 0;
    const char c = trustee[static_cast<std::size_t>(position - 1)];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

bool hasRight(std::string_view trustee, int position, int level) {
    // Level 0 is always granted, because rightsLevel never returns less than 0.
    return rightsLevel(trustee, position) >= level;
}

std::string normalizeRights(std::string_view trustee) {
    // Input longer than 42 characters is cut. Shorter input keeps '0' in the rest, so "7A3"
    // becomes "003" followed by 39 zeros.
    std::string s(kRightsLength, '0');
    for (std::size_t i = 0; i < s.size() && i < trustee.size(); ++i)
        if (isLevelDigit(trustee[i]))
            s[i] = trustee[i];
    return s;
}

bool TRUSCHK(std::string_view entry) {
    // An empty entry fails, as do two characters or any digit from 7 to 9.
    return entry.size() == 1 && isLevelDigit(entry[0]);
}

std::string rightsPositionLabel(int position) {
    if (position < 1 || position > kRightsInUse)
        return {};
    return cp874(kPositionLabels[static_cast<std::size_t>(position - 1)]);
}

std::string rightsLevelText(int level) {
    if (level < 0 || level > kMaxLevel)
        return {};
    return cp874(kLevelTexts[static_cast<std::size_t>(level)]);
}

std::string rightsLevelHelp() {
    std::string s;
    // Builds seven lines with a newline between each pair and none after the last.
    for (int level = 0; level <= kMaxLevel; ++level) {
        if (level > 0)
            s += '\n';
        s += static_cast<char>('0' + level);
        s += " = ";
        s += rightsLevelText(level);
    }
    return s;
}

} // namespace bp
