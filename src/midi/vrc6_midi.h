#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "midi/midi_def.h"
#include "midi/midi_out.h"
#include "midi/midi_voice.h"
#include "sound/device_context.h"
#include "sound/sound_device.h"

// The Konami VRC6 in the MIDI engine, on a port of its own (device 1): its
// two pulses and the sawtooth play notes on MIDI channels 1, 2 and 3 by the
// APU engine's note rules, with the thresholds of the definition's extended
// channel slots and the programs of sorvel.ini's "CHANNEL" section. Its
// registers are decoded as the software VRC6 does. It makes no samples.
class CVRC6MIDI final : public CSOUNDDEV {
public:
    static constexpr int kChannelCount = 3;

    explicit CVRC6MIDI(const DeviceContext& context);

    void Reset() override;
    void EndFrame() override;
    void Write(int address, int value) override;
    std::uint8_t Read(int /*address*/) override { return 0; }
    void SetChannelEnabled(int channel, bool enabled) override;
    void SetPlaying(bool playing) override;

private:
    void NoteOff(int ch) { voices_[static_cast<std::size_t>(ch)].NoteOff(port_); }
    int Period(int ch) const;
    int Level(int ch) const;
    int Note(int ch) const;

    CMIDIOUT port_;
    // The thresholds and flags of "EXTENDED-CHANNEL1" to "3", read as the APU engine's definition reads them.
    std::array<MidiSlot, kChannelCount> slots_{};
    // The last value written to $x000, $x001, $x002 for x = 9, A, B.
    std::array<std::uint8_t, 9> registers_{};
    std::array<bool, kChannelCount> enabled_{};
    std::array<MidiVoice, kChannelCount> voices_;
};
