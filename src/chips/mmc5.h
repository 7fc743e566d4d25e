#pragma once

#include <array>
#include <cstdint>

#include "chips/mmc5_pulse.h"
#include "chips/peak_meter.h"
#include "sound/chip_clock.h"
#include "sound/device_context.h"
#include "sound/sound_device.h"
#include "sound/step_track.h"

// Nintendo MMC5 in the software engine: its two extra pulse channels
// ($5000-$5007, $5015), the 8 x 8 multiplier ($5205/$5206) and the extended
// RAM ($5C00-$5FFF, kept in the memory image). The PCM channel and the sweep
// registers are not played. Channels: 0 pulse 1, 1 pulse 2, 2 PCM (no effect).
class CMMC5 final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 2;

    explicit CMMC5(const DeviceContext& context);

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
    // NextSample's samples in turn, each pulse step told at its time within the sample.
    void AddSteps(BandLimitedSteps& steps, int count) override;
    // The same one sample at a time: the reference the run loops are tested against.
    void AddStepsBySample(BandLimitedSteps& steps, int count);

private:
    void Post(int pulse, const MMC5Event& event) { pulse_[pulse].Post(event); }

    const CycleSource& cycles_;
    MemoryImage& memory_;
    int sampleRate_;
    std::uint32_t clockStep_;  // CPU cycles per output sample
    std::array<MMC5Pulse, 2> pulse_;
    std::array<bool, kChannelCount> enabled_{};
    std::array<std::uint8_t, 0x16> registers_{};  // last written $5000-$5015, for reads
    std::uint8_t multiplicand_ = 0;               // $5205
    std::uint8_t multiplier_ = 0;                 // $5206
    std::uint32_t lastBlockTime_ = 0;             // CPU cycles
    std::array<chips::PeakMeter, kChannelCount> meters_{};
    std::array<std::int16_t, kChannelCount> lastOutputs_{};  // of the last NextSample
    std::array<StepTrack, 2> tracks_{};                      // the clean output's levels
};
