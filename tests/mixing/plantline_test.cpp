/*
 * Tests PlantLine and the frame helpers against a ScriptedSerialLine and a ManualClock, so every
 * wait and every byte on the wire can be checked exactly. The fixture wires Settings, the clock,
 * the scripted line and ScriptedPrompts into one PlantLine and records each field number the
 * redraw callback is asked to repaint. Each test scripts what arrives on the line (answerNext,
 * silentNext, arrive) before calling HP_COMM, IOCONTROL, REPLY, IOZERO or COPEN. It then checks
 * the bytes written, the stored weights and inputs, cLink, the elapsed clock time and the prompts
 * shown.
 */
#include "data/settings.h"
#include "mixing/plantframes.h"
#include "mixing/plantline.h"
#include "platform/clock.h"
#include "platform/cp874.h"
#include "platform/prompts.h"
#include "platform/scriptedserialline.h"

#include <gtest/gtest.h>

using namespace bp;
using namespace std::string_literals;

namespace {

// A well-framed indicator answer: STX, address, the eight weight bytes, filler
// up to `size` bytes with CR LF at the end.
std::string indicatorAnswer(int address, std::string weight8, std::size_t size = 26) {
    // With the default size of 26, STX, the address and eight weight bytes make 10 bytes; resize
    // pads them with '0' to 24 and CR LF brings the total to 26. A size below 10 truncates the
    // weight instead.
    std::string a{frames::STX, static_cast<char>(address)};
    a += weight8;
    a.resize(size - 2, '0');
    return a + "\r\n";
}

// A seven-byte controller answer: STX, address, command letter, two zero bytes, the input byte,
// ETX. IoAnswerRules shows that six bytes or a letter other than 'W' is refused.
std::string ioAnswer(int address, char inputs, char command = 'W') {
    return std::string{frames::STX, static_cast<char>(address), command, 0, 0, inputs, frames::ETX};
}

struct PlantLineTest : ::testing::Test {
    Settings settings;
    ManualClock clock;
    ScriptedSerialLine line{clock};
    ScriptedPrompts prompts;
    // Declared last because PlantLine takes references to settings, line, clock and prompts, and
    // members are built in declaration order; line likewise needs clock built before it.
    PlantLine plant{settings, line, clock, prompts};
    std::vector<int> redrawn;

    PlantLineTest() {
        // Each redraw request appends its field number, so tests can check both which fields were
        // repainted and in what order.
        plant.setRedraw([this](int f) { redrawn.push_back(f); });
    }
    void openPort() { ASSERT_TRUE(plant.COPEN()); }
};

} // namespace

