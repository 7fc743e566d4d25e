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

    // A number of steps taken at once by Next(Stride): the same time as
    // that many calls of Next, by additions alone.
    struct Stride {
        std::int64_t whole;
        std::int64_t part;
    };
    Stride By(int steps) const {
        const std::int64_t part = part_ * steps;
        return {whole_ * steps + part / perSample_, part % perSample_};
    }
    void Next(const Stride& stride) {
        at_ += stride.whole;
        rest_ += stride.part;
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

// StepTimes' times in one 64-bit sum a step: the time in 1 / 2^32 of a
// phase, rounded up, so that the sum never falls behind the true time and
// its rounding, under one part a step, stays below one part in perSample
// (the least a true time lies short of the next phase) for fewer than
// MostSteps steps: the same samples and phases as StepTimes, each by an add.
class FixedStepTimes {
public:
    static constexpr int kPhases = BandLimitedSteps::kPhases;

    // `perSample` above 0 and below 2^20, `phase` at least 0 and, like
    // `rate`, below 2^20 times `perSample`.
    FixedStepTimes(std::int64_t phase, int perSample, int rate)
        : at_(Fixed(phase, perSample)), by_(Fixed(rate, perSample)) {}

    // The steps whose times stay exact.
    static constexpr std::int64_t MostSteps(int perSample) {
        return (std::int64_t{1} << kFraction) / perSample - 1;
    }

    int Sample() const { return static_cast<int>(at_ >> (kFraction + kShift)); }
    int Phase() const { return static_cast<int>((at_ >> kFraction) & (kPhases - 1)); }
    void Next() { at_ += by_; }

private:
    static constexpr int kShift = BandLimitedSteps::kPhaseBits;
    static constexpr int kFraction = 32;

    // value * kPhases / perSample in 1 / 2^kFraction, rounded up.
    static std::uint64_t Fixed(std::int64_t value, int perSample) {
        const auto whole = static_cast<std::uint64_t>(value / perSample);
        const auto rest = static_cast<std::uint64_t>(value % perSample);
        constexpr int kUp = kFraction + kShift;
        const auto divisor = static_cast<std::uint64_t>(perSample);
        return (whole << kUp) + ((rest << kUp) + divisor - 1) / divisor;
    }

    std::uint64_t at_;
    std::uint64_t by_;
};

// `walk(times)` with the times of a run's `steps` steps (phase, perSample
// and rate as StepTimes takes them): FixedStepTimes where its times stay
// exact, else StepTimes. `walk` takes the times by value and calls Next
// after each step.
template <class Walk>
void WalkStepTimes(std::int64_t phase, int perSample, int rate, std::int64_t steps, Walk&& walk) {
    if (perSample < (1 << 20) && steps < FixedStepTimes::MostSteps(perSample)) {
        walk(FixedStepTimes(phase, perSample, rate));
    } else {
        walk(StepTimes(phase, perSample, rate));
    }
}

// How many steps fall in the first `samples` samples of a run from a
// phase of `phase` (at least 0): those k with phase + k * rate below
// samples * perSample.
inline std::int64_t StepsWithin(std::int64_t phase, int perSample, int rate, int samples) {
    const std::int64_t room = std::int64_t{samples} * perSample - phase;
    return room > 0 ? (room + rate - 1) / rate : 0;
}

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
