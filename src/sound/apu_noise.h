#pragma once

#include <cstdint>

#include "sound/apu_event_queue.h"
#include "sound/apu_noise_table.h"
#include "sound/apu_state.h"
#include "sound/channel_steps.h"
#include "sound/run_clock.h"
#include "sound/sample_runs.h"
#include "sound/step_track.h"

// Event kinds of the noise channel, in register order.
enum class NoiseEvent : std::uint8_t {
    kControl,    // $400C: decoded = volume
    kPeriod,     // $400E: decoded = step rate
    kLength,     // $400F: decoded = length
    kEnable,     // $4015: decoded = enable bit
    kFrameMode,  // $4017: decoded = five-step bit
};

// The noise channel plays a table of random levels rather than a shift
// register: the whole table in long mode, its first 93 entries in short mode.
class ApuNoise {
public:
    ApuNoise(NoiseSynth& synth, int sampleRate);

    void Reset();
    void Apply(const ApuEvent& event);
    // Output within +-1920; 0 when disabled, muted or out of length.
    int Sample(bool audible);
    // Samples in a row until `count` or a due event: see RunSamples.
    int Run(std::int16_t* out, int count, RunClock& clock, bool audible);
    // The same sample for the clean output, as sample `sample` of the
    // block: each step's level to `steps`, or, where the steps come one a
    // sample or faster in long mode, the sample's mean level.
    // A level changed by the events applied before the sample goes in at
    // `startPhase` of it (when within the sample the last of them fell).
    void CleanSample(bool audible, int sample, int startPhase, ChannelSteps& steps);
    // The clean output of Run from sample `first` of the block on.
    int CleanRun(int first, int count, RunClock& clock, bool audible, int startPhase, ChannelSteps& steps);

private:
    bool Silent(bool audible) const { return !synth_.enabled || !audible || synth_.length <= 0; }
    // Samples for Coast and CleanCoast: the phase in its usual range and no
    // sequencer counter firing but those that cannot change what is heard
    // (the length's while halted, the envelope's while the volume is constant).
    int CoastSamples(bool audible) const;
    // The same for CleanCoast, which also takes the decaying envelope's
    // firings: it changes the gain there itself.
    int CleanCoastSamples(bool audible) const;
    // The sequencer over `samples` that a coast made, with those firings.
    void CoastSequencer(int samples);
    int Coast(std::int16_t* out, int count, RunClock& clock, bool audible);
    int CleanCoast(int first, int count, RunClock& clock, bool audible, int startPhase, ChannelSteps& steps);
    // CleanCoast's steps or means through `made` samples at one gain.
    void CleanStretch(int first, int made, int gain, ChannelSteps& steps);
    // Whether the clean output gives the mean of each sample instead of each step.
    bool Averaged() const;
    // The sample's mean level, from the table level `held` and `count`
    // steps from `position` on (see the definition); moves `position` and
    // `held` on by the steps.
    int MeanLevel(int lead, int count, int tail, float scale, int& position, int& held) const;
    int HeldLevel(int position) const;
    // gain / (16 * step rate): what turns a sample's sum of levels into its mean.
    float GainScale(int gain) const;
    // CleanCoast's means, from `first` for `count` samples.
    void AddMeans(int first, int count, int gain, ChannelSteps& steps);
    // Moves the table on by the steps of `count` samples at once, where
    // all of them give 0.
    void SkipSilently(int count);
    void Envelope();
    // The envelope's divider and decay at a firing.
    void ClockEnvelope();
    void SetStepRate(int stepRate);

    NoiseSynth& synth_;
    int sampleRate_;
    bool avx2_;  // the means eight samples at a time
    static constexpr const apu::NoiseTable& table_ = apu::kNoiseTable;
    static constexpr const apu::NoiseSums& sums_ = apu::kNoiseSums;

    int volume_ = 0;  // constant volume or envelope period
    bool shortMode_ = false;
    int periodIndex_ = 0;
    int stepRate_ = 0;  // table steps per second
    // The same split into whole steps and a remainder per sample, so that
    // the usual sample needs no division.
    int stepWhole_ = 0;
    int stepFraction_ = 0;
    int decay_ = 0;  // envelope decay counter 0-15
};
