#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/device_context.h"
#include "sound/hw_buffers.h"
#include "sound/hw_channel.h"
#include "sound/sound_device.h"

// Nintendo MMC5 in the hardware engine: each pulse has four looping duty
// buffers (24 frames a cycle). A write takes effect at once; once a frame
// each pulse steps its length counter and envelope (four envelope clocks a
// frame) and gets the rate of its period and the volume of its constant
// volume or envelope, silent while disabled in $5015, muted, run out, or at a
// period below 8 as in the software engine. The device also answers the
// multiplier ($5205/$5206) and keeps every other byte written to it.
// Channels: 0 pulse 1, 1 pulse 2.
class CMMC5HW final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 2;

    explicit CMMC5HW(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int address) override;
    void SetChannelEnabled(int channel, bool enabled) override;
    void SetPlaying(bool playing) override;

    const SoundBuffer* CurrentBuffer(int channel) const {
        return pulses_[static_cast<std::size_t>(channel)].channel.Buffer();
    }

private:
    struct Pulse {
        std::array<std::unique_ptr<SoundBuffer>, 4> duty;
        HwChannel channel;
        int dutyIndex = 0;
        int period = 0;
        int length = 0;
        int decay = 0;  // counts up; the envelope volume is 15 - decay
        int envelopeDivider = 0;
        bool enabled = false;  // $5015
        bool audible = true;   // the mute box
    };

    void Update(Pulse& pulse, std::uint8_t control);
    std::uint8_t Control(std::size_t pulse) const { return registers_[pulse * 4]; }

    HwBuffers maker_;
    std::array<std::uint8_t, 0x16> registers_{};  // $5000-$5015
    std::array<Pulse, kChannelCount> pulses_;
    std::uint8_t multiplicand_ = 0;
    std::uint8_t multiplier_ = 0;
    std::vector<std::uint8_t> memory_ = std::vector<std::uint8_t>(0x10000);  // what else was written
    bool playing_ = true;
};
