#pragma once

#include <array>
#include <cstddef>

// The FDS modulation unit's arithmetic, shared by its software and hardware
// devices: how a table code moves the counter, and the pitch offset (in
// 1/1024 of the wave step) of a modulation gain and counter.
namespace fds {

inline constexpr std::array<int, 8> kModulationSteps = {0, 1, 2, 4, 0, -4, -2, -1};
inline constexpr int kResetCode = 4;

// The counter after one table entry with `code`, before it is wrapped into -64..63.
constexpr int StepCounter(int counter, int code) {
    return code == kResetCode ? 0 : counter + kModulationSteps[static_cast<std::size_t>(code)];
}

constexpr int OffsetFromCounter(int gain, int counter) {
    const int offset = gain * counter;
    return offset < -1024 ? offset + 4096 : offset;
}

}  // namespace fds
