#pragma once

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

// The clean output of fast long-mode noise (a table step a sample or more):
// each sample's mean level, worked out from the table's prefix sums
// (apu::kNoiseSums) and added straight into the step buffer as changes,
// eight samples at a time where the processor has AVX2.
//
// Time is counted in parts of the step rate's: a sample is the step rate
// long and a table step the sample rate. The output's integral from the
// table's start up to a moment `phase` parts before the step to entry
// `position` is rate * sums[position] - phase * table[position - 1]; a
// sample's mean is the difference of two of them over the step rate, times
// gain / 16. The integrals are kept modulo 2^32: a sample's difference is
// at most 2048 step rates, below 2^31 for every rate the noise has, so it
// comes out whole all the same.

// A run's constants.
struct NoiseMeanWalk {
    int rate;      // the sample rate: a table step's length in parts
    int whole;     // table steps a sample, rounded down
    int fraction;  // the parts left over
    float scale;   // gain / (16 * step rate): a difference of integrals to a level
};

// Where a walk stands between two samples.
struct NoiseMeanState {
    int phase;     // 0 to rate - 1: parts until the next table step
    int position;  // 1 to kNoiseTableSize: the entry that step plays plus one
    int level;     // the last sample's mean
    int highest;   // the highest mean so far
};

// A sample's mean level from its difference of integrals, rounded to the
// nearest level (a tie to the even one). The one rounding every path uses,
// so that they agree to the last level.
inline int NoiseMean(std::int32_t difference, float scale) {
    const float mean = static_cast<float>(difference) * scale;
#if defined(__x86_64__) || defined(__i386__)
    // The conversion the eight-at-a-time loop makes, one lane of it.
    return _mm_cvtss_si32(_mm_set_ss(mean));
#else
    return static_cast<int>(std::lrint(mean));
#endif
}

// At most this many steps a sample for AddNoiseMeansAvx2's eight at a
// time; beyond, it goes one at a time.
inline constexpr int kNoiseMeansWideSteps = 15;

// The means of `count` samples as changes of level, in 1 <<
// BandLimitedSteps::kUnitShift of a level, added to `changes[0]` to
// `changes[count - 1]` (the first from `state.level`); moves `state` on.
// `walk.whole` at most apu::kNoiseSumsReach - 1. Both give the same changes.
void AddNoiseMeansPortable(const NoiseMeanWalk& walk, NoiseMeanState& state, std::int32_t* changes,
                           int count);
// Only where HasAvx2() holds.
void AddNoiseMeansAvx2(const NoiseMeanWalk& walk, NoiseMeanState& state, std::int32_t* changes, int count);
