#pragma once

#include <cstdint>

#include "cpu/memory_image.h"
#include "sound/apu_dpcm_levels.h"
#include "sound/apu_event_queue.h"
#include "sound/apu_state.h"
#include "sound/channel_steps.h"
#include "sound/run_clock.h"
#include "sound/sample_runs.h"
#include "sound/step_runs.h"
#include "sound/step_track.h"

// Event kinds of the DPCM channel, in register order.
enum class DpcmEvent : std::uint8_t {
    kControl,  // $4010: decoded = step rate
    kLevel,    // $4011
    kAddress,  // $4012
    kLength,   // $4013
    kEnable,   // $4015: decoded = enable bit
};

// The DPCM channel: 1-bit deltas read straight from the memory image at
// $C000-$FFFF move a 0-16383 level. The level is also the triangle's
// loudness modulation, so it is kept even while the channel is muted.
class ApuDpcm {
public:
    ApuDpcm(DpcmSynth& synth, const MemoryImage& memory, int sampleRate);

    void Reset();
    void Apply(const ApuEvent& event);
    // The output level 0-16383, or 0 when muted.
    int Sample(bool audible);
    // Samples in a row until `count` or a due event (see RunSamples);
    // levels[k] receives the level after out[k].
    int Run(std::int16_t* out, int count, RunClock& clock, bool audible, std::int16_t* levels);
    // The same sample for the clean output, as sample `sample` of the
    // block: each bit's level to `steps`.
    // A level changed by the events applied before the sample goes in at
    // `startPhase` of it (when within the sample the last of them fell).
    void CleanSample(bool audible, int sample, int startPhase, ChannelSteps& steps);
    // The clean output of Run from sample `first` of the block on; the
    // level each sample ends at goes to `levels`.
    int CleanRun(int first, int count, RunClock& clock, bool audible, int startPhase, ChannelSteps& steps,
                 ApuDpcmLevels& levels);

    int Level() const { return level_; }
    // Nothing moves until an event: the level stands.
    bool Stands(bool audible) const { return !audible || !Active(); }

private:
    bool Active() const { return synth_.enabled && synth_.sampleLength != 0 && synth_.playing; }
    void Play();
    bool NextBit();
    int CleanCoast(int first, int count, RunClock& clock, bool audible, int startPhase, ChannelSteps& steps,
                   ApuDpcmLevels& levels);
    template <bool kSparse, class Set>
    int PlayBits(FixedStepTimes times, int bits, int first, int start, Set&& set, ApuDpcmLevels& levels);

    DpcmSynth& synth_;
    const MemoryImage& memory_;
    int sampleRate_;

    int stepRate_ = 0;  // bits per second
    int level_ = 0;
};
