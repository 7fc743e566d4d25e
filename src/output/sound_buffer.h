#pragma once

#include <cstddef>
#include <cstdint>

// The two kinds of secondary buffer: a static one holds a waveform that
// loops; a streaming one is refilled block by block while it plays.
enum class BufferKind { Static = 0, Streaming = 1 };

// Up to two regions of a locked range: the second is used when the range
// wraps past the end of the buffer.
struct LockedRegion {
    void* first = nullptr;
    std::size_t firstBytes = 0;
    void* second = nullptr;
    std::size_t secondBytes = 0;
};

// A secondary sound buffer of the mixer (see CDSOUND). Every call comes from
// the program's main thread; the mixer reads the buffer on the audio thread.
class SoundBuffer {
public:
    static constexpr std::uint32_t kMinFrequency = 100;
    static constexpr std::uint32_t kMaxFrequency = 100000;
    static constexpr int kSilent = -10000;

    virtual ~SoundBuffer() = default;

    // Locks `bytes` at `offset` (wrapping); false (and empty regions) when the
    // range is larger than the buffer. Data written to the regions reaches the
    // buffer at Unlock.
    virtual bool Lock(std::size_t offset, std::size_t bytes, LockedRegion& out) = 0;
    virtual void Unlock(const LockedRegion& region) = 0;

    // Starts from the current position; a non-looping buffer stops at its end.
    virtual void Play(bool looping) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;

    // Byte offsets: the play cursor is where the mixer is reading; the write
    // cursor is ahead of it by what the sink has taken but not yet played.
    // Data between the two may already be mixed.
    virtual void GetCurrentPosition(std::size_t* play, std::size_t* write) const = 0;
    virtual void SetCurrentPosition(std::size_t offset) = 0;

    // 100 to 100000 Hz; 0 restores the buffer's own rate. Out of range: false, old rate kept.
    virtual bool SetFrequency(std::uint32_t hz) = 0;
    virtual std::uint32_t Frequency() const = 0;
    // Hundredths of a decibel, -10000 (silent) to 0 (full); gain = 10^(v/2000).
    virtual bool SetVolume(int hundredths) = 0;
    virtual int Volume() const = 0;
    // -10000 (left only) to 10000 (right only).
    virtual bool SetPan(int pan) = 0;
    virtual int Pan() const = 0;

    virtual std::size_t Bytes() const = 0;
    virtual int BitsPerSample() const = 0;
    virtual int Channels() const = 0;
    virtual std::uint32_t SamplesPerSecond() const = 0;
    virtual BufferKind Kind() const = 0;
};
