/*
 * Plays one block of PCM at an adjustable rate, volume and pan into the mixer's running sum. The
 * main thread fills it through Lock and Unlock and sets the controls; the mixer calls MixLocked,
 * which moves the same position that the cursors report. Position and step are 32.32 fixed-point
 * frames, so pitch is just the size of the step. The public controls take the bus mutex
 * themselves, while the private helpers that touch shared state expect it to be held already.
 */
#include "output/mixer_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "output/audio_sink.h"

namespace {

constexpr int kFractionBits = 32;

// Buffer frames to advance per output frame: 22050 Hz gives 0.5, stored as 1 << 31. The widening
// comes before the shift, which would otherwise lose the whole value.
std::uint64_t StepFor(std::uint32_t hz) {
    return (static_cast<std::uint64_t>(hz) << kFractionBits) / kOutputRate;
}

// 10^(hundredths/2000) in 16.16 fixed point; the bottom of the range is silence.
std::int32_t GainFor(int hundredths) {
    if (hundredths <= SoundBuffer::kSilent) return 0;
    // For example -600 gives 65536 * 10^-0.3, about 32846, or half the amplitude.
    return static_cast<std::int32_t>(std::lround(65536.0 * std::pow(10.0, hundredths / 2000.0)));
}

// The 64-bit fraction widens the product: b - a can reach 65535, and times 65535 that would
// overflow 32 bits.
std::int32_t Interpolate(std::int32_t a, std::int32_t b, std::int64_t fraction16) {
    return a + static_cast<std::int32_t>(((b - a) * fraction16) >> 16);
}

std::int32_t Scale(std::int32_t sample, std::int32_t gain) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(sample) * gain) >> 16);
}

}  // namespace

std::unique_ptr<MixerBuffer> MixerBuffer::Create(std::shared_ptr<MixerBus> bus, std::size_t bytes,
                                                 int bitsPerSample, std::uint32_t samplesPerSecond,
                                                 int channels, BufferKind kind) {
    if (!bus) return nullptr;
    if (bitsPerSample != 8 && bitsPerSample != 16) return nullptr;
    if (channels != 1 && channels != 2) return nullptr;
    if (samplesPerSecond < kMinFrequency || samplesPerSecond > kMaxFrequency) return nullptr;
    const auto align = static_cast<std::size_t>(channels * bitsPerSample / 8);
    // The size limit keeps the frame count below 2^28, so a position shifted left by 32 bits fits
    // in 64.
    if (bytes == 0 || bytes > kMaxBytes || bytes % align != 0) return nullptr;
    return std::unique_ptr<MixerBuffer>(
        new MixerBuffer(std::move(bus), bytes, bitsPerSample, samplesPerSecond, channels, kind));
}

MixerBuffer::MixerBuffer(std::shared_ptr<MixerBus> bus, std::size_t bytes, int bitsPerSample,
                         std::uint32_t samplesPerSecond, int channels, BufferKind kind)
    : bus_(std::move(bus)),
      bytes_(bytes),
      bits_(bitsPerSample),
      channels_(channels),
      rate_(samplesPerSecond),
      kind_(kind),
      align_(static_cast<std::size_t>(channels * bitsPerSample / 8)),
      frames_(bytes / align_),
      samples_(bytes, bitsPerSample == 8 ? std::uint8_t{0x80} : std::uint8_t{0}),
      staging_(bytes),
      step_(StepFor(samplesPerSecond)),
      frequency_(samplesPerSecond) {
    std::lock_guard lock(bus_->mutex);
    // Registering comes last because the mixer may read the buffer as soon as the mutex is
    // released.
    bus_->buffers.push_back(this);
}

MixerBuffer::~MixerBuffer() {
    std::lock_guard lock(bus_->mutex);
    // Taking the mutex waits for a running Mix to finish, so the samples are freed only when the
    // mixer can no longer reach them.
    std::erase(bus_->buffers, this);
}

