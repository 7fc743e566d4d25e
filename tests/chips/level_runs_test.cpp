// The exact samples of a run made from level changes: differences summed
// eight samples at a time and in the tail, modulo 2^16 on the way, and the
// meters' peak from the levels standing at the ends of samples.
#include "chips/level_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Change {
    int sample;
    int level;  // of one channel
};

// Two channels' changes through a run of 21 samples: two groups of eight and
// a tail, with changes at the last sample of each group (the level a group
// hands on). Both channels swing up at sample 1, so that the differences
// there pass 16 bits while every sample's sum stays within them.
TEST(LevelDeltas, SumsTheChangesIntoEverySample) {
    constexpr int kCount = 21;
    const std::vector<std::vector<Change>> channels = {
        {{0, -16000}, {1, 16000}, {7, -15000}, {9, -16000}, {15, 100}, {17, 5}, {20, 7}},
        {{0, -16000}, {1, 16000}, {8, 0}, {9, 16000}, {16, -3}}};
    auto deltas = std::make_unique<chips::LevelDeltas>();
    deltas->Begin(kCount);
    std::vector<int> expected(kCount, 0);
    for (const auto& changes : channels) {
        chips::ExactLevels levels(*deltas, false);
        for (const Change& change : changes) levels.Set(change.sample, 0, change.level);
        int level = 0;
        std::size_t next = 0;
        for (int i = 0; i < kCount; ++i) {
            while (next < changes.size() && changes[next].sample == i) level = changes[next++].level;
            expected[static_cast<std::size_t>(i)] += level;
        }
    }
    std::vector<std::int16_t> out(kCount);
    deltas->Sum(out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), expected);

    // The next run starts from clean differences: one level throughout is a fill.
    deltas->Begin(kCount);
    chips::ExactLevels still(*deltas, false);
    still.Set(0, 0, 1234);
    deltas->Sum(out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), std::vector<int>(kCount, 1234));
}

// A level given and replaced within one sample is never heard, so it cannot raise the meter.
TEST(ExactLevels, PeakIsTheHighestLevelStandingAtTheEndOfASample) {
    auto deltas = std::make_unique<chips::LevelDeltas>();
    deltas->Begin(8);
    chips::ExactLevels levels(*deltas, true);
    levels.Set(0, 0, 900);  // replaced in the same sample
    levels.Set(0, 0, 100);
    levels.Set(3, 0, 700);  // replaced in the same sample
    levels.Set(3, 0, 300);
    levels.Set(5, 0, -50);
    EXPECT_EQ(levels.Peak(), 300);
}

}  // namespace
