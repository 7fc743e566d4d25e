#include "chips/fds_hw.h"

#include <cmath>

namespace {

constexpr std::size_t kFrames = 64;
// $4089 bits 0-1: the output times this / 30.
constexpr std::array<int, 4> kMasterVolume = {30, 20, 15, 12};

int WaveFrame(std::uint8_t entry) {
    return ((entry - 32) * 16384) / 31;
}

// Hundredths of a decibel for the volume gain (0-32) and master volume (of 30).
int Decibels(int gain, int master) {
    if (gain <= 0) return SoundBuffer::kSilent;
    const double level = gain / 32.0 * master / 30.0;
    return static_cast<int>(std::lround(2000.0 * std::log10(level)));
}

}  // namespace

CFDSHW::CFDSHW(const DeviceContext& context) : memory_(context.memory), maker_(context) {
    buffer_ = maker_.Make("FDS wave", kFrames, [](std::size_t) { return WaveFrame(0); });
    out_.Switch(buffer_.get(), false);
    Reset();
}

void CFDSHW::Reset() {
    registers_.fill(0);
    volume_ = FdsEnvelope{};
    envelopeTimer_ = 0;
    Update();
}

void CFDSHW::FillWave() {
    if (!buffer_) return;
    HwBuffers::Fill(*buffer_, [this](std::size_t i) { return WaveFrame(wave_[i]); });
    if (playing_) buffer_->Play(true);
}

void CFDSHW::Write(int address, int value) {
    const auto byte = static_cast<std::uint8_t>(value);
    if (address >= 0x6000 && address <= 0xDFFF) {
        memory_[static_cast<std::uint16_t>(address)] = byte;
    } else if (address >= 0x4040 && address <= 0x407F) {
        if ((registers_[9] & 0x80) == 0) return;
        wave_[static_cast<std::size_t>(address - 0x4040)] = byte & 0x3F;
        FillWave();
        Update();
    } else if (address >= 0x4080 && address <= 0x408F) {
        registers_[static_cast<std::size_t>(address & 0x0F)] = byte;
        if (address == 0x4080) volume_.Load(byte);
        Update();
    }
}

void CFDSHW::Update() {
    const int frequency = (registers_[3] & 0x0F) * 256 + registers_[2];
    // One 64-frame cycle a wave cycle: the software engine's table steps per second.
    const auto hz = static_cast<std::uint32_t>(frequency * 111860 / 4096);
    // While the table is open for writing the output stands still.
    const bool sounding = audible_ && (registers_[9] & 0x80) == 0 && frequency != 0;
    const int gain = volume_.Result(FdsEnvelope::kVolumeCeiling);
    out_.Apply(hz, sounding ? Decibels(gain, kMasterVolume[registers_[9] & 3]) : SoundBuffer::kSilent);
}

void CFDSHW::EndFrame() {
    // 960 / (speed + 1) steps a second: 16 / (speed + 1) a frame.
    if ((registers_[0] & 0x80) == 0) {
        envelopeTimer_ += 16;
        while (envelopeTimer_ >= volume_.speed + 1) {
            envelopeTimer_ -= volume_.speed + 1;
            volume_.StepGain();
        }
    }
    Update();
}

void CFDSHW::SetChannelEnabled(int channel, bool enabled) {
    if (channel == 0) audible_ = enabled;
}

void CFDSHW::SetPlaying(bool playing) {
    playing_ = playing;
    out_.SetPlaying(playing);
}
