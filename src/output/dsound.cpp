/*
 * Sums the playing buffers into the sink's stereo stream and opens and closes the sink that pulls
 * it. Init must succeed before the sink asks for frames. CreateBuffer hands the shared bus to each
 * new buffer, which enters itself in the bus list, and Mix walks that list under the bus mutex.
 */
#include "output/dsound.h"

#include <algorithm>
#include <array>

#include "base/log.h"
#include "output/audio_sink.h"
#include "output/mixer_buffer.h"

namespace {
// Output frames summed at a time, in a stack array so Mix never allocates.
constexpr std::size_t kChunkFrames = 256;
}  // namespace

CDSOUND::CDSOUND(std::unique_ptr<AudioSink> sink, Log* log)
    : sink_(std::move(sink)), log_(log), bus_(std::make_shared<MixerBus>()) {
    // A first value, so that write cursors already have a lead before Init.
    if (sink_) bus_->leadFrames = sink_->PeriodFrames();
}

CDSOUND::~CDSOUND() {
    // The sink stops pulling before the members go, since a Mix on its thread uses bus_.
    if (open_) sink_->Close();
    if (log_ != nullptr) log_->Write("* CDSOUNDデストラクタ呼び出しにより、DirectSoundが解放されました。\n");
}

bool CDSOUND::Init() {
    if (open_) return true;
    error_.clear();
    if (sink_) open_ = sink_->Open(*this, error_);
    if (!open_) {
        if (error_.empty()) error_ = sink_ ? "the audio output could not be opened" : "no audio output";
        if (log_ != nullptr) log_->Write("* サウンド出力を開けませんでした: " + error_ + "\n");
        return false;
    }
    // A device may grant another period than the one asked for.
    std::lock_guard lock(bus_->mutex);
    // The lock is needed because the sink may already be mixing.
    bus_->leadFrames = sink_->PeriodFrames();
    return true;
}

std::unique_ptr<SoundBuffer> CDSOUND::CreateBuffer(std::size_t bytes, int bitsPerSample,
                                                   std::uint32_t samplesPerSecond, int channels,
                                                   BufferKind kind) {
    return MixerBuffer::Create(bus_, bytes, bitsPerSample, samplesPerSecond, channels, kind);
}

void CDSOUND::Mix(std::int16_t* stereoFrames, std::size_t frames) {
    std::array<std::int32_t, kChunkFrames * kOutputChannels> sum;
    std::lock_guard lock(bus_->mutex);
    while (frames > 0) {
        const std::size_t count = std::min(frames, kChunkFrames);
        const std::size_t values = count * kOutputChannels;
        std::fill_n(sum.begin(), values, 0);
        for (MixerBuffer* buffer : bus_->buffers) buffer->MixLocked(sum.data(), count);
        for (std::size_t i = 0; i < values; ++i) {
            // Clamping waits for the full sum: 30000 + 10000 - 15000 gives 25000, not 17767.
            stereoFrames[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
        }
        stereoFrames += values;
        frames -= count;
    }
}
