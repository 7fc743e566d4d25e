#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/band_limited_steps.h"
#include "sound/output_filter.h"
#include "sound/sound_device.h"

// The clean output of the software engine: both devices' level changes as
// band-limited steps into one buffer, then the console's output filter.
// Made afresh with every device pair, whose levels start from silence.
class CleanOutput {
public:
    static constexpr int kBlock = 1024;

    CleanOutput(OutputFilterKind filter, int sampleRate) : steps_(kBlock), filter_(filter, sampleRate) {}

    // `count` samples of device A and device B mixed.
    void Mix(CSOUNDDEV& deviceA, CSOUNDDEV& deviceB, std::int16_t* out, std::size_t count) {
        while (count > 0) {
            const int n = static_cast<int>(std::min<std::size_t>(count, kBlock));
            deviceA.AddSteps(steps_, n);
            deviceB.AddSteps(steps_, n);
            // The filter starts with a high-pass, which needs only the changes.
            steps_.TakeChanges(n, [&](std::int32_t* changes, std::int32_t* more, int k) {
                return filter_.Take(changes, more, 1.0 / (1 << BandLimitedSteps::kUnitShift), out, k);
            });
            out += n;
            count -= static_cast<std::size_t>(n);
        }
    }

private:
    BandLimitedSteps steps_;
    OutputFilter filter_;
};
