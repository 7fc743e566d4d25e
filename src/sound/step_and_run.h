#pragma once

#include <cstdint>

#include "sound/step_kernel.h"

// A band-limited step and, right behind it, a run of plain changes of a
// known shape (a level that moves every sample after the step, as the MMC5
// pulse's sag does), added to the accumulation buffer in one pass: the
// run's first half lands in the step's own taps.
//
// at[t] += delta * kernel[t] for the kStepKernelTaps taps, and
// at[kStepRunOffset + i] += changes[i] & mask[i] for the kStepRunLength
// changes (a mask of all bits set keeps a change, 0 drops it).
inline constexpr int kStepRunLength = 32;
inline constexpr int kStepRunOffset = kStepKernelTaps / 2;
// A run this short lies inside the step's taps.
inline constexpr int kStepShortRun = kStepKernelTaps - kStepRunOffset;

// The assembly both forms share: the step's 32 taps, the last 16 of them
// together with the run's first 16 changes (operands [at], [kernel],
// [delta], [changes] and [mask]).
#define SORVEL_STEP_AND_FIRST_SIXTEEN_CHANGES     \
    "vmovd %k[delta], %%xmm14\n\t"                \
    "vpbroadcastd %%xmm14, %%ymm14\n\t"           \
    "vpmulld (%[kernel]), %%ymm14, %%ymm15\n\t"   \
    "vpaddd (%[at]), %%ymm15, %%ymm15\n\t"        \
    "vmovdqu %%ymm15, (%[at])\n\t"                \
    "vpmulld 32(%[kernel]), %%ymm14, %%ymm15\n\t" \
    "vpaddd 32(%[at]), %%ymm15, %%ymm15\n\t"      \
    "vmovdqu %%ymm15, 32(%[at])\n\t"              \
    "vmovdqu (%[changes]), %%ymm13\n\t"           \
    "vpand (%[mask]), %%ymm13, %%ymm13\n\t"       \
    "vpmulld 64(%[kernel]), %%ymm14, %%ymm15\n\t" \
    "vpaddd %%ymm13, %%ymm15, %%ymm15\n\t"        \
    "vpaddd 64(%[at]), %%ymm15, %%ymm15\n\t"      \
    "vmovdqu %%ymm15, 64(%[at])\n\t"              \
    "vmovdqu 32(%[changes]), %%ymm13\n\t"         \
    "vpand 32(%[mask]), %%ymm13, %%ymm13\n\t"     \
    "vpmulld 96(%[kernel]), %%ymm14, %%ymm15\n\t" \
    "vpaddd %%ymm13, %%ymm15, %%ymm15\n\t"        \
    "vpaddd 96(%[at]), %%ymm15, %%ymm15\n\t"      \
    "vmovdqu %%ymm15, 96(%[at])\n\t"

// Plain loops, out of line: the run loops that call the assembly below keep
// their registers for themselves.
void AddKernelAndRunPortable(std::int32_t* at, const std::int32_t* kernel, int delta,
                             const std::int32_t* changes, const std::int32_t* mask);

// The same with AVX2 written out where it is called (see AddKernelAvx2Inline
// for why assembly); only where HasAvx2() holds.
inline void AddKernelAndRunAvx2Inline(std::int32_t* at, const std::int32_t* kernel, int delta,
                                      const std::int32_t* changes, const std::int32_t* mask) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__AVX__)
    static_assert(kStepKernelTaps == 32 && kStepRunOffset == 16 && kStepRunLength == 32,
                  "the assembly's offsets");
    using Lanes = std::int32_t[kStepRunOffset + kStepRunLength];
    using Taps = std::int32_t[kStepKernelTaps];
    using Run = std::int32_t[kStepRunLength];
    asm(SORVEL_STEP_AND_FIRST_SIXTEEN_CHANGES
        // Past the taps: the run's last 16 changes.
        "vmovdqu 64(%[changes]), %%ymm13\n\t"
        "vpand 64(%[mask]), %%ymm13, %%ymm13\n\t"
        "vpaddd 128(%[at]), %%ymm13, %%ymm13\n\t"
        "vmovdqu %%ymm13, 128(%[at])\n\t"
        "vmovdqu 96(%[changes]), %%ymm13\n\t"
        "vpand 96(%[mask]), %%ymm13, %%ymm13\n\t"
        "vpaddd 160(%[at]), %%ymm13, %%ymm13\n\t"
        "vmovdqu %%ymm13, 160(%[at])\n\t"
        "vzeroupper"
        : "+m"(*reinterpret_cast<Lanes*>(at))
        : [at] "r"(at), [kernel] "r"(kernel), [delta] "r"(delta), [changes] "r"(changes), [mask] "r"(mask),
          "m"(*reinterpret_cast<const Taps*>(kernel)), "m"(*reinterpret_cast<const Run*>(changes)),
          "m"(*reinterpret_cast<const Run*>(mask))
        : "xmm13", "xmm14", "xmm15");
#else
    AddKernelAndRunPortable(at, kernel, delta, changes, mask);
#endif
}

// AddKernelAndRunAvx2Inline for a run of at most kStepShortRun changes
// (the mask drops the rest): only the step's own taps are touched.
inline void AddKernelAndShortRunAvx2Inline(std::int32_t* at, const std::int32_t* kernel, int delta,
                                           const std::int32_t* changes, const std::int32_t* mask) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__AVX__)
    static_assert(kStepKernelTaps == 32 && kStepRunOffset == 16 && kStepShortRun == 16,
                  "the assembly's offsets");
    using Taps = std::int32_t[kStepKernelTaps];
    using Run = std::int32_t[kStepShortRun];
    asm(SORVEL_STEP_AND_FIRST_SIXTEEN_CHANGES "vzeroupper"
        : "+m"(*reinterpret_cast<Taps*>(at))
        : [at] "r"(at), [kernel] "r"(kernel), [delta] "r"(delta), [changes] "r"(changes), [mask] "r"(mask),
          "m"(*reinterpret_cast<const Taps*>(kernel)), "m"(*reinterpret_cast<const Run*>(changes)),
          "m"(*reinterpret_cast<const Run*>(mask))
        : "xmm13", "xmm14", "xmm15");
#else
    AddKernelAndRunPortable(at, kernel, delta, changes, mask);
#endif
}

#undef SORVEL_STEP_AND_FIRST_SIXTEEN_CHANGES
