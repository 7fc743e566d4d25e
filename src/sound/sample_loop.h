#pragma once

#include <cstdint>

// A block made by a device's own NextSample, called without virtual dispatch
// so that the compiler can inline it into the loop.
template <class Device>
void FillFromNextSample(Device& device, std::int16_t* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = device.Device::NextSample();
}
