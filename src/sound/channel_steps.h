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
        // A later sample: the level standing until now closed the samples before it.
        if (sample != lastSample_) {
            peak_ = std::max(peak_, track_.Level());
            lastSample_ = sample;
        }
        track_.At(&steps_, sample);
        track_.Set(phase, level);
    }

    // The same at `part` / `whole` of the sample.
    void SetAt(int sample, std::int64_t part, std::int64_t whole, int level) {
        Set(sample, BandLimitedSteps::PhaseOf(part, whole), level);
    }

    // The output's mean over sample `sample` is `level`: a channel that
    // changes level several times a sample gives its average instead of
    // each change. For now a step half way through the sample.
    void SetMean(int sample, int level) { Set(sample, BandLimitedSteps::kPhases / 2, level); }

    int Level() const { return track_.Level(); }
    // The peak over the samples up to the last one the channel reached.
    int Peak() const { return std::max(peak_, track_.Level()); }

private:
    BandLimitedSteps& steps_;
    StepTrack& track_;
    int lastSample_ = 0;
    int peak_ = 0;
};
