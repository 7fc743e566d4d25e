#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sound/device_context.h"
#include "sound/hw_buffers.h"
#include "sound/hw_channel.h"
#include "sound/sound_device.h"

// Namco 106 in the hardware engine: the chip's 128-byte sound RAM, reached
// through $F800 (address, bit 7 auto-increment) and $4800 (data), and a
// looping buffer per channel made anew from the RAM whenever the wave data,
// the channel's wave offset or its wave length change. Each wave sample
// fills two frames of its buffer. A write takes effect at once and once a
// frame each active channel gets the rate of its frequency value, wave
// length and the number of active channels (as the software engine reckons
// them) and the volume of its volume bits.
// Channels 0-7 are the eight-byte register blocks at $40 + 8 x channel;
// channel 7 is always the first to play.
class CN106HW final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 8;

    explicit CN106HW(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int address) override;
    void SetChannelEnabled(int channel, bool enabled) override;
    void SetPlaying(bool playing) override;

    const SoundBuffer* CurrentBuffer(int channel) const {
        return channels_[static_cast<std::size_t>(channel)].out.Buffer();
    }

private:
    struct Channel {
        std::unique_ptr<SoundBuffer> buffer;
        HwChannel out;
        int frequency = 0;   // 18 bits
        int waveLength = 0;  // samples
        int waveOffset = 0;  // samples
        int volume = 0;
        int rateDivisor = 2;  // 1 with bit 4 of the offset-4 register
        bool on = false;
        bool audible = true;
        int builtOffset = -1;  // what the buffer was made from
        int builtLength = -1;
    };

    void Store(int index, std::uint8_t value);
    void Rebuild(int channel);
    void Update(int channel);
    void AdvanceAddress();

    HwBuffers maker_;
    std::array<std::uint8_t, 128> ram_{};
    std::array<Channel, kChannelCount> channels_;
    int firstActive_ = kChannelCount;  // none
    std::uint8_t address_ = 0;
    int lastStore_ = 0;
    bool playing_ = true;
};
