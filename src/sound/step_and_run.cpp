/*
 * Adds the step's taps, then the masked changes; at[16] to at[31] take both, and at[47] is the
 * last touched.
 */
#include "sound/step_and_run.h"

void AddKernelAndRunPortable(std::int32_t* at, const std::int32_t* kernel, int delta,
                             const std::int32_t* changes, const std::int32_t* mask) {
    for (int t = 0; t < kStepKernelTaps; ++t) at[t] += delta * kernel[t];
    std::int32_t* run = at + kStepRunOffset;
    for (int i = 0; i < kStepRunLength; ++i) run[i] += changes[i] & mask[i];
}