// Each frame is compared through printable so a mismatch shows control bytes readably. An op with
// no frame, such as 3, must give an empty string, and only the "HP11-B" model changes the
// discharge frame.
TEST(PlantFrames, IndicatorFramesByteForByte) {
    struct Case {
        const char* what;
        int op;
        std::array<std::int64_t, 4> counts;
        const char* model;
        std::string bytes;
    };
    const Case cases[] = {
        {"read weight", frames::ReadWeight, {}, "HP04", "\x02\x01R!\r\n"s},
        // 2 + 1 + 71 + 20 * 48 = 1034, modulo 256 = 10: the checksum is LF.
        {"cut-offs all 0",
         frames::SetCutOffs,
         {},
         "HP04",
         "\x02\x01G00000000000000000000\x0A\r\n"s},
        {"release",
         frames::Release,
         {},
         "HP04",
         "\x02\x01"
         "F\xFE\r\n"s},
        {"discharge HP04", frames::OpenDischarge, {}, "HP04", "\x02\x01O10000000\r\n"s},
        {"discharge other", frames::OpenDischarge, {}, "XYZ", "\x02\x01O10000000\r\n"s},
        {"discharge HP11", frames::OpenDischarge, {}, "HP11-B", "\x02\x01O00001000\r\n"s},
        {"zero", frames::Zero, {}, "HP04", "\x02\x01Z\r\n"s},
        {"unknown op", 3, {}, "HP04", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frames::printable(frames::indicatorFrame(1, c.op, c.counts, c.model)),
                  frames::printable(c.bytes))
            << c.what;
}

TEST(PlantFrames, ChecksumIsSentAsItFallsEvenAsCr) {
    // 2 + 4 + 71 + 20 * 48 = 1037, modulo 256 = 13: a CR before the CR LF.
    const std::string f = frames::indicatorFrame(4, frames::SetCutOffs, {0, 0, 0, 0}, "");
    // STX, address, 'G', twenty digits, one checksum byte and CR LF: 1 + 1 + 1 + 20 + 1 + 2 = 26.
    ASSERT_EQ(f.size(), 26u);
    EXPECT_EQ(f.substr(23), "\r\r\n");
}

// CDFIX sets the scale from kg to counts. With "10", 12.5 becomes 125 and goes out as "00125";
// 0.05 becomes 0.5 and rounds to 00001, while 0.04 rounds to 00000. With "1", 250.5 rounds to 251.
// With "0", every value goes out as zeros.
TEST_F(PlantLineTest, CutOffsGoOnTheWireAsCountsOfFiveDigits) {
    struct Case {
        const char* dfix;
        double v1, v2, v3, v4;
        const char* digits;
    };
    const Case cases[] = {
        {"10", 12.5, 0, 0, 0, "00125000000000000000"},
        {"10", -3, 0.05, 0.04, 9999.9, "00000000010000099999"}, // halves away from zero
        {"10", 12345.6, 100000, 0, 0, "23456000000000000000"},  // last five digits
        {"1", 250.4, 250.5, 0, 0, "00250002510000000000"},
        {"0", 12.5, 0, 0, 0, "00000000000000000000"},
    };
    openPort();
    for (const auto& c : cases) {
        settings.CDFIX = c.dfix;
        // No answer is scripted, since the test only looks at what was written and ignores the
        // failed result.
        line.silentNext();
        plant.HP_COMM(1, frames::SetCutOffs, c.v1, c.v2, c.v3, c.v4, false);
        const std::string sent = line.written().back();
        ASSERT_EQ(sent.size(), 26u);
        EXPECT_EQ(sent.substr(0, 3), "\x02\x01G");
        EXPECT_EQ(sent.substr(3, 20), c.digits) << c.dfix << " " << c.v1;
        // The checksum and CR LF must be exactly what SENDCS appends to the first 23 bytes.
        EXPECT_EQ(sent, frames::SENDCS(sent.substr(0, 23)));
    }
}

// The weight is read as the eight bytes after the address, divided by 10. "  000125" gives 12.5,
// and "  12S456" stops at 'S', so 12 becomes 1.2. A 25-byte answer, a missing STX or a tail other
// than CR LF makes the answer invalid.
TEST_F(PlantLineTest, AnswerValidityAndWeight) {
    struct Case {
        const char* what;
        std::string answer;
        bool valid;
        double weight;
    };
    const Case cases[] = {
        {"blanks then digits", indicatorAnswer(1, "  000125"), true, 12.5},
        {"sign", indicatorAnswer(1, "-0000125"), true, -12.5},
        {"longer answer", indicatorAnswer(1, " 0012345", 40), true, 1234.5},
        {"stops at first other byte", indicatorAnswer(1, "  12S456"), true, 1.2},
        {"25 bytes", indicatorAnswer(1, "  000125", 25), false, 0},
        {"no STX", "X" + indicatorAnswer(1, "  000125").substr(1), false, 0},
        {"no CR LF", indicatorAnswer(1, "  000125").substr(0, 24) + "\n\r", false, 0},
        {"nothing", "", false, 0},
    };
    openPort();
    for (const auto& c : cases) {
        // Preset to 7 so a failed exchange can be seen to leave the old weight in place.
        plant.cMActual[0] = 7;
        if (c.answer.empty())
            line.silentNext();
        else
            line.answerNext(c.answer, 30);
        EXPECT_EQ(plant.HP_COMM(1, frames::ReadWeight), c.valid) << c.what;
        EXPECT_DOUBLE_EQ(plant.cMActual[0], c.valid ? c.weight : 7) << c.what;
        // On failure, the character of cLink at the line's index becomes the line's digit; it is
        // reset after each case so the next case starts clean.
        EXPECT_EQ(plant.cLink, c.valid ? "-----" : "-1---") << c.what;
        plant.cLink = "-----";
    }
}

// The last argument of HP_COMM decides whether the screen is told. The default, used in the later
// calls, redraws; false only stores the weight.
TEST_F(PlantLineTest, ShowFlagDrivesLinkStatusAndRedraws) {
    openPort();
    line.answerNext(indicatorAnswer(3, "  000500"));
    EXPECT_TRUE(plant.HP_COMM(3, frames::ReadWeight, 0, 0, 0, 0, false));
    EXPECT_DOUBLE_EQ(plant.cMActual[2], 50);
    EXPECT_TRUE(redrawn.empty()); // weight stored, screen untouched

    line.silentNext();
    EXPECT_FALSE(plant.HP_COMM(3, frames::ReadWeight));
    EXPECT_EQ(plant.cLink, "---3-");
    EXPECT_EQ(redrawn, (std::vector<int>{PlantLine::LinkField}));

    redrawn.clear();
    line.answerNext(indicatorAnswer(3, "  000510"));
    EXPECT_TRUE(plant.HP_COMM(3, frames::ReadWeight));
    EXPECT_EQ(plant.cLink, "-----");
    // A success while shown repaints the weight field, numbered by the line (3), and then the link
    // field, because cLink went from "---3-" back to "-----".
    EXPECT_EQ(redrawn, (std::vector<int>{3, PlantLine::LinkField}));
}

TEST_F(PlantLineTest, LineWithoutAddressFailsAtOnceWithoutTouchingPortOrScreen) {
    settings.CMPORT = "012-0";
    openPort();
    for (int ln : {3, 4, 5, 0}) {
        EXPECT_FALSE(plant.HP_COMM(ln, frames::SetCutOffs)) << ln;
    }
    EXPECT_TRUE(line.written().empty());
    EXPECT_EQ(clock.monotonicMs(), 0);
    EXPECT_EQ(plant.cLink, "-----");
    EXPECT_TRUE(redrawn.empty());
    // Address 2 on line 2 goes out as the raw byte 0x02.
    line.silentNext();
    plant.HP_COMM(2, frames::ReadWeight);
    EXPECT_EQ(line.written().back(), "\x02\x02R!\r\n"s);
}

// The answer ends when CR LF closes it or after two seconds with no new byte, whichever comes
// first.
TEST_F(PlantLineTest, ReplyEndsOnCrLfAndOnTwoSecondsOfSilence) {
    openPort();
    const std::string answer = indicatorAnswer(1, "  000125");
    // Pieces 1.9 s apart: each piece restarts the two seconds.
    line.answerNext(
        {{100, answer.substr(0, 10)}, {2000, answer.substr(10, 10)}, {3900, answer.substr(20)}});
    EXPECT_TRUE(plant.HP_COMM(1, frames::ReadWeight));
    EXPECT_EQ(clock.monotonicMs(), 3900); // returned as soon as CR LF arrived

    // A gap of 2 seconds cuts the answer: the rest comes too late.
    const auto t0 = clock.monotonicMs();
    line.answerNext({{100, answer.substr(0, 10)}, {2300, answer.substr(10)}});
    EXPECT_FALSE(plant.HP_COMM(1, frames::ReadWeight));
    // The first piece arrives at 100 ms; silence then runs 2000 ms, so the call gives up at 2100,
    // before the second piece at 2300.
    EXPECT_EQ(clock.monotonicMs() - t0, 2100);
    clock.advance(500);
    EXPECT_EQ(line.read(), answer.substr(10)); // the late rest is still on the line

    // No answer at all: two seconds from the write.
    const auto t1 = clock.monotonicMs();
    line.silentNext();
    // REPLY is called directly after a write, without HP_COMM, to show that the two-second wait
    // counts from when reading starts.
    line.write("x");
    EXPECT_EQ(plant.REPLY(), "");
    EXPECT_EQ(clock.monotonicMs() - t1, 2000);

    // Bytes after CR LF in the same read keep the answer open until silence.
    line.answerNext(answer + "\x06");
    const auto t2 = clock.monotonicMs();
    // The trailing 0x06 means the buffer no longer ends in CR LF, so reading goes on until two
    // seconds of silence and the answer is then refused.
    EXPECT_FALSE(plant.HP_COMM(1, frames::ReadWeight));
    EXPECT_EQ(clock.monotonicMs() - t2, 2000);
}

// An answer is refused if its address belongs to another configured device: another indicator
// line, the character at CMPORT index 8, or CREMOTE. Bytes that were already waiting before the
// command are discarded rather than read as the answer.
TEST_F(PlantLineTest, NoAnswerIsTakenForAnotherDevicesOrAnEarlierExchanges) {
    settings.CMPORT = "01234---9"; // character 9: the barcode printer
    settings.CREMOTE = "7";
    struct Case {
        const char* what;
        std::string before;                          // on the line before the command
        std::vector<ScriptedSerialLine::Piece> then; // arrives after it
        bool ok;
        double weight;
    };
    const std::string own = indicatorAnswer(3, "  000125");
    const Case cases[] = {
        {"an earlier answer is dropped", indicatorAnswer(3, "  000999"), {{40, own}}, true, 12.5},
        {"a late answer of line 2 comes first",
         "",
         {{300, indicatorAnswer(2, "  000999")}},
         false,
         7},
        {"I/O answer plus ours makes one valid-looking frame",
         "",
         {{100, ioAnswer(0, 0x08)}, {120, own}},
         false,
         7},
        {"barcode printer's address", "", {{40, indicatorAnswer(9, "  000999")}}, false, 7},
        {"remote display's address", "", {{40, indicatorAnswer(7, "  000999")}}, false, 7},
        {"an indicator may put no address there",
         "",
         {{40, indicatorAnswer('A', "  000125")}},
         true,
         12.5},
        {"address 5 is on nobody", "", {{40, indicatorAnswer(5, "  000125")}}, true, 12.5},
    };
    openPort();
    for (const auto& c : cases) {
        plant.cMActual[2] = 7;
        if (!c.before.empty())
            line.arrive(c.before);
        line.answerNext(c.then);
        EXPECT_EQ(plant.HP_COMM(3, frames::ReadWeight), c.ok) << c.what;
        EXPECT_DOUBLE_EQ(plant.cMActual[2], c.weight) << c.what;
        clock.advance(5000); // whatever is left comes now and is dropped
    }

    // Without a remote display, 7 is nobody's address.
    settings.CREMOTE = "0";
    // CREMOTE "0" means no remote display, so address 7 no longer clashes with anything.
    line.answerNext(indicatorAnswer(7, "  000125"), 40);
    EXPECT_TRUE(plant.HP_COMM(3, frames::ReadWeight));
}

// A stale controller answer already waiting is discarded. An answer whose address is 2 is refused
// and pInput stays unchanged, while address 0 is accepted and its input byte 0x08 shows as
// "00001000".
TEST_F(PlantLineTest, IoAnswerWithAnIndicatorsAddressIsRefused) {
    openPort();
    line.arrive(ioAnswer(0, 0x01)); // a late answer of an earlier exchange
    line.answerNext(ioAnswer(2, 0x08), 40);
    EXPECT_FALSE(plant.IOCONTROL("R"));
    EXPECT_EQ(plant.pInput, "00000000");
    line.answerNext(ioAnswer(0, 0x08), 40);
    EXPECT_TRUE(plant.IOCONTROL("R"));
    EXPECT_EQ(plant.pInput, "00001000");
}

// Each case must fail within a bounded time even though bytes keep coming. The weight must stay
// untouched, and whatever is left behind must not spoil the next exchange.
TEST_F(PlantLineTest, EndlessAnswersAreCutAndFail) {
    openPort();
    struct Case {
        const char* what;
        bool io;
        std::vector<ScriptedSerialLine::Piece> pieces;
        int waitedMs;
    };
    std::vector<ScriptedSerialLine::Piece> trickle, flood, trickleIo;
    // Ten bytes every 100 ms with no CR LF, so the silence rule alone would never end the answer.
    for (int t = 100; t <= 10000; t += 100)
        trickle.push_back({t, "\x02\x01 0000125"});
    flood.push_back({10, std::string(1000, '0')});
    flood.push_back({20, std::string(100, '0') + indicatorAnswer(1, "  000125")});
    // One byte every 900 ms stays under the controller's silence limit shown in IoAnswerRules
    // (1000 ms), so only the overrun limit cuts it.
    for (int t = 900; t <= 9000; t += 900)
        trickleIo.push_back({t, "\x02"});
    const Case cases[] = {
        // Bytes never stop: cut 2 s after the silence rule would have ended.
        {"indicator never sends CR LF", false, trickle,
         PlantLine::kReplySilenceMs + PlantLine::kAnswerOverrunMs},
        // 1024 bytes fill the queue before the CR LF comes.
        {"indicator floods the queue", false, flood, 20},
        {"controller sends a byte every 0.9 s", true, trickleIo,
         PlantLine::kIoSilenceMs + PlantLine::kAnswerOverrunMs},
    };
    for (const auto& c : cases) {
        plant.cMActual[0] = 7;
        line.answerNext(c.pieces);
        const auto t0 = clock.monotonicMs();
        EXPECT_FALSE(c.io ? plant.IOCONTROL("R") : plant.HP_COMM(1, frames::ReadWeight)) << c.what;
        EXPECT_EQ(clock.monotonicMs() - t0, c.waitedMs) << c.what;
        EXPECT_DOUBLE_EQ(plant.cMActual[0], 7) << c.what;
        // Twenty seconds lets every scripted piece arrive before the next case, so the line is
        // left in a known state.
        clock.advance(20000);
    }
    // The next exchange is not disturbed by what the sender left behind.
    line.answerNext(indicatorAnswer(1, "  000125"), 40);
    EXPECT_TRUE(plant.HP_COMM(1, frames::ReadWeight));
    EXPECT_DOUBLE_EQ(plant.cMActual[0], 12.5);
}

// Outputs 1 to 8 go in the fourth byte and 9 to 16 in the fifth, bit 0 first. In pOutput, output 1
// is the rightmost character and output 16 the leftmost.
TEST_F(PlantLineTest, OutputImageBytesAndInputs) {
    openPort();
    line.answerNext(ioAnswer(0, 0x08));
    EXPECT_TRUE(plant.IOCONTROL("W", 1, 1));
    EXPECT_EQ(line.written().back(), "\x02\x00W\x01\x00\x03"s);
    EXPECT_EQ(plant.pOutput, "0000000000000001");
    EXPECT_EQ(plant.pInput, "00001000");
    EXPECT_TRUE(plant.input(5));

    line.answerNext(ioAnswer(0, 0x00));
    EXPECT_TRUE(plant.IOCONTROL("W", 9, 1));
    EXPECT_EQ(line.written().back(), "\x02\x00W\x01\x01\x03"s);
    line.answerNext(ioAnswer(0, 0x00));
    EXPECT_TRUE(plant.IOCONTROL("W", 16, 1));
    // Output 16 is bit 7 of the fifth byte, 0x80; together with output 9 (0x01) that byte becomes
    // 0x81.
    EXPECT_EQ(line.written().back(), "\x02\x00W\x01\x81\x03"s);
    EXPECT_EQ(plant.pOutput, "1000000100000001");
    line.answerNext(ioAnswer(0, 0x00));
    EXPECT_TRUE(plant.IOCONTROL("W", 1, 0));
    EXPECT_EQ(line.written().back(), "\x02\x00W\x00\x81\x03"s);
    EXPECT_EQ(plant.pOutput, "1000000100000000");

    // Out-of-range outputs change nothing; "R" re-sends the image.
    line.answerNext(ioAnswer(0, 0x00));
    // Output 17 is out of range, yet the call still exchanges and succeeds. The next "R" shows
    // that the image, and so the frame "R" writes, stayed 0x00 0x81.
    EXPECT_TRUE(plant.IOCONTROL("W", 17, 1));
    line.answerNext(ioAnswer(0, 0x00));
    EXPECT_TRUE(plant.IOCONTROL("R"));
    EXPECT_EQ(line.written().back(), "\x02\x00W\x00\x81\x03"s);
}

// The controller answer is judged as soon as seven bytes are in, or after 1000 ms without a byte.
// A wrong letter fails at 10 ms and six bytes fail at 10 + 1000 = 1010. A 1190 ms gap between
// pieces also ends at 1010, while pieces 900 ms apart succeed. The true show flag makes a failure
// mark cLink at index 0.
TEST_F(PlantLineTest, IoAnswerRules) {
    openPort();
    plant.pInput = "00000001";
    struct Case {
        const char* what;
        std::vector<ScriptedSerialLine::Piece> pieces;
        bool valid;
        int waitedMs;
    };
    const Case cases[] = {
        {"byte 3 not W", {{10, ioAnswer(0, 0x08, 'R')}}, false, 10},
        {"6 bytes", {{10, ioAnswer(0, 0x08).substr(0, 6)}}, false, 1010},
        {"silent", {}, false, 1000},
        {"in pieces 0.9 s apart", {{900, "\x02\x00W"s}, {1800, "\x00\x00\x08\x03"s}}, true, 1800},
        {"gap of a second", {{10, "\x02\x00W"s}, {1200, "\x00\x00\x08\x03"s}}, false, 1010},
    };
    for (const auto& c : cases) {
        plant.pInput = "00000001";
        plant.cLink = "-----";
        line.answerNext(c.pieces);
        const auto t0 = clock.monotonicMs();
        EXPECT_EQ(plant.IOCONTROL("R", 0, 0, true), c.valid) << c.what;
        EXPECT_EQ(clock.monotonicMs() - t0, c.waitedMs) << c.what;
        EXPECT_EQ(plant.pInput, c.valid ? "00001000" : "00000001") << c.what;
        EXPECT_EQ(plant.cLink, c.valid ? "-----" : "0----") << c.what;
        clock.advance(1000);
        // Any late rest is read off and thrown away before the next case.
        line.read(); // drop a late rest before the next case
    }
}

// "C" zeroes the output image before the exchange, so the image stays cleared even when no answer
// comes.
TEST_F(PlantLineTest, FailedClearStillLeavesImageCleared) {
    openPort();
    plant.pOutput = "0000000000001111";
    line.silentNext();
    EXPECT_FALSE(plant.IOCONTROL("C"));
    EXPECT_EQ(plant.pOutput, std::string(16, '0'));
    EXPECT_EQ(line.written().back(), "\x02\x00W\x00\x00\x03"s);
    EXPECT_EQ(plant.cLink, "-----"); // show flag false by default
}

// Only a digit in the first CMPORT character gives the controller's address; '-' and an empty
// string both fall back to 0.
TEST_F(PlantLineTest, IoAddressIsFirstAddressCharacter) {
    const std::pair<const char*, char> cases[] = {
        {"01234", 0}, {"51234", 5}, {"-1234", 0}, {"", 0}};
    openPort();
    for (const auto& [cmport, addr] : cases) {
        settings.CMPORT = cmport;
        line.silentNext();
        plant.IOCONTROL("R");
        EXPECT_EQ(line.written().back()[1], addr) << cmport;
    }
}

// CCPORT is read as "port:baud,parity,data,stop". "96" is taken as 9600 and a lower-case parity
// letter is accepted. An unknown parity, an unreadable baud rate or an empty string fails and
// shows exactly one prompt.
TEST_F(PlantLineTest, CopenOpensAndConfiguresFromScale) {
    struct Case {
        const char* scale;
        bool ok;
        const char* port;
        LineSettings ls;
    };
    const Case cases[] = {
        {"1:9600,N,8,1", true, "COM1", {9600, 'N', 8, 1}},
        // Only twelve characters count: the stop bits are cut off.
        {"2:115200,E,7,2", true, "COM2", {115200, 'E', 7, 1}},
        {"3:96,n,8,2", true, "COM3", {9600, 'N', 8, 2}},
        {"1:9600,X,8,1", false, "", {}},
        {"1:fast", false, "", {}},
        {"", false, "", {}},
    };
    for (const auto& c : cases) {
        settings.CCPORT = c.scale;
        prompts.clear();
        EXPECT_EQ(plant.COPEN(), c.ok) << c.scale;
        EXPECT_EQ(plant.isOpen(), c.ok) << c.scale;
        if (c.ok) {
            EXPECT_EQ(line.openedName(), c.port);
            EXPECT_EQ(line.settings(), c.ls) << c.scale;
            EXPECT_TRUE(prompts.shown().empty());
        } else {
            ASSERT_EQ(prompts.shown().size(), 1u) << c.scale;
            EXPECT_EQ(prompts.shown()[0].text, cp874("ไม่สามารถเปิด COM.PORT ได้"));
            EXPECT_EQ(prompts.shown()[0].title, cp874("  ส่วนการอ่านค่าน้ำหนัก"));
        }
        plant.CLOSE();
    }
    // failOpen makes the open itself fail, so even a valid CCPORT must give false and one prompt.
    line.failOpen = true;
    settings.CCPORT = "1:9600,N,8,1";
    prompts.clear();
    EXPECT_FALSE(plant.COPEN());
    EXPECT_EQ(prompts.shown().size(), 1u);
}

TEST_F(PlantLineTest, ZeroFunction) {
    settings.CMPORT = "01-304";
    line.answerNext(indicatorAnswer(1, "  000000")); // line 1 answers
    line.silentNext();                               // line 3 (address 3) is silent
    // line 2 "-" is skipped; line 4 "0" passes the digit test but has no address.
    plant.IOZERO();
    EXPECT_EQ(line.written(), (std::vector<std::string>{"\x02\x01Z\r\n"s, "\x02\x03Z\r\n"s}));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].text, cp874("หัวอ่านที่ 3 = ERROR"));
    EXPECT_EQ(prompts.shown()[0].title, "  ZERO FUNCTION");
    EXPECT_EQ(prompts.shown()[1].text, cp874("หัวอ่านที่ 4 = ERROR"));
    EXPECT_FALSE(plant.isOpen());
    EXPECT_EQ(plant.cLink, "-----");

    prompts.clear();
    settings.CUSEIO = "0";
    plant.IOZERO();
    EXPECT_EQ(line.openCount(), 1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "I/O Control Section Disable !");
    EXPECT_EQ(prompts.shown()[0].title, "  I/O Control");
}
