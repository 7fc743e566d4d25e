#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "chips/mmc5_sag_rows.h"
#include "sound/band_limited_steps.h"

// The sag rows' outputs as the clean output's changes, so that a stretch
// between two wave steps is added to the buffer straight from a table:
// entry k of a row is output k less output k - 1 (0 at k = 0), in
// BandLimitedSteps units, and 0 past the row's end for as far as one run of
// changes reads (the level stands there).
namespace mmc5 {

inline constexpr int kSagChangesLength = kSagLength + BandLimitedSteps::kUnitRun;

struct SagChanges {
    using Row = std::array<std::int32_t, kSagChangesLength>;
    std::array<std::array<Row, 2>, 16> output;  // by gain, then from +kStepHigh, from -kStepHigh
};

constexpr SagChanges MakeSagChanges() {
    SagChanges changes{};
    for (std::size_t gain = 0; gain < 16; ++gain) {
        for (std::size_t sign = 0; sign < 2; ++sign) {
            const SagRows::Row& row = kSag.output[gain][sign];
            for (std::size_t k = 1; k < kSagLength; ++k) {
                changes.output[gain][sign][k] = (row[k] - row[k - 1]) * (1 << BandLimitedSteps::kUnitShift);
            }
        }
    }
    return changes;
}

inline constexpr SagChanges kSagChanges = MakeSagChanges();

}  // namespace mmc5
