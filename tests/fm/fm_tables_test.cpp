/*
 * Pins the numbers FmBuildTables precomputes for the FM synth and the phase, attenuation and
 * envelope steps looked up from them. The LFO and zero-rate tests build tables of their own; the
 * rest share the set that Tables() builds once at 44100 Hz and keeps in a static, so references
 * into it stay valid. Attenuation counts in steps of 0.375 dB and the waveforms hold indexes into
 * the linear table, so a change of scale shows up in several tests at once.
 */
#include "fm/fm_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "fm_test_helpers.h"

namespace {

using fmtest::Tables;

struct LfoCase {
    std::uint32_t sampleRate;
    std::uint32_t vibratoStep;
    std::uint32_t tremoloStep;
};

class LfoSteps : public testing::TestWithParam<LfoCase> {};

TEST_P(LfoSteps, MatchTheStatedValues) {
    const auto tables = FmBuildTables(fmtest::kClock, GetParam().sampleRate);
    // Stops here on an empty pointer, since the next lines dereference it.
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->vibratoStep, GetParam().vibratoStep);
    EXPECT_EQ(tables->tremoloStep, GetParam().tremoloStep);
}

// Half the sample rate needs twice the step, but steps are rounded to whole numbers: 10 becomes 19
// rather than 20, and 5 becomes 11.
INSTANTIATE_TEST_SUITE_P(Rates, LfoSteps, testing::Values(LfoCase{44100, 10, 5}, LfoCase{22050, 19, 11}));

TEST(FmTables, LinearTableEndsAndSigns) {
    const FmTables& t = *Tables();
    EXPECT_EQ(t.linear[0], 1023);
    EXPECT_EQ(t.linear[127], 4);
    for (int i = 128; i < 256; ++i) EXPECT_EQ(t.linear[i], 0) << i;
    // Adding 256 to an index flips the sign and keeps the attenuation.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t.linear[256 + i], -t.linear[i]) << i;
    // 0.375 dB per step: 16 steps are 6 dB, half the amplitude.
    EXPECT_NEAR(t.linear[16], 1023 / 2, 3);
}

TEST(FmTables, AttackCurveFallsFromSilenceToFullLevel) {
    const FmTables& t = *Tables();
    EXPECT_EQ(t.attackCurve[0], 128);
    EXPECT_EQ(t.attackCurve[1], 127);
    EXPECT_EQ(t.attackCurve[64], 17);  // halfway through the phase, already near full level
    EXPECT_EQ(t.attackCurve[127], 0);
    // Equal neighbours pass: the curve may stay level but must not rise.
    EXPECT_TRUE(std::is_sorted(t.attackCurve.begin(), t.attackCurve.end(), std::greater<>()));
    EXPECT_GE(*std::min_element(t.attackCurve.begin(), t.attackCurve.end()), 0);
}

TEST(FmTables, SustainLevelsAreThreeDecibelSteps) {
    const FmTables& t = *Tables();
    // 3 dB is 8 steps of 0.375 dB and 2^18 here, so one step is 2^15.
    for (std::uint32_t k = 0; k < 15; ++k) EXPECT_EQ(t.sustainLevel[k], k * (1u << 18)) << k;
    // Breaks the pattern: 15 * 2^18 would be only 45 dB.
    EXPECT_EQ(t.sustainLevel[15], 1u << 22);  // the whole 48 dB range
}

TEST(FmTables, LfoTablesSpanTheirDepths) {
    const FmTables& t = *Tables();
    EXPECT_EQ(t.vibrato[0], 256);
    EXPECT_EQ(*std::min_element(t.vibrato.begin(), t.vibrato.end()), 253);
    EXPECT_EQ(*std::max_element(t.vibrato.begin(), t.vibrato.end()), 258);
    EXPECT_EQ(*std::min_element(t.tremolo.begin(), t.tremolo.end()), 0);
    EXPECT_EQ(*std::max_element(t.tremolo.begin(), t.tremolo.end()), 12);
}

