#include "sound/band_limited_steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "sound/windowed_sinc.h"

namespace {
// at[i] += at[span + i], clearing that, for i below `count`: the second way into the first.
void FoldWaysPortable(std::int32_t* at, std::ptrdiff_t span, int count) {
    std::int32_t* const other = at + span;
    for (int i = 0; i < count; ++i) {
        at[i] += other[i];
        other[i] = 0;
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void FoldWaysAvx2(std::int32_t* at, std::ptrdiff_t span, int count) {
    std::int32_t* const other = at + span;
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* const to = reinterpret_cast<__m256i*>(at + i);
        auto* const from = reinterpret_cast<__m256i*>(other + i);
        _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), _mm256_loadu_si256(from)));
        _mm256_storeu_si256(from, zero);
    }
    FoldWaysPortable(at + i, span, count - i);
}
#else
void FoldWaysAvx2(std::int32_t* at, std::ptrdiff_t span, int count) {
    FoldWaysPortable(at, span, count);
}
#endif

// Kaiser window shape: about 80 dB below the passband from 0.57 of the rate
// on, so a harmonic beyond half the rate is gone before it could fold back.
constexpr double kBeta = 8.0;
// Cut-off as a fraction of the sample rate, a little below half of it.
constexpr double kCutoff = 0.46;

// To the nearest whole number, halves away from 0, as std::lround (which
// is not constexpr) rounds.
constexpr int Rounded(double x) {
    const auto whole = static_cast<int>(x);
    const double rest = x - whole;
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}
}  // namespace

BandLimitedSteps::BandLimitedSteps(int maxBlock)
    : kernel_(&Kernel()),
      avx2_(HasAvx2()),
      addKernel_(BestAddKernel()),
      maxBlock_(std::max(maxBlock, 1)),
      span_(maxBlock_ + kTaps + kRunRoom),
      deltas_(static_cast<std::size_t>(2 * span_), 0) {}

void BandLimitedSteps::FoldFrom(int from, int count) {
    std::int32_t* const one = deltas_.data() + from;
    const int end = std::min(count, maxBlock_) + kTaps + kRunRoom - from;
    if (avx2_) {
        FoldWaysAvx2(one, span_, end);
    } else {
        FoldWaysPortable(one, span_, end);
    }
}

void BandLimitedSteps::Fold(int count) {
    FoldFrom(0, count);
}

void BandLimitedSteps::FoldPast(int count) {
    FoldFrom(std::min(count, maxBlock_), count);
}

void BandLimitedSteps::Skip(int count) {
    Fold(count);
    // Summed and cleared in one pass (the level stays known, for a Read
    // after changes were taken); a memset of the block would cost a counted
    // instruction a byte under callgrind.
    // The block's changes add up to how far the level moved over it, which
    // 32 bits hold (two 16-bit devices, about 1 << 31 in these units at the
    // very most); summed with wrapping, that total comes out right.
    std::int32_t* at = deltas_.data();
    std::uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += static_cast<std::uint32_t>(at[i]);
        at[i] = 0;
    }
    sum_ += static_cast<std::int32_t>(sum);
    MoveOn(count);
}

void BandLimitedSteps::Shift(int count) {
    std::fill(deltas_.begin(), deltas_.begin() + count, 0);
    MoveOn(count);
}

// The kernels' tails past the block move to its start; the block before
// them has been cleared.
void BandLimitedSteps::MoveOn(int count) {
    const auto begin = deltas_.begin();
    std::copy(begin + count, begin + count + kTaps, begin);
    std::fill(begin + std::max(count, kTaps), begin + count + kTaps, 0);
}

// The band-limited step integrated on a grid of kPhases points a sample:
// entry m is the step's rise up to m / kPhases samples from the kernel's
// start. A change at phase p of sample s has its centre kTaps / 2 - 1 + p
// / kPhases after s, so tap t (sample s + t) holds the rise from the
// previous tap up to this one. Each phase's taps are adjusted to add up to
// exactly one unit, so that integrating them gives the level back exactly.
// Made by the compiler: a clean output starts without computing it.
constexpr BandLimitedSteps::KernelTable BandLimitedSteps::MakeKernel() {
    constexpr int kGrid = kTaps * kPhases;
    constexpr double kHalf = kTaps / 2.0;
    // The impulse at the grid's midpoints, which lie in pairs either side
    // of its centre at exactly opposite times: it is even to the bit (SinPi
    // is odd), so half of them are computed.
    const WindowedSinc impulse(kHalf, kCutoff, kBeta);
    std::array<double, kGrid> impulses{};
    for (int m = 0; m < kGrid / 2; ++m) {
        const double value = impulse((m + 0.5) / kPhases - kHalf);
        impulses[static_cast<std::size_t>(m)] = value;
        impulses[static_cast<std::size_t>(kGrid - 1 - m)] = value;
    }
    std::array<double, kGrid + 1> rise{};
    for (int m = 0; m < kGrid; ++m) {
        rise[static_cast<std::size_t>(m + 1)] =
            rise[static_cast<std::size_t>(m)] + impulses[static_cast<std::size_t>(m)] / kPhases;
    }
    KernelTable kernel{};
    constexpr double kUnit = 1 << kUnitShift;
    for (int phase = 0; phase < kPhases; ++phase) {
        auto& taps = kernel[static_cast<std::size_t>(phase)];
        int total = 0;
        double before = 0.0;
        for (int tap = 0; tap < kTaps; ++tap) {
            const double now = rise[static_cast<std::size_t>((tap + 1) * kPhases - phase)];  // 1 to kGrid
            taps[static_cast<std::size_t>(tap)] = Rounded((now - before) * kUnit);
            total += taps[static_cast<std::size_t>(tap)];
            before = now;
        }
        taps[kTaps / 2] += (1 << kUnitShift) - total;
    }
    return kernel;
}

