#pragma once

#include <array>
#include <cstdint>

#include "core/machine.h"
#include "cpu/memory_image.h"
#include "sound/sound_state.h"

// The last value written to each APU register $4000-$4015; kept by the
// player so it survives device changes.
using ApuRegisterFile = std::array<std::uint8_t, 22>;

// What a device is built with: the machine (for the CPU cycle clock), the
// memory image (DPCM fetches, FDS RAM), the shared APU register block, the
// persistent synthesis state and the output sample rate.
struct DeviceContext {
    CMACHINE& machine;
    MemoryImage& memory;
    ApuRegisterFile& apuRegisters;
    SoundState& state;
    int samplingRate;
};