TEST(FmTables, WaveformsPointIntoTheLinearTable) {
    const FmTables& t = *Tables();
    EXPECT_EQ(t.fullSine[0], 127);  // the zero of the sine is silent
    EXPECT_EQ(t.fullSine[128], 0);  // its crest is full level
    for (int i = 0; i < 128; ++i) EXPECT_EQ(t.fullSine[255 - i], t.fullSine[i]) << i;
    for (int i = 0; i < 256; ++i) {
        // The second half is the negative one: entry 256 is 127 + 256 = 383, and linear[383] is
        // -linear[127] = -4.
        EXPECT_EQ(t.fullSine[256 + i], t.fullSine[i] + 256) << i;
        EXPECT_EQ(t.halfSine[i], t.fullSine[i]) << i;
        EXPECT_EQ(t.halfSine[256 + i], 127) << i;
    }
    // 129 entries, so that the crest at 128 is included.
    EXPECT_TRUE(std::is_sorted(t.fullSine.begin(), t.fullSine.begin() + 129,
                               std::greater<>()));  // louder towards the crest
}

TEST(FmTables, PhaseStepGivesTheChipFrequency) {
    const FmTables& t = *Tables();
    // A full cycle is 2^18: 436.9 / 44100 * 2^18 = 2597.
    EXPECT_EQ(t.PhaseStep(288, 4, 1), 2597u);  // 436.9 Hz
    EXPECT_EQ(t.PhaseStep(0, 7, 15), 0u);
    // Multiple index 0 is half of index 1; an octave doubles the step.
    EXPECT_NEAR(t.PhaseStep(288, 4, 0) * 2.0, t.PhaseStep(288, 4, 1), 1);
    // Steps are whole numbers, so doubling one can be off by 1.
    EXPECT_NEAR(t.PhaseStep(288, 5, 1), t.PhaseStep(288, 4, 1) * 2.0, 1);
    EXPECT_EQ(t.PhaseStep(400, 3, 10), t.PhaseStep(400, 3, 11));
}

struct AttenuationCase {
    int fnum, block, level, ksl, expected;
};

class Attenuation : public testing::TestWithParam<AttenuationCase> {};

TEST_P(Attenuation, AddsKeyScaleLevelToTwiceTheLevel) {
    const AttenuationCase& c = GetParam();
    EXPECT_EQ(Tables()->Attenuation(c.fnum, c.block, c.level, c.ksl), c.expected);
}

// Level steps are 0.75 dB, hence the doubling, and key scaling is divided by 0.375 dB: 42 dB gives
// 112. The sum is not capped at 127: 2 * 63 + 112 = 238, which still falls in the linear table's
// zeros.
INSTANTIATE_TEST_SUITE_P(Cases, Attenuation,
                         testing::Values(AttenuationCase{511, 7, 10, 0, 20},  // no key scaling
                                         AttenuationCase{511, 7, 0, 3, 112},  // 42 in full
                                         AttenuationCase{511, 7, 0, 2, 56},   // 21
                                         AttenuationCase{511, 7, 0, 1, 26},   // 10
                                         AttenuationCase{511, 7, 63, 3, 238},
                                         AttenuationCase{511, 0, 5, 3, 10},    // low octave: nothing
                                         AttenuationCase{288, 6, 0, 3, 82}));  // 37 - 6 = 31

TEST(FmTables, KeyRateAndEnvelopeSteps) {
    const FmTables& t = *Tables();
    EXPECT_EQ(t.KeyRate(300, 5, 0), 2);
    // Twice the block plus bit 8 of the fnum: 2 * 5 + 1 = 11. With the last argument 0 a quarter
    // of that is left, 2.
    EXPECT_EQ(t.KeyRate(300, 5, 1), 11);
    EXPECT_EQ(t.KeyRate(200, 7, 1), 14);
    for (int key = 0; key < 16; ++key) {
        EXPECT_EQ(t.AttackStep(0, key), 0u);
        EXPECT_EQ(t.AttackStep(15, key), 1u << 22);  // an attack of one sample
        EXPECT_EQ(t.DecayStep(0, key), 0u);
    }
    EXPECT_EQ(t.AttackStep(9, 2), 20779u);
    EXPECT_EQ(t.DecayStep(8, 2), 866u);
    // Three rates lower is an eighth of the speed: 866 / 8 = 108.
    EXPECT_EQ(t.DecayStep(5, 2), 108u);
    // Rates saturate at 15 once the rate key is added.
    EXPECT_EQ(t.DecayStep(14, 7), t.DecayStep(15, 7));
}

TEST(FmTables, UnusableRatesGiveNoTables) {
    EXPECT_FALSE(FmBuildTables(fmtest::kClock, 0));
    EXPECT_FALSE(FmBuildTables(0, 44100));
}

}  // namespace
