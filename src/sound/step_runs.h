#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/band_limited_steps.h"

// The clean output's counterparts of sound/sample_runs.h: a channel makes a
// run of samples of the block as level changes instead of samples.

// The times of a channel's waveform steps through a run. Its phase drops by
// `perSample` each sample and a step adds `rate` back each time it would go
// below 0 (the channels' own phase arithmetic): from a phase of `phase` at
// the run's start, step k falls (phase + k * rate) / perSample samples in.
// Each step's sample and phase follow from the last by additions alone.
class StepTimes {
public:
    static constexpr int kPhases = BandLimitedSteps::kPhases;

    // `phase` at least 0 (the channels keep it so), `perSample` above 0.
    StepTimes(std::int64_t phase, int perSample, int rate)
        : at_(phase * kPhases / perSample),
          rest_(phase * kPhases % perSample),
          perSample_(perSample),
          whole_(std::int64_t{rate} * kPhases / perSample),
          part_(std::int64_t{rate} * kPhases % perSample) {}

    // The sample of the run the next step falls in, and the phase within it.
    int Sample() const { return static_cast<int>(at_ >> kShift); }
    int Phase() const { return static_cast<int>(at_ & (kPhases - 1)); }
    // Whether the next step falls in the run's first `samples` samples.
    bool Before(int samples) const { return at_ < std::int64_t{samples} * kPhases; }
    // Whether the next step falls exactly on the start of its sample, nothing rounded off.
    bool OnSampleStart() const { return Phase() == 0 && rest_ == 0; }
    void Next() {
        at_ += whole_;
        rest_ += part_;
        if (rest_ >= perSample_) {
            rest_ -= perSample_;
            ++at_;
        }
    }

private:
    static constexpr int kShift = BandLimitedSteps::kPhaseBits;

    std::int64_t at_;    // in 1 / kPhases of a sample from the run's start, rounded down
    std::int64_t rest_;  // what the rounding left, in 1 / perSample_ of a phase
    std::int64_t perSample_;
    std::int64_t whole_;
    std::int64_t part_;
};

// The phase after `samples` samples in which `steps` steps were taken.
inline std::int64_t PhaseAfter(std::int64_t phase, int perSample, int rate, int samples, std::int64_t steps) {
    return phase - std::int64_t{perSample} * samples + steps * rate;
}

// A channel's run of level changes from sample `first` of the block, in
// stretches as RunInStretches makes samples: `quiet()` samples at a time by
// `coast(first, n, clock)`, which returns how many it made, and any other
// sample by `full(sample)`, the one-sample routine.
template <class Clock, class Quiet, class Full, class Coast>
int StepInStretches(int first, int count, Clock& clock, Quiet&& quiet, Full&& full, Coast&& coast) {
    Clock local = clock;
    int made = 0;
    while (true) {
        const int stretch = std::min(quiet(), count - made);
        if (stretch == 0) {
            full(first + made);
            ++made;
        } else {
            const int coasted = coast(first + made, stretch, local);
            made += coasted;
            if (coasted < stretch) break;
        }
        if (made == count || !local.Advance()) break;
    }
    clock = local;
    return made;
}
