// The simulator's device faults, met by the real exchange code on the
// simulator's clock: none of them may give a wrong weight or a false success.

#include "simfixture.h"

#include <cmath>
#include <cstdio>

using namespace bp;
using namespace std::string_literals;
using plantsim::Plant;
using plantsim::SimFixture;

namespace {

// The seven digits of a weight in counts, as the indicator sends them.
std::string digits(double kg) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%07lld", std::llabs(std::llround(kg * 10)));
    return buf;
}

struct Filled : SimFixture {
    // Lines 1 to 4 hold 10.5, 20.5, 30.5 and 40.5 kg; the bag input is on.
    void SetUp() override {
        SimFixture::SetUp();
        for (int n = 1; n <= 4; ++n)
            ASSERT_TRUE(cutOffs(n, 10 * n));
        wait(120000);
        ASSERT_TRUE(plant.control("input 3 1"));
        for (int n = 1; n <= 4; ++n)
            ASSERT_NEAR(plant.reading(n), 10 * n + 0.5, 0.01);
    }
    // One exchange with device d (0: the I/O controller, 1-4: an indicator);
    // false when it failed. A success must carry that device's own data.
    bool exchange(int d) {
        if (d == 0) {
            pl.pInput = "11111111";
            const bool ok = pl.IOCONTROL("R");
            if (ok) {
                EXPECT_EQ(pl.pInput, "00001000");
            }
            return ok;
        }
        pl.cMActual[d - 1] = -1;
        const bool ok = read(d);
        if (ok) {
            EXPECT_DOUBLE_EQ(pl.cMActual[d - 1], 10 * d + 0.5) << "line " << d;
        }
        return ok;
    }
};

} // namespace

TEST_F(SimFixture, EachFaultOnOneExchange) {
    struct Case {
        const char* device;
        const char* fault;
        bool ok;
        int minMs, maxMs; // time the exchange took
    };
    const Case cases[] = {
        {"ind1", "none", true, 0, 100},
        {"ind1", "silent", false, 2000, 2100},
        {"ind1", "short", false, 0, 100}, // 25 bytes ending in CR LF: refused at once
        {"ind1", "garbled", false, 2000, 2100},
        {"ind1", "slow:1500", true, 1500, 1600},
        {"ind1", "late:2500", false, 2000, 2100},
        {"ind1", "address:2", false, 0, 100}, // line 2's address
        {"ind1", "address:0", false, 0, 100}, // the I/O controller's
        {"ind1", "address:5", true, 0, 100},  // nobody's: read as before
        {"ind1", "digit", true, 0, 100},
        {"ind1", "ignore", true, 0, 100},
        {"ind1", "reset", true, 0, 100},
        // Sends for 6 s without CR LF: cut 2 s after the silence rule.
        {"ind1", "babble:6000", false, 4000, 4000},
        {"ind1", "babble:1500", false, 3400, 3500}, // then 2 s of silence
        {"io", "none", true, 0, 100},
        {"io", "silent", false, 1000, 1100},
        {"io", "short", false, 1000, 1100},
        {"io", "garbled", false, 0, 100},
        {"io", "slow:900", true, 900, 1000},
        {"io", "address:3", false, 0, 100},
        {"io", "ignore", true, 0, 100},
        {"io", "babble:6000", false, 0, 200}, // 7 bytes, but no ETX
    };
    for (const auto& c : cases) {
        plant.config().faults.clear();
        set("fault."s + c.device, c.fault);
        const auto t0 = clock.monotonicMs();
        const bool ok = c.device == "io"s ? pl.IOCONTROL("R") : read(1);
        const auto took = clock.monotonicMs() - t0;
        EXPECT_EQ(ok, c.ok) << c.device << " " << c.fault;
        EXPECT_GE(took, c.minMs) << c.device << " " << c.fault;
        EXPECT_LE(took, c.maxMs) << c.device << " " << c.fault;
        wait(8000); // whatever comes late comes now
    }
    // The faults are gone and the line answers again at once.
    plant.config().faults.clear();
    EXPECT_TRUE(read(1));
    EXPECT_TRUE(pl.IOCONTROL("R"));
}

TEST_F(SimFixture, FaultListsAreCheckedAndCombine) {
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    const Case cases[] = {
        {"fault.ind1", "digit,late:2300/every:2", true},
        {"fault.ind1", "silent/p:0.25/on:G", true},
        {"fault.ind1", "silent/p:1.5", false},
        {"fault.ind1", "silent/every:0", false},
        {"fault.ind1", "silent/on:GR", false},
        {"fault.ind1", "silent/sometimes", false},
        {"fault.ind1", "late", false},
        {"fault.ind1", "digit:3", false},
        {"fault.ind1", "address:256", false},
        {"fault.io", "digit", false}, // the controller sends no weight
        {"fault.io", "reset", false},
        {"fault.ind5", "silent", false},
        {"fault.io", "none", true},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(plant.config().set(c.key, c.value, &error), c.ok) << c.key << "=" << c.value;
        EXPECT_EQ(error.empty(), c.ok) << c.value;
    }
    EXPECT_EQ(plant.config().faults["ind1"].size(), 1u); // the last good one stands
    EXPECT_TRUE(plant.config().faults["io"].empty());
}

TEST_F(Filled, WrongDigitKeepsTheFraming) {
    set("fault.ind1", "digit");
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(read(1)); // the line cannot tell: the frame is well formed
        const std::string sent = digits(pl.cMActual[0]), truth = digits(plant.reading(1));
        int differ = 0;
        for (std::size_t k = 0; k < sent.size(); ++k)
            differ += sent[k] != truth[k];
        EXPECT_EQ(differ, 1) << sent << " " << truth;
    }
}

