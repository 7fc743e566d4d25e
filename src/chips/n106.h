#pragma once

#include <array>
#include <cstdint>

#include "chips/level_runs.h"
#include "chips/n106_wave_steps.h"
#include "chips/peak_meter.h"
#include "sound/chip_clock.h"
#include "sound/device_context.h"
#include "sound/sample_runs.h"
#include "sound/sound_device.h"
#include "sound/step_track.h"
#include "sound/timed_write_queue.h"

// Namco 106 in the software engine: up to eight wavetable channels playing
// 4-bit samples from a 128-byte sound RAM. The CPU reaches the RAM through
// two ports: $F800 sets the address (bits 0-6) and auto-increment (bit 7),
// $4800 writes or reads the addressed byte. Reads are queued too, because a
// read of $4800 moves the address on. Channels 0-7; channel 7 is always the
// first to play.
class CN106 final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 8;

    explicit CN106(const DeviceContext& context);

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
    using Queue = TimedWriteQueue<3000, 8, 256 * chips::kCpuClock>;

    // One channel's decoded view of its eight RAM bytes at $40 + 8 x channel.
    struct Channel {
        int frequency = 0;               // 18 bits
        std::uint8_t frequencyHigh = 0;  // bits 16-17
        std::uint8_t frequencyMiddle = 0;
        std::uint8_t frequencyLow = 0;
        int waveLength = 0;  // samples, 4-32
        // The phase, 0 to wave length x sample rate - 1, kept as whole samples
        // and a remainder so that no division is needed per sample.
        int position = 0;     // phase / sample rate
        int fraction = 0;     // phase % sample rate
        int waveOffset = 0;   // samples, 0-255
        int volume = 0;       // 0-15
        int rateDivisor = 2;  // 1 or 2
        bool on = false;
        // Derived from the fields above and the mute flag when the increments are worked out.
        bool sounding = false;  // on, not muted, nonzero frequency and wave length
        // Phase step per sample, split like the phase.
        int stepWhole = 0;
        int stepFraction = 0;
    };

    // A channel's way through its wave as last worked out, and the wave it was worked out for.
    struct KnownWave {
        int offset = -1;
        int length = 0;
        // The wave's samples at 1 to length; at 0 the last one again, the one before position 0.
        std::array<std::int8_t, N106WaveSteps::kMaxLength + 1> samples{};
        bool changes = false;  // whether the wave has more than one level
        N106WaveSteps steps;
    };

    static constexpr int kNoChannel = 8;  // first active channel while nothing plays
    static constexpr std::uint8_t kAllChannels = 0xFF;
    static constexpr std::uint8_t kAutoIncrement = 0x80;
    static constexpr int kPortData = 0x4800;
    static constexpr int kPortAddress = 0xF800;

    static std::uint8_t AdvanceAddress(std::uint8_t addressRegister);
    void Replay(const PendingWrite& access);
    // Whether replaying `access` now can change what the chip plays.
    bool Heard(const PendingWrite& access) const;
    void StoreRam(int index, std::uint8_t value);
    void UpdateIncrements();
    int SampleChannel(int channel);
    // The exact output of the next `count` samples, a run between due accesses
    // at a time, into `out` or, with `mix`, added to it (clamped).
    void MakeRuns(std::int16_t* out, int count, bool mix);
    // Readies a run once its accesses are in; the first channel that can sound.
    int StartRun();
    // One channel through `count` samples with no access among them, each
    // change of its level told to `sink` (chips/level_runs.h).
    template <class Sink>
    void RunChannel(int channel, int count, Sink& sink);
    // The same sample by sample, for phases that pass a wave position or
    // more every sample: the exact output hears only where each sample ends.
    template <class Sink>
    void RunChannelBySample(Channel& channel, int count, Sink& sink);
    // RunChannel for the clean output: the wave's level changes found from
    // WaveChanges, each change's time without a division.
    void RunChannelClean(int channel, int count, chips::CleanLevels& sink);
    // Bit i set where wave position i plays another sample than the position
    // before it (for position 0: the last one): where the level changes as
    // the phase passes. `samples` as KnownWave holds them.
    static std::uint32_t WaveChanges(const std::int8_t* samples, int length);
    // The channel's way through its wave at its phase increment (in 1 / sample
    // rate of a position), kept until the wave or the RAM under it changes;
    // none for a wave of one level.
    N106WaveSteps* WaveStepsOf(int channel, std::int64_t increment);
    // Whether the RAM still holds the wave `known` was worked out for.
    bool StillHolds(const KnownWave& known) const;
    // Works the channel's wave out again.
    void LearnWave(int channel);
    void CleanChannel(int channel, StepTrack& track, int writePhase);

    const CycleSource& cycles_;
    int sampleRate_;
    Queue queue_;

    std::array<std::uint8_t, 128> ram_{};
    // The RAM bytes the clean output has not seen stored since Reset, which
    // silenced what they held: a store of their own value is heard.
    std::array<bool, 128> unplayed_{};
    // Entries 2n and 2n+1: low and high nibble of RAM byte n, less 8; then
    // room for a whole wave to be read from any offset in one piece.
    static constexpr int kReadAhead = 32;
    std::array<std::int8_t, 256 + kReadAhead> samples_{};
    std::uint8_t cpuAddress_ = 0;     // as the CPU's accesses leave it
    std::uint8_t replayAddress_ = 0;  // as the replayed accesses leave it
    std::array<Channel, kChannelCount> channels_{};
    std::array<bool, kChannelCount> enabled_{};
    int firstActive_ = kNoChannel;
    // Bit c set when channel c's frequency, wave length, divisor, on flag or mute flag changed,
    // all of them when the channel count did: those increments are worked out again before the
    // next sample, not per sample.
    std::uint8_t staleIncrements_ = kAllChannels;
    std::array<chips::PeakMeter, kChannelCount> meters_{};
    std::array<std::int16_t, kChannelCount> lastOutputs_{};  // of the last NextSample
    std::array<StepTrack, kChannelCount> tracks_{};          // the clean output's levels
    chips::LevelDeltas deltas_;                              // NextSamples' run

    std::array<KnownWave, kChannelCount> knownWaves_{};
};