bool MixerBuffer::Lock(std::size_t offset, std::size_t bytes, LockedRegion& out) {
    out = LockedRegion{};
    if (bytes == 0 || bytes > bytes_ || offset >= bytes_) return false;
    // With 1000 bytes, a lock of 200 at 900 gives 100 bytes at 900 and 100 at the start. The
    // staging copy is refreshed first so that bytes the caller leaves alone keep their current
    // values at Unlock.
    const std::size_t first = std::min(bytes, bytes_ - offset);
    // Only this thread writes samples_, so reading it here races nothing.
    std::memcpy(staging_.data() + offset, samples_.data() + offset, first);
    std::memcpy(staging_.data(), samples_.data(), bytes - first);
    out.first = staging_.data() + offset;
    out.firstBytes = first;
    if (bytes > first) {
        out.second = staging_.data();
        out.secondBytes = bytes - first;
    }
    return true;
}

void MixerBuffer::Unlock(const LockedRegion& region) {
    // One lock covers both regions, so a wrapped write reaches the mixer as a whole.
    std::lock_guard lock(bus_->mutex);
    CommitRegion(region.first, region.firstBytes);
    CommitRegion(region.second, region.secondBytes);
}

// Copies a staged range back; anything not handed out by Lock is ignored.
void MixerBuffer::CommitRegion(const void* start, std::size_t bytes) {
    if (start == nullptr || bytes == 0) return;
    const auto* begin = staging_.data();
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const auto base = reinterpret_cast<std::uintptr_t>(begin);
    // Addresses are compared as integers because ordering pointers into different objects is not
    // defined. The lower bound is tested first, so the subtraction cannot wrap.
    if (address < base || address - base >= bytes_) return;
    const std::size_t offset = address - base;
    if (bytes > bytes_ - offset) return;
    std::memcpy(samples_.data() + offset, begin + offset, bytes);
}

void MixerBuffer::Play(bool looping) {
    std::lock_guard lock(bus_->mutex);
    // The position is left alone: Play after Stop resumes where the buffer halted.
    playing_ = true;
    looping_ = looping;
}

void MixerBuffer::Stop() {
    std::lock_guard lock(bus_->mutex);
    playing_ = false;
}

bool MixerBuffer::IsPlaying() const {
    std::lock_guard lock(bus_->mutex);
    return playing_;
}

void MixerBuffer::GetCurrentPosition(std::size_t* play, std::size_t* write) const {
    std::lock_guard lock(bus_->mutex);
    const auto frame = static_cast<std::size_t>(position_ >> kFractionBits);
    if (play != nullptr) *play = frame * align_;
    if (write != nullptr) {
        // The sink's lead in output frames, as frames of this buffer at its
        // frequency (rounded up), kept short of a whole lap.
        const std::uint64_t lead =
            (static_cast<std::uint64_t>(bus_->leadFrames) * frequency_ + kOutputRate - 1) / kOutputRate;
        // A lead of 1024 output frames is 512 frames at 22050 Hz. The cap at frames_ - 1 keeps the
        // write cursor from lapping round onto the play cursor, except in a buffer of one frame,
        // where both are 0.
        const auto ahead = static_cast<std::size_t>(std::min<std::uint64_t>(lead, frames_ - 1));
        *write = (frame + ahead) % frames_ * align_;
    }
}

void MixerBuffer::SetCurrentPosition(std::size_t offset) {
    std::lock_guard lock(bus_->mutex);
    // Wraps first, then drops the odd bytes: offset 1003 in a 1000-byte buffer with 2-byte frames
    // becomes frame 1.
    position_ = static_cast<std::uint64_t>(offset % bytes_ / align_) << kFractionBits;
}

bool MixerBuffer::SetFrequency(std::uint32_t hz) {
    if (hz == 0) hz = rate_;
    if (hz < kMinFrequency || hz > kMaxFrequency) return false;
    std::lock_guard lock(bus_->mutex);
    frequency_ = hz;
    // Only the step changes, so a new pitch takes effect from the current position without a jump.
    step_ = StepFor(hz);
    return true;
}

std::uint32_t MixerBuffer::Frequency() const {
    std::lock_guard lock(bus_->mutex);
    return frequency_;
}

bool MixerBuffer::SetVolume(int hundredths) {
    if (hundredths < kSilent || hundredths > 0) return false;
    std::lock_guard lock(bus_->mutex);
    volume_ = hundredths;
    UpdateGains();
    return true;
}

