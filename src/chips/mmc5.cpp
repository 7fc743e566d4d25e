/*
 * Turns register writes into cycle-stamped events for two pulses and sums the result into samples
 * or band-limited steps. Write queues the pulse events but stores register bytes, multiplier
 * operands and extended RAM at once, so Read answers ahead of the sound. NextSample, MixInto and
 * the step methods all move the same pulse clocks on, so each stretch of output must go through
 * just one of them. EndBlock then sets those clocks to the CPU's count.
 */
#include "chips/mmc5.h"

#include <algorithm>

#include "sound/sample_runs.h"
#include "sound/saturating_add.h"

namespace {

// Length counts for bits 3-7 of $5003/$5007, counted down at 60 a second.
constexpr std::array<int, 32> kLengthTable = {5, 127, 10, 1, 20, 2,  40, 3,  80, 4,  30, 5,  7, 6,  13, 7,
                                              6, 8,   12, 9, 24, 10, 48, 11, 96, 12, 36, 13, 8, 14, 16, 15};
// Negative steps out of 8 for bits 6-7 of $5000/$5004.
constexpr std::array<std::uint8_t, 4> kDutyCodes = {1, 2, 4, 6};
constexpr int kPulseFull = 2048;

bool InRange(int address, int first, int last) {
    return address >= first && address <= last;
}

}  // namespace

// clockStep_ drops any fraction of a cycle per sample, so the pulse clocks can lag the CPU count a
// little more with each sample until EndBlock sets them again.
CMMC5::CMMC5(const DeviceContext& context)
    : cycles_(context.cycles),
      memory_(context.memory),
      sampleRate_(chips::UsableSampleRate(context.samplingRate)),
      clockStep_(chips::kCpuClock / static_cast<std::uint32_t>(sampleRate_)) {
    enabled_.fill(true);
    Reset();
}

// Clears the $5015 flags, so a song must write $5015 before the pulses sound.
void CMMC5::Reset() {
    for (auto& pulse : pulse_) pulse.Reset();
}

void CMMC5::Write(int address, int value) {
    address &= 0xFFFF;
    const auto byte = static_cast<std::uint8_t>(value);
    if (InRange(address, 0x5000, 0x5015)) registers_[address - 0x5000] = byte;

    MMC5Event event;
    // A pulse applies the event once its own clock has passed this stamp, so writes within a block
    // keep their spacing.
    event.stamp = chips::CpuCycles(cycles_);
    event.value = byte;
    switch (address) {
        case 0x5000:
        case 0x5004:
            event.type = MMC5Event::kControl;
            event.a = byte & 0x0F;
            // For example 0xBF gives duty code 4, four of the eight steps negative, and volume 15;
            // bits 4 and 5 reach the pulse in event.value.
            event.duty = kDutyCodes[byte >> 6];
            Post(address == 0x5000 ? 0 : 1, event);
            break;
        case 0x5002:
        case 0x5006:
            event.type = MMC5Event::kPeriodLow;
            Post(address == 0x5002 ? 0 : 1, event);
            break;
        case 0x5003:
        case 0x5007:
            event.type = MMC5Event::kPeriodHigh;
            // The low three bits are the top of the period and travel in event.value. A byte of
            // 0x08 picks entry 1, a length of 127, about two seconds.
            event.b = kLengthTable[byte >> 3];
            Post(address == 0x5003 ? 0 : 1, event);
            break;
        case 0x5015:
            event.type = MMC5Event::kEnable;
            // One write goes to both pulses under the same stamp. A cleared bit also zeroes that
            // pulse's length, which setting the bit again does not bring back.
            event.flag = byte & 1;
            Post(0, event);
            event.flag = (byte >> 1) & 1;
            Post(1, event);
            break;
        case 0x5205:
            multiplicand_ = byte;
            break;
        case 0x5206:
            multiplier_ = byte;
            break;
        default:
            if (InRange(address, 0x5C00, 0x5FFF)) memory_[static_cast<std::uint16_t>(address)] = byte;
            break;
    }
}

std::uint8_t CMMC5::Read(int address) {
    address &= 0xFFFF;
    // Both operands are bytes, so the product fits the two result registers: 255 x 255 = 65025
    // reads as 0x01 low and 0xFE high.
    const int product = multiplicand_ * multiplier_;
    if (InRange(address, 0x5000, 0x5015)) return registers_[address - 0x5000];
    if (address == 0x5205) return static_cast<std::uint8_t>(product & 0xFF);
    if (address == 0x5206) return static_cast<std::uint8_t>(product >> 8);
    if (InRange(address, 0x5C00, 0x5FFF)) return memory_[static_cast<std::uint16_t>(address)];
    return 0;
}

