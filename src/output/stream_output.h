#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "output/sound_buffer.h"

class BufferMaker;

// The player's output stream: a looping 16-bit mono buffer of the mixer in
// kBlockCount blocks, each filled one block ahead of the write cursor, its
// volume, and the ring of the last streamed samples that the waveform window
// draws. Without a mixer there is no buffer and nothing is streamed.
class StreamOutput {
public:
    static constexpr std::size_t kBlockCount = 10;
    static constexpr std::size_t kRingSize = 1024;
    using RingSamples = std::array<std::int16_t, kRingSize>;
    // Writes the next `count` samples to `out`.
    using Fill = std::function<void(std::int16_t* out, std::size_t count)>;
    // Sees every streamed sample, as filled.
    using Watch = std::function<void(const std::int16_t* samples, std::size_t count)>;

    // `mixer` null: no stream.
    StreamOutput(BufferMaker* mixer, int blockSamples, int samplingRate);
    ~StreamOutput();
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // Once the write cursor has entered another block, fills the block after
    // it through `fill`; false when nothing was filled.
    bool FillAhead(const Fill& fill);
    // Started: plays on from where it stands. Stopped: stops and is emptied.
    void SetPlaying(bool on);
    // The attenuation in hundredths of a decibel (0 full).
    void SetVolume(int hundredths);
    int Volume() const { return volume_; }

    // Empty: nobody watches.
    void SetWatch(Watch watch) { watch_ = std::move(watch); }

    void SetRingEnabled(bool on) { ringEnabled_ = on; }
    bool RingEnabled() const { return ringEnabled_; }
    const RingSamples& Ring() const { return ring_; }
    std::size_t RingIndex() const { return ringIndex_; }
    SoundBuffer* Buffer() const { return buffer_.get(); }
    // Why there is no buffer although a mixer was given; empty when there is one.
    const std::string& Error() const { return error_; }

private:
    void KeepInRing(const std::int16_t* samples, std::size_t count);

    std::unique_ptr<SoundBuffer> buffer_;
    std::string error_;
    std::size_t blockBytes_;
    std::size_t lastBlock_ = 1;
    int volume_ = 0;
    Watch watch_;
    bool ringEnabled_ = false;
    RingSamples ring_{};
    std::size_t ringIndex_ = 0;
};
