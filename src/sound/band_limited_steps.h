#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/step_and_run.h"
#include "sound/step_kernel.h"

// One accumulation buffer of band-limited steps shared by every channel of
// the clean output. A channel says where its level changes (a sample of the
// block and the fraction into it) and by how much; the buffer adds the
// change's band-limited step, spread over kTaps samples, as differences.
// Reading integrates them back into levels. Work is done per level change,
// not per sample, and nothing above half the sample rate folds back.
//
// Everything comes out kDelay samples late: the kernel is centred on the
// change, and the samples before it are already in the buffer by then.
//
// How to give changes, cheapest first:
// - AddDirect, AddDirectLevels (in the channels' units) and AddDirectUnits,
//   AddDirectUnitLevels (in 1 << kUnitShift of them): output that is
//   already smooth or already band-limited (FM, an interpolated wave,
//   levels averaged over each sample). One add per change, no kernel; the
//   change lands where a step at phase 0 of the same sample is half way.
// - AddStep(sample, phase, delta): a band-limited step, 32 taps (15
//   instructions inline with AVX2, a call of about 51 without). A run loop that knows its own
//   timing gives the phase directly (in kPhases of a sample, or as a time
//   in 1 / kPhases of a sample split with kPhaseBits).
// - PhaseOf(part, whole): the phase from a fraction, for callers that only
//   know the change's time as a ratio; it costs a division per step.
// StepTrack keeps one channel's last level on top of these. The reader
// takes the block's changes (Changes, then Skip) or its levels (Read).
class BandLimitedSteps {
public:
    static constexpr int kPhaseBits = 8;
    static constexpr int kPhases = 1 << kPhaseBits;  // step times within a sample
    static constexpr int kTaps = kStepKernelTaps;
    static constexpr int kUnitShift = 14;  // a delta of 1 adds up to 1 << kUnitShift
    // Samples from a change to the point where its step is half way.
    static constexpr int kDelay = kTaps / 2 - 1;

    // Room for blocks of up to `maxBlock` samples.
    explicit BandLimitedSteps(int maxBlock);

    int MaxBlock() const { return maxBlock_; }

    // A level change of `delta` at sample `sample` of the block (0 to the
    // block's size - 1) plus `phase` / kPhases of a sample.
    void AddStep(int sample, int phase, int delta) {
        std::int32_t* const at = deltas_.data() + sample + flip_;
        flip_ ^= span_;
        const std::int32_t* const taps = (*kernel_)[static_cast<std::size_t>(phase)].data();
        if (avx2_) [[likely]] {
            AddKernelAvx2Inline(at, taps, delta);
        } else {
            addKernel_(at, taps, delta);
        }
    }

    // AddStep for a run loop that adds many: a copy of what a step needs,
    // which the loop keeps in registers (AddStep loads it from the buffer
    // again after every step, whose stores might have changed it). Valid
    // while the buffer is.
    class Adder {
    public:
        // A step at `at`, a place in one of the buffer's ways (see Ways;
        // From(sample) is where sample `sample` of the first way's changes
        // are). For a run loop that asked once whether the processor has
        // AVX2 (Avx2()), AddStepAvx2At, without asking again.
        void AddStepAt(std::int32_t* at, int phase, int delta) const {
            const std::int32_t* const taps = kernel_[phase].data();
            if (avx2_) [[likely]] {
                AddKernelAvx2Inline(at, taps, delta);
            } else {
                addKernel_(at, taps, delta);
            }
        }
        void AddStepAvx2At(std::int32_t* at, int phase, int delta) const {
            AddKernelAvx2Inline(at, kernel_[phase].data(), delta);
        }
        bool Avx2() const { return avx2_; }
        std::int32_t* From(int sample) const { return deltas_ + sample; }
        // From a place in the first way to the same place in the second.
        std::ptrdiff_t Span() const { return span_; }

        // AddDirect into a way, given at its sample 0 (see Ways::Last).
        static void AddDirectAt(std::int32_t* way, int sample, int delta) {
            way[sample + kDelay] += delta * (1 << kUnitShift);
        }

        // AddStepAndRun, through the same pointers.
        void AddStepAndRun(int sample, int phase, int delta, const std::int32_t* changes, int count) const {
            static_assert(kStepRunOffset == kDelay + 1, "the run starts at the step's next sample");
            std::int32_t* const at = deltas_ + sample;
            const std::int32_t* const taps = kernel_[phase].data();
            const std::int32_t* const mask =
                kRunMasks.data() + kStepRun - (count < kStepRun ? count : kStepRun);
            if (avx2_) [[likely]] {
                if (count <= kStepShortRun) {
                    AddKernelAndShortRunAvx2Inline(at, taps, delta, changes, mask);
                } else {
                    AddKernelAndRunAvx2Inline(at, taps, delta, changes, mask);
                }
            } else {
                AddKernelAndRunPortable(at, taps, delta, changes, mask);
            }
        }