const BandLimitedSteps::KernelTable& BandLimitedSteps::Kernel() {
    alignas(32) static constexpr KernelTable kTable = MakeKernel();
    return kTable;
}

void BandLimitedSteps::AddSlope(int sample, int count, std::int32_t slope) {
    std::int32_t* const at = deltas_.data() + sample + kDelay;
    int i = 0;
#if defined(__SSE2__)
    const __m128i by = _mm_set1_epi32(slope);
    for (; i + 8 <= count; i += 8) {
        auto* const to = reinterpret_cast<__m128i*>(at + i);
        _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), by));
        _mm_storeu_si128(to + 1, _mm_add_epi32(_mm_loadu_si128(to + 1), by));
    }
#endif
    for (; i < count; ++i) at[i] += slope;
}

void BandLimitedSteps::AddCorner(int sample, double fraction, std::int32_t change, std::int64_t sum) {
    const CornerTable& corners = Corners();
    const double scaled = std::clamp(fraction, 0.0, 1.0) * kPhases;
    const int phase = std::min(static_cast<int>(scaled), kPhases - 1);
    const double rest = scaled - phase;
    // Between the two phases' taps, times the change: low * a + high * b.
    const float* const low = corners[static_cast<std::size_t>(phase)].data();
    const float* const high = corners[static_cast<std::size_t>(phase + 1)].data();
    const auto a = static_cast<float>(change * (1.0 - rest));
    const auto b = static_cast<float>(change * rest);
    std::int32_t* const at = deltas_.data() + sample;
    // Each tap rounded to the nearest; their sum wraps as the buffer's own
    // sums do (it is a few slopes at most, which 32 bits hold).
    std::uint32_t total = 0;
#if defined(__SSE2__)
    const __m128 byLow = _mm_set1_ps(a);
    const __m128 byHigh = _mm_set1_ps(b);
    __m128i sums = _mm_setzero_si128();
    for (int tap = 0; tap < kTaps; tap += 4) {
        const __m128 value = _mm_add_ps(_mm_mul_ps(byLow, _mm_loadu_ps(low + tap)),
                                        _mm_mul_ps(byHigh, _mm_loadu_ps(high + tap)));
        const __m128i values = _mm_cvtps_epi32(value);  // to the nearest (the default rounding)
        auto* const to = reinterpret_cast<__m128i*>(at + tap);
        _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), values));
        sums = _mm_add_epi32(sums, values);
    }
    alignas(16) std::array<std::uint32_t, 4> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), sums);
    total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
    for (int tap = 0; tap < kTaps; ++tap) {
        const auto value = static_cast<std::int32_t>(std::nearbyint(low[tap] * a + high[tap] * b));
        at[tap] += value;
        total += static_cast<std::uint32_t>(value);
    }
#endif
    // What the rounding and the caller's aim leave: a few units, where the
    // corner bends most.
    at[kTaps / 2] += static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) - total);
}

// The slope's band-limited step integrated once more is the band-limited
// corner; over sample n of the taps it rises by the step's integral from n
// - 1 to n (the step's own grid, as in Kernel). A corner at phase p of
// sample s has its bend kTaps / 2 - 1 + p / kPhases after s, as a step
// there has its centre; the naive corner adds a whole slope from tap
// kTaps / 2 on, which each tap has taken off.
const BandLimitedSteps::CornerTable& BandLimitedSteps::Corners() {
    static const CornerTable table = [] {
        constexpr int kGrid = kTaps * kPhases;
        constexpr double kHalf = kTaps / 2.0;
        const WindowedSinc impulse(kHalf, kCutoff, kBeta);
        // rise[m]: the step up to m / kPhases samples from the kernel's start;
        // area[m]: the rise's integral up to there, in samples.
        // The impulse is even to the bit (see MakeKernel): half of it is computed.
        std::vector<double> impulses(kGrid, 0.0);
        for (int m = 0; m < kGrid / 2; ++m) {
            const double value = impulse((m + 0.5) / kPhases - kHalf);
            impulses[static_cast<std::size_t>(m)] = value;
            impulses[static_cast<std::size_t>(kGrid - 1 - m)] = value;
        }
        std::vector<double> rise(kGrid + 1, 0.0);
        std::vector<double> area(kGrid + 1, 0.0);
        for (int m = 0; m < kGrid; ++m) {
            const auto i = static_cast<std::size_t>(m);
            rise[i + 1] = rise[i] + impulses[i] / kPhases;
            area[i + 1] = area[i] + (rise[i] + rise[i + 1]) / (2.0 * kPhases);
        }
        const auto areaAt = [&](int m) {
            if (m <= 0) return 0.0;
            if (m >= kGrid) return area[kGrid] + static_cast<double>(m - kGrid) / kPhases;
            return area[static_cast<std::size_t>(m)];
        };
        CornerTable corners{};
        for (int phase = 0; phase <= kPhases; ++phase) {
            for (int tap = 0; tap < kTaps; ++tap) {
                const double box = areaAt((tap + 1) * kPhases - phase) - areaAt(tap * kPhases - phase);
                corners[static_cast<std::size_t>(phase)][static_cast<std::size_t>(tap)] =
                    static_cast<float>(box - (tap >= kTaps / 2 ? 1.0 : 0.0));
            }
        }
        return corners;
    }();
    return table;
}
