#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sound/device_context.h"
#include "sound/hw_buffers.h"
#include "sound/hw_channel.h"
#include "sound/sound_device.h"

// Sunsoft FME-7 in the hardware engine: each tone channel (A, B, C) is one
// looping buffer of 48 frames a cycle. Writes through $C000 (register
// number) and $E000 (value) only record the state; once a frame each buffer
// gets the rate of its period and the volume of its volume bits, silent
// while its tone is off. A channel in envelope mode takes its volume from
// the envelope, stepped once a frame in the software engine's shapes (a
// channel left at volume 0 by it would be mute); the noise is not played.
class CFME7HW final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 3;

    explicit CFME7HW(const DeviceContext& context);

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
    struct Tone {
        bool on = false;  // register 7's bit clear
        std::uint8_t periodLow = 0;
        std::uint8_t periodHigh = 0;
        std::uint8_t volume = 0;
        int envelopePhase = 0;  // envelope position in 1/4096 steps
    };
    int Volume(Tone& tone);

    HwBuffers maker_;
    std::array<std::unique_ptr<SoundBuffer>, kChannelCount> buffers_;
    std::array<HwChannel, kChannelCount> channels_;
    std::array<Tone, kChannelCount> tones_{};
    std::array<bool, kChannelCount> audible_{};
    int latch_ = 0;  // kept by Reset
    int envelopeShape_ = 0;
    int envelopeStep_ = 0;  // per frame, in 1/4096 envelope steps
    std::uint8_t envelopeLow_ = 0;
    std::uint8_t envelopeHigh_ = 0;
};
