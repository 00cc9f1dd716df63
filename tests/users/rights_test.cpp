/*
 * Tests the password cipher, password normalisation, the digit-per-position rights string, the
 * time-based supervisor code and the AUTHCHK gate. Rights are a string of single digits 0–6, read
 * by 1-based position. Any non-digit, or a position past the end, counts as level 0. The cipher
 * keeps length and blanks, so a blank stored password stays recognisably blank. AUTHCHK shows one
 * refusal message through the prompts object only when it refuses.
 */
#include "users/authority.h"
#include "users/password.h"
#include "users/rights.h"
#include "users/supervisor.h"

#include "platform/cp874.h"
#include "platform/prompts.h"

#include <gtest/gtest.h>

#include <random>

using namespace bp;

TEST(PasswordCipher, RoundTripsAndKeepsLengthAndBlanks) {
    const std::string cases[] = {"ADMIN ",
                                 "123456",
                                 "A     ",
                                 "~~~~~~",
                                 "!!!!!!",
                                 "A B C ",
                                 "AB",
                                 "",
                                 "\xA1\xB2"
                                 "CD  "};
    for (const std::string& plain : cases) {
        const std::string enc = encipherPassword(plain);
        ASSERT_EQ(enc.size(), plain.size()) << plain;
        EXPECT_EQ(decipherPassword(enc), plain) << plain;
        // A blank maps to a blank and a non-blank never maps to a blank, so `passwordIsSet` can
        // test the enciphered field directly.
        for (std::size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(enc[i] == ' ', plain[i] == ' ') << plain << " at " << i;
    }
    EXPECT_EQ(encipherPassword("      "), "      ");
    EXPECT_FALSE(passwordIsSet(encipherPassword("      ")));
    EXPECT_TRUE(passwordIsSet(encipherPassword("X     ")));
    EXPECT_NE(encipherPassword("SECRET"), "SECRET");
}

// 20,000 seeded six-character passwords from '!' to '~' check the same rule across the whole
// printable range, with a fixed seed so any failure repeats.
TEST(PasswordCipher, RandomPrintablePasswordsNeverGainABlank) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ch(0x21, 0x7E);
    for (int n = 0; n < 20000; ++n) {
        std::string p(6, ' ');
        for (char& c : p)
            c = static_cast<char>(ch(rng));
        const std::string enc = encipherPassword(p);
        ASSERT_EQ(enc.find(' '), std::string::npos) << p;
        ASSERT_EQ(decipherPassword(enc), p);
    }
}

TEST(PasswordCipher, NormalizeUpperCasesAndPads) {
    EXPECT_EQ(normalizePassword("abc"), "ABC   ");
    // Longer input is cut to six characters rather than refused: "abcdefgh" keeps "ABCDEF".
    EXPECT_EQ(normalizePassword("abcdefgh"), "ABCDEF");
    EXPECT_EQ(normalizePassword(""), "      ");
}

TEST(Rights, LevelReadsDigitsAndTreatsEverythingElseAsZero) {
    struct Case {
        std::string_view trustee;
        int position;
        int level;
    } cases[] = {
        {"311", 1, 3}, {"311", 2, 1}, {"311", 3, 1}, {"311", 4, 0}, // beyond the string
        {"3A1", 2, 0}, {"3 1", 2, 0}, {"", 1, 0},    {"9", 1, 9},   {"311", 0, 0}, {"311", -1, 0},
    };
    // Positions are 1-based: position 1 of "311" is 3. Position 0, negative positions and
    // positions past the end all read as 0. A letter or blank at a position also reads as 0.
    for (const Case& c : cases)
        EXPECT_EQ(rightsLevel(c.trustee, c.position), c.level) << c.trustee << " @" << c.position;

    EXPECT_TRUE(hasRight("311", 1, 3));
    EXPECT_FALSE(hasRight("311", 1, 4));
    // Level 0 is always held, even with empty rights.
    EXPECT_TRUE(hasRight("", 5, 0));
}

TEST(Rights, NormalizeWritesZerosForLettersAndKeepsTheTail) {
    std::string stored = "3A1 x7";
    stored.resize(kRightsLength, ' ');
    stored[20] = '5';
    stored[41] = '6';
    // "3A1 x7" becomes "301000": 3 kept, A→0, 1 kept, blank→0, x→0, and 7→0 because levels stop at
    // 6. Digits at positions 21 and 42 survive, and the blank padding between becomes '0'.
    const std::string n = normalizeRights(stored);
    ASSERT_EQ(n.size(), static_cast<std::size_t>(kRightsLength));
    EXPECT_EQ(n.substr(0, 6), "301000");
    EXPECT_EQ(n[20], '5');
    EXPECT_EQ(n[41], '6');
    EXPECT_EQ(n.find_first_not_of("0123456"), std::string::npos);
    // A short or empty string grows to the full width.
    EXPECT_EQ(normalizeRights(""), std::string(kRightsLength, '0'));
}

