#pragma once

#include <array>
#include <cstdint>

// The fixed numbers of the software 2A03 engine.
namespace apu {

// Device time is CPU cycles << 8; 1792080 Hz is the CPU clock the engine assumes.
inline constexpr int kTimeShift = 8;
inline constexpr std::uint32_t kDeviceTimePerSecond = 1792080u << kTimeShift;

// Pulse step rate = this / (period + 1): eight sequencer steps per period.
inline constexpr int kPulseRateNumerator = 894886;
// Triangle frequency in Hz = (this / (period + 1)) / 200.
inline constexpr int kTriangleRateNumerator = 11186078;
inline constexpr int kTriangleRateDivisor = 200;

// In 1/60 s frames, indexed by bits 3-7 of $4003, $4007, $400B and $400F.
inline constexpr std::array<int, 32> kLengthTable{5,  127, 10, 1,  20, 2,  40, 3,  80, 4,  30,
                                                  5,  7,   6,  13, 7,  6,  8,  12, 9,  24, 10,
                                                  48, 11,  96, 12, 36, 13, 8,  14, 16, 15};

// High steps out of 8, indexed by bits 6-7 of $4000 and $4004.
inline constexpr std::array<int, 4> kDutyTable{1, 2, 4, 6};

// Steps per second, indexed by the low nibble of $400E.
inline constexpr std::array<int, 16> kNoiseRateTable{
    447443, 223722, 111861, 55930, 27965, 18643, 13983, 11186, 8860, 7046, 4710, 3523, 2349, 1762, 880, 875};

// Bits per second, indexed by the low nibble of $4010.
inline constexpr std::array<int, 16> kDpcmRateTable{4182, 4710,  5264,  5593,  6258,  7046,  7919,  8363,
                                                    9420, 11186, 12604, 13983, 16885, 21096, 24858, 33144};

// One triangle period: 0 up to 2048 at step 24, down to -2048 at step 72, back up.
inline constexpr int kTriangleSteps = 96;
inline constexpr int kTriangleAmplitude = 2048;

constexpr std::array<std::int16_t, kTriangleSteps> MakeTriangleWave() {
    std::array<std::int16_t, kTriangleSteps> wave{};
    for (int i = 0; i < kTriangleSteps; ++i) {
        const int ramp = i <= 24 ? i : i <= 72 ? 48 - i : i - 96;
        wave[i] = static_cast<std::int16_t>(ramp * kTriangleAmplitude / 24);
    }
    return wave;
}
inline constexpr std::array<std::int16_t, kTriangleSteps> kTriangleWave = MakeTriangleWave();

// Pulse and noise levels before the volume scaling (volume 0-15, then >> 4).
inline constexpr int kWaveAmplitude = 2048;
// The DPCM output level: the 7-bit DAC value times 128.
inline constexpr int kDpcmLevelMax = 16383;
inline constexpr int kDpcmBitStep = 256;

}  // namespace apu
