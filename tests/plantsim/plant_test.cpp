// The simulated plant in-process, driven by the real exchange code over a
// serial line wired straight to it, on a clock the test moves.

#include "data/settings.h"
#include "mixing/plantframes.h"
#include "mixing/plantline.h"
#include "plantsim/plant.h"
#include "plantsim/simline.h"
#include "platform/clock.h"
#include "platform/prompts.h"

#include <gtest/gtest.h>

#include <random>

using namespace bp;
using namespace std::string_literals;
using plantsim::Plant;

namespace {

// Members are built in the order they are declared. So plant and clock exist before the simulated
// line that is given them, and that line exists before pl, which is built on settings, line, clock
// and prompts. Reordering these declarations would pass members that are not yet constructed.
struct SimFixture : ::testing::Test {
    Settings settings;
    ManualClock clock;
    Plant plant;
    plantsim::SimSerialLine line{plant, clock};
    ScriptedPrompts prompts;
    PlantLine pl{settings, line, clock, prompts};

    // Every test starts with the port open, and a failed open stops the test before any exchange.
    void SetUp() override { ASSERT_TRUE(pl.COPEN()); }
    // The clock moves first. The plant is then given the clock's total monotonic time times 1000,
    // an absolute time rather than a step: two wait(100) calls end with plant.advance(200000).
    void wait(int ms) {
        clock.advance(ms);
        plant.advance(clock.monotonicMs() * 1000);
    }
    // A key or value the plant's config refuses fails the test at once.
    void set(const char* key, const char* value) { ASSERT_TRUE(plant.config().set(key, value)); }
    // Reads line n every 100 ms until the weight stops changing.
    double settledWeight(int n) {
        // Starting at -1 means the first read is never taken as unchanged.
        double last = -1;
        // 600 reads at 100 ms apart bound the wait to about 60 s of simulated time. If the weight
        // never repeats, the last read is returned anyway.
        for (int i = 0; i < 600; ++i) {
            EXPECT_TRUE(pl.HP_COMM(n, frames::ReadWeight, 0, 0, 0, 0, false));
            // A repeated value ends the loop only from the fifth read on (i > 3). A hopper that
            // has not started moving yet is therefore not taken as settled.
            if (pl.cMActual[n - 1] == last && i > 3)
                break;
            last = pl.cMActual[n - 1];
            wait(100);
        }
        return last;
    }
};

} // namespace

// Each case sets one indicator's coarse, medium, fine and in-flight values, then sends the
// cut-offs. After 2 s the hopper must be partly filled. It must finally rest at the final cut-off
// plus the in-flight amount.
TEST_F(SimFixture, HopperFillsToCutOffPlusInFlight) {
    struct Case {
        const char* coarse;
        const char* medium;
        const char* fine;
        const char* inflight;
        double big, fast, final;
    };
    const Case cases[] = {
        {"20", "5", "1", "0.5", 30, 45, 50},
        {"20", "5", "2", "0.2", 0, 0, 50}, // no Big or Fast cut-off: fine flow from the start
        {"50", "10", "1", "0", 80, 95, 100},
        {"40", "8", "2", "1.5", 60, 90, 120.4},
    };
    int n = 0;
    for (const auto& c : cases) {
        // n runs 1, 2, 3, 4 (0 % 4 + 1 = 1, then 2 % 4 + 1 = 3, and so on), so each case fills its
        // own hopper, which starts empty.
        n = n % 4 + 1;
        // Config keys are per indicator: the third case writes "ind3.coarse" and so on.
        const std::string ind = "ind" + std::to_string(n) + ".";
        set((ind + "coarse").c_str(), c.coarse);
        set((ind + "medium").c_str(), c.medium);
        set((ind + "fine").c_str(), c.fine);
        set((ind + "inflight").c_str(), c.inflight);
        // The case lists big, fast, final, but the exchange takes them in the order final, fast,
        // big.
        ASSERT_TRUE(pl.HP_COMM(n, frames::SetCutOffs, c.final, c.fast, c.big, 0, false));
        wait(2000);
        // These two checks use the plant's true weight, not a read: the feed must be under way but
        // below the final cut-off.
        EXPECT_GT(plant.weight(n), 0) << c.final;
        EXPECT_LT(plant.weight(n), c.final) << c.final;
        const double w = settledWeight(n);
        // For the last case: 120.4 + 1.5 = 121.9. For the third case, with no in-flight: exactly
        // 100.
        const double expected = c.final + std::stod(c.inflight);
        EXPECT_NEAR(plant.weight(n), expected, 0.05) << c.final;
        EXPECT_NEAR(w, expected, 0.1) << c.final; // as read, in tenths
    }
}