    private:
        friend class BandLimitedSteps;
        using Taps = std::array<std::int32_t, kTaps>;
        Adder(std::int32_t* deltas, std::ptrdiff_t span, const Taps* kernel, bool avx2,
              AddKernelFunction* addKernel)
            : deltas_(deltas), span_(span), kernel_(kernel), avx2_(avx2), addKernel_(addKernel) {}

        std::int32_t* deltas_;
        std::ptrdiff_t span_;
        const Taps* kernel_;  // each phase's taps
        bool avx2_;
        AddKernelFunction* addKernel_;
    };
    // Where a run's steps go: the buffer's two ways in turn, so that a
    // step's adds need not wait for the stores of the one before (they
    // overlap it, and a processor cannot pass on part of a wide store).
    // The ways are added together before the block is read.
    class Ways {
    public:
        explicit Ways(const Adder& adder) : way_(adder.From(0)), flip_(adder.Span()) {}
        std::int32_t* Next(int sample) {
            std::int32_t* const at = way_ + sample;
            way_ += flip_;
            flip_ = -flip_;
            return at;
        }
        // The last step's way, at its sample 0 (before any step, the second
        // way): a small change added there lies within that step's stores,
        // which pass it on at once.
        std::int32_t* Last() const { return way_ + flip_; }

    private:
        std::int32_t* way_;
        std::ptrdiff_t flip_;  // to the other way
    };

    Adder StepAdder() { return Adder(deltas_.data(), span_, kernel_->data(), avx2_, addKernel_); }

    // AddStep, and with it AddDirectUnits for the first `count` of the
    // kStepRun changes at `changes`, one a sample from `sample + 1` on (a
    // `count` past kStepRun takes them all); all kStepRun of them must be
    // readable, and the samples of the first `count` in the block. For a
    // level that steps, then moves every sample in a known shape: one pass
    // over the buffer.
    static constexpr int kStepRun = kStepRunLength;
    void AddStepAndRun(int sample, int phase, int delta, const std::int32_t* changes, int count) {
        StepAdder().AddStepAndRun(sample, phase, delta, changes, count);
    }

    // A level change of `delta` (at most 65535 either way) that needs no
    // band-limiting, at sample `sample` of the block.
    void AddDirect(int sample, int delta) {
        deltas_[static_cast<std::size_t>(sample + kDelay)] += delta * (1 << kUnitShift);
    }

    // The levels of `count` samples from `sample` on, each for its whole
    // sample and needing no band-limiting, after a level of `before`.
    void AddDirectLevels(int sample, const std::int16_t* levels, int count, int before) {
        std::int32_t* at = deltas_.data() + sample + kDelay;
        at[0] += (levels[0] - before) * (1 << kUnitShift);
        if (avx2_) {
            AddLevelChangesAvx2(at, levels, count, kUnitShift);
        } else {
            AddLevelChangesPortable(at, levels, count, kUnitShift);
        }
    }

    // A change of an already band-limited stream, in 1 << kUnitShift units,
    // landing where a step at phase 0 of `sample` is half way. A stream that
    // comes late may give it up to kDelay samples before the block's first.
    void AddDirectUnits(int sample, std::int32_t change) {
        deltas_[static_cast<std::size_t>(sample + kDelay)] += change;
    }

    // Where AddDirect's change for sample `sample` goes, for a run loop that
    // adds a stretch of such changes itself (in 1 << kUnitShift units).
    std::int32_t* DirectChanges(int sample) { return deltas_.data() + sample + kDelay; }

    // AddDirectUnits for the first `count` of the kUnitRun changes at
    // `changes`, one a sample from `sample` on (a `count` past kUnitRun takes
    // them all); all kUnitRun of them must be readable, and the samples of
    // the first `count` in the block. A fixed-size pass, four lanes at a
    // time, for a run loop that reads a known shape's changes from a table.
    static constexpr int kUnitRun = 16;
    void AddDirectUnitRun(int sample, const std::int32_t* changes, int count) {
        static_assert(kDelay + kUnitRun <= kTaps + 1,
                      "a run from the block's last sample stays in the buffer");
        std::int32_t* at = deltas_.data() + sample + kDelay;
        const std::int32_t* mask = kRunMasks.data() + kStepRun - (count < kUnitRun ? count : kUnitRun);
#if defined(__SSE2__)
        for (int i = 0; i < kUnitRun; i += 4) {
            const __m128i taken =
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(changes + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i)));
            auto* to = reinterpret_cast<__m128i*>(at + i);
            _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), taken));
        }
#else
        for (int i = 0; i < kUnitRun; ++i) at[i] += changes[i] & mask[i];
