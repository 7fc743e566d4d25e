#include "chips/fds_hw.h"

#include <algorithm>
#include <cmath>

#include "chips/fds_modulation.h"

namespace {

constexpr std::size_t kFrames = 64;
// $4089 bits 0-1: the output times this / 30.
constexpr std::array<int, 4> kMasterVolume = {30, 20, 15, 12};

// Table entries (and wave samples) per second for a 12-bit frequency, as in the software engine.
int StepsPerSecond(int frequency) {
    return frequency * 111860 / 4096;
}

// Table entries a second of the fastest modulation played as vibrato: a 64-entry cycle at 15 Hz.
constexpr int kMaxVibratoSteps = 64 * 15;

// Steps an envelope by one frame: 960 / (speed + 1) steps a second, 16 / (speed + 1) a frame.
void StepFrame(FdsEnvelope& envelope, int& timer) {
    timer += 16;
    while (timer >= envelope.speed + 1) {
        timer -= envelope.speed + 1;
        envelope.StepGain();
    }
}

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
    registers_[7] = 0x80;  // the modulation unit halted
    volume_ = modulation_ = FdsEnvelope{};
    envelopeTimer_ = modulationTimer_ = 0;
    modulationPosition_ = modulationCounter_ = modulationPhase_ = pitchOffset_ = 0;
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
        if (address >= 0x4084 && address <= 0x4088) WriteModulation(address, byte);
        Update();
    }
}

void CFDSHW::WriteModulation(int address, std::uint8_t value) {
    switch (address) {
        case 0x4084:
            modulation_.Load(value);
            break;
        case 0x4085: {
            const int seven = value & 0x7F;
            modulationCounter_ = seven >= 64 ? seven - 128 : seven;
            break;
        }
        case 0x4087:
            if (ModulationHalted()) {
                modulationPosition_ = modulationPhase_ = pitchOffset_ = 0;
            }
            break;
        case 0x4088:
            // Each write fills two neighbouring entries, while the unit is halted.
            if (ModulationHalted()) {
                const auto code = static_cast<std::uint8_t>(value & 7);
                modulationTable_[static_cast<std::size_t>(modulationPosition_)] = code;
                modulationTable_[static_cast<std::size_t>((modulationPosition_ + 1) & 63)] = code;
                modulationPosition_ = (modulationPosition_ + 2) & 63;
            }
            break;
        default:
            break;
    }
}

void CFDSHW::StepModulation() {
    if (ModulationHalted()) return;
    const int frequency = (registers_[7] & 0x0F) * 256 + registers_[6];
    modulationPhase_ += StepsPerSecond(frequency);
    for (; modulationPhase_ >= 60; modulationPhase_ -= 60) {
        const int code = modulationTable_[static_cast<std::size_t>(modulationPosition_)];
        modulationCounter_ = fds::StepCounter(modulationCounter_, code);
        modulationCounter_ = (modulationCounter_ + 64 + 128 * 4) % 128 - 64;  // a 7-bit counter wraps
        modulationPosition_ = (modulationPosition_ + 1) & 63;
    }
    if ((registers_[4] & 0x80) == 0) StepFrame(modulation_, modulationTimer_);
    // A table cycle faster than a quarter of the frame rate is timbre, not
    // vibrato: sampled once a frame it would only jump the pitch about.
    const bool vibrato = StepsPerSecond(frequency) < kMaxVibratoSteps;
    const int gain = modulation_.Result(FdsEnvelope::kModulationCeiling);
    pitchOffset_ = vibrato ? fds::OffsetFromCounter(gain, modulationCounter_) : 0;
}

void CFDSHW::Update() {
    const int frequency = (registers_[3] & 0x0F) * 256 + registers_[2];
    // One 64-frame cycle a wave cycle: the software engine's table steps per second.
    const int steps = StepsPerSecond(frequency);
    const auto hz = static_cast<std::uint32_t>(std::max(steps + pitchOffset_ * steps / 1024, 0));
    // While the table is open for writing the output stands still.
    const bool sounding = audible_ && (registers_[9] & 0x80) == 0 && frequency != 0;
    const int gain = volume_.Result(FdsEnvelope::kVolumeCeiling);
    out_.Apply(hz, sounding ? Decibels(gain, kMasterVolume[registers_[9] & 3]) : SoundBuffer::kSilent);
}

void CFDSHW::EndFrame() {
    if ((registers_[0] & 0x80) == 0) StepFrame(volume_, envelopeTimer_);
    StepModulation();
    Update();
}

void CFDSHW::SetChannelEnabled(int channel, bool enabled) {
    if (channel == 0) audible_ = enabled;
}

void CFDSHW::SetPlaying(bool playing) {
    playing_ = playing;
    out_.SetPlaying(playing);
}
