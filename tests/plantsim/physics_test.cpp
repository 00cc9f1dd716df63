// The simulator's physics as the mixing sequence meets it, read through the
// real exchange code on the simulator's clock.

#include "simfixture.h"

#include <algorithm>

using namespace bp;
using plantsim::Plant;
using plantsim::SimFixture;

namespace {

// Reads line n every `stepMs` for `forMs` and returns the weights read.
std::vector<double> readings(SimFixture& f, int n, int forMs, int stepMs) {
    std::vector<double> out;
    for (int t = 0; t < forMs; t += stepMs) {
        EXPECT_TRUE(f.read(n));
        out.push_back(f.pl.cMActual[static_cast<std::size_t>(n - 1)]);
        f.wait(stepMs);
    }
    return out;
}

} // namespace

TEST(PlantPhysics, BatchesVaryAndRepeatWithTheSeed) {
    // Final weights of five batches of 50 kg on line 1.
    const auto batches = [](const char* seed) {
        plantsim::Config config;
        EXPECT_TRUE(config.set("seed", seed));
        EXPECT_TRUE(config.set("ind1.vary", "0.3"));
        Plant plant(config);
        ManualClock clock;
        plantsim::SimSerialLine line(plant, clock);
        Settings settings;
        ScriptedPrompts prompts;
        PlantLine pl(settings, line, clock, prompts);
        EXPECT_TRUE(pl.COPEN());
        std::vector<double> finals;
        for (int b = 0; b < 5; ++b) {
            EXPECT_TRUE(plant.control("empty 1"));
            EXPECT_TRUE(pl.HP_COMM(1, frames::SetCutOffs, 50, 45, 30, 0, false));
            clock.advance(120000);
            EXPECT_TRUE(pl.HP_COMM(1, frames::ReadWeight, 0, 0, 0, 0, false));
            finals.push_back(pl.cMActual[0]);
        }
        return finals;
    };
    const auto one = batches("1");
    EXPECT_EQ(batches("1"), one);
    EXPECT_NE(batches("2"), one);
    // In flight 0.5 kg at fine 1 kg/s, each of flow and fall time varied by up
    // to 30 %: from 0.5 * 0.7 * 0.7 to 0.5 * 1.3 * 1.3 over the cut-off.
    for (double w : one) {
        EXPECT_GE(w, 50 + 0.24);
        EXPECT_LE(w, 50 + 0.85);
    }
    EXPECT_GT(*std::max_element(one.begin(), one.end()) - *std::min_element(one.begin(), one.end()),
              0.1);
}

TEST_F(SimFixture, FallTimeDelaysTheWeightAndMakesTheInFlight) {
    set("ind2.fall", "800");
    set("ind2.fine", "2");
    ASSERT_TRUE(cutOffs(2, 10));
    wait(700);
    ASSERT_TRUE(read(2));
    EXPECT_EQ(pl.cMActual[1], 0); // nothing has landed yet
    wait(200);
    ASSERT_TRUE(read(2));
    EXPECT_GT(pl.cMActual[1], 0);
    // 2 kg/s in the air for 0.8 s when the cut-off is reached.
    EXPECT_NEAR(settledWeight(2), 11.6, 0.11);
}

TEST_F(SimFixture, ABinRunsLowThenEmptyAndFeedsAgainWhenFilled) {
    set("ind1.bin", "30");
    set("ind1.low", "10");
    ASSERT_TRUE(plant.control("fill 1"));
    ASSERT_TRUE(cutOffs(1, 50, 45, 30)); // coarse at 20 kg/s
    wait(900);
    const double first = plant.balance().fed;
    EXPECT_GT(first, 18); // full flow while the bin holds more than 10 kg
    wait(1000);
    const double second = plant.balance().fed - first;
    EXPECT_LT(second, 10);  // running low: less than full flow
    EXPECT_GT(second, 1.9); // but not nothing
    wait(10000);
    EXPECT_EQ(plant.binKg(1), 0);
    EXPECT_NEAR(settledWeight(1), 30, 0.05); // short of the cut-off, and stays there
    wait(10000);
    EXPECT_NEAR(settledWeight(1), 30, 0.05);

    ASSERT_TRUE(plant.control("fill 1 100"));
    wait(30000);
    EXPECT_NEAR(settledWeight(1), 50.5, 0.11);
    EXPECT_NEAR(plant.binKg(1), 100 - 20.5, 0.05);
}

TEST_F(SimFixture, ResidueStaysInTheHopperAfterDischarge) {
    set("ind4.residue", "0.8");
    ASSERT_TRUE(cutOffs(4, 50, 45, 30));
    EXPECT_NEAR(settledWeight(4), 50.5, 0.11);
    ASSERT_TRUE(pl.HP_COMM(4, frames::Release, 0, 0, 0, 0, false));
    ASSERT_TRUE(pl.HP_COMM(4, frames::OpenDischarge, 0, 0, 0, 0, false));
    EXPECT_NEAR(settledWeight(4), 0.8, 0.05);
    EXPECT_NEAR(plant.mixerKg(), 49.7, 0.05);
}

