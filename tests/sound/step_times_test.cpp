// StepTimes finds each step's sample and phase by additions; long walks
// must land where a division of the step's exact time puts it, or the
// clean output's steps drift from where the waves put them.
#include <gtest/gtest.h>

#include <cstdint>

#include "sound/band_limited_steps.h"
#include "sound/step_runs.h"

namespace {

struct Walk {
    std::int64_t phase;
    int perSample;
    int rate;
};

class StepTimesWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(StepTimesWalk, MatchesTheDivisionOfEachStepsTime) {
    const Walk& w = GetParam();
    constexpr int kPhases = BandLimitedSteps::kPhases;
    StepTimes times(w.phase, w.perSample, w.rate);
    int onSampleStart = 0;
    for (std::int64_t k = 0; k < 20000; ++k) {
        // Step k at (phase + k * rate) / perSample samples, in kPhases of a sample.
        const std::int64_t scaled = (w.phase + k * w.rate) * kPhases;
        const std::int64_t at = scaled / w.perSample;
        ASSERT_EQ(times.Sample(), at / kPhases) << "step " << k;
        ASSERT_EQ(times.Phase(), at % kPhases) << "step " << k;
        const bool start = scaled % (std::int64_t{w.perSample} * kPhases) == 0;
        ASSERT_EQ(times.OnSampleStart(), start) << "step " << k;
        ASSERT_TRUE(times.Before(static_cast<int>(at / kPhases) + 1));
        ASSERT_FALSE(times.Before(static_cast<int>(at / kPhases)));
        onSampleStart += start ? 1 : 0;
        times.Next();
    }
    // The cases with a common beat land on sample starts again and again.
    if (w.rate % w.perSample == 0 && w.phase % w.perSample == 0) {
        EXPECT_EQ(onSampleStart, 20000);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StepTimesWalk,
                         ::testing::Values(Walk{0, 44100, 44100 * 3},  // every third sample, on its start
                                           Walk{1, 7, 65536},          // an FME-7 flip, a phase a sample of 7
                                           Walk{65536, 37449, 65536},  // flips nearly twice a sample
                                           Walk{44099, 8160, 44100},   // a VRC6 wrap, just short of one
                                           Walk{12345, 111, 16 * 44100},     // one change every 16 wraps
                                           Walk{3, 1000, 256 * 1000 + 1}));  // a hair past a whole number

}  // namespace
