#include "sound/rate_converter.h"

#include <algorithm>
#include <cmath>

#include "sound/step_kernel.h"
#include "sound/windowed_sinc.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The cut-off as a share of the lower rate: a little below half of it, so
// that the window's transition is mostly done before anything could fold back.
constexpr double kCutoffShare = 0.45;
constexpr double kBeta = 7.0;

// Whether every sample of `window` is 0 (or'd in one pass the compiler
// vectorises).
bool Silent(const std::vector<std::int16_t>& window) {
    int any = 0;
    for (const std::int16_t sample : window) any |= sample;
    return any == 0;
}

#if defined(__SSE2__)
// One output's kTaps products as four partial sums.
__m128i Products(const std::int16_t* x, const std::int16_t* h) {
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < RateConverter::kTaps; k += 8) {
        const __m128i xs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
        const __m128i hs =
            _mm_load_si128(reinterpret_cast<const __m128i*>(h + k));  // a kernel row is aligned
        sum = _mm_add_epi32(sum, _mm_madd_epi16(xs, hs));
    }
    return sum;
}

// Four outputs' partial sums added up together, one output a lane: the
// same integer totals as one at a time, in fewer steps.
__m128i SumEach(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// One output's kTaps products as eight partial sums.
__attribute__((target("avx2"), always_inline)) inline __m256i ProductsAvx2(const std::int16_t* x,
                                                                           const std::int16_t* h) {
    static_assert(RateConverter::kTaps == 32, "two sixteens of taps");
    const auto* const xs = reinterpret_cast<const __m256i*>(x);
    const auto* const hs = reinterpret_cast<const __m256i*>(h);
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_loadu_si256(xs), _mm256_loadu_si256(hs)),
                            _mm256_madd_epi16(_mm256_loadu_si256(xs + 1), _mm256_loadu_si256(hs + 1)));
}

// Eight outputs' partial sums added up together, one output a lane.
__attribute__((target("avx2"), always_inline)) inline __m256i SumEachAvx2(const __m256i (&sums)[8]) {
    const __m256i ab = _mm256_hadd_epi32(sums[0], sums[1]);
    const __m256i cd = _mm256_hadd_epi32(sums[2], sums[3]);
    const __m256i ef = _mm256_hadd_epi32(sums[4], sums[5]);
    const __m256i gh = _mm256_hadd_epi32(sums[6], sums[7]);
    // Each output's sums of its low and of its high four lanes, four outputs a half.
    const __m256i abcd = _mm256_hadd_epi32(ab, cd);
    const __m256i efgh = _mm256_hadd_epi32(ef, gh);
    return _mm256_add_epi32(_mm256_permute2x128_si256(abcd, efgh, 0x20),
                            _mm256_permute2x128_si256(abcd, efgh, 0x31));
}

#endif
}  // namespace

RateConverter::RateConverter(int inputRate, int outputRate, bool allowAvx2)
    : avx2_(allowAvx2 && HasAvx2()),
      inputRate_(static_cast<std::uint32_t>(std::max(inputRate, 1))),
      outputRate_(static_cast<std::uint32_t>(std::max(outputRate, 1))),
      kernel_(MakeKernel(kCutoffShare * std::min(inputRate_, outputRate_) / inputRate_)),
      latency_(static_cast<int>(std::lround(kTaps / 2.0 * outputRate_ / inputRate_))),
      window_(kTaps, 0) {
    // The advance of inputRate_ / outputRate_ input samples: whole ones,
    // then the rest in kPhases, then what is left of that.
    stepEnd_ = inputRate_ / outputRate_;
    const std::uint64_t rest = std::uint64_t{inputRate_ % outputRate_} * kPhases;
    stepPhase_ = static_cast<std::uint32_t>(rest / outputRate_);
    stepRest_ = static_cast<std::uint32_t>(rest % outputRate_);
}

