/*
 * Builds a sound device on a fake machine so that tests can write its registers and pull samples
 * from it. Writes go to the device in list order, and the machine's cycle counter is set
 * beforehand when their time matters. Samples then come out one by one into a vector, which the
 * free functions reduce to a peak, a share or a yes or no.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sound/device_context.h"
#include "support/fake_machine.h"
#include "support/pitch.h"

namespace chip_test {

constexpr int kRate = 44100;

struct Access {
    int address;
    int value;
};
using Writes = std::vector<Access>;

// Everything a device is built on, plus the device itself (on the heap, as
// the player keeps it: the write queues make it large).
template <class Device>
struct Rig {
    using Maker = std::unique_ptr<Device> (*)(const DeviceContext&);

    explicit Rig(int sampleRate = kRate) : Rig(&Construct, sampleRate) {}
    // `make` runs after the other members exist, since the context it receives is put together
    // from them.
    explicit Rig(Maker make, int sampleRate = kRate)
        : memory(std::make_unique<MemoryImage>()),
          device(make(DeviceContext{machine, *memory, registers, state, sampleRate})) {}

    static std::unique_ptr<Device> Construct(const DeviceContext& context) {
        return std::make_unique<Device>(context);
    }

    Device& operator*() { return *device; }
    Device* operator->() { return device.get(); }

    void Write(const Writes& writes) {
        for (const auto& [address, value] : writes) device->Write(address, value);
    }
    // Writes stamped at `cycle`.
    void WriteAt(int cycle, const Writes& writes) {
        // The clock stays at `cycle` afterwards, so later plain writes carry that time too.
        machine.cycles = cycle;
        Write(writes);
    }
    std::vector<int> Samples(int count) {
        std::vector<int> out(static_cast<std::size_t>(count));
        // Each call moves the device on, so successive calls continue the same sound.
        for (int& sample : out) sample = device->NextSample();
        return out;
    }
    std::vector<int> Seconds(double seconds) { return Samples(static_cast<int>(seconds * kRate)); }

    FakeMachine machine;
    std::unique_ptr<MemoryImage> memory;
    ApuRegisterFile registers{};
    SoundState state;
    // Keep this last: members are built in declaration order and destroyed in reverse, so the
    // device goes before what it was built on.
    std::unique_ptr<Device> device;
};

// `s` must not be empty, as the end iterator would be dereferenced.
inline int MaxOf(const std::vector<int>& s) {
    return *std::max_element(s.begin(), s.end());
}
inline int MinOf(const std::vector<int>& s) {
    return *std::min_element(s.begin(), s.end());
}
// True for an empty vector.
inline bool AllZero(const std::vector<int>& s) {
    return std::all_of(s.begin(), s.end(), [](int v) { return v == 0; });
}
// `from` may be at most the size: 2 of 5 samples leaves 3, 5 leaves none.
inline std::vector<int> Tail(const std::vector<int>& s, std::size_t from) {
    return {s.begin() + static_cast<std::ptrdiff_t>(from), s.end()};
}

// Test names for parameter records with a `name` field.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest needs these unique within a suite, using only letters, digits and underscores.
    return info.param.name;
}

// Share of samples above zero.
inline double PositiveShare(const std::vector<int>& s) {
    // Zeros count as not above: {3, 0, -3, 3} gives 0.5.
    const auto n = std::count_if(s.begin(), s.end(), [](int v) { return v > 0; });
    return static_cast<double>(n) / static_cast<double>(s.size());
}

}  // namespace chip_test
