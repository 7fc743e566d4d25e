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

// AddKernelAvx2 written out where it is called, for the run loops' steps:
// the call, and the registers a call makes the caller save around it,
// cost more than the products. A caller that is not itself compiled for
// AVX2 cannot take the intrinsics inline, hence assembly; only where
// HasAvx2() holds. The upper halves are cleared again (vzeroupper) so that
// the SSE code around it runs at full speed.
inline void AddKernelAvx2Inline(std::int32_t* at, const std::int32_t* kernel, int delta) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__AVX__)
    // (Code built for AVX may hold values in upper halves, which vzeroupper would lose: it calls.)
    using Taps = std::int32_t[kStepKernelTaps];
    // The pointers go in registers; the memory operands tell the compiler what is read and written.
    asm("vmovd %k[delta], %%xmm14\n\t"
        "vpbroadcastd %%xmm14, %%ymm14\n\t"
        "vpmulld (%[kernel]), %%ymm14, %%ymm15\n\t"
        "vpaddd (%[at]), %%ymm15, %%ymm15\n\t"
        "vmovdqu %%ymm15, (%[at])\n\t"
        "vpmulld 32(%[kernel]), %%ymm14, %%ymm15\n\t"
        "vpaddd 32(%[at]), %%ymm15, %%ymm15\n\t"
        "vmovdqu %%ymm15, 32(%[at])\n\t"
        "vpmulld 64(%[kernel]), %%ymm14, %%ymm15\n\t"
        "vpaddd 64(%[at]), %%ymm15, %%ymm15\n\t"
        "vmovdqu %%ymm15, 64(%[at])\n\t"
        "vpmulld 96(%[kernel]), %%ymm14, %%ymm15\n\t"
        "vpaddd 96(%[at]), %%ymm15, %%ymm15\n\t"
        "vmovdqu %%ymm15, 96(%[at])\n\t"
        "vzeroupper"
        : "+m"(*reinterpret_cast<Taps*>(at))
        : [at] "r"(at), [kernel] "r"(kernel), [delta] "r"(delta), "m"(*reinterpret_cast<const Taps*>(kernel))
        : "xmm14", "xmm15");
#else
    AddKernelAvx2(at, kernel, delta);
#endif
}

// at[i] += (levels[i] - levels[i - 1]) << shift for i from 1 to count - 1:
// levels given whole as changes. The plain loop (which the compiler takes
// four at a time with SSE2) and eight at a time with AVX2; the same sums.
void AddLevelChangesPortable(std::int32_t* at, const std::int16_t* levels, int count, int shift);
void AddLevelChangesAvx2(std::int32_t* at, const std::int16_t* levels, int count, int shift);

// The fastest variant this processor runs.
AddKernelFunction* BestAddKernel();
