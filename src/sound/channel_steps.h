#pragma once

#include <algorithm>

#include "sound/band_limited_steps.h"
#include "sound/step_track.h"

// One channel's level changes through a block of the clean output, given as
// a sample of the block and a phase within it, in order. Besides the steps
// it keeps the channel's peak for the meters: the highest level standing at
// the end of a sample, as the exact output's samples would show it.
class ChannelSteps {
public:
    ChannelSteps(BandLimitedSteps& steps, StepTrack& track) : steps_(steps), track_(track) {}

    // The output is `level` from `phase` / BandLimitedSteps::kPhases of
    // sample `sample` on; `sample` never falls from one call to the next.
    void Set(int sample, int phase, int level) {
        Reach(sample);
        track_.Step(steps_, sample, phase, level);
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
        track_.Direct(steps_, sample, level);
    }

    int Level() const { return track_.Level(); }
    // The peak over the samples up to the last one the channel reached.
    int Peak() const { return std::max(peak_, track_.Level()); }

private:
    // A later sample: the level standing until now closed the samples before it.
    void Reach(int sample) {
        if (sample == lastSample_) return;
        peak_ = std::max(peak_, track_.Level());
        lastSample_ = sample;
    }

    BandLimitedSteps& steps_;
    StepTrack& track_;
    int lastSample_ = 0;
    int peak_ = 0;
};
