#pragma once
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

namespace plantsim {

struct SimFixture : ::testing::Test {
    bp::Settings settings;
    bp::ManualClock clock;
    Plant plant;
    plantsim::SimSerialLine line{plant, clock};
    bp::ScriptedPrompts prompts;
    bp::PlantLine pl{settings, line, clock, prompts};

    void SetUp() override {
        plant.advance(0); // the plant's time starts with the clock's
        ASSERT_TRUE(pl.COPEN());
    }
    void wait(int ms) {
        clock.advance(ms);
        plant.advance(clock.monotonicMs() * 1000);
    }
    void set(const std::string& key, const std::string& value) {
        std::string error;
        ASSERT_TRUE(plant.config().set(key, value, &error)) << key << " " << error;
    }
    bool read(int n) { return pl.HP_COMM(n, bp::frames::ReadWeight, 0, 0, 0, 0, false); }
    bool cutOffs(int n, double final, double fast = 0, double big = 0) {
        return pl.HP_COMM(n, bp::frames::SetCutOffs, final, fast, big, 0, false);
    }
    // Reads line n every 100 ms until the weight stops changing.
    double settledWeight(int n) {
        double last = -1;
        for (int i = 0; i < 600; ++i) {
            EXPECT_TRUE(pl.HP_COMM(n, bp::frames::ReadWeight, 0, 0, 0, 0, false));
            if (pl.cMActual[n - 1] == last && i > 3)
                break;
            last = pl.cMActual[n - 1];
            wait(100);
        }
        return last;
    }
};

} // namespace plantsim
