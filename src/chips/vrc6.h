#pragma once

#include <array>
#include <cstdint>

#include "chips/level_runs.h"
#include "chips/peak_meter.h"
#include "sound/chip_clock.h"
#include "sound/device_context.h"
#include "sound/sound_device.h"
#include "sound/step_track.h"
#include "sound/timed_write_queue.h"

// Konami VRC6 in the software engine: two pulse channels ($9000-$9002,
// $A000-$A002) and a sawtooth ($B000-$B002), replayed from a timed write
// queue and synthesised with integer phase counters in sample time.
// Channels: 0 pulse 1, 1 pulse 2, 2 sawtooth.
class CVRC6 final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 3;

    explicit CVRC6(const DeviceContext& context);

    void Reset() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int address) override;
    void SetChannelEnabled(int channel, bool enabled) override;
    int TakeLevel(int channel) override;
    void EndBlock() override;
    std::int16_t NextSample() override;
    int LastChannelOutputs(std::int16_t* out) const override;
    void NextSamples(std::int16_t* out, int count) override;
    void MixInto(std::int16_t* out, int count) override;
    // NextSample's samples in turn, each wave step told at its time within the sample.
    void AddSteps(BandLimitedSteps& steps, int count) override;
    // The same one sample at a time, as the clean output was made before its
    // run loops: the reference they are tested against.
    void AddStepsBySample(BandLimitedSteps& steps, int count);

private:
    // Device time is eighths of a CPU cycle: 324 per sample at 44100 Hz.
    using Queue = TimedWriteQueue<3000, 3, 8 * chips::kCpuClock>;

    // Generator state: Reset leaves it, so a new song continues the waves.
    struct PulseWave {
        int phase = 0;
        int step = 0;      // 0-15
        int level = 2048;  // +2048 on the high steps, -2048 on the low ones
    };
    struct SawtoothWave {
        int phase = 0;
        int step = 0;  // 0-6
        std::uint8_t accumulator = 0;
    };

    // The channel and the register (0-2) at `address`; false for none.
    static bool Decode(int address, int& channel, int& reg);
    // Whether `write`, not yet applied, can change what the device plays.
    bool Heard(const PendingWrite& write) const;
    void Apply(const PendingWrite& write);
    void SetPeriod(int channel, int period);
    int SamplePulse(int pulse);
    int SampleSawtooth();
    // The exact output of the next `count` samples, a run between due writes
    // at a time, into `out` or, with `mix`, added to it (clamped).
    void MakeRuns(std::int16_t* out, int count, bool mix);
    // One channel through `count` samples with no write among them, each
    // change of its level told to `sink` (chips/level_runs.h).
    template <class Sink>
    void RunChannel(int channel, int count, Sink& sink);
    template <class Sink>
    void RunPulse(int pulse, int count, Sink& sink);
    template <class Sink>
    void RunSawtooth(int count, Sink& sink);
    // RunPulse and RunSawtooth for the clean output, each change's time found by additions.
    void CleanPulseRun(int pulse, int count, chips::CleanLevels& sink);
    void CleanSawtoothRun(int count, chips::CleanLevels& sink);
    // Sample `sample` of a run as SamplePulse and SampleSawtooth make it.
    template <class Sink>
    void StepPulse(int pulse, PulseWave& wave, int sample, Sink& sink) const;
    template <class Sink>
    void StepSawtooth(SawtoothWave& wave, int sample, Sink& sink) const;
    // A pulse `count` samples on at once.
    void MovePulse(int pulse, PulseWave& wave, std::int64_t count) const;
    void CleanPulse(int pulse, StepTrack& track, int writePhase);
    void CleanSawtooth(StepTrack& track, int writePhase);

    const CycleSource& cycles_;
    int sampleRate_;
    Queue queue_;
    // Last applied $x000, $x001, $x002 for x = 9, A, B, in that order.
    std::array<std::uint8_t, 9> registers_{};
    std::array<bool, kChannelCount> enabled_{};
    std::array<int, kChannelCount> period_{};  // 12 bits
    // Phase decrement per sample for the period, worked out when the period is written.
    std::array<int, kChannelCount> stepRate_{};
    std::array<int, 2> duty_{};  // 0-7: duty + 1 high steps of 16
    std::array<chips::PeakMeter, kChannelCount> meters_{};
    std::array<std::int16_t, kChannelCount> lastOutputs_{};  // of the last NextSample
    std::array<PulseWave, 2> pulse_{};
    SawtoothWave sawtooth_{};
    std::array<StepTrack, kChannelCount> tracks_{};  // the clean output's levels
    chips::LevelDeltas deltas_;                      // NextSamples' run
};
