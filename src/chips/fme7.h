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

// Sunsoft FME-7 in the software engine: three square-wave tone channels with
// a shared envelope generator, in the manner of the AY-3-8910. $C000 selects
// a register, $E000 writes it; both go through the timed write queue. Noise
// is not played. Channels: 0 A, 1 B, 2 C.
class CFME7 final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 3;

    explicit CFME7(const DeviceContext& context);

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
    // NextSample's samples in turn, each flip of a square told at its time within the sample.
    void AddSteps(BandLimitedSteps& steps, int count) override;
    // The same one sample at a time, as the clean output was made before its
    // run loops: the reference they are tested against.
    void AddStepsBySample(BandLimitedSteps& steps, int count);

private:
    using Queue = TimedWriteQueue<1000, 4, 16 * chips::kCpuClock>;

    struct Tone {
        int step = 0;    // added to the 17-bit phase per sample
        int period = 0;  // 12 bits
        int volume = 0;  // 0-15
        bool toneEnabled = false;
        int phase = 0;          // 17 bits; bit 16 is the square wave
        int envelopePhase = 0;  // advances only while this channel is sampled
        bool envelopeMode = false;
    };

    void Apply(const PendingWrite& write);
    // Whether `write`, not yet applied, can change what the device plays.
    bool Heard(const PendingWrite& write) const;
    void WriteRegister(int reg, std::uint8_t value);
    int EnvelopeLevel(Tone& tone);
    bool Sounding(int channel) const;
    int SampleChannel(int channel);
    // The exact output of the next `count` samples, a run between due writes
    // at a time, into `out` or, with `mix`, added to it (clamped).
    void MakeRuns(std::int16_t* out, int count, bool mix);
    // One channel through `count` samples with no write among them, each
    // change of its level told to `sink` (chips/level_runs.h).
    template <class Sink>
    void RunChannel(int channel, int count, Sink& sink);
    // Sample `sample` of a run as SampleChannel makes it; returns its amplitude.
    template <class Sink>
    int StepChannel(Tone& tone, int sample, int startPhase, Sink& sink);
    // RunChannel for the clean output, each change's time found by additions.
    void CleanRun(int channel, int count, chips::CleanLevels& sink);
    // How many samples after the last one keep its output, at `amplitude`.
    int SamplesUnchanged(const Tone& tone, int amplitude) const;
    // How many samples after the last one keep its envelope's level (INT_MAX:
    // all): at amplitude 0 the square's flips are not heard.
    int EnvelopeUnchanged(const Tone& tone) const { return SamplesUnchanged(tone, 0); }
    // `count` samples on, all at once; SkipEnvelope moves only the envelope.
    void Skip(Tone& tone, int count) const;
    void SkipEnvelope(Tone& tone, int count) const;
    void CleanChannel(int channel, StepTrack& track, int writePhase);

    const CycleSource& cycles_;
    int sampleRate_;
    Queue queue_;
    std::array<bool, kChannelCount> enabled_{};
    std::array<Tone, kChannelCount> tones_{};
    std::array<std::uint8_t, 14> registers_{};
    int envelopeShape_ = 0;   // 4 bits
    int envelopePeriod_ = 0;  // 16 bits
    int envelopeStep_ = 0;
    std::uint8_t latch_ = 0;           // last value written to $C000; survives Reset
    std::array<int, 16> amplitude_{};  // output for each level 0-15, 3 dB apart
    std::array<chips::PeakMeter, kChannelCount> meters_{};
    std::array<std::int16_t, kChannelCount> lastOutputs_{};  // of the last NextSample
    std::array<StepTrack, kChannelCount> tracks_{};          // the clean output's levels
    chips::LevelDeltas deltas_;                              // NextSamples' run
};
