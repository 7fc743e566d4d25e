#pragma once

#include <cassert>
#include <climits>
#include <cstdint>

#include "sound/band_limited_steps.h"

// One channel's output in the clean mode: the level it last gave, and where
// a new one goes. Only a change costs anything. The first level a track is
// given is where the output starts, not a step: a device made while a tune
// sounds takes over without a click.
//
// Run loops, which know the sample and phase of each change from their own
// arithmetic, call Step (a band-limited step) or Direct / DirectLevels (for
// output that is already smooth) with the buffer and the sample of the
// block. The older per-sample form points the track at a sample with At and
// then calls Set or SetAt.
class StepTrack {
public:
    // The output is `level` from `phase` / BandLimitedSteps::kPhases of
    // sample `sample` of the block on, as a band-limited step.
    void Step(BandLimitedSteps& steps, int sample, int phase, int level) {
        if (level == level_) return;
        Change(steps, level, [&](int delta) { steps.AddStep(sample, phase, delta); });
    }

    // Step for a track that has its first level, to a level other than its
    // own: a run loop that knows both saves the comparisons.
    void Move(BandLimitedSteps& steps, int sample, int phase, int level) {
        assert(level_ != kNotStarted && level != level_);
        steps.AddStep(sample, phase, level - level_);
        level_ = level;
    }

    // The output is `level` for the whole of sample `sample`, already smooth:
    // no band-limiting, one add.
    void Direct(BandLimitedSteps& steps, int sample, int level) {
        if (level == level_) return;
        Change(steps, level, [&](int delta) { steps.AddDirect(sample, delta); });
    }

    // Direct for `count` samples from `sample` on, one level each.
    void DirectLevels(BandLimitedSteps& steps, int sample, const std::int16_t* levels, int count) {
        if (count <= 0) return;
        if (level_ == kNotStarted) {
            steps.Settle(levels[0]);
            level_ = levels[0];
        }
        steps.AddDirectLevels(sample, levels, count, level_);
        level_ = levels[count - 1];
    }

    // Direct for a stretch of samples from `sample` on whose changes
    // `write(changes, before)` adds itself, at steps.DirectChanges(sample)
    // on and from the level `before`; it returns the stretch's last level.
    // Only once the track has started.
    template <class Write>
    void DirectWrite(BandLimitedSteps& steps, int sample, Write&& write) {
        level_ = write(steps.DirectChanges(sample), level_);
    }

    // The caller added the changes up to `level` to the buffer itself (a run
    // loop writing a known shape straight in, after the track has started):
    // the track only takes it as its level.
    void Reached(int level) { level_ = level; }

    // The per-sample form: the sample the next Set and SetAt calls are about.
    void At(BandLimitedSteps* steps, int sample) {
        steps_ = steps;
        sample_ = sample;
    }

    // The output is `level` from `phase` / BandLimitedSteps::kPhases of the
    // sample given to At on.
    void Set(int phase, int level) { Step(*steps_, sample_, phase, level); }

    // The same at `part` / `whole` of the sample, worked out only for a change.
    void SetAt(std::int64_t part, std::int64_t whole, int level) {
        if (level != level_) Set(BandLimitedSteps::PhaseOf(part, whole), level);
    }

    int Level() const { return level_ == kNotStarted ? 0 : level_; }
    // Whether the track has had its first level.
    bool Started() const { return level_ != kNotStarted; }

private:
    template <class Add>
    void Change(BandLimitedSteps& steps, int level, Add&& add) {
        if (level_ == kNotStarted) [[unlikely]] {
            steps.Settle(level);
        } else {
            add(level - level_);
        }
        level_ = level;
    }

    BandLimitedSteps* steps_ = nullptr;
    int sample_ = 0;
    // Before its first level a track is at a level no channel gives, so that
    // a step costs one comparison whether the track has started or not.
    static constexpr int kNotStarted = INT_MIN;

    int level_ = kNotStarted;
};