TEST_F(SimFixture, ReadNoiseStaysWithinItsBand) {
    set("ind4.noise", "0.3");
    ASSERT_TRUE(pl.HP_COMM(4, frames::SetCutOffs, 30, 0, 0, 0, false));
    wait(60000);
    const double truth = plant.weight(4);
    double low = 1e9, high = -1e9;
    // The clock does not move between these reads, so the true weight is fixed and any spread
    // comes from read noise alone.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(pl.HP_COMM(4, frames::ReadWeight, 0, 0, 0, 0, false));
        low = std::min(low, pl.cMActual[3]);
        high = std::max(high, pl.cMActual[3]);
    }
    // Each read must fall within 0.35 of the true weight on either side.
    EXPECT_GE(low, truth - 0.35);
    EXPECT_LE(high, truth + 0.35);
    EXPECT_GE(high - low, 0.2); // the reads do scatter
    // Reading, however often, leaves the plant's true weight untouched.
    EXPECT_EQ(plant.weight(4), truth);
}

// All cut-offs go to zero after 1 s of filling toward 100. The weight must then stay wherever the
// feed stopped: above 10, and below the big cut-off of 50.
TEST_F(SimFixture, CutOffsOfZeroStopTheFeed) {
    ASSERT_TRUE(pl.HP_COMM(1, frames::SetCutOffs, 100, 90, 50, 0, false));
    wait(1000);
    ASSERT_TRUE(pl.HP_COMM(1, frames::SetCutOffs, 0, 0, 0, 0, false));
    const double w = settledWeight(1);
    EXPECT_GT(w, 10);
    EXPECT_LT(w, 50);
}

// Each case empties hopper 2, fills it to 40, then sends Release and OpenDischarge. Per the table,
// the hopper empties into the mixer only when the plant's model and the CINDIC setting name the
// same pattern.
TEST_F(SimFixture, ReleaseAndDischargeEmptyIntoTheMixer) {
    struct Case {
        const char* simModel;
        const char* setting;
        bool empties;
    };
    const Case cases[] = {
        {"HP04", "HP04", true},
        {"HP11", "HP11", true},
        {"HP11", "HP04", false}, // wrong pattern: the discharge stays shut
        {"HP04", "HP11", false},
    };
    for (const auto& c : cases) {
        // Model and setting are both set per case, so the four cases run one after another on the
        // same plant.
        plant.config().model = c.simModel;
        settings.CINDIC = c.setting;
        ASSERT_TRUE(plant.control("empty 2"));
        ASSERT_TRUE(pl.HP_COMM(2, frames::SetCutOffs, 40, 0, 0, 0, false));
        const double filled = settledWeight(2);
        // The mixer total is taken before discharge because earlier cases have already added to
        // it.
        const double mixerBefore = plant.mixerKg();
        ASSERT_TRUE(pl.HP_COMM(2, frames::Release, 0, 0, 0, 0, false));
        ASSERT_TRUE(pl.HP_COMM(2, frames::OpenDischarge, 0, 0, 0, 0, false));
        const double left = settledWeight(2);
        if (c.empties) {
            EXPECT_EQ(left, 0) << c.setting;
            EXPECT_NEAR(plant.mixerKg() - mixerBefore, filled, 0.1) << c.setting;
        } else {
            // With mismatched patterns, the hopper still reads exactly what it was filled to.
            EXPECT_EQ(left, filled) << c.setting;
        }
    }
}

TEST_F(SimFixture, ZeroTaresTheIndicator) {
    ASSERT_TRUE(pl.HP_COMM(3, frames::SetCutOffs, 10, 0, 0, 0, false));
    EXPECT_GT(settledWeight(3), 9);
    pl.IOZERO();
    EXPECT_TRUE(prompts.shown().empty());
    ASSERT_TRUE(pl.COPEN()); // the zero function closed the port
    EXPECT_EQ(settledWeight(3), 0);
}

