#pragma once

#include "sound/sound_device.h"

// Stands in where a file uses no expansion chip, the engine has no device
// for the chip, or the sound is disabled: silent, no readable registers.
class CNULLDEV final : public CSOUNDDEV {
public:
    void Reset() override {}
    void Write(int /*address*/, int /*value*/) override {}
    std::uint8_t Read(int /*address*/) override { return 0; }
    void SetChannelEnabled(int /*channel*/, bool /*enabled*/) override {}
};
