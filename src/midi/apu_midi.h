#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "midi/midi_def.h"
#include "midi/midi_out.h"
#include "midi/midi_voice.h"
#include "sound/device_context.h"
#include "sound/sound_device.h"

// The 2A03 APU in the MIDI engine: it follows the five channels frame by
// frame (periods, length counters, envelopes, sweeps, the linear counter, the
// DPCM sample length) and plays them as MIDI notes: pulse 1, pulse 2 and the
// triangle on MIDI channels 0-2 by pitch, the noise and DPCM as drum keys on
// channel 9, as "default.mdf" defines. It makes no samples.
class CAPUMIDI final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 5;

    explicit CAPUMIDI(const DeviceContext& context);
    // Saves the definition, then ends every note and closes the port.
    ~CAPUMIDI() override;

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int address) override;
    void SetChannelEnabled(int channel, bool enabled) override;
    // Pausing ends all notes and holds every message until playback resumes.
    void SetPlaying(bool playing) override;

    const CMIDIDEF& Definition() const { return *definition_; }

private:
    enum Channel { kPulse1, kPulse2, kTriangle, kNoise, kDpcm };

    std::uint8_t Reg(int address) const { return regs_[static_cast<std::size_t>(address - 0x4000)]; }
    void NoteOff(int ch);
    void UpdatePulse(int ch);
    void UpdateTriangle();
    void UpdateNoise();
    void UpdateDpcm();
    void StartDpcm();
    void StepEnvelope(int ch, std::uint8_t control, int& divider);
    void StepSweep(int ch);
    void ReloadTriangle();

    std::unique_ptr<CMIDIOUT> port_;
    std::unique_ptr<CMIDIDEF> definition_;
    ApuRegisterFile& regs_;
    MidiDividers& dividers_;
    std::array<bool, kChannelCount> enabled_{};
    std::array<bool, kChannelCount> status_{};
    std::array<int, 4> period_{};  // pulse 1, pulse 2, triangle; the noise's period index
    std::array<int, 4> length_{};  // frames left: pulse 1, pulse 2, triangle, noise
    int linear_ = 0;
    bool linearReloadBlocked_ = false;
    std::array<int, kChannelCount> constantVolume_{};
    std::array<int, kChannelCount> envelopeStep_{};
    std::array<int, kChannelCount> level_{};
    std::array<std::uint8_t, 2> sweep_{};
    std::array<MidiVoice, kChannelCount> voices_;
    int dpcmRemaining_ = 0;
    bool dpcmIrq_ = false;
    bool dpcmActive_ = false;
};
