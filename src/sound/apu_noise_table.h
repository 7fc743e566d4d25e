#pragma once

#include <array>
#include <cstdint>

namespace apu {

inline constexpr int kNoiseTableSize = 32760;
using NoiseTable = std::array<std::int16_t, kNoiseTableSize>;

// Random levels in -2048..2048 that the noise channel plays in order. The
// generator (the "minimal standard" one, x * 48271 mod 2^31 - 1, as
// std::minstd_rand) and its seed are fixed, and its raw output is mapped by
// hand (distributions differ between standard libraries), so every build
// renders the same noise. Made while compiling: no device pays for it.
constexpr NoiseTable BuildNoiseTable() {
    std::uint64_t state = 0x2A03;
    NoiseTable table{};
    for (auto& entry : table) {
        state = state * 48271 % 2147483647;
        // The generator yields 1..2^31-2, so the top 15 bits give 0..32767.
        const int r = static_cast<int>(state >> 16);
        entry = static_cast<std::int16_t>(r * 4096 / 32767 - 2048);
    }
    return table;
}
inline constexpr NoiseTable kNoiseTable = BuildNoiseTable();

// sums[i]: the table's first i levels added up, so that the levels of any
// stretch of it add up in one subtraction; on past the table's end by
// kNoiseSumsReach levels from its start again, so that a stretch of up to
// that many needs no wrap.
inline constexpr int kNoiseSumsReach = 128;
using NoiseSums = std::array<std::int32_t, kNoiseTableSize + kNoiseSumsReach + 1>;

constexpr NoiseSums BuildNoiseSums(const NoiseTable& table) {
    NoiseSums sums{};
    for (std::size_t i = 0; i + 1 < sums.size(); ++i) sums[i + 1] = sums[i] + table[i % table.size()];
    return sums;
}
inline constexpr NoiseSums kNoiseSums = BuildNoiseSums(kNoiseTable);

}  // namespace apu
