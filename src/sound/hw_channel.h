#pragma once

#include <cstdint>

#include "output/sound_buffer.h"

// One channel of a hardware-engine chip device: the looping buffer it sounds
// through and what it last sent there, so that only changes reach the mixer.
// A rate outside the mixer's 100-100000 Hz silences the channel, keeping the
// buffer's last rate, until it is back in range.
class HwChannel {
public:
    SoundBuffer* Buffer() const { return buffer_; }

    // Sounds through `buffer` from now on (null: a buffer that could not be
    // made, silent). The old one stops; the new one starts looping when
    // `playing` and gets rate and volume at the next Apply.
    void Switch(SoundBuffer* buffer, bool playing);
    // Forgets what was sent, after the buffer's contents were made anew.
    void Resend() {
        sentHz_ = 0;
        sentVolume_ = kNothingSent;
    }
    void Apply(std::uint32_t hz, int decibels);
    void SetPlaying(bool playing);

private:
    static constexpr int kNothingSent = 1;  // no volume a buffer takes

    SoundBuffer* buffer_ = nullptr;
    std::uint32_t sentHz_ = 0;
    int sentVolume_ = kNothingSent;
};
