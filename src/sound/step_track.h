#pragma once

#include <cstdint>

#include "sound/band_limited_steps.h"

// One channel's output in the clean mode: the level it last gave, and where
// a new one goes. The device points it at the sample being made; the channel
// says its level from a phase of that sample on, and only a change costs a
// band-limited step.
class StepTrack {
public:
    void At(BandLimitedSteps* steps, int sample) {
        steps_ = steps;
        sample_ = sample;
    }

    // The output is `level` from `phase` / BandLimitedSteps::kPhases of the
    // sample on. The first level is where the output starts, not a step:
    // a device made while a tune sounds takes over without a click.
    void Set(int phase, int level) {
        if (!started_) {
            started_ = true;
            steps_->Settle(level);
            level_ = level;
            return;
        }
        if (level == level_) return;
        steps_->AddStep(sample_, phase, level - level_);
        level_ = level;
    }

    // The same at `part` / `whole` of the sample, worked out only for a change.
    void SetAt(std::int64_t part, std::int64_t whole, int level) {
        if (level != level_ || !started_) Set(BandLimitedSteps::PhaseOf(part, whole), level);
    }

    int Level() const { return level_; }

private:
    BandLimitedSteps* steps_ = nullptr;
    int sample_ = 0;
    int level_ = 0;
    bool started_ = false;
};
