/*
 * Plays the chip by looping prepared sample buffers and changing their rate and volume, instead of
 * computing samples. Write stores a register, selects a duty buffer or refills the sawtooth buffer
 * when a channel's register 0 calls for it, then runs Update, which derives rate and volume from
 * the stored registers. EndFrame runs Update again for each channel, so a mute change is picked up
 * without a write.
 */
#include "chips/vrc6_hw.h"

#include <array>
#include <string>

namespace {

constexpr int kPulseCycle = 40;
// Must stay a multiple of kPulseCycle (here 8 cycles), or the loop would cut a cycle short.
constexpr std::size_t kPulseFrames = 320;
constexpr std::size_t kSawtoothFrames = 70;
constexpr int kLevel = 4096;

// Buffer rates: 40 frames per pulse cycle of 16 (period + 1) CPU cycles, 7
// frames per sawtooth cycle of 14 (period + 1).
std::uint32_t PulseRate(int period) {
    // Period 253 gives 447443120 / 254 / 100 = 17615 frames a second, which at 40 frames a cycle
    // is about 440 Hz.
    return static_cast<std::uint32_t>(447443120 / (period + 1) / 100);
}
std::uint32_t SawtoothRate(int period) {
    return static_cast<std::uint32_t>(178977272 / (period + 1) / 200);
}

// The sawtooth buffer for `rate`: a step counter and the accumulator run
// through its frames in turn, the accumulator cleared as the counter wraps.
std::array<int, kSawtoothFrames> SawtoothWave(int rate) {
    std::array<int, kSawtoothFrames> wave{};
    int step = 0;
    int accumulator = 0;
    for (int& frame : wave) {
        step = (step + 1) % 7;
        if (step == 0) accumulator = 0;
        // Eight bits, so large rates wrap: at 42 the seventh addition gives 294, kept as 38.
        accumulator = (accumulator + rate) & 255;
        // The top five bits, 0 to 31, spread over -4096 to 12288.
        frame = ((accumulator >> 3) * 16384) / 31 - kLevel;
    }
    return wave;
}

}  // namespace

CVRC6HW::CVRC6HW(const DeviceContext& context) : maker_(context) {
    audible_.fill(true);
    for (std::size_t pulse = 0; pulse < 2; ++pulse) {
        for (int duty = 0; duty < 8; ++duty) {
            // Rounded down to whole frames: duty 0 gives 2 of 40, duty 7 gives 20.
            const int low = kPulseCycle * (duty + 1) / 16;
            auto& buffer = duty_[pulse][static_cast<std::size_t>(duty)];
            buffer = maker_.Make(
                "VRC6 pulse " + std::to_string(pulse + 1) + " duty " + std::to_string(duty), kPulseFrames,
                [low](std::size_t i) { return static_cast<int>(i % kPulseCycle) < low ? -kLevel : kLevel; });
            if (buffer) buffer->Play(true);
        }
        // Duty 0 matches the initial dutyIndex_, which Write compares against.
        channels_[pulse].Switch(duty_[pulse][0].get(), false);
    }
    const auto silence = SawtoothWave(0);
    sawtooth_ =
        maker_.Make("VRC6 sawtooth", kSawtoothFrames, [&silence](std::size_t i) { return silence[i]; });
    channels_[2].Switch(sawtooth_.get(), playing_);
    Reset();
}

// Clearing the registers clears the enable bits, so Update silences each channel. The selected
// duty buffers stay, and dutyIndex_ with them.
void CVRC6HW::Reset() {
    registers_.fill(0);
    for (int channel = 0; channel < kChannelCount; ++channel) Update(channel);
}

void CVRC6HW::BuildSawtooth(int rate) {
    if (!sawtooth_) return;
    const auto wave = SawtoothWave(rate);
    HwBuffers::Fill(*sawtooth_, [&wave](std::size_t i) { return wave[i]; });
    channels_[2].Resend();
}

void CVRC6HW::Write(int address, int value) {
    // $A002 gives channel 1, register 2, stored at index 5; $9003 is ignored.
    const int channel = (address >> 12) - 0x9;  // $9xxx pulse 1, $Axxx pulse 2, $Bxxx sawtooth
    const int reg = address & 0x0FFF;
    if (channel < 0 || channel >= kChannelCount || reg > 2) return;
    registers_[static_cast<std::size_t>(channel * 3 + reg)] = static_cast<std::uint8_t>(value);
    if (reg == 0 && channel < 2) {
        const int duty = (value >> 4) & 7;
        auto& index = dutyIndex_[static_cast<std::size_t>(channel)];
        // A write that changes only the volume keeps the current buffer.
        if (duty != index) {
            channels_[static_cast<std::size_t>(channel)].Switch(
                duty_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(duty)].get(), playing_);
            index = duty;
        }
    } else if (reg == 0) {
        BuildSawtooth(value & 0x3F);
    }
    Update(channel);
}

void CVRC6HW::Update(int channel) {
    const int period = (Reg(channel, 2) & 0x0F) * 256 + Reg(channel, 1);
    const bool on = audible_[static_cast<std::size_t>(channel)] && (Reg(channel, 2) & 0x80) != 0;
    HwChannel& out = channels_[static_cast<std::size_t>(channel)];
    if (channel < 2) {
        out.Apply(PulseRate(period), on ? HwDecibels(Reg(channel, 0) & 0x0F) : SoundBuffer::kSilent);
    } else {
        // Rate 0 fills the buffer with a constant -4096, so it counts as silence.
        const bool sounding = on && (Reg(channel, 0) & 0x3F) != 0;
        out.Apply(SawtoothRate(period), sounding ? 0 : SoundBuffer::kSilent);
    }
}

void CVRC6HW::EndFrame() {
    for (int channel = 0; channel < kChannelCount; ++channel) Update(channel);
}

// Only stores the flag; the channel follows at its next Update, from a write or EndFrame.
void CVRC6HW::SetChannelEnabled(int channel, bool enabled) {
    if (channel < 0 || channel >= kChannelCount) return;
    audible_[static_cast<std::size_t>(channel)] = enabled;
}

void CVRC6HW::SetPlaying(bool playing) {
    // Kept as well as passed on, because Write hands it to Switch when the duty changes.
    playing_ = playing;
    for (HwChannel& channel : channels_) channel.SetPlaying(playing);
}
