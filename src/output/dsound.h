#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/buffer_maker.h"
#include "output/sound_buffer.h"

class AudioSink;
class Log;
struct MixerBus;

// The software mixer that stands where DirectSound stood: it makes secondary
// buffers and mixes every playing one into the sink's 44100 Hz stereo 16-bit
// stream. Mix runs on the sink's thread; every other call, and every call on
// a buffer, comes from the main thread. Buffers belong to the caller and go
// before the mixer (one that outlives it stays safe, but is no longer heard).
class CDSOUND final : public BufferMaker {
public:
    CDSOUND(std::unique_ptr<AudioSink> sink, Log* log);
    ~CDSOUND() override;
    CDSOUND(const CDSOUND&) = delete;
    CDSOUND& operator=(const CDSOUND&) = delete;

    // Opens the sink; false with its reason in Error() and in the log.
    bool Init();
    const std::string& Error() const { return error_; }

    // Null for a format the mixer cannot play (see MixerBuffer::Create).
    std::unique_ptr<SoundBuffer> CreateBuffer(std::size_t bytes, int bitsPerSample,
                                              std::uint32_t samplesPerSecond, int channels,
                                              BufferKind kind) override;

    // Fills `frames` interleaved stereo frames. Allocates nothing.
    void Mix(std::int16_t* stereoFrames, std::size_t frames);

private:
    std::unique_ptr<AudioSink> sink_;
    Log* log_;
    std::shared_ptr<MixerBus> bus_;
    std::string error_;
    bool open_ = false;
};