TEST(Rights, TruschkAcceptsOnlyOneDigitUpToSix) {
    // Exactly one character from '0' to '6'; two digits, a sign or an empty entry are refused.
    for (std::string_view ok : {"0", "3", "6"})
        EXPECT_TRUE(TRUSCHK(ok)) << ok;
    for (std::string_view bad : {"7", "9", "A", " ", "", "12", "-1"})
        EXPECT_FALSE(TRUSCHK(bad)) << bad;
}

TEST(Rights, LevelHelpListsTheSevenLevels) {
    EXPECT_EQ(fromCp874(rightsLevelHelp()),
              QStringLiteral("0 = ไม่มีอำนาจ\n1 = ดู/ค้นหา\n2 = ดู/ค้นหา/พิมพ์\n"
                             "3 = ดู/ค้นหา/พิมพ์/บันทึก\n4 = ดู/ค้นหา/พิมพ์/บันทึก/แก้ไข\n"
                             "5 = ดู/ค้นหา/พิมพ์/บันทึก/แก้ไข/ลบ\n6 = อำนาจเต็มที่"));
    // Positions carry labels up to 14; 15 has none and returns empty text.
    EXPECT_EQ(fromCp874(rightsPositionLabel(14)), QStringLiteral("กำหนดค่าตัวแปรของระบบ"));
    EXPECT_TRUE(rightsPositionLabel(15).empty());
}

TEST(SupervisorCode, ValidOnlyWithinItsMinute) {
    const QDateTime typedAt(QDate(2026, 3, 7), QTime(9, 5, 10));
    // The code is the two-digit hour, minute and day of month, so 9:05:10 on the 7th gives
    // "090507". Seconds, month and year play no part.
    EXPECT_EQ(supervisorCode(typedAt), "090507");
    EXPECT_EQ(supervisorCode(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0))), "235931");

    struct Case {
        QDateTime closedAt;
        bool accepted;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 7), QTime(9, 5, 59)), true},
        {QDateTime(QDate(2026, 3, 7), QTime(9, 6, 0)), false},   // minute changed
        {QDateTime(QDate(2026, 3, 8), QTime(9, 5, 10)), false},  // next day
        {QDateTime(QDate(2026, 3, 7), QTime(21, 5, 10)), false}, // 24-hour clock
    };
    // The code is accepted only while the clock still shows the same hour, minute and day it
    // encodes. A second later into the next minute, the next day, or 21:05 instead of 09:05 all
    // fail.
    for (const Case& c : cases)
        EXPECT_EQ(supervisorCodeAccepted("090507", c.closedAt), c.accepted)
            << c.closedAt.toString().toStdString();
    // Blanks around the typed code are ignored, but a short or empty code is refused.
    EXPECT_TRUE(supervisorCodeAccepted(" 090507 ", typedAt));
    EXPECT_FALSE(supervisorCodeAccepted("", typedAt));
    EXPECT_FALSE(supervisorCodeAccepted("09050", typedAt));
}

TEST(Authchk, RightsThreeOneOneGateEachCommandAndShowTheRefusal) {
    std::string trustee = "311";
    // Rights "311" followed by zeros give level 3 at position 1, level 1 at positions 2 and 3, and
    // 0 from position 4 on.
    trustee.resize(kRightsLength, '0');
    struct Case {
        int position, level;
        bool granted;
    } cases[] = {
        {1, 1, true},  {1, 2, true},  {1, 3, true}, // production: open, print/mix, new records
        {1, 4, false}, {1, 5, false},               // edit, delete
        {2, 1, true},                               // reports
        {3, 1, true},  {3, 3, false}, {3, 4, false}, {3, 5, false}, // company table: view only
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        EXPECT_EQ(AUTHCHK(trustee, prompts, c.position, c.level), c.granted)
            << c.position << "/" << c.level;
        // A grant shows nothing; a refusal shows exactly one prompt.
        EXPECT_EQ(prompts.shown().size(), c.granted ? 0u : 1u);
    }
    // Every other checked command of the main window is refused with the message.
    const std::pair<int, int> others[] = {{4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1}, {9, 1},
                                          {10, 3}, {11, 3}, {12, 3}, {13, 1}, {14, 1}};
    // Positions 4–14 hold level 0, so every request there is refused with the same info message
    // and title.
    for (const auto& [position, level] : others) {
        ScriptedPrompts prompts;
        EXPECT_FALSE(AUTHCHK(trustee, prompts, position, level)) << position;
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.shown()[0],
                  (ScriptedPrompts::Shown{PromptKind::Info, cp874("  ส่วนการกำหนดอำนาจ"),
                                          cp874("คุณไม่มีอำนาจที่จะใช้คำสั่งนี้")}));
    }
}
