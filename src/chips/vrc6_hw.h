#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sound/device_context.h"
#include "sound/hw_buffers.h"
#include "sound/hw_channel.h"
#include "sound/sound_device.h"

// Konami VRC6 in the hardware engine: each pulse has eight looping duty
// buffers (40 frames a cycle), the sawtooth one buffer (7 frames per
// accumulator step cycle) rebuilt for its rate. A write takes effect at once;
// every frame each channel gets the rate of its 12-bit period and the volume
// of its volume bits (the sawtooth's loudness is its rate, in the buffer),
// silent while its enable bit or mute box is off.
// Channels: 0 pulse 1, 1 pulse 2, 2 sawtooth.
class CVRC6HW final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 3;

    explicit CVRC6HW(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int /*address*/) override { return 0; }
    void SetChannelEnabled(int channel, bool enabled) override;
    void SetPlaying(bool playing) override;

    const SoundBuffer* CurrentBuffer(int channel) const {
        return channels_[static_cast<std::size_t>(channel)].Buffer();
    }

private:
    void BuildSawtooth(int rate);
    void Update(int channel);
    std::uint8_t Reg(int channel, int reg) const {
        return registers_[static_cast<std::size_t>(channel * 3 + reg)];
    }

    HwBuffers maker_;
    // Last $x000, $x001, $x002 for x = 9, A, B, in that order.
    std::array<std::uint8_t, 9> registers_{};
    std::array<std::array<std::unique_ptr<SoundBuffer>, 8>, 2> duty_;
    std::unique_ptr<SoundBuffer> sawtooth_;
    std::array<HwChannel, kChannelCount> channels_;
    std::array<int, 2> dutyIndex_{};
    std::array<bool, kChannelCount> audible_{};
    bool playing_ = true;
};
