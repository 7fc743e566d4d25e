#pragma once

#include <cstdint>

#include "sound/fixed_ring.h"
#include "sound/run_clock.h"
#include "sound/sample_runs.h"
#include "sound/step_track.h"

// A register write for one MMC5 pulse, decoded when the CPU made it.
struct MMC5Event {
    enum Type : std::uint8_t { kControl = 0, kPeriodLow = 2, kPeriodHigh = 3, kEnable = 4 };

    std::uint32_t stamp = 0;  // CPU cycles at the write
    std::int32_t a = 0;       // kControl: volume or envelope period (bits 0-3)
    std::int32_t b = 0;       // kPeriodHigh: length count from the length table
    // These four bytes are the event's packed word (value in bits 0-7 ... type in bits 24-31).
    std::uint8_t value = 0;  // byte written
    std::uint8_t duty = 0;   // kControl: negative steps out of 8 (1, 2, 4 or 6)
    std::uint8_t flag = 0;   // kEnable: the channel's $5015 bit
    std::uint8_t type = kControl;
};

// One MMC5 pulse channel with its own event queue and its own clock in whole
// CPU cycles. The timing differs from the other chips on purpose: stamps are
// compared signed, and events left over when the cycle count restarts are
// thrown away, not applied.
class MMC5Pulse {
public:
    static constexpr int kQueueCapacity = 1000;

    // Queue back to empty; $5015 flag, length, volume, period and frequency to 0.
    void Reset();

    // False, and the event is lost, when 1000 are waiting.
    bool Post(const MMC5Event& event) { return queue_.Push(event); }
    // End of a block: the clock jumps to `cycles`; `discard` drops what waits.
    void Resync(std::uint32_t cycles, bool discard);

    // One output sample: the clock moves on by `clockStep` cycles, due events
    // are applied, then the channel is synthesised (0 when it cannot sound).
    int Sample(std::uint32_t clockStep, int sampleRate, bool audible);
    // `count` samples in a row, exactly as `count` Sample calls would make them.
    void Render(std::int16_t* out, int count, std::uint32_t clockStep, int sampleRate, bool audible);
    // Render for `count` samples that are all 0 (nothing waits in the queue
    // and the channel cannot sound without an event), made at once without
    // writing them: true, or false with nothing done when that is not so.
    bool SkipSilentRun(int count, std::uint32_t clockStep, int sampleRate, bool audible);
    // Sample for the clean output, as sample `sample` of the block in `steps`:
    // each level change to `track` at its time within the sample.
    void CleanSample(BandLimitedSteps& steps, int sample, std::uint32_t clockStep, int sampleRate,
                     bool audible, StepTrack& track);
    // `count` CleanSample calls from the block's sample 0 on, from one level
    // change to the next. `peak`, unless null, rises to the highest level
    // standing at the end of a sample.
    void AddSteps(BandLimitedSteps& steps, int count, std::uint32_t clockStep, int sampleRate, bool audible,
                  StepTrack& track, int* peak);

private:
    // The clock of a run of samples (sound/sample_runs.h), compared signed like the queue.
    struct CycleClock {
        std::uint32_t time;
        std::uint32_t step;
        std::uint32_t nextStamp;
        bool waiting;
        bool Advance();
        // As many Advance calls as succeed, up to count - 1, at once (see RunClock::Reach).
        int Reach(int count);
    };

    void ApplyDueEvents();
    // The same for the clean output, telling when within the sample (of
    // `clockStep` cycles up to clock_) the last event applied fell, in
    // BandLimitedSteps::kPhases (0 when none).
    int ApplyDueEventsTimed(std::uint32_t clockStep);
    // Nothing moves while silent, so a silent channel stays so until an event.
    bool Silent(bool audible) const { return !enabled_ || !audible || length_ <= 0 || period_ < 8; }
    // One sample once the due events are applied.
    int Synthesize(int sampleRate, bool audible);
    void ClockEnvelopeAndLength(int sampleRate);
    int CurrentGain() const;
    // Samples in which neither the envelope nor the length clock fires.
    int QuietSamples(int sampleRate, bool audible) const;
    // Synthesize's waveform part alone, in locals, for such samples.
    int Coast(std::int16_t* out, int count, CycleClock& clock, int sampleRate, bool audible);
    int WaveSample(int sampleRate, int phaseStep, int gain, int& level, int& phase, int& step) const;
    void WaveBetweenSteps(std::int16_t* out, int count, int sampleRate, int phaseStep, int gain, int& level,
                          int& phase, int& step);
    // The envelope and length clocks of `samples` quiet samples.
    void CountEnvelopeAndLength(int samples, int sampleRate);
    // Coast's wave at gain 0, over `count` samples at once; the level a
    // sample with several steps leaves is their mean, or for the clean output the last.
    void SkipSilently(int count, int sampleRate, int phaseStep, int& level, int& phase, int& step,
                      bool meanOfSteps) const;
    // The clean output's forms of Synthesize, its wave, Coast and WaveBetweenSteps.
    // A level the events before the (first) sample changed goes in at
    // `startPhase` of it.
    void CleanSynthesize(BandLimitedSteps& steps, int sample, int sampleRate, bool audible, int startPhase,
                         StepTrack& track);
    void CleanWave(BandLimitedSteps& steps, int sample, int sampleRate, int gain, int startPhase,
                   StepTrack& track);
    int CleanCoast(BandLimitedSteps& steps, int first, int count, CycleClock& clock, int sampleRate,
                   bool audible, int startPhase, StepTrack& track, int* peak);
    int CleanSagPlace(int level, int sign) const;
    void CleanWaveBetweenSteps(BandLimitedSteps& steps, int first, int count, int sampleRate, int phaseStep,
                               int gain, StepTrack& track, int* peak);
    void Apply(const MMC5Event& event);
    void SetPeriod(int period);

    chips::FixedRing<MMC5Event, kQueueCapacity> queue_;
    std::uint32_t clock_ = 0;

    int frequency_ = 0;        // tone frequency in hertz
    int period_ = 0;           // 11 bits
    int length_ = 0;           // counts down at 60 a second unless halted
    bool enabled_ = false;     // $5015 bit
    int volume_ = 0;           // constant volume or envelope period
    int envelopeCounter_ = 0;  // 0-15; output is 15 minus it
    int duty_ = 0;

    // Generator state: Reset leaves it.
    std::uint8_t control_ = 0;  // last $5000/$5004: bit 4 constant volume, bit 5 halt and loop
    std::uint8_t periodLow_ = 0;
    std::uint8_t periodHigh_ = 0;
    int envelopeTimer_ = 0;
    int envelopeDivider_ = 0;
    int lengthTimer_ = 0;
    int phase_ = 0;
    int step_ = 0;  // 0-7
    int waveLevel_ = 4096;
    // Where WaveBetweenSteps (or its clean form) last left the level on its sag rows (a hint, checked against
    // the level).
    struct SagPlace {
        int sign = 0;
        int at = 0;
    };
    SagPlace sag_;
    int cleanGain_ = -1;  // the gain of the last clean sample, -1 after silence
};
