#include "sound/step_kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
void AddProducts(std::int32_t* at, const std::int16_t* kernel, int delta) {
    for (int tap = 0; tap < kStepKernelTaps; ++tap) at[tap] += delta * kernel[tap];
}
}  // namespace

#if defined(__SSE2__)
// The change split into two 16-bit halves (a + b = delta), each tap paired
// with itself: one multiply-and-add gives k * a + k * b, four products at a
// time, for any change 16-bit levels make.
void AddKernelPortable(std::int32_t* at, const std::int16_t* kernel, int delta) {
    if (delta > 65534 || delta < -65534) [[unlikely]] {
        AddProducts(at, kernel, delta);
        return;
    }
    const int a = delta / 2;
    const int b = delta - a;
    const __m128i halves = _mm_set1_epi32(
        static_cast<int>((static_cast<unsigned>(b) << 16) | (static_cast<unsigned>(a) & 0xFFFF)));
    for (int tap = 0; tap < kStepKernelTaps; tap += 8) {
        const __m128i taps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kernel + tap));
        auto* low = reinterpret_cast<__m128i*>(at + tap);
        auto* high = reinterpret_cast<__m128i*>(at + tap + 4);
        _mm_storeu_si128(
            low, _mm_add_epi32(_mm_loadu_si128(low), _mm_madd_epi16(_mm_unpacklo_epi16(taps, taps), halves)));
        _mm_storeu_si128(high, _mm_add_epi32(_mm_loadu_si128(high),
                                             _mm_madd_epi16(_mm_unpackhi_epi16(taps, taps), halves)));
    }
}
#else
void AddKernelPortable(std::int32_t* at, const std::int16_t* kernel, int delta) {
    AddProducts(at, kernel, delta);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void AddKernelAvx2(std::int32_t* at, const std::int16_t* kernel, int delta) {
    AddProducts(at, kernel, delta);
}

bool HasAvx2() {
    return __builtin_cpu_supports("avx2") != 0;
}
#else
void AddKernelAvx2(std::int32_t* at, const std::int16_t* kernel, int delta) {
    AddKernelPortable(at, kernel, delta);
}

bool HasAvx2() {
    return false;
}
#endif

AddKernelFunction* BestAddKernel() {
    return HasAvx2() ? &AddKernelAvx2 : &AddKernelPortable;
}
