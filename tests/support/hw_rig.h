/*
 * Runs a chip device against a real mixer on an offline sink, with the test pulling the output
 * itself. The rig owns the machine, memory, registers and state, and each rebuild makes a new
 * device over them while the mixer and sink stay the same. The device gets its buffers through a
 * maker that can refuse one size, and a recorder collects the refusals reported to it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/dsound.h"
#include "output/offline_sink.h"
#include "sound/device_context.h"
#include "support/fake_machine.h"

// Hands out a mixer's buffers, refusing those of one size when asked to
// (a buffer the mixer cannot make).
class RefusingMaker final : public BufferMaker {
public:
    explicit RefusingMaker(CDSOUND& mixer) : mixer_(mixer) {}
    std::unique_ptr<SoundBuffer> CreateBuffer(std::size_t bytes, int bits, std::uint32_t rate, int channels,
                                              BufferKind kind) override {
        // Only an exact match is refused, so the default of 0 lets every request with a nonzero
        // size reach the mixer.
        if (bytes == refusedBytes) return nullptr;
        return mixer_.CreateBuffer(bytes, bits, rate, channels, kind);
    }
    std::size_t refusedBytes = 0;

private:
    CDSOUND& mixer_;
};

class RecordingReport final : public DeviceReport {
public:
    void BufferRefused(const std::string& what) override { refused.push_back(what); }
    std::vector<std::string> refused;
};

// A hardware-engine chip device on a real mixer whose output the test pulls.
template <class Device>
struct HwChipRig {
    using Writes = std::vector<std::pair<int, int>>;

    HwChipRig() {
        auto owned = std::make_unique<OfflineSink>(735);
        // The raw pointer is taken before ownership moves into the mixer; afterwards it is the
        // rig's only way to pull output.
        sink = owned.get();
        mixer = std::make_unique<CDSOUND>(std::move(owned), nullptr);
        EXPECT_TRUE(mixer->Init());
        maker = std::make_unique<RefusingMaker>(*mixer);
        Rebuild();
    }
    void Rebuild() {
        // The old device is destroyed before its successor is built, so the two never work on the
        // same state at once; recorded refusals are kept.
        device.reset();
        DeviceContext context{machine, memory, registers, state, 44100, maker.get()};
        context.report = &report;
        device = std::make_unique<Device>(context);
    }
    void Write(const Writes& writes) {
        for (const auto& [address, value] : writes) device->Write(address, value);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) device->EndFrame();
    }
    const SoundBuffer& Buffer(int channel) const { return *device->CurrentBuffer(channel); }
    // The left channel of `frames` mixed output frames.
    std::vector<int> Pull(std::size_t frames) {
        std::vector<std::int16_t> stereo(frames * 2);
        sink->Pull(stereo.data(), frames);
        std::vector<int> left(frames);
        for (std::size_t i = 0; i < frames; ++i) left[i] = stereo[2 * i];
        return left;
    }
    // The buffer's left samples.
    static std::vector<int> Contents(const SoundBuffer& buffer) {
        auto& b = const_cast<SoundBuffer&>(buffer);
        LockedRegion region;
        EXPECT_TRUE(b.Lock(0, b.Bytes(), region));
        // A frame is two 16-bit samples, 4 bytes, so 4096 bytes give 1024 left samples, found at
        // the even positions.
        std::vector<int> out(region.firstBytes / 4);
        const auto* samples = static_cast<const std::int16_t*>(region.first);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = samples[2 * i];
        b.Unlock(LockedRegion{});
        return out;
    }

    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
    OfflineSink* sink = nullptr;
    std::unique_ptr<CDSOUND> mixer;
    std::unique_ptr<RefusingMaker> maker;
    RecordingReport report;
    // Declared last so that it is destroyed first, while the maker, mixer and report above still
    // exist.
    std::unique_ptr<Device> device;
};
