#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "cpu/memory_image.h"
#include "output/buffer_maker.h"
#include "output/midi_port.h"
#include "sound/cycle_source.h"
#include "sound/device_report.h"
#include "sound/sound_state.h"

// The last value written to each APU register $4000-$4015; kept by the
// player so it survives device changes.
using ApuRegisterFile = std::array<std::uint8_t, 22>;

// What a device is built with: the CPU cycle clock, the memory image (DPCM
// fetches, FDS RAM), the shared APU register block, the persistent synthesis
// state, the output sample rate, where a mixer exists the maker of the
// hardware engine's buffers (null otherwise), where MIDI is offered the
// MIDI engine's ports (null otherwise), and the settings folder that holds
// "sorvel.ini" and the MIDI definition. The hardware engine fills its noise
// buffers from `noiseSeed` (the player picks a fresh one for live play and a
// fixed one for renders) and tells `report` of buffers it cannot make.
// `cleanOutput` says whether the clean output will read the device.
struct DeviceContext {
    const CycleSource& cycles;
    MemoryImage& memory;
    ApuRegisterFile& apuRegisters;
    SoundState& state;
    int samplingRate;
    BufferMaker* buffers = nullptr;
    MidiPortProvider* midiPorts = nullptr;
    std::filesystem::path settingsFolder{};
    std::uint32_t noiseSeed = kFixedNoiseSeed;
    DeviceReport* report = nullptr;
    // Made for the clean output: the player reads the device through
    // AddSteps alone, so a chip may run at its own rate inside it.
    bool cleanOutput = false;

    static constexpr std::uint32_t kFixedNoiseSeed = 1;
};
