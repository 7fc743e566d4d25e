#include "sound/step_kernel.h"

namespace {
void AddProducts16(std::int32_t* at, const std::int16_t* kernel, std::int16_t change) {
    for (int tap = 0; tap < kStepKernelTaps; ++tap) at[tap] += change * kernel[tap];
}
}  // namespace

// 16 by 16 bits a product, which vectorises without wider multiplies; a
// change wider than that goes in as parts that are not.
void AddKernelPortable(std::int32_t* at, const std::int16_t* kernel, int delta) {
    while (delta > 32767 || delta < -32767) [[unlikely]] {
            const int part = delta > 0 ? 32767 : -32767;
            AddProducts16(at, kernel, static_cast<std::int16_t>(part));
            delta -= part;
        }
    AddProducts16(at, kernel, static_cast<std::int16_t>(delta));
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void AddKernelAvx2(std::int32_t* at, const std::int16_t* kernel, int delta) {
    for (int tap = 0; tap < kStepKernelTaps; ++tap) at[tap] += delta * kernel[tap];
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
