/*
 * Turns writes to the sound RAM into settings for looping sound buffers. A data write goes through
 * Store, which keeps the byte and decodes it into the fields of the channel it addresses. Rebuild
 * then renders the wave from RAM into a buffer if the wave may have changed, and Update works out
 * rate and volume from the fields and passes them to the channel's output. The RAM, the address
 * register and the first active channel are shared by all channels, so some stores touch every one
 * of them.
 */
#include "chips/n106_hw.h"

#include <string>

namespace {
constexpr int kChannelBase = 0x40;
constexpr std::uint8_t kAutoIncrement = 0x80;
constexpr int kFramesPerSample = 2;
}  // namespace

CN106HW::CN106HW(const DeviceContext& context) : maker_(context) {
    Reset();
}

// The RAM, the address register and the buffers stay for the next song.
void CN106HW::Reset() {
    for (Channel& channel : channels_) {
        channel.frequency = channel.waveLength = channel.waveOffset = channel.volume = 0;
        channel.on = false;
    }
    // With no channel active, Update skips its rate sum, which would otherwise divide by zero
    // active channels.
    firstActive_ = kChannelCount;
    for (int channel = 0; channel < kChannelCount; ++channel) Update(channel);
}

void CN106HW::AdvanceAddress() {
    if ((address_ & kAutoIncrement) != 0) {
        // Wraps within the 128 bytes and keeps bit 7 set: 0xFF becomes 0x80, not 0x00.
        address_ = static_cast<std::uint8_t>(kAutoIncrement | ((address_ + 1) & 0x7F));
    }
}

void CN106HW::Write(int address, int value) {
    if (address == 0xF800) {
        address_ = static_cast<std::uint8_t>(value);
    } else if (address == 0x4800) {
        Store(address_ & 0x7F, static_cast<std::uint8_t>(value));
        AdvanceAddress();
    }
}

std::uint8_t CN106HW::Read(int address) {
    if (address == 0xF800) return address_ & 0x7F;
    if (address != 0x4800) return 0;
    const std::uint8_t value = ram_[address_ & 0x7F];
    AdvanceAddress();
    return value;
}

void CN106HW::Store(int index, std::uint8_t value) {
    ram_[static_cast<std::size_t>(index)] = value;
    // Must be set before Rebuild, which uses it to tell a wave store from a register store.
    lastStore_ = index;
    if (index < kChannelBase) {
        // Any channel's wave may cover this byte, so all are rendered anew.
        for (int channel = 0; channel < kChannelCount; ++channel) Rebuild(channel);
        return;
    }
    // A register write addresses the channel of its own block.
    const int number = (index - kChannelBase) / 8;
    Channel& channel = channels_[static_cast<std::size_t>(number)];
    const int block = kChannelBase + number * 8;
    switch (index & 7) {
        case 0:
        case 2:
        case 4:
            channel.frequency = ((ram_[block + 4] & 3) << 16) | (ram_[block + 2] << 8) | ram_[block];
            if ((index & 7) == 4) {
                // Bits 2-4, as the software engine reads them: 4 to 32 samples.
                channel.waveLength = 4 * (8 - ((value >> 2) & 7));
                channel.rateDivisor = (value & 0x10) != 0 ? 1 : 2;
                channel.on = (value & 0xE0) != 0;
                Rebuild(number);
            }
            break;
        case 6:
            channel.waveOffset = value;
            Rebuild(number);
            break;
        case 7:
            channel.volume = value & 0x0F;
            if (index == 0x7F) {
                // The top channels play: 0x3F sets volume 15 and first active channel 4, so
                // channels 4 to 7 share the chip and all rates change.
                firstActive_ = 7 - ((value >> 4) & 7);
                for (int c = 0; c < kChannelCount; ++c) Update(c);
                return;
            }
            break;
        default:
            break;
    }
    Update(number);
}

void CN106HW::Rebuild(int number) {
    Channel& channel = channels_[static_cast<std::size_t>(number)];
    // An unchanged shape needs no new buffer after a register store; Store still calls Update
    // afterwards.
    if (channel.waveOffset == channel.builtOffset && channel.waveLength == channel.builtLength &&
        lastStore_ >= kChannelBase) {
        return;
    }
    channel.builtOffset = channel.waveOffset;
    channel.builtLength = channel.waveLength;
    // The output holds a plain pointer to the buffer, so it lets go before the buffer is freed.
    channel.out.Switch(nullptr, false);
    channel.buffer.reset();
    if (channel.waveLength == 0) return;
    const int offset = channel.waveOffset;
    channel.buffer = maker_.Make(
        "Namco 106 channel " + std::to_string(number),
        static_cast<std::size_t>(channel.waveLength * kFramesPerSample), [this, offset](std::size_t frame) {
            // Positions wrap at 256 samples: offset 254 at frame 5 reads sample 0, the low nibble
            // of byte 0.
            const int sample = (offset + static_cast<int>(frame) / kFramesPerSample) & 255;
            const std::uint8_t byte = ram_[static_cast<std::size_t>(sample / 2 & 0x7F)];
            const int nibble = sample % 2 == 0 ? byte & 0x0F : byte >> 4;
            return nibble * 8192 / 15;
        });
    channel.out.Switch(channel.buffer.get(), playing_);
    Update(number);
}

void CN106HW::Update(int number) {
    Channel& channel = channels_[static_cast<std::size_t>(number)];
    const bool active = number >= firstActive_;
    const bool sounding =
        active && channel.on && channel.audible && channel.frequency != 0 && channel.waveLength != 0;
    std::uint32_t hz = 0;
    if (active) {
        // The software engine's wave samples per second; sharing the chip among
        // more channels slows every one of them.
        const auto length = static_cast<std::uint32_t>(channel.waveLength);
        // Frequency 15467, 32 samples, divisor 2 and eight active channels give 3520 samples per
        // second, so 7040 frames.
        const auto samplesPerSecond = static_cast<std::uint32_t>(channel.frequency) * 440 / 15467 * length /
                                      static_cast<std::uint32_t>(channel.rateDivisor) * 4 /
                                      static_cast<std::uint32_t>(kChannelCount - firstActive_);
        hz = samplesPerSecond * kFramesPerSample;
    }
    channel.out.Apply(hz, sounding ? HwDecibels(channel.volume) : SoundBuffer::kSilent);
}

void CN106HW::EndFrame() {
    for (int channel = 0; channel < kChannelCount; ++channel) Update(channel);
}

void CN106HW::SetChannelEnabled(int channel, bool enabled) {
    if (channel < 0 || channel >= kChannelCount) return;
    // Only the flag changes here; the next Update, at the latest in EndFrame, applies it.
    channels_[static_cast<std::size_t>(channel)].audible = enabled;
}

void CN106HW::SetPlaying(bool playing) {
    // Kept so that buffers made later by Rebuild start in the same state.
    playing_ = playing;
    for (Channel& channel : channels_) channel.out.SetPlaying(playing);
}