// One fault on one device per case, timed on the manual clock. Per the table, a weight read on
// ind1 gives up after about 2000 ms, and an io exchange after about 1000 ms. A slow answer
// succeeds only inside that limit: slow:1500 passes on ind1 while slow:2500 fails, and slow:900
// passes on io.
TEST_F(SimFixture, DeviceFaults) {
    struct Case {
        const char* device;
        const char* fault;
        bool ok;
        int minMs, maxMs; // time the exchange took
    };
    const Case cases[] = {
        {"ind1", "none", true, 0, 100},           {"ind1", "silent", false, 2000, 2100},
        {"ind1", "short", false, 0, 100}, // 25 bytes ending in CR LF: refused at once
        {"ind1", "garbled", false, 2000, 2100},   {"ind1", "slow:1500", true, 1500, 1600},
        {"ind1", "slow:2500", false, 2000, 2100}, {"io", "none", true, 0, 100},
        {"io", "silent", false, 1000, 1100},      {"io", "short", false, 1000, 1100},
        {"io", "garbled", false, 0, 100},         {"io", "slow:900", true, 900, 1000},
    };
    for (const auto& c : cases) {
        // Clearing first leaves only this case's fault in force.
        plant.config().faults.clear();
        ASSERT_TRUE(plant.config().set("fault."s + c.device, c.fault)) << c.fault;
        const auto t0 = clock.monotonicMs();
        const bool ok = c.device == "io"s ? pl.IOCONTROL("R")
                                          : pl.HP_COMM(1, frames::ReadWeight, 0, 0, 0, 0, false);
        const auto took = clock.monotonicMs() - t0;
        EXPECT_EQ(ok, c.ok) << c.device << " " << c.fault;
        EXPECT_GE(took, c.minMs) << c.device << " " << c.fault;
        EXPECT_LE(took, c.maxMs) << c.device << " " << c.fault;
        // 3 s is longer than the slowest delayed answer (slow:2500), so any late reply has arrived
        // before the line is drained.
        wait(3000);
        line.read(); // a late answer must not reach the next case
    }
}

// With a 500 ms delay: outputs 1 and 2 on bring no bag, however long. Output 2 going off starts
// the delay, so input 5 is still off at 400 ms and on at 600 ms. Input 5 then stays on while
// output 3 is on and drops when output 3 goes off.
TEST_F(SimFixture, BagArrivesAfterMixingAndLeavesAfterDischarge) {
    set("bag.delay", "500");
    ASSERT_TRUE(pl.IOCONTROL("W", 1, 1));
    ASSERT_TRUE(pl.IOCONTROL("W", 2, 1));
    EXPECT_TRUE(plant.output(1) && plant.output(2));
    wait(1000);
    ASSERT_TRUE(pl.IOCONTROL("R"));
    EXPECT_EQ(pl.pInput, "00000000");
    ASSERT_TRUE(pl.IOCONTROL("W", 2, 0));
    wait(400);
    ASSERT_TRUE(pl.IOCONTROL("R"));
    EXPECT_FALSE(pl.input(5));
    wait(200);
    ASSERT_TRUE(pl.IOCONTROL("R"));
    // "00001000" has its fifth character set, which matches input 5.
    EXPECT_EQ(pl.pInput, "00001000");
    ASSERT_TRUE(pl.IOCONTROL("W", 3, 1));
    EXPECT_TRUE(pl.input(5));
    ASSERT_TRUE(pl.IOCONTROL("W", 3, 0));
    EXPECT_FALSE(pl.input(5));
    // "C" leaves output 1 off.
    ASSERT_TRUE(pl.IOCONTROL("C"));
    EXPECT_FALSE(plant.output(1));

    // The other trigger: a while after the discharge output switches on.
    set("bag.trigger", "discharge");
    // Under the discharge trigger, output 3 switching on starts the 500 ms delay instead. The
    // input is still off right after the write and on 600 ms later.
    ASSERT_TRUE(pl.IOCONTROL("W", 3, 1));
    EXPECT_FALSE(pl.input(5));
    wait(600);
    ASSERT_TRUE(pl.IOCONTROL("R"));
    EXPECT_TRUE(pl.input(5));
}

// Frames not meant for an indicator are logged per device, per the want table. "B" followed by
// 0x07 goes to remote, "B" followed by 0x09 to barcode, a frame to an address with no indicator to
// "?", and plain text to raw.
TEST_F(SimFixture, FramesToPrinterAndDisplayAreLogged) {
    line.write("B\x07"s + "\x02  123.45\r\n");
    // This frame has no line end. The 200 ms wait is what ends it before the next write begins.
    line.write("B\x09^XA^FDX"s); // no line end: the silence closes it
    wait(200);
    line.write("\x02\x05R!\r\n"s); // nobody at address 5
    line.write("LABEL\r\n");
    wait(200);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : plant.frames())
        got.emplace_back(f.device, plantsim::printable(f.bytes));
    const std::vector<std::pair<std::string, std::string>> want{
        {"remote", "B<07><02>  123.45<0D><0A>"},
        {"barcode", "B<09>^XA^FDX"},
        {"?", "<02><05>R!<0D><0A>"},
        {"raw", "LABEL<0D><0A>"},
    };
    EXPECT_EQ(got, want);
    // None of these frames draws an answer.
    EXPECT_EQ(line.read(), "");
}

