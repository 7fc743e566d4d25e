#pragma once

#include <cstdint>
#include <random>

// The hardware engine's pseudo-random source for its noise buffers: values
// 0-32767, from a seed the device is given, so that a render with a fixed
// seed is the same on every run and nothing shares a process-wide generator.
class NoiseGenerator {
public:
    explicit NoiseGenerator(std::uint32_t seed) : engine_(seed) {}
    int Next() { return static_cast<int>(engine_() >> 16) & 0x7FFF; }

private:
    std::minstd_rand engine_;
};
