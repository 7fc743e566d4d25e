#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/band_limited_steps.h"
#include "sound/step_track.h"

// One channel's level changes through a block of the clean output, given as
// a sample of the block and a phase within it, in order. With the meters on
// it also keeps the channel's peak: the highest level standing at the end of
// a sample, as the exact output's samples would show it.
//
// It holds the channel's track by value, so that a run loop can take a copy
// into locals (the compiler keeps the level in a register across the steps)
// and give it back at the end; the device takes the track back after the block.
class ChannelSteps {
public:
    static constexpr int kSmallChange = 32;

    ChannelSteps(BandLimitedSteps& steps, const StepTrack& track, bool metering)
        : steps_(&steps), track_(track), metering_(metering) {}

    // The output is `level` from `phase` / BandLimitedSteps::kPhases of
    // sample `sample` on; `sample` never falls from one call to the next.
    void Set(int sample, int phase, int level) {
        Reach(sample);
        track_.Step(*steps_, sample, phase, level);
    }

    // The output is `level` from the start of sample `sample` on, where the
    // change may be a small one: one of at most kSmallChange goes in
    // directly, without a band-limited step. The DPCM moves the triangle's
    // loudness by 8 at a bit (4096 from top to bottom): the aliases of so
    // small a step lie far under both channels' own sound, and as the DPCM
    // plays these come once a sample.
    void Nudge(int sample, int level) {
        const int change = level - track_.Level();
        if (change > kSmallChange || change < -kSmallChange) {
            Set(sample, 0, level);
        } else {
            SetMean(sample, level);
        }
    }

    // Set for each of a run's level changes, which `run(set)` gives in
    // order as set(sample, phase, level): the same steps, but while no
    // meters are kept the buffer's pointers and the level stay in registers
    // through the run.
    template <class Run>
    void SetEach(Run&& run) {
        if (metering_ || !track_.Started()) {
            run([this](int sample, int phase, int level) { Set(sample, phase, level); });
            return;
        }
        // Asked once for the run, not at every step.
        const BandLimitedSteps::Adder adder = steps_->StepAdder();
        if (adder.Avx2()) {
            SetLean<true>(adder, run);
        } else {
            SetLean<false>(adder, run);
        }
    }

    // A lean run's step at `at`: with kAvx2 (only where the processor has
    // it) without asking again.
    template <bool kAvx2>
    static void AddLeanStep(const BandLimitedSteps::Adder& adder, std::int32_t* at, int phase, int delta) {
        if constexpr (kAvx2) {
            adder.AddStepAvx2At(at, phase, delta);
        } else {
            adder.AddStepAt(at, phase, delta);
        }
    }

    // A run's Set and Nudge while no meters are kept and the track has
    // started: the same changes, with the buffer's pointers and the level in
    // registers through the run. With kAvx2 (only where the processor has
    // it) the steps go in without asking again at each.
    template <bool kAvx2>
    class Lean {
    public:
        Lean(const BandLimitedSteps::Adder& adder, int level) : adder_(adder), ways_(adder), level_(level) {}
        void Set(int sample, int phase, int level) {
            if (level == level_) return;
            Step(sample, phase, level - level_);
            level_ = level;
        }
        void Nudge(int sample, int level) {
            const int change = level - level_;
            if (change == 0) return;
            if (change > kSmallChange || change < -kSmallChange) {
                Step(sample, 0, change);
            } else {
                BandLimitedSteps::Adder::AddDirectAt(ways_.Last(), sample, change);
            }
            level_ = level;
        }
        int Level() const { return level_; }
        // For a loop that adds its own steps: the adder and its ways, then the level it left.
        const BandLimitedSteps::Adder& Adder() const { return adder_; }
        BandLimitedSteps::Ways& Ways() { return ways_; }
        void Reached(int level) { level_ = level; }

    private:
        void Step(int sample, int phase, int delta) {
            AddLeanStep<kAvx2>(adder_, ways_.Next(sample), phase, delta);
        }

        BandLimitedSteps::Adder adder_;
        BandLimitedSteps::Ways ways_;
        int level_;
    };

    // `run(out)` gives a run's changes through out.Set and out.Nudge, `out`
    // being this or, where it can, a Lean writer: one loop, written once
    // (a generic lambda), for all.
    template <class Run>
    void Each(Run&& run) {
        if (metering_ || !track_.Started()) {
            run(*this);
            return;
        }
        // Asked once for the run, not at every step.
        const BandLimitedSteps::Adder adder = steps_->StepAdder();
        if (adder.Avx2()) {
            RunLean<true>(adder, run);
        } else {
            RunLean<false>(adder, run);
        }
    }

    // The same at `part` / `whole` of the sample.
    void SetAt(int sample, std::int64_t part, std::int64_t whole, int level) {
        Set(sample, BandLimitedSteps::PhaseOf(part, whole), level);
    }

    // The output's mean over sample `sample` is `level`: a channel that
    // changes level several times a sample gives its average instead of
    // each change, already free of what would fold back.
    void SetMean(int sample, int level) {
        Reach(sample);
        track_.Direct(*steps_, sample, level);
    }

    // SetMean for `count` samples from `sample` on, one level each, where `write(changes, before)` adds their
    // changes straight into the buffer (see StepTrack::DirectWrite) and returns the last level and the
    // highest. Only once the track has started.
    struct Written {
        int last;
        int highest;
    };
    template <class Write>
    void WriteMeans(int sample, int count, Write&& write) {
        if (count <= 0) return;
        Reach(sample);
        track_.DirectWrite(*steps_, sample, [&](std::int32_t* changes, int before) {
            const Written written = write(changes, before);
            peak_ = std::max(peak_, written.highest);
            return written.last;
        });
        if (metering_) lastSample_ = sample + count - 1;
    }

    // For a channel that writes its own changes into the buffer (a line
    // rather than steps): the buffer, then the level it holds for the
    // channel from sample `sample` on, and the levels it reached for the meters.
    BandLimitedSteps& Buffer() const { return *steps_; }
    void Adopt(int sample, int level) {
        Reach(sample);
        track_.Reached(level);
    }
    void NotePeak(int level) {
        if (metering_) peak_ = std::max(peak_, level);
    }

    int Level() const { return track_.Level(); }
    bool Started() const { return track_.Started(); }
    // The peak over the samples up to the last one the channel reached.
    int Peak() const { return std::max(peak_, track_.Level()); }
    const StepTrack& Track() const { return track_; }

private:
    // SetEach's steps with the level in a local (the compiler keeps it in a
    // register better than a writer's member).
    template <bool kAvx2, class Run>
    void SetLean(const BandLimitedSteps::Adder& adder, Run& run) {
        int last = track_.Level();
        BandLimitedSteps::Ways ways(adder);
        run([&adder, &ways, &last](int sample, int phase, int level) {
            if (level == last) return;
            AddLeanStep<kAvx2>(adder, ways.Next(sample), phase, level - last);
            last = level;
        });
        track_.Reached(last);
    }

    template <bool kAvx2, class Run>
    void RunLean(const BandLimitedSteps::Adder& adder, Run& run) {
        Lean<kAvx2> lean(adder, track_.Level());
        run(lean);
        track_.Reached(lean.Level());
    }

    // A later sample: the level standing until now closed the samples before it.
    void Reach(int sample) {
        if (!metering_ || sample == lastSample_) return;
        peak_ = std::max(peak_, track_.Level());
        lastSample_ = sample;
    }

    BandLimitedSteps* steps_;
    StepTrack track_;
    bool metering_;
    int lastSample_ = 0;
    int peak_ = 0;
};
