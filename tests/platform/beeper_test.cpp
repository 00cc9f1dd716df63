// Beeping is never an error: tones the speaker cannot sound fall back.
#include "platform/beeper.h"

#include <gtest/gtest.h>

using namespace bp;

TEST(ConsoleBeeper, ToneOutsideTheSpeakersRangeFallsBackAndNoLengthIsSilent) {
    int fallbacks = 0;
    ConsoleBeeper b([&] { ++fallbacks; });
    struct Case {
        int hz, ms, fallbacks;
    } const cases[] = {
        {20, 50, 1},                 // below the speaker's range
        {40000, 50, 1},              // above it
        {-5, 50, 1},    {440, 0, 0}, // no length: nothing at all
        {440, -10, 0},
    };
    for (const Case& c : cases) {
        fallbacks = 0;
        b.beep(c.hz, c.ms);
        EXPECT_EQ(fallbacks, c.fallbacks) << c.hz << " Hz " << c.ms << " ms";
    }
    ConsoleBeeper silent; // no fallback: still no error
    silent.beep(20, 50);
}

TEST(RecordingBeeper, RecordsEveryTone) {
    RecordingBeeper b;
    b.beep(1000, 200);
    b.beep(2000, 50);
    EXPECT_EQ(b.tones(), (std::vector<RecordingBeeper::Tone>{{1000, 200}, {2000, 50}}));
}
