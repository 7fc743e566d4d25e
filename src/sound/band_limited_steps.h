#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One accumulation buffer of band-limited steps shared by every channel of
// the clean output. A channel says where its level changes (a sample of the
// block and the fraction into it) and by how much; the buffer adds the
// change's band-limited step, spread over kTaps samples, as differences.
// Reading integrates them back into levels. Work is done per level change,
// not per sample, and nothing above half the sample rate folds back.
//
// The steps come out kTaps / 2 samples late: the kernel is centred on the
// change, and the samples before it are already in the buffer by then.
class BandLimitedSteps {
public:
    static constexpr int kPhases = 256;  // step times within a sample
    static constexpr int kTaps = 32;
    static constexpr int kUnitShift = 14;  // a delta of 1 adds up to 1 << kUnitShift

    // Room for blocks of up to `maxBlock` samples.
    explicit BandLimitedSteps(int maxBlock);

    int MaxBlock() const { return maxBlock_; }

    // A level change of `delta` at sample `sample` of the block (0 to the
    // block's size - 1) plus `phase` / kPhases of a sample.
    void AddStep(int sample, int phase, int delta) {
        // 16 by 16 bits a product, which vectorises without wider multiplies;
        // a change wider than that goes in as two halves.
        if (delta > 32767 || delta < -32767) {
            AddStep(sample, phase, delta / 2);
            delta -= delta / 2;
        }
        const auto change = static_cast<std::int16_t>(delta);
        const std::int16_t* kernel = (*kernel_)[static_cast<std::size_t>(phase)].data();
        std::int32_t* at = deltas_.data() + sample;
        for (int tap = 0; tap < kTaps; ++tap) at[tap] += change * kernel[tap];
    }

    // A change of an already band-limited stream, in 1 << kUnitShift units,
    // landing where a step at phase 0 of `sample` is half way. A stream that
    // comes late may give it up to kDelay samples before the block's first.
    void AddDirectUnits(int sample, std::int32_t change) {
        deltas_[static_cast<std::size_t>(sample + kDelay)] += change;
    }
    static constexpr int kDelay = kTaps / 2 - 1;

    // The block's `count` levels in turn, each handed to `use(level)` (in
    // the channels' units), then the buffer moves on by `count` samples.
    template <class Use>
    void Read(int count, Use&& use) {
        for (int i = 0; i < count; ++i) {
            sum_ += deltas_[static_cast<std::size_t>(i)];
            use(static_cast<double>(sum_) * (1.0 / (1 << kUnitShift)));
        }
        Shift(count);
    }

    // The level moves by `delta` at once, from the block's first sample on:
    // where a channel's output starts.
    void Settle(int delta) { sum_ += static_cast<std::int64_t>(delta) << kUnitShift; }

    // Fraction `part` / `whole` of a sample in kPhases, rounded down and
    // kept within the sample (in floating point: a division of 64-bit
    // integers would cost more than the step).
    static int PhaseOf(std::int64_t part, std::int64_t whole) {
        if (part <= 0 || whole <= 0) return 0;
        const double phase = static_cast<double>(part) * kPhases / static_cast<double>(whole);
        return phase >= kPhases - 1 ? kPhases - 1 : static_cast<int>(phase);
    }

private:
    using KernelTable = std::array<std::array<std::int16_t, kTaps>, kPhases>;
    static const KernelTable& Kernel();
    void Shift(int count);

    const KernelTable* kernel_;
    int maxBlock_;
    std::vector<std::int32_t> deltas_;
    std::int64_t sum_ = 0;
};
