#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/cycle_source.h"

namespace chips {

// The NTSC CPU clock in hertz: the time base the expansion chips count in.
inline constexpr std::uint32_t kCpuClock = 1789772;

// A rate below 1 would divide by zero; the settings do not rule it out.
constexpr int UsableSampleRate(int samplingRate) {
    return std::max(samplingRate, 1);
}

// The CPU's running cycle total as the unsigned 32-bit count that stamps wrap with.
inline std::uint32_t CpuCycles(const CycleSource& cycles) {
    return static_cast<std::uint32_t>(cycles.GetCpuCycles());
}

}  // namespace chips
