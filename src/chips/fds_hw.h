#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "chips/fds_envelope.h"
#include "sound/device_context.h"
#include "sound/hw_buffers.h"
#include "sound/hw_channel.h"
#include "sound/sound_device.h"

// The Famicom Disk System's sound in the hardware engine: the wavetable is
// one looping buffer holding one 64-frame cycle, rewritten whenever the CPU
// writes the table ($4040-$407F while $4089 bit 7 is set). Its rate comes
// from the wave frequency ($4082/$4083) and its volume from the volume gain:
// set directly ($4080 bit 7) or stepped once a frame by the volume envelope,
// scaled by the master volume ($4089 bits 0-1). The modulation unit is not
// played: this engine keeps the carrier's pitch. The program area
// $6000-$DFFF stays writable, as FDS tunes keep their code there.
class CFDSHW final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 1;

    explicit CFDSHW(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int /*address*/) override { return 0; }
    void SetChannelEnabled(int channel, bool enabled) override;
    void SetPlaying(bool playing) override;

    const SoundBuffer* CurrentBuffer(int /*channel*/) const { return out_.Buffer(); }

private:
    void Update();
    void FillWave();

    MemoryImage& memory_;
    HwBuffers maker_;
    std::unique_ptr<SoundBuffer> buffer_;
    HwChannel out_;
    std::array<std::uint8_t, 16> registers_{};  // $4080-$408F
    std::array<std::uint8_t, 64> wave_{};
    FdsEnvelope volume_;
    int envelopeTimer_ = 0;  // in 1/16 of a step period
    bool audible_ = true;
    bool playing_ = true;
};
