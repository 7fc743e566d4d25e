/*
 * Adds a scaled kernel, or the differences between neighbouring levels, into a 32-bit buffer, with
 * the instruction set settled partly at compile time and partly at run time. BestAddKernel asks
 * HasAvx2 which kernel routine to return; AddLevelChangesAvx2 makes no such check, so its callers
 * must. Off x86 the AVX2 names forward to the portable routines.
 */
#include "sound/step_kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
[[maybe_unused]] void AddProducts(std::int32_t* at, const std::int32_t* kernel, int delta) {
    for (int t = 0; t < kStepKernelTaps; ++t) at[t] += delta * kernel[t];
}
}  // namespace

#if defined(__SSE2__)
// A tap's low 16 bits are the tap, its high ones only its sign: multiplied
// by (part, 0) pairs and added, each 32-bit lane is tap * part.
void AddKernelPortable(std::int32_t* at, const std::int32_t* kernel, int delta) {
    for (;;) {
        // Each part must fit 16 signed bits: a delta of 65535 goes in as 32767, 32767 and 1, over
        // three passes.
        const int part = delta > 32767 ? 32767 : delta < -32767 ? -32767 : delta;
        const __m128i parts = _mm_set1_epi32(part & 0xFFFF);
        for (int t = 0; t < kStepKernelTaps; t += 4) {
            auto* to = reinterpret_cast<__m128i*>(at + t);
            // An aligned load, so the kernel must start on 16 bytes; the buffer may start
            // anywhere.
            const __m128i taps = _mm_load_si128(reinterpret_cast<const __m128i*>(kernel + t));
            _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), _mm_madd_epi16(taps, parts)));
        }
        if (part == delta) [[likely]]
            return;
        delta -= part;
    }
}
#else
void AddKernelPortable(std::int32_t* at, const std::int32_t* kernel, int delta) {
    AddProducts(at, kernel, delta);
}
#endif

void AddLevelChangesPortable(std::int32_t* at, const std::int16_t* levels, int count, int shift) {
    // A change needs the level before it, so at[0] is untouched and a count below 2 adds nothing.
    // The unsigned factor makes a negative change wrap: -3 with shift 4 comes back as -48.
    for (int i = 1; i < count; ++i)
        at[i] += static_cast<std::int32_t>((levels[i] - levels[i - 1]) * (1U << shift));
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void AddLevelChangesAvx2(std::int32_t* at, const std::int16_t* levels,
                                                         int count, int shift) {
    const __m128i by = _mm_cvtsi32_si128(shift);
    int i = 1;
    for (; i + 8 <= count; i += 8) {
        const __m256i now =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + i)));
        const __m256i before =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + i - 1)));
        auto* to = reinterpret_cast<__m256i*>(at + i);
        const __m256i change = _mm256_sll_epi32(_mm256_sub_epi32(now, before), by);
        _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), change));
    }
    // The portable loop starts at its own index 1, so everything moves back by one. With a count
    // of 20 the vectors cover 1 to 16, and this call gets 4 levels and adds 17 to 19.
    AddLevelChangesPortable(at + i - 1, levels + i - 1, count - i + 1, shift);
}

__attribute__((target("avx2"))) void AddKernelAvx2(std::int32_t* at, const std::int32_t* kernel, int delta) {
    const __m256i change = _mm256_set1_epi32(delta);
    for (int t = 0; t < kStepKernelTaps; t += 8) {
        auto* to = reinterpret_cast<__m256i*>(at + t);
        // This load needs the kernel on 32 bytes and faults otherwise.
        const __m256i taps = _mm256_load_si256(reinterpret_cast<const __m256i*>(kernel + t));
        _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), _mm256_mullo_epi32(taps, change)));
    }
}

bool HasAvx2() {
    return __builtin_cpu_supports("avx2") != 0;
}
#else
void AddLevelChangesAvx2(std::int32_t* at, const std::int16_t* levels, int count, int shift) {
    AddLevelChangesPortable(at, levels, count, shift);
}

void AddKernelAvx2(std::int32_t* at, const std::int32_t* kernel, int delta) {
    AddKernelPortable(at, kernel, delta);
}

bool HasAvx2() {
    return false;
}
#endif

AddKernelFunction* BestAddKernel() {
    return HasAvx2() ? &AddKernelAvx2 : &AddKernelPortable;
}
