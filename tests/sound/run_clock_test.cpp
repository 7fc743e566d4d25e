// Working out a run's length at once must stop exactly where stepping the
// clock one sample at a time stops, and leave the same time behind.
#include "sound/run_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

struct Stepped {
    int length;
    std::uint32_t time;
};

Stepped StepByStep(RunClock clock, int count) {
    int length = 1;
    while (length < count && clock.Advance()) ++length;
    return {length, clock.time};
}

void ExpectSameAsStepping(const RunClock& start, int count) {
    const Stepped expected = StepByStep(start, count);
    RunClock clock = start;
    EXPECT_EQ(clock.Reach(count), expected.length) << "time " << start.time << " step " << start.step
                                                   << " stamp " << start.nextStamp << " count " << count;
    EXPECT_EQ(clock.time, expected.time);
}

TEST(RunClock, ReachStopsWhereSteppingStops) {
    struct Case {
        std::uint32_t time, step, nextStamp;
        bool waiting;
        int count;
    };
    const Case cases[] = {
        {1000, 100, 0, false, 256},                    // nothing waiting: the whole run
        {1000, 100, 1550, true, 256},                  // due between two samples
        {1000, 100, 1500, true, 256},                  // due on a sample's time: that sample is still made
        {1000, 100, 1499, true, 256},                  // just before it
        {1000, 100, 999, true, 256},                   // already due
        {1000, 100, 1000000, true, 256},               // beyond the run
        {1000, 0, 1000, true, 256},                    // a standing clock
        {1000, 0, 999, true, 256},                     // a standing clock past the stamp
        {1000, 100, 1050, true, 1},                    // a run of one
        {0xFFFFF000u, 0x400, 0xFFFFFF00u, true, 256},  // due just before the time wraps
        {0xFFFFF000u, 0x400, 0x00000100u, true, 256},  // the wrap comes first
        {0xFFFFF000u, 0x400, 0, false, 256},           // wrapping with nothing waiting
    };
    for (const Case& c : cases) ExpectSameAsStepping({c.time, c.step, c.nextStamp, c.waiting}, c.count);
}

TEST(RunClock, ReachMatchesSteppingOnRandomClocks) {
    std::mt19937 random(20);
    for (int i = 0; i < 20000; ++i) {
        RunClock clock;
        clock.time = static_cast<std::uint32_t>(random());
        clock.step = static_cast<std::uint32_t>(random() % 20000);
        // Stamps near the run, and sometimes near the wrap.
        clock.nextStamp = clock.time + static_cast<std::uint32_t>(random() % 3000000) - 1000;
        if (i % 7 == 0) clock.time = 0xFFFFFFFFu - static_cast<std::uint32_t>(random() % 2000000);
        clock.waiting = i % 5 != 0;
        ExpectSameAsStepping(clock, 1 + static_cast<int>(random() % 300));
    }
}

}  // namespace
