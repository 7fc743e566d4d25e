#pragma once

#include <array>
#include <cstdint>

// The fixed numbers of the hardware 2A03 engine, whose channels are looping
// buffers of one waveform steered by frequency and volume.
namespace apuhw {

inline constexpr std::uint32_t kBufferRate = 44100;

// A pulse buffer holds 40 frames a cycle: its playback rate is 40 times the tone.
inline constexpr int kPulseCycle = 40;
inline constexpr int kPulseBufferBytes = 2560;
inline constexpr int kPulseLevel = 4096;
// A triangle buffer holds 44 frames a cycle.
inline constexpr int kTriangleCycle = 44;
inline constexpr int kTriangleBufferBytes = 1760;
inline constexpr int kTrianglePeak = 3584;
inline constexpr int kLongNoiseBytes = 524160;
inline constexpr int kShortNoiseBytes = 14720;
inline constexpr int kDpcmBufferBytes = 130560;
inline constexpr int kDpcmStep = 512;
inline constexpr int kDpcmLimit = 16384;

// Playback rates, in integer steps as the engine has always computed them.
constexpr std::uint32_t PulseFrequency(int period) {
    return static_cast<std::uint32_t>(447443120 / (period + 1) / 100);
}
constexpr std::uint32_t TriangleFrequency(int period) {
    return static_cast<std::uint32_t>(((11186078 / (period + 1)) * 44 / 100) / 2);
}

// Hundredths of a decibel for a channel volume 0-15; 0 is silence.
inline constexpr int kSilent = -10000;
constexpr int Decibels(int volume) {
    const int decibels = volume * 2048 / 15 - 2048;
    return decibels == -2048 ? kSilent : decibels;
}

// The noise buffer's rate is the entry times 128, indexed by the low nibble of $400E.
inline constexpr std::array<int, 16> kNoiseTable{13982, 6991, 3496, 1748, 874, 583, 437, 350,
                                                 277,   220,  147,  110,  77,  54,  28,  14};
inline constexpr int kNoiseRateFactor = 128;

// Bits per second, indexed by the low nibble of $4010. Two entries differ from
// the software engine's table; each engine keeps its own.
inline constexpr std::array<int, 16> kDpcmRateTable{4182, 4710,  5264,  5593,  6258,  7046,  7919,  8363,
                                                    9420, 11186, 12604, 13983, 18885, 21096, 24858, 33146};

}  // namespace apuhw
