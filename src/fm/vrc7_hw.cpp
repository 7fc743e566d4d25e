#include "fm/vrc7_hw.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "fm/fm_instruments.h"

namespace {

constexpr std::size_t kFrames = 63;
constexpr int kAttackStep = 3000;   // per frame: full within two frames of the key going down
constexpr int kReleaseStep = 300;   // per frame: 3 dB, from full to the quiet floor in 20 frames
constexpr int kNativeRate = 49716;  // the chip's clock / 72
// Twice the carrier multiple, by the instrument's multiple bits.
// A modulator's total level from which on (0.75 dB a step: 30 dB down) its
// partials are too faint to move the pitch a listener hears.
constexpr int kFaintModulatorLevel = 40;
constexpr std::array<int, 16> kTwiceMultiple = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

int Sine(std::size_t frame, bool half) {
    if (half && frame > 31) return 0;
    return static_cast<int>(std::sin(0.1 * static_cast<double>(frame)) * 16384);
}

}  // namespace

CVRC7HW::CVRC7HW(const DeviceContext& context) : maker_(context) {
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        Channel& channel = channels_[c];
        for (std::size_t b = 0; b < channel.buffers.size(); ++b) {
            const bool half = b < 2;
            channel.buffers[b] =
                maker_.Make("VRC7 channel " + std::to_string(c + 1) + (half ? " half sine" : " sine"),
                            kFrames, [half](std::size_t i) { return Sine(i, half); });
        }
        if (channel.buffers[1]) channel.buffers[1]->Play(true);
        channel.out.Switch(channel.buffers[kHalf].get(), playing_);
    }
    Reset();
}

void CVRC7HW::Reset() {
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = channels_[static_cast<std::size_t>(c)];
        channel.frequencyLow = channel.control = channel.instrument = 0;
        channel.envelope = kQuiet;
        Update(c);
    }
    user_.fill(0);
}

std::uint8_t CVRC7HW::InstrumentByte(int instrument, int k) const {
    if (instrument == 0) return user_[static_cast<std::size_t>(k)];
    return kVrc7Instruments[static_cast<std::size_t>(instrument)][static_cast<std::size_t>(k)];
}

void CVRC7HW::Write(int address, int value) {
    const auto byte = static_cast<std::uint8_t>(value);
    if (address == 0x9010) {
        latch_ = byte;
        return;
    }
    if (address != 0x9030) return;
    const int group = latch_ >> 4;
    const int index = latch_ & 0x0F;
    if (group == 0 && index < 8) {
        user_[static_cast<std::size_t>(index)] = byte;
        for (int c = 0; c < kChannelCount; ++c) Update(c);
        return;
    }
    if (group < 1 || group > 3 || index >= kChannelCount) return;
    Channel& channel = channels_[static_cast<std::size_t>(index)];
    if (group == 1) {
        channel.frequencyLow = byte;
    } else if (group == 2) {
        // A key going down starts the note from the quiet floor.
        if ((byte & 0x10) != 0 && (channel.control & 0x10) == 0) channel.envelope = kQuiet;
        channel.control = byte;
    } else {
        channel.instrument = byte;
    }
    Update(index);
}

void CVRC7HW::Update(int c) {
    Channel& channel = channels_[static_cast<std::size_t>(c)];
    const int instrument = channel.instrument >> 4;
    // Register $03 bit 4: the carrier is rectified to a half sine.
    const bool half = (InstrumentByte(instrument, 3) & 0x10) != 0;
    SoundBuffer* wave = channel.buffers[half ? kHalf : kFull].get();
    if (wave != channel.out.Buffer()) channel.out.Switch(wave, playing_);

    const int fnum = ((channel.control & 1) << 8) | channel.frequencyLow;
    const int octave = (channel.control >> 1) & 7;
    // An FM tone repeats at the greatest common divisor of its two operators'
    // frequencies, its fundamental: a carrier at twice the modulator's
    // multiple would otherwise sound an octave above the tone. A modulator
    // that never sounds (attack rate 0) or is held far down adds no
    // partials, and the tone is the carrier's own.
    const int carrier = kTwiceMultiple[static_cast<std::size_t>(InstrumentByte(instrument, 1) & 0x0F)];
    const bool modulates = (InstrumentByte(instrument, 4) >> 4) != 0 &&
                           (InstrumentByte(instrument, 2) & 0x3F) < kFaintModulatorLevel;
    const int multiple =
        modulates ? std::gcd(kTwiceMultiple[static_cast<std::size_t>(InstrumentByte(instrument, 0) & 0x0F)],
                             carrier)
                  : carrier;
    // The note is fnum x native rate x 2^octave / 2^19, times the multiple; 63 frames a cycle.
    const auto hz =
        static_cast<std::uint32_t>((std::int64_t{fnum} * multiple * kNativeRate * 63 << octave) >> 20);
    const int level = channel.envelope - 300 * (channel.instrument & 0x0F);
    const bool sounding = channel.audible && fnum != 0 && channel.envelope > kQuiet && level > kQuiet;
    channel.out.Apply(hz, sounding ? level : SoundBuffer::kSilent);
}

void CVRC7HW::EndFrame() {
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = channels_[static_cast<std::size_t>(c)];
        if ((channel.control & 0x10) != 0) {
            channel.envelope = std::min(channel.envelope + kAttackStep, 0);
        } else {
            channel.envelope = std::max(channel.envelope - kReleaseStep, kQuiet);
        }
        Update(c);
    }
}

void CVRC7HW::SetChannelEnabled(int channel, bool enabled) {
    if (channel < 0 || channel >= kChannelCount) return;
    channels_[static_cast<std::size_t>(channel)].audible = enabled;
}

void CVRC7HW::SetPlaying(bool playing) {
    playing_ = playing;
    for (Channel& channel : channels_) channel.out.SetPlaying(playing);
}
