#include "sound/apu_noise_means.h"

#include <algorithm>

#include "sound/apu_noise_table.h"
#include "sound/band_limited_steps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
constexpr int kSize = apu::kNoiseTableSize;
constexpr int kUnit = 1 << BandLimitedSteps::kUnitShift;
static_assert(8 * (kNoiseMeansWideSteps + 1) <= apu::kNoiseSumsReach,
              "eight samples' steps must stay within the prefix sums");

std::uint32_t Sum(int at) {
    return static_cast<std::uint32_t>(apu::kNoiseSums[static_cast<std::size_t>(at)]);
}

// The integral (modulo 2^32) at `phase` parts before the step to `position`.
std::uint32_t Integral(int rate, int phase, int position) {
    const std::uint32_t through = Sum(position);
    return static_cast<std::uint32_t>(rate) * through -
           static_cast<std::uint32_t>(phase) * (through - Sum(position - 1));
}

// What a round of the table adds to the integral: taken off where the
// position goes back by the table's size.
std::uint32_t RoundIntegral(int rate) {
    return static_cast<std::uint32_t>(rate) * Sum(kSize);
}
}  // namespace

void AddNoiseMeansPortable(const NoiseMeanWalk& walk, NoiseMeanState& state, std::int32_t* changes,
                           int count) {
    const int rate = walk.rate;
    const std::uint32_t round = RoundIntegral(rate);
    int phase = state.phase;
    int position = state.position;
    int level = state.level;
    int highest = state.highest;
    std::uint32_t before = Integral(rate, phase, position);
    for (int i = 0; i < count; ++i) {
        phase -= walk.fraction;
        position += walk.whole;
        if (phase < 0) {
            phase += rate;
            ++position;
        }
        const std::uint32_t integral = Integral(rate, phase, position);
        const int mean = NoiseMean(static_cast<std::int32_t>(integral - before), walk.scale);
        before = integral;
        if (position > kSize) {
            position -= kSize;
            before -= round;
        }
        changes[i] += (mean - level) * kUnit;
        level = mean;
        highest = std::max(highest, mean);
    }
    state = {phase, position, level, highest};
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void AddNoiseMeansAvx2(const NoiseMeanWalk& walk, NoiseMeanState& state,
                                                       std::int32_t* changes, int count) {
    if (walk.whole > kNoiseMeansWideSteps || walk.rate > kNoiseMeansWideRate) {
        AddNoiseMeansPortable(walk, state, changes, count);
        return;
    }
    const int* const sums = apu::kNoiseSums.data();
    const __m256i lane = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    // Each lane's sample is that many on from the last one done.
    const __m256i fractions = _mm256_mullo_epi32(lane, _mm256_set1_epi32(walk.fraction));
    const __m256i wholes = _mm256_mullo_epi32(lane, _mm256_set1_epi32(walk.whole));
    const __m256i rate = _mm256_set1_epi32(walk.rate);
    const __m256i rateLess1 = _mm256_set1_epi32(walk.rate - 1);
    const __m256 perRate = _mm256_set1_ps(1.0f / static_cast<float>(walk.rate));
    const __m256 scale = _mm256_set1_ps(walk.scale);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i size = _mm256_set1_epi32(kSize);
    const __m256i round = _mm256_set1_epi32(static_cast<int>(RoundIntegral(walk.rate)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i toLast = _mm256_set1_epi32(7);
    const __m256i fromLeft = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);

    // The last sample done, in every lane.
    __m256i phase0 = _mm256_set1_epi32(state.phase);
    __m256i position0 = _mm256_set1_epi32(state.position);
    __m256i level0 = _mm256_set1_epi32(state.level);
    __m256i integral0 = _mm256_set1_epi32(static_cast<int>(Integral(walk.rate, state.phase, state.position)));
    __m256i highest = _mm256_set1_epi32(state.highest);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // The phase before its carries, and the carries, (rate - 1 -
        // early) / rate rounded down: in floating point, where what is
        // divided is exact and the quotient below 9, so that it can come
        // out one short where the quotient is whole (put right here), but
        // never one over below kNoiseMeansWideRate.
        const __m256i early = _mm256_sub_epi32(phase0, fractions);
        const __m256 owed = _mm256_cvtepi32_ps(_mm256_sub_epi32(rateLess1, early));
        __m256i carries = _mm256_cvttps_epi32(_mm256_mul_ps(owed, perRate));
        __m256i phase = _mm256_add_epi32(early, _mm256_mullo_epi32(carries, rate));
        const __m256i under = _mm256_cmpgt_epi32(zero, phase);
        phase = _mm256_add_epi32(phase, _mm256_and_si256(under, rate));
        carries = _mm256_sub_epi32(carries, under);

        const __m256i position = _mm256_add_epi32(position0, _mm256_add_epi32(wholes, carries));
        const __m256i through = _mm256_i32gather_epi32(sums, position, 4);
        const __m256i held =
            _mm256_sub_epi32(through, _mm256_i32gather_epi32(sums, _mm256_sub_epi32(position, one), 4));
        const __m256i integral =
            _mm256_sub_epi32(_mm256_mullo_epi32(rate, through), _mm256_mullo_epi32(phase, held));
        const __m256i previous =
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(integral, fromLeft), integral0, 1);
        const __m256i mean = _mm256_cvtps_epi32(
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(integral, previous)), scale));
        const __m256i last = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(mean, fromLeft), level0, 1);
        auto* const to = reinterpret_cast<__m256i*>(changes + i);
        const __m256i change = _mm256_slli_epi32(_mm256_sub_epi32(mean, last), BandLimitedSteps::kUnitShift);
        _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), change));
        highest = _mm256_max_epi32(highest, mean);

        phase0 = _mm256_permutevar8x32_epi32(phase, toLast);
        level0 = _mm256_permutevar8x32_epi32(mean, toLast);
        const __m256i reached = _mm256_permutevar8x32_epi32(position, toLast);
        const __m256i wrapped = _mm256_cmpgt_epi32(reached, size);
        position0 = _mm256_sub_epi32(reached, _mm256_and_si256(wrapped, size));
        integral0 =
            _mm256_sub_epi32(_mm256_permutevar8x32_epi32(integral, toLast), _mm256_and_si256(wrapped, round));
    }
    __m128i most = _mm_max_epi32(_mm256_castsi256_si128(highest), _mm256_extracti128_si256(highest, 1));
    most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0x4E));
    most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0xB1));
    state = {_mm256_cvtsi256_si32(phase0), _mm256_cvtsi256_si32(position0), _mm256_cvtsi256_si32(level0),
             _mm_cvtsi128_si32(most)};
    AddNoiseMeansPortable(walk, state, changes + i, count - i);
}
#else
void AddNoiseMeansAvx2(const NoiseMeanWalk& walk, NoiseMeanState& state, std::int32_t* changes, int count) {
    AddNoiseMeansPortable(walk, state, changes, count);
}
#endif
