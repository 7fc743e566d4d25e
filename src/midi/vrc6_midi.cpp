#include "midi/vrc6_midi.h"

#include <algorithm>

#include "base/profile.h"

namespace {

constexpr int kPort = 1;
constexpr int kFirstSlot = 5;  // "EXTENDED-CHANNEL1": pulse 1; then pulse 2 and the sawtooth
constexpr int kSawtooth = 2;
constexpr std::array<const char*, CVRC6MIDI::kChannelCount> kProgramKeys = {"SQUARE-CH1", "SQUARE-CH2",
                                                                            "TRIANGLE-CH"};

}  // namespace

CVRC6MIDI::CVRC6MIDI(const DeviceContext& context)
    : port_(context.midiPorts), voices_{MidiVoice(1), MidiVoice(2), MidiVoice(3)} {
    enabled_.fill(true);
    port_.OpenPort(kPort);
    const ProfileFile settings(context.settingsFolder / "sorvel.ini");
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const int program = settings.GetInt("CHANNEL", kProgramKeys[static_cast<std::size_t>(ch)], 0);
        port_.Send2(CMIDIOUT::kProgramChange + 1 + ch, program);
    }
    const auto definition = ReadMidiDefinition(context.settingsFolder / CMIDIDEF::kFileName);
    std::copy_n(definition.begin() + kFirstSlot, kChannelCount, slots_.begin());
    Reset();
}

void CVRC6MIDI::Reset() {
    for (int ch = 0; ch < kChannelCount; ++ch) NoteOff(ch);
    registers_.fill(0);
}

void CVRC6MIDI::Write(int address, int value) {
    const int base = address & 0xF000;
    const int reg = address & 0xFFFF;
    if ((base != 0x9000 && base != 0xA000 && base != 0xB000) || (reg & 0x0FFF) > 2) return;
    const int ch = (base - 0x9000) >> 12;
    registers_[static_cast<std::size_t>(ch * 3 + (reg & 3))] = static_cast<std::uint8_t>(value);
}

void CVRC6MIDI::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) enabled_[static_cast<std::size_t>(channel)] = enabled;
}

// The VRC6's port has the same pause rule as the APU's: no note sounds on
// while a menu holds playback.
void CVRC6MIDI::SetPlaying(bool playing) {
    port_.SetSendEnabled(playing);
}

int CVRC6MIDI::Period(int ch) const {
    const auto i = static_cast<std::size_t>(ch * 3);
    return ((registers_[i + 2] & 15) << 8) + registers_[i + 1];
}

// A pulse's level is its volume; the sawtooth's grows with its rate to full at 42.
int CVRC6MIDI::Level(int ch) const {
    const std::uint8_t control = registers_[static_cast<std::size_t>(ch * 3)];
    if (ch == kSawtooth) return std::min((control & 63) * 15 / 42, 15);
    return control & 15;
}

int CVRC6MIDI::Note(int ch) const {
    const int divider = ch == kSawtooth ? 1400 : 1600;  // 14 and 16 clocks a cycle, in hundredths
    return midi::NoteFromFrequency((178977272 / (Period(ch) + 1)) / divider);
}

void CVRC6MIDI::EndFrame() {
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        // Silent as in the software engine: a pulse below period 4, a sawtooth at period 0.
        const bool audible = ch == kSawtooth ? Period(ch) > 0 : Period(ch) >= 4;
        if (!enabled_[i] || !slots_[i].channelEnabled || !audible) {
            NoteOff(ch);
            continue;
        }
        voices_[i].Follow(port_, slots_[i], Note(ch), Level(ch));
    }
}
