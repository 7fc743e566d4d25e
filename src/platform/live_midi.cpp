/*
 * Passes port requests on to choice_, which works on the RtMidi ports in system_.
 */
#include "platform/live_midi.h"

#include "base/profile.h"
#include "midi/midi_port_choice.h"
#include "platform/rtmidi_ports.h"

// system_ is declared before choice_, so it is built first and destroyed last.
LiveMidi::LiveMidi(const std::filesystem::path& settingsFolder, Log& log)
    : system_(std::make_unique<RtMidiPorts>()),
      choice_(std::make_unique<MidiPortChoice>(
          *system_, ReadMidiPortSettings(ProfileFile(settingsFolder / "sorvel.ini")), &log)) {}

LiveMidi::~LiveMidi() = default;

int LiveMidi::PortCount() {
    return choice_->PortCount();
}

std::unique_ptr<MidiPort> LiveMidi::Open(int deviceId) {
    return choice_->Open(deviceId);
}
