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
// scaled by the master volume ($4089 bits 0-1). The modulation unit runs
// once a frame too: its table advances by a frame's worth of entries, its
// gain envelope steps, and the resulting pitch offset bends the buffer's
// rate until the next frame: a stepped vibrato. A table cycling faster than
// 15 Hz shapes the timbre rather than the pitch and is left out (the
// software engine bends every sample). The program area $6000-$DFFF stays writable, as FDS tunes
// keep their code there.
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
    void WriteModulation(int address, std::uint8_t value);
    void StepModulation();
    bool ModulationHalted() const { return (registers_[7] & 0x80) != 0; }

    MemoryImage& memory_;
    HwBuffers maker_;
    std::unique_ptr<SoundBuffer> buffer_;
    HwChannel out_;
    std::array<std::uint8_t, 16> registers_{};  // $4080-$408F
    std::array<std::uint8_t, 64> wave_{};
    FdsEnvelope volume_;
    int envelopeTimer_ = 0;  // in 1/16 of a step period
    FdsEnvelope modulation_;
    int modulationTimer_ = 0;
    std::array<std::uint8_t, 64> modulationTable_{};
    int modulationPosition_ = 0;  // next table entry
    int modulationCounter_ = 0;   // -64..63
    int modulationPhase_ = 0;     // entries x 60 (frames a second) not yet stepped
    int pitchOffset_ = 0;         // 1/1024 of the wave rate
    bool audible_ = true;
    bool playing_ = true;
};