#endif
    }

    // AddDirectUnits for the levels of `count` samples from `sample` on,
    // after a level of `before`.
    void AddDirectUnitLevels(int sample, const std::int32_t* levels, int count, std::int32_t before) {
        std::int32_t* at = deltas_.data() + sample + kDelay;
        at[0] += levels[0] - before;
        for (int i = 1; i < count; ++i) at[i] += levels[i] - levels[i - 1];
    }

    // A slope: `slope` (in 1 << kUnitShift of a level a sample) added to the
    // `count` changes from `sample` on, landing as AddDirectUnits does. A
    // channel whose output is a straight line between corners gives it so:
    // an eighth of the adds of a
    // sample's eight at a time, no kernel.
    void AddSlope(int sample, int count, std::int32_t slope);

    // The band-limited part of a corner: the slope changes by `change` (in
    // AddSlope's units) at `fraction` (0 to 1) into sample `sample`, for a
    // channel that gives the new slope from that sample's change on with
    // AddSlope (the naive corner at the sample's end). The 32 taps are the
    // slope's band-limited step integrated over each sample, less the naive
    // corner; they add up to exactly `sum`, which the caller gives from the
    // level it aims at (about -fraction * change: where the line bends
    // within the sample).
    void AddCorner(int sample, double fraction, std::int32_t change, std::int64_t sum);

    // The block's `count` levels in turn, each handed to `use(level)` (in
    // the channels' units), then the buffer moves on by `count` samples.
    template <class Use>
    void Read(int count, Use&& use) {
        Fold(count);
        for (int i = 0; i < count; ++i) {
            sum_ += deltas_[static_cast<std::size_t>(i)];
            use(static_cast<double>(sum_) * (1.0 / (1 << kUnitShift)));
        }
        Shift(count);
    }

    // The block's first `count` changes of level (in 1 << kUnitShift of the
    // channels' units; level i is level i - 1 plus change i), for a reader
    // that works on changes; Skip(count) moves on past them.
    const std::int32_t* Changes() {
        Fold(maxBlock_);
        return deltas_.data();
    }
    void Skip(int count);

    // Changes and Skip in one pass: `take(changes, more, count)` reads the
    // block's first `count` changes, each changes[i] plus more[i] (the two
    // ways, which it adds as it reads them), sets both to 0 and returns
    // their sum (wrapped to 32 bits, as Skip sums them); then the buffer
    // moves on.
    template <class Take>
    void TakeChanges(int count, Take&& take) {
        FoldPast(count);
        const std::int32_t moved = take(deltas_.data(), deltas_.data() + span_, count);
        sum_ += moved;
        MoveOn(count);
    }

    // The level moves by `delta` at once, from the block's first sample on:
    // where a channel's output starts. A reader of Changes takes it as the
    // level the output rests at.
    void Settle(int delta) {
        sum_ += static_cast<std::int64_t>(delta) << kUnitShift;
    }

    // Fraction `part` / `whole` of a sample in kPhases, rounded down and
    // kept within the sample (in floating point: a division of 64-bit
    // integers would cost more than the step).
    static int PhaseOf(std::int64_t part, std::int64_t whole) {
        if (part <= 0 || whole <= 0) return 0;
        const double phase = static_cast<double>(part) * kPhases / static_cast<double>(whole);
        return phase >= kPhases - 1 ? kPhases - 1 : static_cast<int>(phase);
    }

private:
    // Past the last block's taps: room for a step's run from the block's last sample (it adds 0 there).
    static constexpr int kRunRoom = kStepRunOffset + kStepRun - kTaps;
    // kStepRun lanes kept (all bits set), then kStepRun dropped: the mask
    // of a run of n changes starts n lanes before the middle.
    static constexpr std::array<std::int32_t, 2 * kStepRun> kRunMasks = [] {
        std::array<std::int32_t, 2 * kStepRun> masks{};
        for (int i = 0; i < kStepRun; ++i) masks[static_cast<std::size_t>(i)] = -1;
        return masks;
    }();

    // Each phase's taps, in 32 bits as the step kernel's variants take them.
    using KernelTable = std::array<std::array<std::int32_t, kTaps>, kPhases>;
    static constexpr KernelTable MakeKernel();
    static const KernelTable& Kernel();
    // Each phase's corner taps for a slope change of 1, phases 0 to kPhases
    // (the last one a whole sample on) so that a time between two phases
    // interpolates; made on the first corner.
    // In floats: four taps to an instruction, and closer than the rounding
    // to whole units needs.
    using CornerTable = std::array<std::array<float, kTaps>, kPhases + 1>;
    static const CornerTable& Corners();
    void Shift(int count);
    void MoveOn(int count);
    // The second way's changes of a block of `count` into the first, before it is read.
    void Fold(int count);
    // Fold past the block's `count` changes alone: the taps that reach into the next block.
    void FoldPast(int count);
    // Fold's changes from the block's sample `from` on.
    void FoldFrom(int from, int count);

    const KernelTable* kernel_;
    bool avx2_;                     // steps go in inline, levels eight at a time
    AddKernelFunction* addKernel_;  // else through the best other variant
    int maxBlock_;
    std::ptrdiff_t span_;  // one way's length: a block and the taps past it
    // The two ways, each span_ long, which add up to the changes.
    std::vector<std::int32_t> deltas_;
    std::ptrdiff_t flip_ = 0;  // where AddStep's next way starts: 0 or span_
    std::int64_t sum_ = 0;
};
