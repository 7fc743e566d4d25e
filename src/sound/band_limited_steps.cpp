#include "sound/band_limited_steps.h"

#include <algorithm>
#include <array>

#include "sound/windowed_sinc.h"

namespace {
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
// Made by the compiler: a clean output starts without computing it.
constexpr BandLimitedSteps::KernelTable BandLimitedSteps::MakeKernel() {
    constexpr int kGrid = kTaps * kPhases;
    constexpr double kHalf = kTaps / 2.0;
    // The impulse at the grid's midpoints, which lie in pairs either side
    // of its centre at exactly opposite times: it is even to the bit (SinPi
    // is odd), so half of them are computed. (That also keeps the work in
    // what compilers allow a constant expression by default.)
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