std::int16_t CMMC5::NextSample() {
    int sum = 0;
    for (int p = 0; p < 2; ++p) {
        const int out = pulse_[p].Sample(clockStep_, sampleRate_, enabled_[p]);
        meters_[p].Raise(out);
        lastOutputs_[p] = static_cast<std::int16_t>(out);
        sum += out;
    }
    return static_cast<std::int16_t>(sum);  // at most 2 x 4096
}

int CMMC5::LastChannelOutputs(std::int16_t* out) const {
    std::copy(lastOutputs_.begin(), lastOutputs_.end(), out);
    return kChannelCount;
}

void CMMC5::EndBlock() {
    const std::uint32_t now = chips::CpuCycles(cycles_);
    // The cycle count went back (a new song, or a wrap): the waiting stamps are meaningless.
    const bool discard = lastBlockTime_ > now;
    for (auto& pulse : pulse_) pulse.Resync(now, discard);
    lastBlockTime_ = now;
}

void CMMC5::SetChannelEnabled(int channel, bool enabled) {
    // Channel 2, the PCM channel, is accepted but not played.
    if (channel >= 0 && channel < kChannelCount) enabled_[channel] = enabled;
}

int CMMC5::TakeLevel(int channel) {
    if (channel < 0 || channel >= kChannelCount) return 0;
    return meters_[channel].Take(kPulseFull);
}

// The pulses sum to at most 2 x 4096, so added to silence they are the samples themselves.
void CMMC5::NextSamples(std::int16_t* out, int count) {
    std::fill_n(out, count, std::int16_t{0});
    MixInto(out, count);
}

// Each pulse through a chunk on its own; they only meet in the sum. A pulse
// that stays silent throughout adds nothing and is only moved on.
void CMMC5::MixInto(std::int16_t* out, int count) {
    if (count <= 0) return;
    std::array<bool, 2> silent{};
    // A true result means the pulse has already moved on by count samples, so it must not be
    // rendered as well. Both pulses are asked before the early return, so neither falls behind.
    for (int p = 0; p < 2; ++p)
        silent[p] = pulse_[p].SkipSilentRun(count, clockStep_, sampleRate_, enabled_[p]);
    if (silent[0] && silent[1]) return;
    constexpr int kChunk = 256;
    std::array<std::array<std::int16_t, kChunk>, 2> pulses;
    for (int done = 0; done < count; done += kChunk) {
        const int n = std::min(kChunk, count - done);
        for (int p = 0; p < 2; ++p) {
            if (silent[p]) continue;
            auto& samples = pulses[p];
            pulse_[p].Render(samples.data(), n, clockStep_, sampleRate_, enabled_[p]);
            if (Metering()) meters_[p].Raise(PeakOf(samples.data(), n));
        }
        // With one pulse sounding, its buffer is the sum; with two, the second is added into the
        // first, which sum already points to. A silent pulse's buffer is never filled, so it must
        // not be read.
        const std::int16_t* sum = pulses[silent[0] ? 1 : 0].data();
        if (!silent[0] && !silent[1]) {
            for (int i = 0; i < n; ++i) pulses[0][i] = static_cast<std::int16_t>(pulses[0][i] + pulses[1][i]);
        }
        AddSaturated(out + done, sum, n);
    }
}

void CMMC5::AddSteps(BandLimitedSteps& steps, int count) {
    for (int p = 0; p < 2; ++p) {
        int peak = 0;
        // Steps are changes of level, so each pulse needs its own track of the level it last
        // reached. A null peak turns the metering off.
        pulse_[p].AddSteps(steps, count, clockStep_, sampleRate_, enabled_[p], tracks_[p],
                           Metering() ? &peak : nullptr);
        meters_[p].Raise(peak);
    }
}

void CMMC5::AddStepsBySample(BandLimitedSteps& steps, int count) {
    for (int i = 0; i < count; ++i) {
        for (int p = 0; p < 2; ++p) {
            pulse_[p].CleanSample(steps, i, clockStep_, sampleRate_, enabled_[p], tracks_[p]);
            if (Metering()) meters_[p].Raise(tracks_[p].Level());
        }
    }
}
