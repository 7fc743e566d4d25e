#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

// The MMC5 pulse's level between wave steps (its software model): it sags
// by 1/128 a sample from +kStepHigh or -kStepHigh, which a single step
// sets, until the shift takes nothing more off (at 127 and 0). Both sag
// rows and every gain's outputs of them, worked out at compile time, so
// that the samples between two steps are copied instead of worked out.
namespace mmc5 {

inline constexpr int kStepHigh = 4096;

inline constexpr int kSagLength = 520;  // more samples than either row takes to stand

struct SagRows {
    using Row = std::array<std::int16_t, kSagLength>;
    std::array<Row, 2> level;                   // from +kStepHigh, from -kStepHigh
    std::array<std::array<Row, 2>, 16> output;  // level x gain / 15, as the channel's samples
};

constexpr SagRows MakeSagRows() {
    SagRows rows{};
    for (int sign = 0; sign < 2; ++sign) {
        int level = sign == 0 ? kStepHigh : -kStepHigh;
        for (int i = 0; i < kSagLength; ++i) {
            rows.level[sign][i] = static_cast<std::int16_t>(level);
            for (int gain = 0; gain < 16; ++gain) {
                rows.output[gain][sign][i] = static_cast<std::int16_t>(level * gain / 15);
            }
            level -= level >> 7;
        }
    }
    return rows;
}

inline constexpr SagRows kSag = MakeSagRows();
static_assert(kSag.level[0][kSagLength - 1] == 127 && kSag.level[1][kSagLength - 1] == 0 &&
                  kSag.level[0][kSagLength - 2] == 127 && kSag.level[1][kSagLength - 2] == 0,
              "both rows stand before their end");

// Where `level` lies on its sign's sag row (each row runs strictly one way
// until it stands), or -1 when it is on neither (a mean of several steps).
inline int SagIndex(int level, int sign) {
    const SagRows::Row& row = kSag.level[static_cast<std::size_t>(sign)];
    const auto last = row.begin() + (kSagLength - 1);
    const auto at = sign == 0 ? std::lower_bound(row.begin(), last, level, std::greater<>())
                              : std::lower_bound(row.begin(), last, level);
    return *at == level ? static_cast<int>(at - row.begin()) : -1;
}

}  // namespace mmc5
