#pragma once

#include <cstdint>

namespace chips {

__extension__ typedef unsigned __int128 Uint128;  // a GCC and Clang type; quiet under -Wpedantic

// Division of non-negative 32-bit numbers by a divisor fixed at set-up (the
// sample rate), without a hardware divide on every sample. The quotient is
// the high half of n x ceil(2^64 / d), which is exact for every 32-bit n and
// d (Lemire, Kaser and Kurz, "Faster Remainder by Direct Computation", 2019).
class RateDivider {
public:
    explicit RateDivider(std::uint32_t divisor)
        : divisor_(divisor), multiplier_(divisor > 1 ? UINT64_MAX / divisor + 1 : 0) {}

    std::uint32_t Divisor() const { return divisor_; }

    std::uint32_t Quotient(std::uint32_t n) const {
        // ceil(2^64 / 1) does not fit; a divisor of 1 is the identity.
        if (multiplier_ == 0) return n;
        return static_cast<std::uint32_t>((static_cast<Uint128>(multiplier_) * n) >> 64);
    }

    std::uint32_t Remainder(std::uint32_t n, std::uint32_t quotient) const { return n - quotient * divisor_; }

private:
    std::uint32_t divisor_;
    std::uint64_t multiplier_;
};

}  // namespace chips