TEST_F(SimFixture, TheZeroDriftsAndZeroTakesTheDriftOut) {
    set("ind3.drift", "0.12"); // kg a minute
    wait(10 * 60000);
    ASSERT_TRUE(read(3));
    EXPECT_NEAR(pl.cMActual[2], 1.2, 0.05);
    EXPECT_EQ(plant.weight(3), 0); // the hopper is still empty
    ASSERT_TRUE(pl.HP_COMM(3, frames::Zero, 0, 0, 0, 0, false));
    ASSERT_TRUE(read(3));
    EXPECT_EQ(pl.cMActual[2], 0);
    // A cut-off is met by the reading, drift and all.
    set("ind3.drift", "-6");
    ASSERT_TRUE(cutOffs(3, 5));
    wait(30000);
    EXPECT_GT(plant.balance().hoppers, 5.5 + 0.3);
}

TEST_F(SimFixture, TheWeightBouncesWhileItSettles) {
    set("ind1.bounce", "0.6");
    set("ind1.settle", "1000");
    ASSERT_TRUE(cutOffs(1, 10));
    wait(10000); // the last material lands in the next second
    const auto got = readings(*this, 1, 3000, 20);
    const double truth = plant.weight(1);
    // Above the final weight, then below it: swinging both ways.
    const auto high = std::max_element(got.begin(), got.end());
    EXPECT_GT(*high, truth + 0.2);
    EXPECT_LT(*std::min_element(high, got.end()), truth - 0.2);
    for (std::size_t k = got.size() - 40; k < got.size(); ++k) // settled in the end
        EXPECT_NEAR(got[k], truth, 0.051) << k;
}

TEST_F(SimFixture, ZeroIsRefusedOutsideItsRange) {
    set("ind2.zerorange", "2");
    struct Case {
        double fill; // kg more on the scale before zero
        bool zeroed;
    };
    // 1.5 kg: within 2 kg of the power-on zero; 1.5 + 1.5 = 3 kg is not.
    const Case cases[] = {{1.5, true}, {1.5, false}};
    double gross = 0;
    for (const auto& c : cases) {
        set("ind2.inflight", "0");
        ASSERT_TRUE(cutOffs(2, c.fill));
        wait(10000);
        gross = plant.balance().hoppers;
        ASSERT_TRUE(pl.HP_COMM(2, frames::Zero, 0, 0, 0, 0, false)); // answered either way
        ASSERT_TRUE(read(2));
        EXPECT_NEAR(pl.cMActual[1], c.zeroed ? 0 : 1.5, 0.05) << gross;
    }
}

TEST_F(SimFixture, MixerDischargeRateSpillWithoutABagAndMassBalance) {
    set("mixer.discharge", "10");
    set("bag.trigger", "manual");
    for (int n = 1; n <= 2; ++n)
        ASSERT_TRUE(cutOffs(n, 10 * n));
    wait(30000);
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(pl.HP_COMM(n, frames::Release, 0, 0, 0, 0, false));
        ASSERT_TRUE(pl.HP_COMM(n, frames::OpenDischarge, 0, 0, 0, 0, false));
    }
    wait(10000);
    EXPECT_NEAR(plant.mixerKg(), 31, 0.05);

    ASSERT_TRUE(pl.IOCONTROL("W", 3, 1)); // discharging with no bag in place
    wait(1000);
    EXPECT_NEAR(plant.balance().spilled, 10, 0.2);
    ASSERT_TRUE(plant.control("input 3 1"));
    wait(2000);
    EXPECT_NEAR(plant.baggedKg(), 20, 0.2);
    wait(10000);
    ASSERT_TRUE(plant.control("empty 1"));

    const auto b = plant.balance();
    EXPECT_NEAR(b.fed, 31, 0.05);
    EXPECT_NEAR(b.bagged + b.spilled, 31, 0.05);
    EXPECT_EQ(b.mixer, 0);
    EXPECT_NEAR(b.fed, b.inAir + b.hoppers + b.mixer + b.bagged + b.spilled + b.removed, 1e-6);
}

TEST_F(SimFixture, OnTheManualClockOnlyAdvanceMovesThePhysics) {
    plant.setManualClock(true);
    set("bag.delay", "500");
    ASSERT_TRUE(cutOffs(1, 20)); // fine flow only: 20 kg and the 0.5 kg in flight
    ASSERT_TRUE(pl.IOCONTROL("W", 2, 1));
    ASSERT_TRUE(pl.IOCONTROL("W", 2, 0));
    wait(60000);
    // The line still answers; the hopper and the bag wait for "advance".
    ASSERT_TRUE(read(1));
    EXPECT_EQ(pl.cMActual[0], 0);
    ASSERT_TRUE(pl.IOCONTROL("R"));
    EXPECT_FALSE(pl.input(5));
    std::string error;
    EXPECT_FALSE(plant.control("advance -1", &error));
    ASSERT_TRUE(plant.control("advance 499", &error)) << error;
    ASSERT_TRUE(pl.IOCONTROL("R"));
    EXPECT_FALSE(pl.input(5));
    ASSERT_TRUE(plant.control("advance 2"));
    ASSERT_TRUE(pl.IOCONTROL("R"));
    EXPECT_TRUE(pl.input(5));
    ASSERT_TRUE(plant.control("advance 60000"));
    ASSERT_TRUE(read(1));
    EXPECT_EQ(pl.cMActual[0], 20.5);
    EXPECT_EQ(plant.balanceLine(), "fed=20.500 air=0.000 hoppers=20.500 mixer=0.000 "
                                   "bagged=0.000 spilled=0.000 removed=0.000");
}
