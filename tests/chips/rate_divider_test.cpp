#include "chips/rate_divider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

// The reciprocal must give the same quotient and remainder as the hardware
// divide for every 32-bit numerator, including those just either side of a
// multiple of the divisor and the largest.
TEST(RateDivider, MatchesHardwareDivision) {
    const std::uint32_t divisors[] = {1,     2,     3,     7,      60,          11025,
                                      44100, 48000, 96000, 192000, 0x80000001u, 0xFFFFFFFFu};
    std::mt19937 random(44100);  // 32-bit outputs
    for (const std::uint32_t d : divisors) {
        const chips::RateDivider divider(d);
        const std::uint32_t samples[] = {0,
                                         1,
                                         d - 1,
                                         d,
                                         d + 1,
                                         64 * d - 1,
                                         64 * d,
                                         0xFFFFFFFFu,
                                         0xFFFFFFFFu - 0xFFFFFFFFu % d,
                                         0xFFFFFFFFu - 0xFFFFFFFFu % d - 1};
        for (const std::uint32_t n : samples) {
            const std::uint32_t q = divider.Quotient(n);
            EXPECT_EQ(q, n / d) << n << " / " << d;
            EXPECT_EQ(divider.Remainder(n, q), n % d) << n << " % " << d;
        }
        for (int i = 0; i < 10000; ++i) {
            const auto n = static_cast<std::uint32_t>(random());
            EXPECT_EQ(divider.Quotient(n), n / d) << n << " / " << d;
        }
    }
}
