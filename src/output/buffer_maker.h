#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "output/sound_buffer.h"

// What a device of the hardware engine needs of the mixer: making its own
// sound buffers. Null for a format the mixer cannot play.
class BufferMaker {
public:
    virtual ~BufferMaker() = default;
    virtual std::unique_ptr<SoundBuffer> CreateBuffer(std::size_t bytes, int bitsPerSample,
                                                      std::uint32_t samplesPerSecond, int channels,
                                                      BufferKind kind) = 0;
};
