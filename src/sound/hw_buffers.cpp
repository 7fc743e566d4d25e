/*
 * Gets a buffer from the mixer, silences it and writes a generated waveform, one function call per
 * frame, into both channels.
 */
#include "sound/hw_buffers.h"

#include <cstdint>

namespace {
// Two channels of 16 bits: 100 frames take 400 bytes.
constexpr std::size_t kBytesPerFrame = 4;
}  // namespace

std::unique_ptr<SoundBuffer> HwBuffers::Make(const std::string& name, std::size_t frames, const Frame& frame,
                                             BufferKind kind) {
    std::unique_ptr<SoundBuffer> buffer;
    if (maker_ != nullptr) buffer = maker_->CreateBuffer(frames * kBytesPerFrame, 16, kRate, 2, kind);
    if (!buffer) {
        // With no maker nothing was refused, so nothing is told; reported_ lets only the first
        // refusal through.
        if (maker_ != nullptr && report_ != nullptr && !reported_) report_->BufferRefused(name);
        reported_ = reported_ || maker_ != nullptr;
        return nullptr;
    }
    buffer->SetVolume(SoundBuffer::kSilent);
    Fill(*buffer, frame);
    return buffer;
}

void HwBuffers::Fill(SoundBuffer& buffer, const Frame& frame) {
    LockedRegion region;
    // When the lock fails, no frame is written.
    if (!buffer.Lock(0, buffer.Bytes(), region)) return;
    auto* out = static_cast<std::int16_t*>(region.first);
    for (std::size_t i = 0; i < region.firstBytes / kBytesPerFrame; ++i) {
        const auto value = static_cast<std::int16_t>(frame(i));
        out[2 * i] = value;
        out[2 * i + 1] = value;
    }
    buffer.Unlock(region);
}
