#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// out[i] = out[i] + in[i], clamped to 16 bits, for `count` samples: how the
// expansion chip's samples join the APU's. The vector form is the same
// saturating add eight samples at a time.
inline void AddSaturated(std::int16_t* out, const std::int16_t* in, int count) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epi16(a, b));
    }
#endif
    for (; i < count; ++i) {
        const int sum = out[i] + in[i];
        out[i] = static_cast<std::int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
    }
}
