#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/band_limited_steps.h"
#include "sound/saturating_add.h"
#include "sound/step_track.h"

// The run loops of the Namco 106, FME-7 and VRC6 walk from one level change
// of a channel to the next instead of making every sample. A channel tells
// a sink each change: the sample of the run it happens in, when within that
// sample (for the clean output) and the new level. The first thing a channel
// tells is its level from the start of the run (sample 0, at the sink's
// WritePhase): a level that differs there is the work of the write that
// began the run, and the clean output puts it at that write's time within
// the sample.
//
// Every sink also keeps the channel's peak as the meters read it: the
// largest level the channel had at the end of any sample of the run.
namespace chips {

// The largest level standing at the end of a sample, kept as the changes come.
class HeardPeak {
public:
    // The level changes to `level` in `sample`; `before` stood until then.
    void Change(int sample, int before) {
        if (sample > from_) peak_ = std::max(peak_, before);
        from_ = sample;
    }
    // The peak over the run, `last` standing at its end.
    int Of(int last) const { return std::max(peak_, last); }

private:
    int peak_ = INT_MIN;
    int from_ = 0;
};

// The exact samples of a run made from the level changes of the channels:
// each change adds its difference at its sample, and one running sum over the
// run gives every sample. The work is per change, plus one pass over the run;
// a run without a change after its first sample is one fill.
//
// The sums are taken modulo 2^16: the channels' levels add up to 16 bits at
// most on these chips, so every sample comes out whole however the
// differences on the way wrap, and eight samples are summed at a time.
class LevelDeltas {
public:
    static constexpr int kMaxRun = 1024;

    // A new run of `count` samples, 1 to kMaxRun.
    void Begin(int count) {
        if (changed_) std::fill_n(deltas_.begin(), count_, std::int16_t{0});
        changed_ = false;
        start_ = 0;
        count_ = count;
    }
    void Add(int sample, int delta) {
        if (sample == 0) {
            start_ += delta;
            return;
        }
        std::int16_t& at = deltas_[static_cast<std::size_t>(sample)];
        at = static_cast<std::int16_t>(at + delta);
        changed_ = true;
    }

    // The run's samples added to `out`, clamped to 16 bits; a silent run adds nothing.
    void AddTo(std::int16_t* out) const {
        if (!changed_ && start_ == 0) return;
        std::array<std::int16_t, kMaxRun> samples;
        Sum(samples.data());
        AddSaturated(out, samples.data(), count_);
    }

    // The run's samples: the running sum of the differences.
    void Sum(std::int16_t* out) const {
        const auto start = static_cast<std::int16_t>(start_);
        if (!changed_) {
            std::fill_n(out, count_, start);
            return;
        }
        int i = 0;
        std::int16_t level = start;
#if defined(__SSE2__)
        // Within eight lanes: each adds the ones before it in three shifted adds.
        __m128i levels = _mm_set1_epi16(start);
        for (; i + 8 <= count_; i += 8) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas_.data() + i));
            x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
            x = _mm_add_epi16(x, levels);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
            levels = _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);  // the last lane in every lane
        }
        level = static_cast<std::int16_t>(_mm_cvtsi128_si32(levels));
#endif
        for (; i < count_; ++i) {
            level = static_cast<std::int16_t>(level + deltas_[static_cast<std::size_t>(i)]);
            out[i] = level;
        }
    }

private:
    std::array<std::int16_t, kMaxRun> deltas_{};  // entry 0 stays 0: the first sample is `start_`
    bool changed_ = false;                        // whether an entry is not 0
    int start_ = 0;
    int count_ = 0;
};

// One channel's changes into a LevelDeltas: a sample holds the level the
// channel has at the end of it, so changes within one sample add up to the last.
class ExactLevels {
public:
    static constexpr bool kTimed = false;  // the time within a sample is not needed

    // `metering`: whether Peak is read.
    ExactLevels(LevelDeltas& deltas, bool metering) : deltas_(deltas), metering_(metering) {}

    void Set(int sample, int /*phase*/, int level) {
        if (level == level_) return;
        if (metering_) peak_.Change(sample, level_);
        deltas_.Add(sample, level - level_);
        level_ = level;
    }
    // The run's levels start at its first sample, whatever the time of the write before them.
    static constexpr int WritePhase() { return 0; }
    // The same at `part` / `whole` of the sample.
    void SetAt(int sample, std::int64_t /*part*/, std::int64_t /*whole*/, int level) {
        Set(sample, 0, level);
    }

    int Peak() const { return peak_.Of(level_); }

private:
    LevelDeltas& deltas_;
    bool metering_;
    int level_ = 0;
    HeardPeak peak_;
};

// One channel's changes as band-limited steps at their times, through a
// copy of the channel's StepTrack (which costs nothing for a level it
// already has); `first` is the block sample the run starts at. The copy
// lets a run loop hold the sink in locals, the level in a register across
// the steps; the block loop takes Track() back after the run.
class CleanLevels {
public:
    static constexpr bool kTimed = true;

    // `metering`: whether Peak is read. `writePhase`: when within the run's
    // first sample the write that began the run fell, in
    // BandLimitedSteps::kPhases (0 when none did).
    CleanLevels(const StepTrack& track, BandLimitedSteps& steps, int first, bool metering, int writePhase = 0)
        : track_(track), steps_(&steps), first_(first), writePhase_(writePhase), metering_(metering) {}

    void Set(int sample, int phase, int level) {
        if (metering_ && level != track_.Level()) peak_.Change(sample, track_.Level());
        track_.Step(*steps_, first_ + sample, phase, level);
    }
    // Set for a level other than the track's, after the run's first Set.
    void Move(int sample, int phase, int level) {
        if (metering_) peak_.Change(sample, track_.Level());
        track_.Move(*steps_, first_ + sample, phase, level);
    }
    // Where the run's first level goes in its first sample: at the write that began the run.
    int WritePhase() const { return writePhase_; }
    // The same at `part` / `whole` of the sample (both above 0), its phase
    // worked out only for a change: the phase BandLimitedSteps::PhaseOf
    // gives, in integers.
    void SetAt(int sample, std::int64_t part, std::int64_t whole, int level) {
        if (level == track_.Level()) return;
        const std::int64_t phase = part * BandLimitedSteps::kPhases / whole;
        Set(sample, static_cast<int>(std::min<std::int64_t>(phase, BandLimitedSteps::kPhases - 1)), level);
    }

    int Peak() const { return peak_.Of(track_.Level()); }
    // The channel's track as the run has left it.
    const StepTrack& Track() const { return track_; }

private:
    StepTrack track_;
    BandLimitedSteps* steps_;
    int first_;
    int writePhase_;
    bool metering_;
    HeardPeak peak_;
};

}  // namespace chips
