#include "sound/apu_noise_means.h"

#include <algorithm>
#include <climits>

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
namespace {
// AddNoiseMeansAvx2's constants, in every lane.
struct WideWalk {
    // Lane k, for its sample k + 1 on: (k + 1) * fraction is a whole number
    // of rates and a remainder; the steps are (k + 1) * whole and those rates.
    __m256i remainders;
    __m256i steps;
    __m256i rate;
    __m256 scale;
};

// The last sample done, in every lane; the highest mean, lane by lane.
struct WideState {
    __m256i phase;
    __m256i position;
    __m256i level;
    __m256i integral;
    __m256i highest;
};

// Eight samples' means, their changes added at `changes`: all of them, or
// where `count` is below 8 only the first `count` (the rest are worked out
// and dropped). The positions must stay within the prefix sums' reach.
__attribute__((target("avx2"))) inline void AddEightMeans(const WideWalk& walk, WideState& state,
                                                          std::int32_t* changes, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fromLeft = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    // Back by the remainder, and one rate more (a step more) where that went below 0.
    const __m256i back = _mm256_sub_epi32(state.phase, walk.remainders);
    const __m256i under = _mm256_cmpgt_epi32(zero, back);
    const __m256i phase = _mm256_add_epi32(back, _mm256_and_si256(under, walk.rate));

    const int* const sums = apu::kNoiseSums.data();
    const __m256i position = _mm256_sub_epi32(_mm256_add_epi32(state.position, walk.steps), under);
    // Read without a gather: where measured, one 64-bit load of each
    // position's sum and the one before it, and the shuffles, took clearly
    // less time than two gathers.
    alignas(32) int at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), position);
    const auto pair = [sums](int k) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + k - 1));
    };
    const auto pairs = [&pair, &at](int first, int second) {
        return _mm_unpacklo_epi64(pair(at[first]), pair(at[second]));
    };
    // a: pairs 0, 1, 4, 5; b: 2, 3, 6, 7; the even dwords of each lane are the sums before.
    const __m256 a =
        _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pairs(0, 1)), pairs(4, 5), 1));
    const __m256 b =
        _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(pairs(2, 3)), pairs(6, 7), 1));
    const __m256i before = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    const __m256i through = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
    const __m256i integral = _mm256_sub_epi32(_mm256_mullo_epi32(walk.rate, through),
                                              _mm256_mullo_epi32(phase, _mm256_sub_epi32(through, before)));
    const __m256i previous =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(integral, fromLeft), state.integral, 1);
    const __m256i mean = _mm256_cvtps_epi32(
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(integral, previous)), walk.scale));
    const __m256i last = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(mean, fromLeft), state.level, 1);
    const __m256i change = _mm256_slli_epi32(_mm256_sub_epi32(mean, last), BandLimitedSteps::kUnitShift);

    __m256i end = _mm256_set1_epi32(7);
    if (count >= 8) {
        auto* const to = reinterpret_cast<__m256i*>(changes);
        _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), change));
        state.highest = _mm256_max_epi32(state.highest, mean);
    } else {
        const __m256i taken =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_maskstore_epi32(changes, taken,
                               _mm256_add_epi32(_mm256_maskload_epi32(changes, taken), change));
        state.highest =
            _mm256_max_epi32(state.highest, _mm256_blendv_epi8(_mm256_set1_epi32(INT_MIN), mean, taken));
        end = _mm256_set1_epi32(count - 1);
    }
    state.phase = _mm256_permutevar8x32_epi32(phase, end);
    state.position = _mm256_permutevar8x32_epi32(position, end);
    state.level = _mm256_permutevar8x32_epi32(mean, end);
    state.integral = _mm256_permutevar8x32_epi32(integral, end);
}
}  // namespace

__attribute__((target("avx2"))) void AddNoiseMeansAvx2(const NoiseMeanWalk& walk, NoiseMeanState& state,
                                                       std::int32_t* changes, int count) {
    if (walk.whole > kNoiseMeansWideSteps) {
        AddNoiseMeansPortable(walk, state, changes, count);
        return;
    }
    alignas(32) int remainders[8];
    alignas(32) int steps[8];
    for (int k = 0; k < 8; ++k) {
        const std::int64_t parts = std::int64_t{k + 1} * walk.fraction;
        remainders[k] = static_cast<int>(parts % walk.rate);
        steps[k] = (k + 1) * walk.whole + static_cast<int>(parts / walk.rate);
    }
    const WideWalk wide{_mm256_load_si256(reinterpret_cast<const __m256i*>(remainders)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(steps)),
                        _mm256_set1_epi32(walk.rate), _mm256_set1_ps(walk.scale)};
    WideState at{_mm256_set1_epi32(state.phase), _mm256_set1_epi32(state.position),
                 _mm256_set1_epi32(state.level),
                 _mm256_set1_epi32(static_cast<int>(Integral(walk.rate, state.phase, state.position))),
                 _mm256_set1_epi32(state.highest)};
    const int groupSteps = 8 * (walk.whole + 1);
    for (int i = 0; i < count;) {
        int position = _mm256_cvtsi256_si32(at.position);
        if (position > kSize) {
            // Back by a round of the table, which the integral takes too.
            position -= kSize;
            at.position = _mm256_set1_epi32(position);
            at.integral =
                _mm256_sub_epi32(at.integral, _mm256_set1_epi32(static_cast<int>(RoundIntegral(walk.rate))));
        }
        // The groups of eight before the positions could pass the prefix sums' reach.
        const int end = std::min(count, i + 8 * ((kSize + apu::kNoiseSumsReach - position) / groupSteps));
        for (; i + 8 <= end; i += 8) AddEightMeans(wide, at, changes + i, 8);
        if (i < end) {
            AddEightMeans(wide, at, changes + i, end - i);
            i = end;
        }
    }
    __m128i most = _mm_max_epi32(_mm256_castsi256_si128(at.highest), _mm256_extracti128_si256(at.highest, 1));
    most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0x4E));
    most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0xB1));
    int position = _mm256_cvtsi256_si32(at.position);
    state = {_mm256_cvtsi256_si32(at.phase), position > kSize ? position - kSize : position,
             _mm256_cvtsi256_si32(at.level), _mm_cvtsi128_si32(most)};
}
#else
void AddNoiseMeansAvx2(const NoiseMeanWalk& walk, NoiseMeanState& state, std::int32_t* changes, int count) {
    AddNoiseMeansPortable(walk, state, changes, count);
}
#endif
