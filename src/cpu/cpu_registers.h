#pragma once

#include <cstdint>

// The register record the player exchanges with the CPU between slices.
struct CpuRegisters {
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t p = 0x20;
    std::uint8_t s = 0xFF;
    std::uint16_t pc = 0;

    friend bool operator==(const CpuRegisters&, const CpuRegisters&) = default;
};
