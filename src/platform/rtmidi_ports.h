#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/midi_port.h"

// The system's MIDI output ports through RtMidi: the ALSA sequencer, else a
// running JACK server (never one started for us), else none. The system is
// looked at each time the ports are counted, never before, so programs that
// never play MIDI never touch it, nor load librtmidi and libjack.
class RtMidiPorts final : public MidiSystem {
public:
    RtMidiPorts();
    ~RtMidiPorts() override;
    RtMidiPorts(const RtMidiPorts&) = delete;
    RtMidiPorts& operator=(const RtMidiPorts&) = delete;

    int PortCount() override;
    std::string PortName(int index) override;
    std::unique_ptr<MidiPort> Open(int deviceId) override;

    struct Libraries;

private:
    void Probe();

    std::shared_ptr<const Libraries> libraries_;  // loaded by the first look
    int api_ = 0;                                 // RtMidi::Api of the system in use
    std::vector<std::string> names_;
};
