#pragma once

#include <cstdint>

#include "sound/apu_event_queue.h"
#include "sound/apu_state.h"
#include "sound/channel_steps.h"
#include "sound/run_clock.h"
#include "sound/sample_runs.h"
#include "sound/step_track.h"

// Event kinds of a pulse channel, in register order.
enum class PulseEvent : std::uint8_t {
    kControl,    // $4000/$4004: decoded = volume, duty = high steps
    kSweep,      // $4001/$4005: decoded = sweep register
    kTimerLow,   // $4002/$4006
    kTimerHigh,  // $4003/$4007: decoded = length
    kEnable,     // $4015: decoded = enable bit
    kFrameMode,  // $4017: decoded = five-step bit
};

// One pulse channel: an 8-step duty sequencer with sweep, envelope and
// length counter. Its persistent part is a PulseSynth; the fields here are
// cleared by Reset.
class ApuPulse {
public:
    // Pulse 1 negates its sweep one further than pulse 2 (period - delta - 1).
    ApuPulse(PulseSynth& synth, bool isPulse1, int sampleRate);

    void Reset();
    void Apply(const ApuEvent& event);
    // Output within +-1920; 0 when disabled, muted, out of length or out of range.
    int Sample(bool audible);
    // Samples in a row until `count` or a due event: see RunSamples.
    int Run(std::int16_t* out, int count, RunClock& clock, bool audible);
    // The same sample for the clean output, as sample `sample` of the
    // block: each level change goes to `steps` at its time within it.
    // A level changed by the events applied before the sample goes in at
    // `startPhase` of it (when within the sample the last of them fell).
    void CleanSample(bool audible, int sample, int startPhase, ChannelSteps& steps);
    // The clean output of Run: from sample `first` of the block on, the
    // level changes of the samples Run would make.
    int CleanRun(int first, int count, RunClock& clock, bool audible, int startPhase, ChannelSteps& steps);

    // The timer period currently in use, after any sweep.
    int Period() const { return period_; }

private:
    // Nothing moves while silent, so a silent channel stays so until an event.
    bool Silent(bool audible) const;
    // Samples in which no sequencer counter fires, so only the waveform moves.
    int QuietSamples(bool audible) const;
    // The same for Coast, which also takes the firings that cannot change
    // what is heard: the sweep's while its unit is off, the length's while
    // halted, the envelope's while the volume is constant.
    int CoastSamples(bool audible) const;
    // The sequencer over `samples` that Coast made, with those firings.
    void CoastSequencer(int samples);
    int Coast(std::int16_t* out, int count, RunClock& clock, bool audible);
    int CleanCoast(int first, int count, RunClock& clock, bool audible, int startPhase, ChannelSteps& steps);
    // CleanCoast's level changes, each to `set` as ChannelSteps::Set takes it.
    template <class Set>
    void StepEdges(int first, int made, int gain, Set&& set) const;
    void SetPeriod(int period);
    // A firing of the sweep unit while it is on (enabled, shift above 0).
    void Sweep();
    void Envelope();
    // The envelope's divider and decay at a firing.
    void ClockEnvelope();

    PulseSynth& synth_;
    int negateExtra_;
    int sampleRate_;

    int duty_ = 0;
    int period_ = 0;
    int stepRate_ = 0;  // sequencer steps per second
    int volume_ = 0;    // constant volume or envelope period
    int sweep_ = 0;
    int decay_ = 0;  // envelope decay counter 0-15
};
