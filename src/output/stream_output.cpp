/*
 * Streams audio by following the write cursor of a looping buffer and topping up the block after
 * the one it is in. FillAhead has to be called at least once per block to keep up, and does
 * nothing until the cursor has moved on. What it fills passes in the same call to the ring and to
 * the watcher, so both get the samples in stream order.
 */
#include "output/stream_output.h"

#include <cstring>

#include "output/buffer_maker.h"

StreamOutput::StreamOutput(BufferMaker* mixer, int blockSamples, int samplingRate)
    : blockBytes_(static_cast<std::size_t>(blockSamples) * 2) {
    if (mixer == nullptr) return;
    const auto rate = static_cast<std::uint32_t>(samplingRate);
    buffer_ = mixer->CreateBuffer(blockBytes_ * kBlockCount, 16, rate, 1, BufferKind::Streaming);
    if (buffer_) {
        buffer_->SetFrequency(rate);
    } else {
        error_ = "cannot make the output stream buffer (" + std::to_string(blockBytes_ * kBlockCount) +
                 " bytes at " + std::to_string(rate) + " Hz)";
    }
}

StreamOutput::~StreamOutput() = default;

bool StreamOutput::FillAhead(const Fill& fill) {
    if (!buffer_) return false;
    std::size_t play = 0;
    std::size_t write = 0;
    buffer_->GetCurrentPosition(&play, &write);
    // With 800-sample blocks, blockBytes_ is 1600: a write cursor at 15000 is in block 9, and the
    // target wraps to (9 + 1) % 10 = 0.
    const std::size_t block = write / blockBytes_;
    if (block == lastBlock_) return false;  // the block ahead is filled already
    lastBlock_ = block;

    const std::size_t target = (block + 1) % kBlockCount;
    LockedRegion region;
    if (!buffer_->Lock(target * blockBytes_, blockBytes_, region)) return false;
    // Both parts of the region are visited, even an empty one, so `fill` and `watch_` must accept
    // a count of 0 and may run twice for one block.
    for (const auto& [bytes, size] :
         {std::pair{region.first, region.firstBytes}, {region.second, region.secondBytes}}) {
        auto* samples = static_cast<std::int16_t*>(bytes);
        fill(samples, size / 2);
        if (ringEnabled_) KeepInRing(samples, size / 2);
        if (watch_) watch_(samples, size / 2);
    }
    buffer_->Unlock(region);
    return true;
}

void StreamOutput::KeepInRing(const std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        ring_[ringIndex_] = samples[i];
        // Now the slot to be overwritten next, which holds the oldest sample once the ring has
        // gone round.
        ringIndex_ = (ringIndex_ + 1) % kRingSize;
    }
}

void StreamOutput::SetPlaying(bool on) {
    if (!buffer_) return;
    if (on) {
        buffer_->Play(true);
        return;
    }
    // Stopped before it is zeroed, so that the next start does not replay old blocks.
    buffer_->Stop();
    LockedRegion region;
    if (buffer_->Lock(0, buffer_->Bytes(), region)) {
        if (region.first) std::memset(region.first, 0, region.firstBytes);
        if (region.second) std::memset(region.second, 0, region.secondBytes);
        buffer_->Unlock(region);
    }
}

void StreamOutput::SetVolume(int hundredths) {
    // Kept even without a buffer, so Volume() still returns what was set.
    volume_ = hundredths;
    if (buffer_) buffer_->SetVolume(hundredths);
}
