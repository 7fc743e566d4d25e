#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 64 KB address space: RAM, the driver stub, battery RAM and program
// space all live here at their own addresses, code fetches included.
class MemoryImage {
public:
    static constexpr std::size_t kSize = 0x10000;

    MemoryImage() = default;
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    std::uint8_t& operator[](std::uint16_t address) { return bytes_[address]; }
    std::uint8_t operator[](std::uint16_t address) const { return bytes_[address]; }

    // The fetch path: opcode and operand bytes, pointers and vectors.
    std::uint8_t Fetch(std::uint16_t address) const { return bytes_[address]; }

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }

    // Zeroes the inclusive range [first, last].
    void Clear(std::uint16_t first, std::uint16_t last) {
        for (std::size_t a = first; a <= last; ++a) bytes_[a] = 0;
    }
    void ClearAll() { bytes_.fill(0); }

private:
    std::array<std::uint8_t, kSize> bytes_{};
};
