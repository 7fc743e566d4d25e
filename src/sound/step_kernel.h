#pragma once

#include <cstdint>

// Adding one band-limited step's taps into the accumulation buffer, the
// widest way the processor allows. Integer arithmetic only, so every
// variant gives the same sums.
inline constexpr int kStepKernelTaps = 32;

// at[t] += delta * kernel[t] for the kStepKernelTaps taps. The taps are
// 16-bit values held in 32 bits (on 32 bytes), so that wide multiplies can
// take them straight from memory; delta is a level change in the
// channels' units (at most 65535 either way).
using AddKernelFunction = void(std::int32_t* at, const std::int32_t* kernel, int delta);

// Four 16-bit products at a time (SSE2, every x86-64 processor); a change
// wider than 16 bits goes in as parts.
void AddKernelPortable(std::int32_t* at, const std::int32_t* kernel, int delta);
// Eight 32-bit products at a time; only where the processor has AVX2.
void AddKernelAvx2(std::int32_t* at, const std::int32_t* kernel, int delta);
bool HasAvx2();

// The fastest variant this processor runs.
AddKernelFunction* BestAddKernel();
