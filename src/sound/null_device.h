#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/sound_device.h"

// Stands in where a file uses no expansion chip, the engine has no device
// for the chip, or the sound is disabled: silent, no readable registers.
class CNULLDEV final : public CSOUNDDEV {
public:
    void Reset() override {}
    void Write(int /*address*/, int /*value*/) override {}
    std::uint8_t Read(int /*address*/) override { return 0; }
    void SetChannelEnabled(int /*channel*/, bool /*enabled*/) override {}
    void NextSamples(std::int16_t* out, int count) override { std::fill(out, out + count, std::int16_t{0}); }
    void MixInto(std::int16_t* /*out*/, int /*count*/) override {}
    void AddSteps(BandLimitedSteps& /*steps*/, int /*count*/) override {}
};
