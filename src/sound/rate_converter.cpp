#include "sound/rate_converter.h"

#include <algorithm>
#include <cmath>

#include "sound/windowed_sinc.h"

namespace {
// The cut-off as a share of the lower rate: a little below half of it, so
// that the window's transition is mostly done before anything could fold back.
constexpr double kCutoffShare = 0.45;
constexpr double kBeta = 7.0;
}  // namespace

RateConverter::RateConverter(int inputRate, int outputRate)
    : inputRate_(static_cast<std::uint32_t>(std::max(inputRate, 1))),
      outputRate_(static_cast<std::uint32_t>(std::max(outputRate, 1))),
      kernel_(MakeKernel(kCutoffShare * std::min(inputRate_, outputRate_) / inputRate_)),
      latency_(static_cast<int>(std::lround(kTaps / 2.0 * outputRate_ / inputRate_))),
      window_(kTaps, 0) {}

// Coefficient k of phase p weighs input sample end - (kTaps - 1) + k for an
// output at time end + p / kPhases, read kTaps / 2 samples late.
RateConverter::Kernel RateConverter::MakeKernel(double cutoff) {
    Kernel kernel{};
    constexpr double kUnit = 1 << kUnitShift;
    for (int phase = 0; phase < kPhases; ++phase) {
        auto& taps = kernel[static_cast<std::size_t>(phase)];
        const double f = static_cast<double>(phase) / kPhases;
        int total = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double u = (kTaps / 2 - 1) + f - k;
            taps[static_cast<std::size_t>(k)] =
                static_cast<std::int16_t>(std::lround(WindowedSinc(u, kTaps / 2.0, cutoff, kBeta) * kUnit));
            total += taps[static_cast<std::size_t>(k)];
        }
        // Exactly unit gain at 0 Hz, so a standing level comes out unchanged.
        taps[kTaps / 2] = static_cast<std::int16_t>(taps[kTaps / 2] + (1 << kUnitShift) - total);
    }
    return kernel;
}

int RateConverter::InputsFor(int count) const {
    if (count <= 0) return 0;
    // The last output's window ends at the input sample its time falls after.
    const std::uint64_t steps =
        static_cast<std::uint64_t>(fraction_) + static_cast<std::uint64_t>(count - 1) * inputRate_;
    const std::int64_t lastEnd = end_ + static_cast<std::int64_t>(steps / outputRate_);
    return static_cast<int>(std::max<std::int64_t>(lastEnd + 1 - fed_, 0));
}

void RateConverter::Convert(const std::int16_t* input, int inputCount, std::int32_t* out, int count) {
    // window_[0] holds input sample fed_ - kTaps: the next output's window
    // may end at the last sample fed before.
    window_.insert(window_.end(), input, input + inputCount);
    const std::int64_t first = fed_ - kTaps;
    fed_ += inputCount;
    for (int n = 0; n < count; ++n) {
        const std::int16_t* x = window_.data() + (end_ - (kTaps - 1) - first);
        const auto phase = static_cast<std::size_t>(std::uint64_t{fraction_} * kPhases / outputRate_);
        const std::int16_t* h = kernel_[phase].data();
        std::int32_t sum = 0;
        for (int k = 0; k < kTaps; ++k) sum += x[k] * h[k];
        out[n] = sum;
        fraction_ += inputRate_;
        while (fraction_ >= outputRate_) {
            fraction_ -= outputRate_;
            ++end_;
        }
    }
    // Keep what the next call's first outputs still look back on.
    window_.erase(window_.begin(), window_.end() - kTaps);
}