// Coefficient k of phase p weighs input sample end - (kTaps - 1) + k for an
// output at time end + p / kPhases, read kTaps / 2 samples late.
RateConverter::Kernel RateConverter::MakeKernel(double cutoff) {
    Kernel kernel{};
    constexpr double kUnit = 1 << kUnitShift;
    const WindowedSinc impulse(kTaps / 2.0, cutoff, kBeta);
    // Tap k of phase p and tap kTaps - 1 - k of phase kPhases - p lie at
    // exactly opposite times from the impulse's centre, where it is the same
    // to the bit: half of the phases are computed, the others mirror them.
    for (int phase = 0; phase <= kPhases / 2; ++phase) {
        const double f = static_cast<double>(phase) / kPhases;
        for (int k = 0; k < kTaps; ++k) {
            const double u = (kTaps / 2 - 1) + f - k;
            const auto tap = static_cast<std::int16_t>(std::lround(impulse(u) * kUnit));
            kernel[static_cast<std::size_t>(phase)][static_cast<std::size_t>(k)] = tap;
            if (phase > 0 && phase < kPhases / 2) {
                kernel[static_cast<std::size_t>(kPhases - phase)][static_cast<std::size_t>(kTaps - 1 - k)] =
                    tap;
            }
        }
    }
    // Exactly unit gain at 0 Hz, so a standing level comes out unchanged.
    for (auto& taps : kernel) {
        int total = 0;
        for (const std::int16_t tap : taps) total += tap;
        taps[kTaps / 2] = static_cast<std::int16_t>(taps[kTaps / 2] + (1 << kUnitShift) - total);
    }
    return kernel;
}

int RateConverter::InputsFor(int count) const {
    if (count <= 0) return 0;
    // The last output's window ends at the input sample its time falls after.
    const std::uint64_t fraction = (std::uint64_t{phase_} * outputRate_ + phaseRest_) / kPhases;
    const std::uint64_t steps = fraction + static_cast<std::uint64_t>(count - 1) * inputRate_;
    const std::int64_t lastEnd = end_ + static_cast<std::int64_t>(steps / outputRate_);
    return static_cast<int>(std::max<std::int64_t>(lastEnd + 1 - fed_, 0));
}

void RateConverter::Convert(const std::int16_t* input, int inputCount, std::int32_t* out, int count) {
    // window_[0] holds input sample fed_ - kTaps: the next output's window
    // may end at the last sample fed before.
    window_.insert(window_.end(), input, input + inputCount);
    const std::int16_t* const start = window_.data() + (end_ - (kTaps - 1) - (fed_ - kTaps));
    fed_ += inputCount;
    Walk walk{&kernel_, start, phase_, phaseRest_, outputRate_, stepEnd_, stepPhase_, stepRest_};
    int n = 0;
    if (Silent(window_)) {
        // Every product is 0: only the time moves on, all at once.
        std::fill(out, out + count, 0);
        const auto outputs = static_cast<std::uint64_t>(count);
        const std::uint64_t rests = std::uint64_t{walk.rest} + std::uint64_t{walk.stepRest} * outputs;
        const std::uint64_t phases =
            std::uint64_t{walk.phase} + std::uint64_t{walk.stepPhase} * outputs + rests / walk.outputRate;
        walk.rest = static_cast<std::uint32_t>(rests % walk.outputRate);
        walk.phase = static_cast<std::uint32_t>(phases % kPhases);
        walk.x += std::uint64_t{walk.stepEnd} * outputs + phases / kPhases;
        n = count;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (avx2_) n += ConvertEightsAvx2(walk, out + n, count - n);
#endif
#if defined(__SSE2__)
    for (; n + 4 <= count; n += 4) {
        const std::int16_t* w[4];
        const std::int16_t* h[4];
        for (int i = 0; i < 4; ++i) h[i] = walk.Next(w[i]);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + n),
            SumEach(Products(w[0], h[0]), Products(w[1], h[1]), Products(w[2], h[2]), Products(w[3], h[3])));
    }
#endif
    for (; n < count; ++n) {
        const std::int16_t* w = nullptr;
        const std::int16_t* h = walk.Next(w);
        std::int32_t sum = 0;
        for (int k = 0; k < kTaps; ++k) sum += w[k] * h[k];
        out[n] = sum;
    }
    end_ += walk.x - start;
    phase_ = walk.phase;
    phaseRest_ = walk.rest;
    // Keep what the next call's first outputs still look back on.
    window_.erase(window_.begin(), window_.end() - kTaps);
}

#if defined(__x86_64__) || defined(__i386__)
// Eight outputs a turn, the walk in locals.
__attribute__((target("avx2"))) int RateConverter::ConvertEightsAvx2(Walk& walk, std::int32_t* out,
                                                                     int count) {
    Walk local = walk;
    int n = 0;
    for (; n + 8 <= count; n += 8) {
        __m256i sums[8];
        for (__m256i& sum : sums) {
            const std::int16_t* w = nullptr;
            const std::int16_t* const h = local.Next(w);
            sum = ProductsAvx2(w, h);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), SumEachAvx2(sums));
    }
    walk = local;
    return n;
}
#endif
