/*
 * Tests the I/O check that polls up to four weight indicators and the control box over a scripted
 * serial line and writes one status text per device. CMPORT holds one character per device: the
 * first is the control box address and the next four are indicators 1 to 4, with '-' for no
 * device. IOSTART first resets the five texts to their initial values, then queries each addressed
 * device, beeps once per device and closes the plant line. Texts are redrawn through the fixture's
 * callback, and the fixture records every text in order.
 */
#include "app.h"
#include "data/settings.h"
#include "mixing/iotest.h"
#include "mixing/plantframes.h"
#include "mixing/plantline.h"
#include "mixing/screens/iotestdialog.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "platform/scriptedserialline.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace bp;
using namespace std::string_literals;

namespace {

// An indicator reply: STX, the address byte, eight weight characters, padding with '0' to 24
// bytes, then CR LF. The weight has one implied decimal, so "  000125" reads as 12.5.
std::string indicatorAnswer(int address, const std::string& weight8) {
    std::string a{frames::STX, static_cast<char>(address)};
    a += weight8;
    a.resize(24, '0');
    return a + "\r\n";
}

// The control box's reply to the W request at address 0.
const std::string ioOk{frames::STX, 0, 'W', 0, 0, 0, frames::ETX};

struct IoTestFixture : ::testing::Test {
    Settings settings;
    ManualClock clock;
    ScriptedSerialLine line{clock};
    ScriptedPrompts prompts;
    RecordingBeeper beeper;
    PlantLine plant{settings, line, clock, prompts};
    IoTest test{settings, plant, beeper};
    std::vector<std::string> shown; // every text as it was redrawn

    IoTestFixture() {
        // Field numbers start at 1, so field f is cSay[f - 1].
        test.setRedraw(
            [this](int f) { shown.push_back(test.cSay[static_cast<std::size_t>(f - 1)]); });
    }
};

} // namespace

TEST_F(IoTestFixture, ReportsEachDeviceWithToneAndLeavesPlantAtRest) {
    settings.CMPORT = "012--";
    line.answerNext(indicatorAnswer(1, "  000125"));
    line.silentNext(); // indicator 2
    line.answerNext(ioOk);
    test.IOSTART();

    EXPECT_EQ(test.cSay[0], cp874("หัวอ่านที่ 1 = 12.5"));
    EXPECT_EQ(test.cSay[1], cp874("หัวอ่านที่ 2 = ERROR"));
    EXPECT_EQ(test.cSay[2], cp874("หัวอ่านที่ 3 = ERROR"));
    EXPECT_EQ(test.cSay[3], cp874("หัวอ่านที่ 4 = ERROR"));
    EXPECT_EQ(test.cSay[4], cp874("กล่องควบคุม = OK"));
    // Lines 3 and 4 have no address: nothing sent to them and no wait.
    EXPECT_EQ(line.written(), (std::vector<std::string>{"\x02\x01G00000000000000000000\n\r\n"s,
                                                        "\x02\x02G00000000000000000000\v\r\n"s,
                                                        "\x02\x00W\x00\x00\x03"s}));
    // Only a device that was sent a request and gave no reply costs a wait, 2000 ms here.
    EXPECT_EQ(clock.monotonicMs(), 2000); // only the silent indicator 2 was waited for
    // One 500/100 tone per device, five in all, including the devices that have no address.
    EXPECT_EQ(beeper.tones(), std::vector<RecordingBeeper::Tone>(5, {500, 100}));
    EXPECT_FALSE(plant.isOpen());
    EXPECT_EQ(plant.cLink, "-----"); // no screen updates of the mixing kind
}

TEST_F(IoTestFixture, StartingAgainBeginsFromTheInitialTexts) {
    settings.CMPORT = "01234";
    for (int i = 0; i < 4; ++i)
        line.answerNext(indicatorAnswer(i + 1, " 0000000"));
    line.answerNext(ioOk);
    test.IOSTART();
    EXPECT_EQ(test.cSay[3], cp874("หัวอ่านที่ 4 = 0.0"));
    shown.clear();
    test.IOSTART(); // nothing answers now
    // Ten redraws: the five initial texts, then the five results, all ERROR because nothing
    // answers.
    ASSERT_EQ(shown.size(), 10u);
    for (int f = 1; f <= 5; ++f)
        EXPECT_EQ(shown[static_cast<std::size_t>(f - 1)], IoTest::initialText(f));
    EXPECT_EQ(shown[5], cp874("หัวอ่านที่ 1 = ERROR"));
    EXPECT_EQ(shown[9], cp874("กล่องควบคุม = ERROR"));
}

TEST_F(IoTestFixture, PortThatCannotOpenStopsAfterResettingTexts) {
    // This port setting cannot be opened. The texts are still reset, but nothing is sent and there
    // is no beep, only the open-failure alert.
    settings.CCPORT = "1:9600,Z,8,1";
    test.cSay[0] = "old";
    test.IOSTART();
    EXPECT_EQ(test.cSay[0], cp874("การสื่อสารกับหัวอ่านที่ 1"));
    EXPECT_EQ(test.cSay[4], cp874("การสื่อสารกับกล่องควบคุม"));
    EXPECT_TRUE(line.written().empty());
    EXPECT_TRUE(beeper.tones().empty());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("ไม่สามารถเปิด COM.PORT ได้"));
}

TEST_F(IoTestFixture, ScreenShowsTheRunAndIsRefusedWhenDisabled) {
    bp::test::guiApp();

    settings.CUSEIO = "0";
    // With CUSEIO at 0 the check is refused with an alert and the serial line is never opened.
    IOTEST(nullptr, settings, prompts, beeper, line, clock);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "I/O Control Section Disable !");
    EXPECT_EQ(prompts.shown()[0].title, "  I/O Control");
    EXPECT_EQ(line.openCount(), 0);

    IoTestDialog dialog(test);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("  ส่วนทดสอบการควบคุม"));
    EXPECT_EQ(dialog.field(5)->text(), QString::fromUtf8("การสื่อสารกับกล่องควบคุม"));
    // Only the control box at address 0 and indicator 1 at address 1 are set up.
    settings.CMPORT = "01---";
    line.answerNext(indicatorAnswer(1, "  001234"));
    line.answerNext(ioOk);
    dialog.startButton()->click();
    EXPECT_EQ(dialog.field(1)->text(), QString::fromUtf8("หัวอ่านที่ 1 = 123.4"));
    EXPECT_EQ(dialog.field(2)->text(), QString::fromUtf8("หัวอ่านที่ 2 = ERROR"));
    EXPECT_EQ(dialog.field(5)->text(), QString::fromUtf8("กล่องควบคุม = OK"));
}
