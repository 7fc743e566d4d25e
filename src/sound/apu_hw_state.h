#pragma once

#include <array>
#include <cstdint>

// The hardware APU's state that lives as long as the program: the frame
// dividers of the sweeps and envelopes, and what was last sent to each pulse
// channel's buffer. A new device continues the dividers but sends its own
// buffers everything on its first frame, since they start at their own rates.
struct ApuHwPulseState {
    int sweepDivider = 0;
    int envelopeDivider = 0;
    int lastVolume = 0;  // hundredths of a decibel
    std::uint32_t lastFrequency = 0;
};

struct ApuHwState {
    std::array<ApuHwPulseState, 2> pulse;
    int noiseEnvelopeDivider = 0;
};
