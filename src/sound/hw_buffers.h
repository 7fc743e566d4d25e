#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "output/sound_buffer.h"
#include "sound/device_context.h"

// Makes the buffers of a hardware-engine device: 16-bit stereo at 44100 Hz,
// static unless asked otherwise, both sides alike, silent. A buffer the mixer refuses is
// told to the context's report, once per device; the channel stays silent.
class HwBuffers {
public:
    static constexpr std::uint32_t kRate = 44100;
    using Frame = std::function<int(std::size_t)>;

    explicit HwBuffers(const DeviceContext& context) : maker_(context.buffers), report_(context.report) {}

    // A buffer of `frames` frames, frame i holding `frame(i)`; null when refused.
    std::unique_ptr<SoundBuffer> Make(const std::string& name, std::size_t frames, const Frame& frame,
                                      BufferKind kind = BufferKind::Static);
    // Writes `frame(i)` into every frame of the buffer.
    static void Fill(SoundBuffer& buffer, const Frame& frame);

private:
    BufferMaker* maker_;
    DeviceReport* report_;
    bool reported_ = false;
};

// Hundredths of a decibel for a channel volume 0-15; 0 is silence.
constexpr int HwDecibels(int volume) {
    return volume <= 0 ? SoundBuffer::kSilent : volume * 2048 / 15 - 2048;
}
