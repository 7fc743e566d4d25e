#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// An open MIDI output port. Destroying it closes the port.
class MidiPort {
public:
    virtual ~MidiPort() = default;
    // One complete short message (status byte and its data bytes).
    virtual void Send(std::span<const std::uint8_t> message) = 0;
};

// The MIDI output ports a device can open, numbered from 0: the system's
// ports, a chosen pair of them, a Standard MIDI File, or a test recorder.
class MidiPortProvider {
public:
    virtual ~MidiPortProvider() = default;
    virtual int PortCount() = 0;
    // Null when the port does not exist or does not open.
    virtual std::unique_ptr<MidiPort> Open(int deviceId) = 0;
};

// The ports of a MIDI system, with their names, so that a port can be chosen by name.
class MidiSystem : public MidiPortProvider {
public:
    virtual std::string PortName(int index) = 0;
};
