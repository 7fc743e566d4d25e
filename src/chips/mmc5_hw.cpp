/*
 * Plays each pulse from ready-made looping buffers, changing only the buffer, rate and volume.
 * Write takes a register in at once, and EndFrame steps the envelope and length once a frame; both
 * finish in Update, which works out rate and volume from the pulse's state and its control byte.
 */
#include "chips/mmc5_hw.h"

#include <algorithm>
#include <string>

#include "sound/apu_tables.h"

namespace {

// Sixteen whole cycles of 24, so the loop joins without a break in the wave.
constexpr std::size_t kFrames = 384;
constexpr std::size_t kCycle = 24;
constexpr int kLevel = 4096;
constexpr std::uint8_t kConstantVolume = 0x10;
constexpr std::uint8_t kHaltLoop = 0x20;

// Frames at +4096 of each 24, by duty; duty 3 is low for its first 6.
bool High(int duty, std::size_t frame) {
    const std::size_t m = frame % kCycle;
    switch (duty) {
        case 0:
            return m < 3;
        case 1:
            return m < 6;
        case 2:
            return m < 12;
        default:
            return m >= 6;
    }
}

// 24 frames per pulse cycle of 16 (period + 1) CPU cycles.
std::uint32_t PulseRate(int period) {
    // A period of 253 gives 2684658 / 254 = 10569 frames a second, about 440 Hz at 24 frames a
    // cycle. The + 1 keeps period 0 from dividing by zero.
    return static_cast<std::uint32_t>(2684658 / (period + 1));
}

}  // namespace

CMMC5HW::CMMC5HW(const DeviceContext& context) : maker_(context) {
    for (std::size_t p = 0; p < pulses_.size(); ++p) {
        for (int duty = 0; duty < 4; ++duty) {
            pulses_[p].duty[static_cast<std::size_t>(duty)] =
                maker_.Make("MMC5 pulse " + std::to_string(p + 1) + " duty " + std::to_string(duty), kFrames,
                            [duty](std::size_t i) { return High(duty, i) ? kLevel : -kLevel; });
        }
        // The channel gets a plain pointer while the Pulse owns the buffers. Starting on duty 0
        // matches dutyIndex, which Write compares against.
        pulses_[p].channel.Switch(pulses_[p].duty[0].get(), playing_);
    }
    Reset();
}

// The private memory and the multiplier survive a new song.
void CMMC5HW::Reset() {
    for (std::size_t p = 0; p < pulses_.size(); ++p) {
        Pulse& pulse = pulses_[p];
        pulse.enabled = false;
        pulse.length = pulse.period = 0;
        registers_[p * 4] = 0;
        Update(pulse, 0);
    }
}

void CMMC5HW::Write(int address, int value) {
    address &= 0xFFFF;
    const auto byte = static_cast<std::uint8_t>(value);
    if (address == 0x5205) {
        multiplicand_ = byte;
        return;
    }
    if (address == 0x5206) {
        multiplier_ = byte;
        return;
    }
    if (address < 0x5000 || address > 0x5015) {
        memory_[static_cast<std::size_t>(address)] = byte;
        return;
    }
    // Stored before decoding, because the period and Control are read back from registers_.
    registers_[static_cast<std::size_t>(address - 0x5000)] = byte;
    if (address == 0x5015) {
        for (std::size_t p = 0; p < pulses_.size(); ++p) {
            pulses_[p].enabled = ((byte >> p) & 1) != 0;
            if (!pulses_[p].enabled) pulses_[p].length = 0;
            Update(pulses_[p], Control(p));
        }
        return;
    }
    if (address > 0x5007) return;
    const std::size_t index = address < 0x5004 ? 0 : 1;
    Pulse& pulse = pulses_[index];
    const std::size_t base = index * 4;
    switch (address & 3) {
        case 0:
            if (const int duty = byte >> 6; duty != pulse.dutyIndex) {
                pulse.channel.Switch(pulse.duty[static_cast<std::size_t>(duty)].get(), playing_);
                pulse.dutyIndex = duty;
            }
            break;
        case 3:
            // The byte also holds the period's top three bits, hence the fall through: 0x0A after
            // a low byte of 0xFD gives length entry 1 and period 2 x 256 + 253 = 765.
            pulse.length = apu::kLengthTable[static_cast<std::size_t>(byte >> 3)];
            pulse.decay = 0;
            [[fallthrough]];
        case 2:
            pulse.period = (registers_[base + 3] & 7) * 256 + registers_[base + 2];
            break;
        default:
            break;  // the sweep byte has no effect on this chip
    }
    Update(pulse, Control(index));
}

std::uint8_t CMMC5HW::Read(int address) {
    address &= 0xFFFF;
    const unsigned product = unsigned{multiplicand_} * multiplier_;
    if (address == 0x5205) return static_cast<std::uint8_t>(product & 0xFF);
    if (address == 0x5206) return static_cast<std::uint8_t>(product >> 8);
    if (address >= 0x5000 && address <= 0x5015) return registers_[static_cast<std::size_t>(address - 0x5000)];
    return memory_[static_cast<std::size_t>(address)];
}

void CMMC5HW::Update(Pulse& pulse, std::uint8_t control) {
    const int volume = (control & kConstantVolume) != 0 ? control & 0x0F : 15 - pulse.decay;
    const bool sounding = pulse.enabled && pulse.audible && pulse.length > 0 && pulse.period >= 8;
    pulse.channel.Apply(PulseRate(pulse.period), sounding ? HwDecibels(volume) : SoundBuffer::kSilent);
}

void CMMC5HW::EndFrame() {
    for (std::size_t p = 0; p < pulses_.size(); ++p) {
        Pulse& pulse = pulses_[p];
        const std::uint8_t control = Control(p);
        if (pulse.length > 0) {
            // Four envelope clocks a frame, as the chip's 240 a second.
            pulse.envelopeDivider -= 4;
            // Each pass adds the envelope period, the low four control bits + 1, and moves decay
            // one step. With 3 in those bits that is one step a frame, with 0 four, with 15 one
            // every four frames.
            while (pulse.envelopeDivider < 0) {
                pulse.envelopeDivider += (control & 0x0F) + 1;
                // Past 15 a looping envelope starts again at full volume; otherwise it stays at
                // volume 0.
                if (++pulse.decay > 15) pulse.decay = (control & kHaltLoop) != 0 ? 0 : 15;
            }
            // The halt bit freezes the length. When it reaches 0 here, the Update below silences
            // the pulse in the same frame.
            if ((control & kHaltLoop) == 0) --pulse.length;
        }
        Update(pulse, control);
    }
}

void CMMC5HW::SetChannelEnabled(int channel, bool enabled) {
    if (channel < 0 || channel >= kChannelCount) return;
    // Only noted here: it is heard from the pulse's next Update, after a register write or at
    // EndFrame.
    pulses_[static_cast<std::size_t>(channel)].audible = enabled;
}

void CMMC5HW::SetPlaying(bool playing) {
    playing_ = playing;
    for (Pulse& pulse : pulses_) pulse.channel.SetPlaying(playing);
}