int MixerBuffer::Volume() const {
    std::lock_guard lock(bus_->mutex);
    return volume_;
}

bool MixerBuffer::SetPan(int pan) {
    if (pan < kSilent || pan > -kSilent) return false;
    std::lock_guard lock(bus_->mutex);
    pan_ = pan;
    UpdateGains();
    return true;
}

int MixerBuffer::Pan() const {
    std::lock_guard lock(bus_->mutex);
    return pan_;
}

// Pan attenuates the opposite side only, as DirectSound does.
void MixerBuffer::UpdateGains() {
    // A pan of 600 lowers the left by 600 and leaves the right at the volume. The sum may fall
    // below kSilent, which GainFor also turns into 0.
    gainLeft_ = GainFor(volume_ - std::max(pan_, 0));
    gainRight_ = GainFor(volume_ + std::min(pan_, 0));
}

void MixerBuffer::MixLocked(std::int32_t* sum, std::size_t frames) {
    if (!playing_) return;
    if (gainLeft_ == 0 && gainRight_ == 0) {
        // The position must still advance, or the sound would resume at the wrong place when the
        // volume comes back.
        SkipLocked(frames);
        return;
    }
    if (bits_ == 8) {
        channels_ == 1 ? MixFormat<8, 1>(sum, frames) : MixFormat<8, 2>(sum, frames);
    } else {
        channels_ == 1 ? MixFormat<16, 1>(sum, frames) : MixFormat<16, 2>(sum, frames);
    }
}

// A silent buffer adds nothing, so it only moves on: to the position mixing
// it would leave, stopping where a one-shot buffer would reach its end.
void MixerBuffer::SkipLocked(std::size_t frames) {
    const std::uint64_t end = static_cast<std::uint64_t>(frames_) << kFractionBits;
    const std::uint64_t after = position_ + step_ * frames;
    if (after < end) {
        position_ = after;
    } else if (looping_) {
        // One modulo equals the wraps that mixing makes frame by frame, even when the request
        // spans several laps.
        position_ = after % end;
    } else {
        playing_ = false;
        position_ = 0;
    }
}

// One sample as signed 16-bit; 8-bit data is unsigned around 0x80.
template <int Bits>
int MixerBuffer::Sample(std::size_t index) const {
    if constexpr (Bits == 8) {
        // Maps 0x00 to -32768, 0x80 to 0 and 0xFF to 32512.
        return (samples_[index] - 0x80) * 256;
    } else {
        std::int16_t value;
        std::memcpy(&value, samples_.data() + index * 2, sizeof value);
        return value;
    }
}

template <int Bits, int Channels>
void MixerBuffer::MixFormat(std::int32_t* sum, std::size_t frames) {
    const std::uint64_t end = static_cast<std::uint64_t>(frames_) << kFractionBits;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto frame = static_cast<std::size_t>(position_ >> kFractionBits);
        std::size_t next = frame + 1;
        // The last frame blends into the first when looping, which avoids a click at the seam; a
        // one-shot buffer holds its last frame instead.
        if (next == frames_) next = looping_ ? 0 : frame;
        // The top 16 of the 32 fraction bits, enough for blending 16-bit samples.
        const auto fraction = static_cast<std::int64_t>((position_ >> 16) & 0xFFFF);
        const std::int32_t left =
            Interpolate(Sample<Bits>(frame * Channels), Sample<Bits>(next * Channels), fraction);
        std::int32_t right = left;
        if constexpr (Channels == 2) {
            right = Interpolate(Sample<Bits>(frame * 2 + 1), Sample<Bits>(next * 2 + 1), fraction);
        }
        sum[2 * i] += Scale(left, gainLeft_);
        sum[2 * i + 1] += Scale(right, gainRight_);

        position_ += step_;
        if (position_ >= end) {
            if (!looping_) {
                playing_ = false;
                position_ = 0;
                // The rest of the sum stays as the other buffers left it, so the end of a one-shot
                // is silence.
                return;
            }
            // A modulo rather than one subtraction, since a step above one frame can pass a very
            // short buffer more than once.
            position_ %= end;
        }
    }
}
