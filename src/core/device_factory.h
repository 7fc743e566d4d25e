#pragma once

#include <cstdint>
#include <memory>

#include "sound/device_context.h"
#include "sound/sound_device.h"

// Sound-engine values of SOUND_ENGINE, compared as unsigned numbers.
enum class SoundEngine : unsigned { Software0 = 0, Software = 1, Hardware = 2, Midi = 3, Disabled = 4 };

struct DevicePair {
    std::unique_ptr<CSOUNDDEV> apu;        // device A
    std::unique_ptr<CSOUNDDEV> expansion;  // device B
};

// Builds the device pair for an engine and the header's chip flags: device A
// is the engine's APU, device B the engine's device for the first chip bit set
// (VRC6 first), a null device where there is none.
DevicePair MakeDevices(int engine, std::uint8_t chipFlags, const DeviceContext& context);
