#pragma once

#include <memory>
#include <optional>
#include <string>

#include "output/midi_port.h"

class Log;
class ProfileFile;

// Which ports the MIDI engine plays through, from sorvel.ini's [MIDI]
// section (read only): APU_PORT and VRC6_PORT each name a port by a part of
// its name, compared without regard to case. Empty: the first port for the
// APU, the second for the VRC6.
struct MidiPortSettings {
    std::string apuPort;
    std::string vrc6Port;
};

MidiPortSettings ReadMidiPortSettings(const ProfileFile& file);

// The MIDI engine's device 0 (the APU's) and device 1 (the VRC6's) on a MIDI
// system, chosen as the settings say. The VRC6 gets no port when its choice
// names the APU's port or no port at all. Every opening logs the ports found
// and the one opened, or that there is none.
class MidiPortChoice final : public MidiPortProvider {
public:
    MidiPortChoice(MidiSystem& system, MidiPortSettings settings, Log* log);

    int PortCount() override;
    std::unique_ptr<MidiPort> Open(int deviceId) override;

    // The system's port index for device 0 or 1; none when it has no port.
    std::optional<int> PortIndex(int deviceId);

private:
    // The system counted once: each count looks at the system anew.
    std::optional<int> PortIndex(int deviceId, int count);
    std::optional<int> Find(const std::string& part, int fallback, int count);

    MidiSystem& system_;
    MidiPortSettings settings_;
    Log* log_;
};
