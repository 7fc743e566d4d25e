#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "chips/level_runs.h"
#include "chips/peak_meter.h"
#include "sound/band_limited_steps.h"
#include "sound/run_clock.h"
#include "sound/step_track.h"

namespace chips {

// The block loop of the chips whose channels walk from one level change to
// the next (the Namco 106, FME-7 and VRC6): a run of samples between due
// writes at a time, each channel through the run on its own.
//
// `apply(write)` takes a write the queue hands back; `firstChannel()` readies
// the device for the run once its writes are in and says the first channel
// that can sound (the ones below it play nothing); `runChannel(channel, run,
// sink)` walks one channel, telling `sink` its changes. The meters are raised
// only while `metering`.

// The exact samples of `count` in turn: into `out`, or added to what `out`
// holds when `mix`. The same samples as NextSample in turn.
template <class Queue, class Apply, class FirstChannel, class RunChannel, std::size_t kChannels>
void MakeExactRuns(Queue& queue, Apply&& apply, FirstChannel&& firstChannel, RunChannel&& runChannel,
                   LevelDeltas& deltas, std::array<PeakMeter, kChannels>& meters, bool metering,
                   std::int16_t* out, int count, bool mix) {
    for (int made = 0; made < count;) {
        RunClock clock = queue.BeginRun(apply);
        const int run = clock.Reach(std::min(count - made, LevelDeltas::kMaxRun));
        queue.EndRun(clock);
        const int first = firstChannel();
        deltas.Begin(run);
        for (int c = first; c < static_cast<int>(kChannels); ++c) {
            ExactLevels levels(deltas, metering);
            runChannel(c, run, levels);
            if (metering) meters[static_cast<std::size_t>(c)].Raise(levels.Peak());
        }
        if (mix) {
            deltas.AddTo(out + made);
        } else {
            deltas.Sum(out + made);
        }
        made += run;
    }
}

// The clean output's `count` samples as level changes into `steps`; a run's
// first levels go in at the time of the write that began it.
//
// `heard(access)`, asked before each access is applied, says whether it can
// change what the device plays: runs that begin with none that can are
// walked together with the run before them, which makes the same steps for
// less work per run. Made once with the meters and once without, so that a
// channel walk inlined here does no metering work in a render.
template <bool kMetering, class Queue, class Apply, class Heard, class FirstChannel, class RunChannel,
          std::size_t kChannels>
void AddCleanRunsMetered(Queue& queue, Apply& apply, Heard& heard, FirstChannel& firstChannel,
                         RunChannel& runChannel, std::array<StepTrack, kChannels>& tracks,
                         std::array<PeakMeter, kChannels>& meters, BandLimitedSteps& steps, int count) {
    int from = 0;        // the first sample not walked yet
    int made = 0;        // the samples whose accesses are in
    int writePhase = 0;  // of the accesses that began the samples from `from`
    const auto walk = [&] {
        const int first = firstChannel();
        // A track already at 0 costs nothing.
        for (int c = 0; c < first; ++c) tracks[static_cast<std::size_t>(c)].Step(steps, from, writePhase, 0);
        for (int c = first; c < static_cast<int>(kChannels); ++c) {
            StepTrack& track = tracks[static_cast<std::size_t>(c)];
            CleanLevels levels(track, steps, from, kMetering, writePhase);
            runChannel(c, made - from, levels);
            track = levels.Track();
            if constexpr (kMetering) meters[static_cast<std::size_t>(c)].Raise(levels.Peak());
        }
        from = made;
    };
    const auto walkFirst = [&](const auto& access) {
        if (made > from && heard(access)) walk();
        apply(access);
    };
    while (made < count) {
        int phase = 0;
        RunClock clock = queue.BeginTimedRun(walkFirst, BandLimitedSteps::kPhases, phase);
        if (made == from) writePhase = phase;
        made += clock.Reach(count - made);
        queue.EndRun(clock);
    }
    walk();
}

template <class Queue, class Apply, class Heard, class FirstChannel, class RunChannel, std::size_t kChannels>
void AddCleanRuns(Queue& queue, Apply&& apply, Heard&& heard, FirstChannel&& firstChannel,
                  RunChannel&& runChannel, std::array<StepTrack, kChannels>& tracks,
                  std::array<PeakMeter, kChannels>& meters, bool metering, BandLimitedSteps& steps,
                  int count) {
    if (metering) {
        AddCleanRunsMetered<true>(queue, apply, heard, firstChannel, runChannel, tracks, meters, steps,
                                  count);
    } else {
        AddCleanRunsMetered<false>(queue, apply, heard, firstChannel, runChannel, tracks, meters, steps,
                                   count);
    }
}

// The same for a device whose every access may change what it plays.
template <class Queue, class Apply, class FirstChannel, class RunChannel, std::size_t kChannels>
void AddCleanRuns(Queue& queue, Apply&& apply, FirstChannel&& firstChannel, RunChannel&& runChannel,
                  std::array<StepTrack, kChannels>& tracks, std::array<PeakMeter, kChannels>& meters,
                  bool metering, BandLimitedSteps& steps, int count) {
    AddCleanRuns(
        queue, apply, [](const auto& /*access*/) { return true; }, firstChannel, runChannel, tracks, meters,
        metering, steps, count);
}

}  // namespace chips
