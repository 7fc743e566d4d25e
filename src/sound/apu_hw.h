#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "output/sound_buffer.h"
#include "sound/device_context.h"
#include "sound/hw_buffers.h"
#include "sound/sound_device.h"

// Device A of the hardware engine: every 2A03 channel is a looping buffer of
// the mixer holding one waveform, played by changing its frequency and
// volume. Register writes take effect at once; envelopes, sweeps and the
// length and linear counters step once a frame in EndFrame. A DPCM sample is
// decoded whole into its buffer when $4012 or $4013 is written.
//
// The sweep and envelope dividers and what each pulse last sent live in the
// SoundState, so they outlast the device; a new device starts them from what
// its own fresh buffers hold, so its first frame sends them everything. A buffer the mixer refuses is told
// to the context's report once and leaves its channel silent.
class CAPUHW final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 5;  // pulse 1, pulse 2, triangle, noise, DPCM

    explicit CAPUHW(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int address) override;
    void SetChannelEnabled(int channel, bool enabled) override;
    void SetPlaying(bool playing) override;

    // The buffer a channel (0-4) is playing through; null if it could not be made.
    const SoundBuffer* CurrentBuffer(int channel) const;
    bool DpcmPlaying() const { return dpcm_.playing; }

private:
    enum Channel { kPulse1, kPulse2, kTriangle, kNoise, kDpcm };

    struct Pulse {
        std::array<std::unique_ptr<SoundBuffer>, 4> duty;
        SoundBuffer* current = nullptr;
        int dutyIndex = 0;
        int volume = 0;
        int period = 0;
        std::uint32_t frequency = 0;
        int length = 0;
        int decay = 0;
        std::uint8_t sweep = 0;
        int decibels = SoundBuffer::kSilent;
    };
    struct Triangle {
        std::unique_ptr<SoundBuffer> buffer;
        int period = 0;
        std::uint32_t frequency = 0;
        int length = 0;
        int linear = 0;
        bool counting = false;
    };
    struct Noise {
        std::array<std::unique_ptr<SoundBuffer>, 2> buffers;  // long, short
        SoundBuffer* current = nullptr;
        int mode = 0;
        std::uint32_t frequency = 0;
        int volume = 0;
        int length = 0;
        int decay = 0;
        int decibels = SoundBuffer::kSilent;
    };
    struct Dpcm {
        std::unique_ptr<SoundBuffer> buffer;
        std::uint32_t rate = 0;
        int decibels = SoundBuffer::kSilent;
        int framesToEnd = 0;
        bool playing = false;
        bool interrupt = false;
    };

    void CreateBuffers(std::uint32_t noiseSeed);
    void StartLooping(SoundBuffer* buffer);

    std::uint8_t Reg(int address) const { return registers_[static_cast<std::size_t>(address - 0x4000)]; }
    void WritePulseControl(std::size_t index, int value);
    void WriteNoiseMode(int value);
    void StartDpcm();
    void StopDpcm();

    void EndPulseFrame(int index);
    void EndTriangleFrame();
    void EndNoiseFrame();
    void EndDpcmFrame();
    // Steps an envelope by one frame (four quarter-frame clocks).
    static void StepEnvelope(int& divider, int& decay, std::uint8_t control);
    bool Audible(Channel channel) const {
        return enabled_[static_cast<std::size_t>(channel)] && audible_[static_cast<std::size_t>(channel)];
    }

    ApuRegisterFile& registers_;
    const MemoryImage& memory_;
    ApuHwState& state_;
    HwBuffers maker_;

    std::array<Pulse, 2> pulse_;
    Triangle triangle_;
    Noise noise_;
    Dpcm dpcm_;
    std::array<bool, kChannelCount> enabled_{};  // $4015
    std::array<bool, kChannelCount> audible_{};  // the mute boxes
    bool playing_ = true;
};