TEST_F(SimFixture, AnswersArePacedToTheBaudRate) {
    struct Case {
        const char* scale;
        int minMs, maxMs;
    };
    // A read: 6 bytes out, 26 back, 10 bits each, plus 2 ms turnaround.
    const Case cases[] = {
        {"1:9600,N,8,1", 35, 36}, {"1:115200,N,8", 4, 5}, {"1:1200,N,8,1", 268, 269}};
    for (const auto& c : cases) {
        // The port is closed before CCPORT changes and then reopened, so the new speed is in force
        // for the read.
        pl.CLOSE();
        settings.CCPORT = c.scale;
        ASSERT_TRUE(pl.COPEN());
        const auto t0 = clock.monotonicMs();
        ASSERT_TRUE(pl.HP_COMM(1, frames::ReadWeight, 0, 0, 0, 0, false));
        EXPECT_GE(clock.monotonicMs() - t0, c.minMs) << c.scale;
        EXPECT_LE(clock.monotonicMs() - t0, c.maxMs) << c.scale;
    }
}

TEST_F(SimFixture, BadChecksumGetsNoAnswer) {
    // One byte of an otherwise valid SetCutOffs frame is changed, which breaks its checksum.
    std::string f = frames::indicatorFrame(1, frames::SetCutOffs, {100, 0, 0, 0}, "");
    f[23] = static_cast<char>(f[23] + 1);
    line.write(f);
    // The plant must stay silent, so the reply comes back empty.
    EXPECT_EQ(pl.REPLY(), "");
    wait(1000);
    // A second later the hopper is still empty: the cut-offs were never taken.
    EXPECT_EQ(plant.weight(1), 0);
}

// Each line is fed to a bare plant. A refused line must set an error message, and an accepted one
// must leave it empty. Afterwards: "io slow 300" is stored as 300 ms, the wildcard noise line
// reached the fourth indicator, and of the input lines only "input 3 1" took effect.
TEST(PlantControl, ControlLines) {
    struct Case {
        const char* line;
        bool ok;
    };
    const Case cases[] = {
        {"fault ind2 silent", true},
        {"fault io slow 300", true},
        {"fault ind1 slow", false},
        {"fault ind1 loud", false},
        {"set ind*.noise 0.2", true},
        {"set ind5.noise 1", false},
        {"set ind1.fine -1", false},
        {"set bag.trigger manual", true},
        {"set nothing 1", false},
        {"input 3 1", true},
        {"input 8 1", false},
        {"# a comment", true},
        {"", true},
        {"zero 2", true},
        {"dance", false},
    };
    Plant plant;
    for (const auto& c : cases) {
        // A fresh err per line, so an earlier message cannot make a later accepted line look
        // refused.
        std::string err;
        EXPECT_EQ(plant.control(c.line, &err), c.ok) << c.line;
        EXPECT_EQ(err.empty(), c.ok) << c.line;
    }
    EXPECT_EQ(plant.config().faults["io"].ms, 300);
    EXPECT_EQ(plant.config().ind[3].noise, 0.2);
    // Input 3 on sets bit 3: 1 << 3 = 0x08. "input 8 1" was refused and sets nothing.
    EXPECT_EQ(plant.inputs(), 0x08);
}

TEST_F(SimFixture, LineNoiseIsSurvivedAndTheNextFrameAnswered) {
    // A fixed seed makes the noise the same on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        // Bursts are 0 to 39 bytes long. One byte in four is drawn from a nine-character set of
        // frame characters, so the bursts partly resemble frames.
        std::string junk(rng() % 40, '\0');
        for (char& c : junk)
            c = static_cast<char>(rng() % 4 == 0 ? "\x02\x01GROWB\r\n"[rng() % 9] : rng());
        line.write(junk);
        wait(static_cast<int>(rng() % 100));
        // Whatever the plant answered to a burst is drained so it cannot be taken for a later
        // reply.
        line.read();
    }
    wait(1000); // a silence ends whatever was left
    line.read();
    // After the noise, both an indicator read and an io read must succeed.
    EXPECT_TRUE(pl.HP_COMM(1, frames::ReadWeight, 0, 0, 0, 0, false));
    EXPECT_TRUE(pl.IOCONTROL("R"));
}
