#pragma once

// Peak-to-meter scaling of the software APU's channels (full scale 255).
namespace apu {

// Pulse and noise: a peak of 2048 reads full scale.
constexpr int PulseNoiseMeter(int peak) {
    return peak * 255 / 2048;
}
// The triangle holds its level when stopped, so the meter only tells on or off.
constexpr int TriangleMeter(int peak) {
    return peak != 0 ? 255 : 0;
}
// DPCM: full scale at 16256 ($7F x 128), so the top level 16383 reads 256.
constexpr int DpcmMeter(int peak, bool active) {
    return active ? peak * 255 / 16256 : 0;
}

}  // namespace apu