TEST_F(Filled, IgnoredCommandsAreAnsweredButNotCarriedOut) {
    // A gate that does not open: the cut-offs are taken but nothing feeds.
    ASSERT_TRUE(plant.control("empty 1"));
    set("fault.ind1", "ignore/on:G");
    ASSERT_TRUE(cutOffs(1, 50));
    wait(5000);
    EXPECT_TRUE(read(1));
    EXPECT_EQ(pl.cMActual[0], 0);
    EXPECT_EQ(plant.cutOffs(1), (std::array<double, 4>{10, 0, 0, 0})); // the old ones

    // A discharge that stays shut.
    set("fault.ind2", "ignore/on:O");
    ASSERT_TRUE(pl.HP_COMM(2, frames::Release, 0, 0, 0, 0, false));
    ASSERT_TRUE(pl.HP_COMM(2, frames::OpenDischarge, 0, 0, 0, 0, false));
    wait(5000);
    EXPECT_NEAR(plant.reading(2), 20.5, 0.01);

    // An output that does not switch.
    set("fault.io", "ignore");
    ASSERT_TRUE(pl.IOCONTROL("W", 2, 1));
    EXPECT_FALSE(plant.output(2));
}

TEST_F(Filled, ResetDropsCutOffsAndTare) {
    ASSERT_TRUE(pl.HP_COMM(3, frames::Zero, 0, 0, 0, 0, false));
    ASSERT_TRUE(cutOffs(3, 20, 15, 10));
    wait(1500);
    const double fed = plant.weight(3);
    ASSERT_GT(fed, 0);
    set("fault.ind3", "reset/on:R");
    ASSERT_TRUE(read(3));
    EXPECT_EQ(plant.cutOffs(3), (std::array<double, 4>{}));
    EXPECT_GE(pl.cMActual[2], 30.5 + fed - 0.1); // the tare is gone: gross weight
    wait(5000);
    const double after = plant.reading(3);
    wait(5000);
    EXPECT_EQ(plant.reading(3), after); // and nothing feeds any more
}

TEST_F(Filled, IntermittentFaultsRepeatWithTheSeed) {
    const auto pattern = [this](const char* fault) {
        set("fault.ind1", fault);
        std::string out;
        for (int i = 0; i < 24; ++i) {
            out += exchange(1) ? '.' : 'x';
            wait(3000);
        }
        return out;
    };
    EXPECT_EQ(pattern("silent/every:3"), "..x..x..x..x..x..x..x..x");
    // Only set-cut-offs frames count towards "every" on:G.
    set("fault.ind1", "silent/every:2/on:G");
    EXPECT_TRUE(cutOffs(1, 10));
    EXPECT_FALSE(cutOffs(1, 10));
    EXPECT_TRUE(read(1));
    EXPECT_TRUE(read(1));
    EXPECT_TRUE(cutOffs(1, 10));

    ASSERT_TRUE(plant.control("set seed 5"));
    const std::string first = pattern("silent/p:0.5");
    ASSERT_TRUE(plant.control("set seed 6"));
    EXPECT_NE(pattern("silent/p:0.5"), first);
    ASSERT_TRUE(plant.control("set seed 5"));
    EXPECT_EQ(pattern("silent/p:0.5"), first);
    const auto failures = std::count(first.begin(), first.end(), 'x');
    EXPECT_GT(failures, 4);
    EXPECT_LT(failures, 20);
}

TEST_F(Filled, CombinedFaultsOnOneIndicator) {
    // A wrong digit on every answer, and every second answer late as well.
    set("fault.ind2", "digit,late:2300/every:2");
    for (int i = 0; i < 6; ++i) {
        pl.cMActual[1] = -1;
        const bool ok = read(2);
        EXPECT_EQ(ok, i % 2 == 0) << i;
        if (ok) {
            EXPECT_NE(pl.cMActual[1], 20.5) << i;
        }
        exchange(1); // line 2's late answer may hold the line, never count for line 1
        wait(3000);
    }
}

TEST_F(Filled, LateAnswersAcrossDevicesNeverGiveAWrongWeight) {
    struct Case {
        const char* what;
        const char* device;
        const char* fault;
        int late;  // device asked first (0: I/O controller)
        int other; // device asked next, again and again
    };
    const Case cases[] = {
        {"indicator after indicator", "ind2", "late", 2, 3},
        {"I/O controller after indicator", "ind1", "late", 1, 0},
        {"indicator after I/O controller", "io", "late", 0, 1},
        {"I/O controller after its own 1 s rule", "io", "late", 0, 0},
    };
    // Lateness past the time-out, and pauses before the next exchange, chosen
    // so that the late answer lands before, inside and after the next one.
    for (const auto& c : cases) {
        for (int lateMs : {1030, 1300, 2010, 2030, 2300, 3000}) {
            for (int pauseMs : {0, 5, 20, 100, 300, 1000}) {
                plant.config().faults.clear();
                set("fault."s + c.device, "late:" + std::to_string(lateMs));
                const bool lateOk = exchange(c.late);
                plant.config().faults.clear();
                if (lateOk)
                    continue; // within the silence rule: nothing came late
                wait(pauseMs);
                for (int k = 0; k < 3; ++k)
                    exchange(c.other); // checks any success carries the right data
                wait(5000);
                EXPECT_TRUE(exchange(c.other)) << c.what << " " << lateMs << " " << pauseMs;
            }
        }
    }
}
