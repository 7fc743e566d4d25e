#include "sound/rate_converter.h"

#include <algorithm>
#include <cmath>

#include "sound/windowed_sinc.h"

#if defined(__SSE2__)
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
}  // namespace

RateConverter::RateConverter(int inputRate, int outputRate)
    : inputRate_(static_cast<std::uint32_t>(std::max(inputRate, 1))),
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
    const std::int16_t* x = window_.data() + (end_ - (kTaps - 1) - (fed_ - kTaps));
    const std::int16_t* const start = x;
    fed_ += inputCount;
    // In locals, which the stores to `out` cannot be taken to change.
    const std::uint32_t outputRate = outputRate_;
    const std::uint32_t stepEnd = stepEnd_;
    const std::uint32_t stepPhase = stepPhase_;
    const std::uint32_t stepRest = stepRest_;
    std::uint32_t phase = phase_;
    std::uint32_t rest = phaseRest_;
    // The next output's window and kernel, then on to the one after.
    const auto next = [&](const std::int16_t*& window) {
        const std::int16_t* kernel = kernel_[phase].data();
        window = x;
        rest += stepRest;
        phase += stepPhase;
        if (rest >= outputRate) {
            rest -= outputRate;
            ++phase;
        }
        x += stepEnd;
        if (phase >= kPhases) {
            phase -= kPhases;
            ++x;
        }
        return kernel;
    };
    int n = 0;
    if (Silent(window_)) {
        // Every product is 0: only the time moves on, all at once.
        std::fill(out, out + count, 0);
        const std::uint64_t rests =
            std::uint64_t{rest} + std::uint64_t{stepRest} * static_cast<std::uint64_t>(count);
        const std::uint64_t phases = std::uint64_t{phase} +
                                     std::uint64_t{stepPhase} * static_cast<std::uint64_t>(count) +
                                     rests / outputRate;
        rest = static_cast<std::uint32_t>(rests % outputRate);
        phase = static_cast<std::uint32_t>(phases % kPhases);
        x += std::uint64_t{stepEnd} * static_cast<std::uint64_t>(count) + phases / kPhases;
        n = count;
    }
#if defined(__SSE2__)
    for (; n + 4 <= count; n += 4) {
        const std::int16_t* w[4];
        const std::int16_t* h[4];
        for (int i = 0; i < 4; ++i) h[i] = next(w[i]);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + n),
            SumEach(Products(w[0], h[0]), Products(w[1], h[1]), Products(w[2], h[2]), Products(w[3], h[3])));
    }
#endif
    for (; n < count; ++n) {
        const std::int16_t* w = nullptr;
        const std::int16_t* h = next(w);
        std::int32_t sum = 0;
        for (int k = 0; k < kTaps; ++k) sum += w[k] * h[k];
        out[n] = sum;
    }
    end_ += x - start;
    phase_ = phase;
    phaseRest_ = rest;
    // Keep what the next call's first outputs still look back on.
    window_.erase(window_.begin(), window_.end() - kTaps);
}
