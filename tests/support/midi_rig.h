/*
 * Builds a device on recording ports and a settings folder of its own. Make must run before Write,
 * since there is no device until then.
 */
#pragma once

#include <memory>

#include "cpu/memory_image.h"
#include "sound/device_context.h"
#include "support/fake_machine.h"
#include "support/recording_midi.h"
#include "support/test_support.h"

// A MIDI device on recording ports, with its settings folder.
template <class Device>
struct MidiRig {
    explicit MidiRig(std::vector<std::string> names = {"Port A", "Port B"}) : ports(std::move(names)) {}

    Device& Make() {
        // On a second call the new device is constructed before the old one is destroyed, so both
        // exist for a moment on the same ports.
        device = std::make_unique<Device>(
            DeviceContext{machine, *memory, registers, state, 44100, nullptr, &ports, home.Path()});
        return *device;
    }
    void Write(std::initializer_list<std::pair<int, int>> writes) {
        for (const auto& [address, value] : writes) device->Write(address, value);
    }

    TempDir home;
    FakeMachine machine;
    std::unique_ptr<MemoryImage> memory = std::make_unique<MemoryImage>();
    ApuRegisterFile registers{};
    SoundState state;
    RecordingMidiPorts ports;
    std::unique_ptr<Device> device;
};
