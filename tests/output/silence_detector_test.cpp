/*
 * Feeds made-up samples to a silence detector built with a count of 100 and checks when it turns
 * silent: at the hundredth sample that stays close to one level, whatever that level is, and not
 * one sample earlier. The run carries over from one Feed to the next.
 */
#include "output/silence_detector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Samples of a level with a jitter of +-`swing` around it.
std::vector<std::int16_t> Level(int level, int swing, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(level + (i % 2 == 0 ? swing : -swing));
    }
    return samples;
}

TEST(SilenceDetector, AConstantLevelWithinAFewStepsIsSilence) {
    struct Case {
        int level;
        int swing;
        bool silent;
    };
    // The samples alternate between level + swing and level - swing, so a swing of 4 spans 8 and
    // still passes, while 5 spans 10 and does not.
    for (const Case c : {Case{0, 0, true}, Case{1200, 4, true}, Case{-3000, 4, true}, Case{0, 5, false}}) {
        SilenceDetector detector(100);
        const auto samples = Level(c.level, c.swing, 99);
        EXPECT_FALSE(detector.Feed(samples.data(), samples.size())) << c.level << " " << c.swing;
        const auto more = Level(c.level, c.swing, 1);
        EXPECT_EQ(detector.Feed(more.data(), more.size()), c.silent) << c.level << " " << c.swing;
    }
}

TEST(SilenceDetector, ASwingStartsTheCountAgainAndResetForgets) {
    SilenceDetector detector(100);
    const auto quiet = Level(0, 0, 60);
    const std::int16_t blip = 500;
    detector.Feed(quiet.data(), quiet.size());
    detector.Feed(&blip, 1);
    // The two quiet runs make 120 together, so only a count begun again at the blip keeps the
    // detector from being silent here.
    detector.Feed(quiet.data(), quiet.size());
    EXPECT_FALSE(detector.Silent());  // 60 since the blip's neighbour
    detector.Feed(quiet.data(), quiet.size());
    EXPECT_TRUE(detector.Silent());
    detector.Reset();
    EXPECT_FALSE(detector.Silent());
}

}  // namespace
