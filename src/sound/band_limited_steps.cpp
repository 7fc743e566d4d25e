#include "sound/band_limited_steps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sound/windowed_sinc.h"

namespace {
// Kaiser window shape: about 80 dB below the passband from 0.57 of the rate
// on, so a harmonic beyond half the rate is gone before it could fold back.
constexpr double kBeta = 8.0;
// Cut-off as a fraction of the sample rate, a little below half of it.
constexpr double kCutoff = 0.46;
}  // namespace

BandLimitedSteps::BandLimitedSteps(int maxBlock)
    : kernel_(&Kernel()),
      avx2_(HasAvx2()),
      addKernel_(BestAddKernel()),
      maxBlock_(std::max(maxBlock, 1)),
      deltas_(static_cast<std::size_t>(maxBlock_ + kTaps + kRunRoom), 0) {}

void BandLimitedSteps::Skip(int count) {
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
const BandLimitedSteps::KernelTable& BandLimitedSteps::Kernel() {
    alignas(32) static const KernelTable table = [] {
        constexpr int kGrid = kTaps * kPhases;
        constexpr double kHalf = kTaps / 2.0;
        const WindowedSinc impulse(kHalf, kCutoff, kBeta);
        std::vector<double> rise(kGrid + 1, 0.0);
        for (int m = 0; m < kGrid; ++m) {
            const double u = (m + 0.5) / kPhases - kHalf;
            rise[static_cast<std::size_t>(m + 1)] = rise[static_cast<std::size_t>(m)] + impulse(u) / kPhases;
        }
        const auto riseAt = [&](int m) { return rise[static_cast<std::size_t>(std::clamp(m, 0, kGrid))]; };
        KernelTable kernel{};
        constexpr double kUnit = 1 << kUnitShift;
        for (int phase = 0; phase < kPhases; ++phase) {
            std::array<std::int16_t, kTaps> taps{};
            int total = 0;
            double before = 0.0;
            for (int tap = 0; tap < kTaps; ++tap) {
                const double now = riseAt((tap + 1) * kPhases - phase);
                taps[static_cast<std::size_t>(tap)] =
                    static_cast<std::int16_t>(std::lround((now - before) * kUnit));
                total += taps[static_cast<std::size_t>(tap)];
                before = now;
            }
            taps[kTaps / 2] = static_cast<std::int16_t>(taps[kTaps / 2] + (1 << kUnitShift) - total);
            std::copy(taps.begin(), taps.end(), kernel[static_cast<std::size_t>(phase)].begin());
        }
        return kernel;
    }();
    return table;
}
