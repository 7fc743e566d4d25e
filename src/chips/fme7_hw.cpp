/*
 * Plays three tones as looping square buffers, setting their rate and volume once a frame. Write
 * touches no buffer, so of several writes to one register within a frame only the last is heard.
 * EndFrame turns the state into a rate and a level, and its call to Volume also moves the envelope
 * on, so envelope speed depends on one EndFrame per frame.
 */
#include "chips/fme7_hw.h"

#include <string>

#include "chips/fme7_envelope.h"
#include "sound/chip_clock.h"

namespace {
// Sixteen whole cycles of 48, so the loop's end meets its start without a break in the wave.
constexpr std::size_t kFrames = 768;
constexpr std::size_t kCycle = 48;
constexpr int kLevel = 4096;
}  // namespace

CFME7HW::CFME7HW(const DeviceContext& context) : maker_(context) {
    audible_.fill(true);
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
        const std::string name = std::string("FME-7 tone ") + static_cast<char>('A' + channel);
        buffers_[channel] =
            maker_.Make(name, kFrames, [](std::size_t i) { return i % kCycle < 12 ? kLevel : -kLevel; });
        // The channel gets a raw pointer; buffers_ keeps ownership and must outlive its use.
        channels_[channel].Switch(buffers_[channel].get(), true);
    }
    Reset();
}

// Periods, volumes and the latch stay: a new song is silent until it writes register 7.
void CFME7HW::Reset() {
    for (Tone& tone : tones_) tone.on = false;
}

void CFME7HW::Write(int address, int value) {
    const auto byte = static_cast<std::uint8_t>(value);
    if (address == 0xC000) {
        latch_ = byte;
        return;
    }
    if (address != 0xE000) return;
    if (latch_ <= 5) {
        Tone& tone = tones_[static_cast<std::size_t>(latch_ / 2)];
        (latch_ % 2 == 0 ? tone.periodLow : tone.periodHigh) = byte;
    } else if (latch_ == 7) {
        for (std::size_t channel = 0; channel < kChannelCount; ++channel)
            tones_[channel].on = ((byte >> channel) & 1) == 0;
    } else if (latch_ >= 8 && latch_ <= 10) {
        tones_[static_cast<std::size_t>(latch_ - 8)].volume = byte;
    } else if (latch_ == 11 || latch_ == 12) {
        (latch_ == 11 ? envelopeLow_ : envelopeHigh_) = byte;
        // The integer division by 8192 comes first, so periods from about 218 up give step 0 and
        // the envelope stands still.
        const int period = envelopeHigh_ * 256 + envelopeLow_;
        // As fast as the software engine's envelope, whose steps per second are CPU / (period + 1) / 8192.
        envelopeStep_ =
            static_cast<int>(chips::kCpuClock / static_cast<std::uint32_t>(period + 1) / 8192 * 4096 / 60);
    } else if (latch_ == 13) {
        envelopeShape_ = byte & 0x0F;
        for (Tone& tone : tones_) tone.envelopePhase = 0;
    }
}

int CFME7HW::Volume(Tone& tone) {
    if ((tone.volume & 0x10) == 0) return tone.volume & 0x0F;
    const int level = fme7::ShapeLevel(envelopeShape_, tone.envelopePhase >> 12);
    // The level is read before this step, so a restarted shape begins at position 0. Even period 0
    // moves under 4 positions a frame, so one fold is enough.
    tone.envelopePhase += envelopeStep_;
    // Past position 48 every shape repeats every 32 steps or holds.
    if (tone.envelopePhase >= 48 << 12) tone.envelopePhase -= 32 << 12;
    return level;
}

void CFME7HW::EndFrame() {
    for (std::size_t channel = kChannelCount; channel-- > 0;) {
        Tone& tone = tones_[channel];
        // Period 253 gives 1789772 / 254 = 7046, then 10569 frames a second, about 220 cycles.
        const int period = (tone.periodHigh & 0x0F) * 256 + tone.periodLow;
        // 48 frames a cycle of 32 (period + 1) CPU cycles.
        const auto hz = static_cast<std::uint32_t>((1789772 / (period + 1)) * 48 / 32);
        // Called even for a silent channel, so its envelope keeps moving.
        const int volume = Volume(tone);
        const bool sounding = tone.on && volume != 0 && audible_[channel];
        channels_[channel].Apply(hz, sounding ? HwDecibels(volume) : SoundBuffer::kSilent);
    }
}

void CFME7HW::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) audible_[static_cast<std::size_t>(channel)] = enabled;
}

void CFME7HW::SetPlaying(bool playing) {
    for (HwChannel& channel : channels_) channel.SetPlaying(playing);
}
