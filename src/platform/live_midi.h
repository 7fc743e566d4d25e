#pragma once

#include <filesystem>
#include <memory>

#include "output/midi_port.h"

class Log;
class MidiPortChoice;
class RtMidiPorts;

// The MIDI engine's live ports for a program: the system's ports through
// RtMidi, chosen by sorvel.ini's [MIDI] section in `settingsFolder`.
class LiveMidi final : public MidiPortProvider {
public:
    LiveMidi(const std::filesystem::path& settingsFolder, Log& log);
    ~LiveMidi() override;
    LiveMidi(const LiveMidi&) = delete;
    LiveMidi& operator=(const LiveMidi&) = delete;

    int PortCount() override;
    std::unique_ptr<MidiPort> Open(int deviceId) override;

private:
    std::unique_ptr<RtMidiPorts> system_;
    std::unique_ptr<MidiPortChoice> choice_;
};
