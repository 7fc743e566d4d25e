#pragma once

#include <array>
#include <cstdint>

#include "chips/fds_envelope.h"
#include "chips/peak_meter.h"
#include "chips/rate_divider.h"
#include "sound/chip_clock.h"
#include "sound/device_context.h"
#include "sound/sample_runs.h"
#include "sound/sound_device.h"
#include "sound/timed_write_queue.h"

// The Famicom Disk System sound unit in the software engine: one 64-entry
// wavetable channel with a volume envelope and frequency modulation, fed
// from a timed write queue. It also answers the status reads $4090-$4097 and
// stores CPU writes at $6000-$DFFF into the memory image, which makes the FDS
// program area RAM. One channel: 0.
class CFDS final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 1;

    explicit CFDS(const DeviceContext& context);

    void Reset() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int address) override;
    void SetChannelEnabled(int channel, bool enabled) override;
    int TakeLevel(int channel) override;
    void EndBlock() override;
    std::int16_t NextSample() override;
    int LastChannelOutputs(std::int16_t* out) const override {
        out[0] = static_cast<std::int16_t>(lastOutput_);
        return 1;
    }
    void NextSamples(std::int16_t* out, int count) override;

private:
    // This engine counts 1792080 cycles a second (not 1789772), in 1/256 cycles.
    using Queue = TimedWriteQueue<3000, 8, 256 * 1792080>;
    // The CPU clock / 16: wave and modulation steps per unit of frequency, times 4096.
    static constexpr int kStepClock = 111860;

    void Apply(const PendingWrite& write);
    void ApplyRegister(int address, int value);
    int ModulationStep() const { return modulationFrequency_ * kStepClock / 4096; }
    int WaveStep() const { return waveFrequency_ * kStepClock / 4096; }
    void StepModulation(int& phase, int& counter, int& position, int step) const;
    int PitchOffset();
    int NextWavePhase(int phase, int pitchOffset, int step) const;
    int Interpolate(int wavePhase) const;
    // One sample once the due writes are applied.
    int Synthesize();
    // Samples in which no envelope in use steps, and their cheap form.
    int QuietSamples() const;
    int Coast(std::int16_t* out, int count, RunClock& clock);
    // Coast's outputs for each wave value at the gain and master volume they were made for.
    struct OutputLevelTable {
        int gain = -1;
        int masterVolume = -1;
        std::array<std::int16_t, 64> output{};
    };
    // Each wave entry's interpolation for Coast: its value x the rate, and the step to the next entry.
    struct WaveSlopes {
        struct Entry {
            int base = 0;
            int slope = 0;
        };
        bool stale = true;  // the wave changed since they were worked out
        std::array<Entry, 64> entries{};
    };
    // Coast's wave advance a sample for each modulation counter (-64 to 63),
    // as a table entry and a fraction, worked out as first needed at one
    // modulation gain and wave step.
    struct WaveAdvances {
        struct Advance {
            int entries = -1;  // -1: not worked out yet
            int remainder = 0;
        };
        int modulationGain = -1;
        int waveStep = -1;
        std::array<Advance, 128> byCounter{};
    };
    WaveAdvances& Advances(int modulationGain, int waveStep);
    const std::array<std::int16_t, 64>& OutputLevels(int gain, int masterVolume);
    const std::array<WaveSlopes::Entry, 64>& Slopes();
    std::uint8_t Register(int address) const { return registers_[address & 0x0F]; }

    const CycleSource& cycles_;
    MemoryImage& memory_;
    int sampleRate_;
    chips::RateDivider byRate_;  // splits wave phases into entry and fraction, and interpolations
    Queue queue_;

    std::array<std::uint8_t, 16> registers_{};  // last applied $4080-$408F
    std::array<std::uint8_t, 64> wave_{};       // 6-bit samples
    bool enabled_ = true;
    chips::PeakMeter meter_;
    int waveFrequency_ = 0;        // 12 bits, $4082/$4083
    int modulationFrequency_ = 0;  // 12 bits, $4086/$4087
    FdsEnvelope volume_;
    FdsEnvelope modulation_;
    FdsEnvelope volumeReadBack_;
    FdsEnvelope modulationReadBack_;
    std::array<std::uint8_t, 64> modulationTable_{};  // 3-bit codes
    int modulationPosition_ = 0;                      // 0-63, shared by table writes and playback
    int modulationCounter_ = 0;                       // -64 to 63
    bool waveWriteEnabled_ = true;                    // $4089 bit 7
    bool modulationHalted_ = true;                    // $4087 bit 7
    int masterVolume_ = 30;                           // out of 30

    // Generator state: Reset leaves it.
    int modulationPhase_ = 0;
    int wavePhase_ = 0;  // 0 to 64 x sample rate - 1
    int lastOutput_ = 0;
    OutputLevelTable levels_;
    WaveSlopes slopes_;
    WaveAdvances advances_;
};
