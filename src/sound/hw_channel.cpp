/*
 * Drives one looping buffer at a time: Switch picks it, Apply sends changed values, SetPlaying
 * starts or stops it.
 */
#include "sound/hw_channel.h"

void HwChannel::Switch(SoundBuffer* buffer, bool playing) {
    if (buffer_ != nullptr && buffer_ != buffer) buffer_->Stop();
    buffer_ = buffer;
    // Without this, values equal to the old buffer's would never reach the new one.
    Resend();
    if (buffer_ != nullptr && playing) buffer_->Play(true);
}

void HwChannel::Apply(std::uint32_t hz, int decibels) {
    if (buffer_ == nullptr) return;
    if (hz < SoundBuffer::kMinFrequency || hz > SoundBuffer::kMaxFrequency) {
        // sentHz_ is kept, so returning to that rate resends only the volume.
        decibels = SoundBuffer::kSilent;
    } else if (hz != sentHz_) {
        buffer_->SetFrequency(hz);
        sentHz_ = hz;
    }
    if (decibels != sentVolume_) {
        buffer_->SetVolume(decibels);
        sentVolume_ = decibels;
    }
}

void HwChannel::SetPlaying(bool playing) {
    if (buffer_ == nullptr) return;
    if (playing) {
        buffer_->Play(true);
    } else {
        buffer_->Stop();
    }
}
