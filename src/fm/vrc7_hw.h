#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sound/device_context.h"
#include "sound/hw_buffers.h"
#include "sound/hw_channel.h"
#include "sound/sound_device.h"

// Konami VRC7 in the hardware engine, an approximation of its FM sound (the
// software engine is the faithful one): each of the six channels plays a
// sine buffer of 63 frames a cycle (half sine when its instrument rectifies
// the carrier) at the frequency of its frequency number and octave times
// the tone's fundamental multiple: the greatest common divisor of the
// instrument's modulator and carrier multiples, or the carrier's multiple
// when the modulator cannot be heard in the tone. Its volume is the channel
// volume (3 dB a step) under a simple envelope stepped once a frame: a quick
// attack at key on, a fall at key off. $9010 selects a register, $9030
// writes it.
class CVRC7HW final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 6;

    explicit CVRC7HW(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int /*address*/) override { return 0; }
    void SetChannelEnabled(int channel, bool enabled) override;
    void SetPlaying(bool playing) override;

    const SoundBuffer* CurrentBuffer(int channel) const {
        return channels_[static_cast<std::size_t>(channel)].out.Buffer();
    }

private:
    // Half sine (played), half sine, full sine (played), full sine, as the buffers are made.
    enum Wave { kHalf = 0, kFull = 2 };

    struct Channel {
        std::array<std::unique_ptr<SoundBuffer>, 4> buffers;
        HwChannel out;
        std::uint8_t frequencyLow = 0;  // $1x
        std::uint8_t control = 0;       // $2x: bit 0 frequency bit 8, bits 1-3 octave, bit 4 key
        std::uint8_t instrument = 0;    // $3x: bits 4-7 instrument, bits 0-3 volume
        int envelope = kQuiet;          // hundredths of a decibel
        bool audible = true;
    };

    static constexpr int kQuiet = -6000;

    void Update(int channel);
    // The instrument's register $0k byte: the user instrument's from its registers.
    std::uint8_t InstrumentByte(int instrument, int k) const;

    HwBuffers maker_;
    std::array<Channel, kChannelCount> channels_;
    std::array<std::uint8_t, 8> user_{};  // $00-$07
    int latch_ = 0;
    bool playing_ = true;
};
