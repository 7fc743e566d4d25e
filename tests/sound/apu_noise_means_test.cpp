// The fast noise's means, eight samples at a time and one at a time, must
// give the same changes, each the true mean of the table steps within its
// sample to within half a level (its rounding) and a thousandth.
#include "sound/apu_noise_means.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "sound/apu_noise_table.h"
#include "sound/apu_tables.h"
#include "sound/band_limited_steps.h"
#include "sound/step_kernel.h"

namespace {

constexpr int kSize = apu::kNoiseTableSize;

struct MeansCase {
    int sampleRate;
    int period;  // index of the noise's step rate
    int gain;
    int count;
    int position;  // where the walk starts, 1 to the table's size
};

void PrintTo(const MeansCase& c, std::ostream* out) {
    *out << c.sampleRate << " Hz, period " << c.period << ", gain " << c.gain << ", " << c.count
         << " samples from " << c.position;
}

struct Walked {
    std::vector<double> means;
    int phase;
    int position;  // as the walk counts it, 1 to the table's size
};

// The true means, stepping through the table one step at a time in the
// channel's own arithmetic (a step when the phase would go below 0).
Walked TrueMeans(const MeansCase& c, int phase) {
    const std::int64_t stepRate = apu::kNoiseRateTable[static_cast<std::size_t>(c.period)];
    std::int64_t next = phase;
    int position = c.position % kSize;
    int level = apu::kNoiseTable[static_cast<std::size_t>((c.position - 1) % kSize)];
    std::vector<double> means;
    for (int i = 0; i < c.count; ++i) {
        double sum = 0.0;
        std::int64_t done = 0;
        for (; next < stepRate; next += c.sampleRate) {
            sum += static_cast<double>(level) * static_cast<double>(next - done);
            done = next;
            level = apu::kNoiseTable[static_cast<std::size_t>(position)];
            position = (position + 1) % kSize;
        }
        sum += static_cast<double>(level) * static_cast<double>(stepRate - done);
        next -= stepRate;
        means.push_back(sum * c.gain / (16.0 * static_cast<double>(stepRate)));
    }
    return {means, static_cast<int>(next), position == 0 ? kSize : position};
}

class NoiseMeans : public ::testing::TestWithParam<MeansCase> {};

TEST_P(NoiseMeans, EightAtATimeAndOneAtATimeGiveTheTrueMeans) {
    const MeansCase& c = GetParam();
    const int stepRate = apu::kNoiseRateTable[static_cast<std::size_t>(c.period)];
    const NoiseMeanWalk walk{c.sampleRate, stepRate / c.sampleRate, stepRate % c.sampleRate,
                             static_cast<float>(c.gain / (16.0 * stepRate))};
    std::mt19937 random(static_cast<unsigned>(c.count * 31 + c.period));
    // The phase's ends, one where a later sample's carry falls exactly on
    // a sample's start, and any.
    std::vector<int> phases{0, c.sampleRate - 1, std::max(walk.fraction - 1, 0)};
    while (phases.size() < 8)
        phases.push_back(std::uniform_int_distribution<int>(0, c.sampleRate - 1)(random));
    for (const int phase : phases) {
        const int before = std::uniform_int_distribution<int>(-1920, 1920)(random);
        const NoiseMeanState start{phase, c.position, before, -10000};

        NoiseMeanState portable = start;
        std::vector<std::int32_t> portableChanges(static_cast<std::size_t>(c.count), 7);
        AddNoiseMeansPortable(walk, portable, portableChanges.data(), c.count);

        const Walked walked = TrueMeans(c, phase);
        const std::vector<double>& expected = walked.means;
        double level = before;
        double highest = -10000;
        for (int i = 0; i < c.count; ++i) {
            const std::int32_t change = portableChanges[static_cast<std::size_t>(i)] - 7;
            ASSERT_EQ(change % (1 << BandLimitedSteps::kUnitShift), 0) << "sample " << i;
            level += change / (1 << BandLimitedSteps::kUnitShift);
            highest = std::max(highest, level);
            ASSERT_LE(std::abs(level - expected[static_cast<std::size_t>(i)]), 0.501)
                << "sample " << i << ", phase " << phase;
        }
        EXPECT_EQ(portable.phase, walked.phase);
        EXPECT_EQ(portable.position, walked.position);
        EXPECT_EQ(portable.level, level);
        EXPECT_EQ(portable.highest, highest);

        if (!HasAvx2()) continue;
        NoiseMeanState wide = start;
        std::vector<std::int32_t> wideChanges(static_cast<std::size_t>(c.count), 7);
        AddNoiseMeansAvx2(walk, wide, wideChanges.data(), c.count);
        EXPECT_EQ(portableChanges, wideChanges) << "phase " << phase;
        EXPECT_EQ(portable.phase, wide.phase);
        EXPECT_EQ(portable.position, wide.position);
        EXPECT_EQ(portable.level, wide.level);
        EXPECT_EQ(portable.highest, wide.highest);
    }
}

// Periods 0 to 3 (ten steps a sample down to 1.3 at 44100 Hz), runs that
// end within a group of eight or on one, gains from the least to the most,
// starts at the table's first entry and a few before its end (the walk
// wraps), a rate where a lane's carries come out whole, a rate far above
// the usual ones, and rates where a sample takes more steps than eight at
// a time do.
INSTANTIATE_TEST_SUITE_P(
    Walks, NoiseMeans,
    ::testing::Values(MeansCase{44100, 0, 15, 1000, 1}, MeansCase{44100, 1, 15, 997, kSize - 5},
                      MeansCase{44100, 2, 1, 9, kSize}, MeansCase{44100, 3, 8, 8, kSize - 2},
                      MeansCase{48000, 0, 15, 7, kSize - 1}, MeansCase{48000, 3, 15, 2003, 2},
                      MeansCase{44039, 2, 15, 640, 100}, MeansCase{22050, 0, 15, 501, kSize - 40},
                      MeansCase{11025, 1, 12, 301, kSize - 3}, MeansCase{384000, 0, 15, 777, 9}));

}  // namespace
