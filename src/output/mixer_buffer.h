#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "output/sound_buffer.h"

class MixerBuffer;

// The state the mixer shares with its buffers. Either side keeps it alive, so
// a buffer that outlives its CDSOUND still has a mutex to take.
struct MixerBus {
    std::mutex mutex;
    // Guarded by `mutex`. The buffers the mixer reads.
    std::vector<MixerBuffer*> buffers;
    // Output frames the write cursor leads the play cursor by: the sink's
    // period, since a sink takes that much at once and neither SDL nor an
    // offline caller tells how much of it has been heard.
    std::size_t leadFrames = 0;
};

// A secondary buffer of the software mixer. Samples, cursors and controls are
// guarded by the bus mutex. Lock hands out a private staging copy that only
// the main thread touches; Unlock copies it into the samples under the mutex,
// so the mixer never sees a half-written region.
class MixerBuffer final : public SoundBuffer {
public:
    // Null unless: bytes is a non-zero multiple of the block alignment (at most
    // kMaxBytes), 8 or 16 bits, 1 or 2 channels, kMinFrequency..kMaxFrequency.
    static std::unique_ptr<MixerBuffer> Create(std::shared_ptr<MixerBus> bus, std::size_t bytes,
                                               int bitsPerSample, std::uint32_t samplesPerSecond,
                                               int channels, BufferKind kind);
    static constexpr std::size_t kMaxBytes = 0x0FFFFFFF;

    ~MixerBuffer() override;
    MixerBuffer(const MixerBuffer&) = delete;
    MixerBuffer& operator=(const MixerBuffer&) = delete;

    bool Lock(std::size_t offset, std::size_t bytes, LockedRegion& out) override;
    void Unlock(const LockedRegion& region) override;

    // The end of a non-looping buffer stops it and rewinds it to the start.
    void Play(bool looping) override;
    void Stop() override;
    bool IsPlaying() const override;

    void GetCurrentPosition(std::size_t* play, std::size_t* write) const override;
    // Offsets past the end wrap; rounded down to the block alignment.
    void SetCurrentPosition(std::size_t offset) override;

    bool SetFrequency(std::uint32_t hz) override;
    std::uint32_t Frequency() const override;
    bool SetVolume(int hundredths) override;
    int Volume() const override;
    bool SetPan(int pan) override;
    int Pan() const override;

    std::size_t Bytes() const override { return bytes_; }
    int BitsPerSample() const override { return bits_; }
    int Channels() const override { return channels_; }
    std::uint32_t SamplesPerSecond() const override { return rate_; }
    BufferKind Kind() const override { return kind_; }

    // The mixer's side, called with the bus mutex held: adds the next
    // `frames` output frames of this buffer (stereo pairs) to `sum`.
    void MixLocked(std::int32_t* sum, std::size_t frames);

private:
    MixerBuffer(std::shared_ptr<MixerBus> bus, std::size_t bytes, int bitsPerSample,
                std::uint32_t samplesPerSecond, int channels, BufferKind kind);

    template <int Bits, int Channels>
    void MixFormat(std::int32_t* sum, std::size_t frames);
    void SkipLocked(std::size_t frames);
    template <int Bits>
    int Sample(std::size_t index) const;
    void UpdateGains();
    void CommitRegion(const void* start, std::size_t bytes);

    const std::shared_ptr<MixerBus> bus_;
    const std::size_t bytes_;
    const int bits_;
    const int channels_;
    const std::uint32_t rate_;
    const BufferKind kind_;
    const std::size_t align_;
    const std::size_t frames_;

    std::vector<std::uint8_t> samples_;  // written by Unlock under the mutex
    std::vector<std::uint8_t> staging_;  // main thread only

    // Guarded by the bus mutex.
    bool playing_ = false;
    bool looping_ = false;
    std::uint64_t position_ = 0;  // frames, 32.32 fixed point
    std::uint64_t step_ = 0;      // per output frame, 32.32 fixed point
    std::uint32_t frequency_;
    int volume_ = 0;
    int pan_ = 0;
    std::int32_t gainLeft_ = kUnity;  // 16.16 fixed point
    std::int32_t gainRight_ = kUnity;

    static constexpr std::int32_t kUnity = 1 << 16;
};
