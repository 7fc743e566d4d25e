#include "chips/mmc5_pulse.h"

namespace {

// 100 x the CPU clock / 16 (the pulse timer divides by 16 per step pair).
constexpr int kScaledTimerClock = 11186078;
constexpr int kStepHigh = 4096;
constexpr int kEnvelopeClocksPerSecond = 240;
constexpr int kLengthClocksPerSecond = 60;

constexpr bool Before(std::uint32_t stamp, std::uint32_t clock) {
    return static_cast<std::int32_t>(stamp) < static_cast<std::int32_t>(clock);
}

}  // namespace

void MMC5Pulse::Reset() {
    queue_.Clear();
    enabled_ = false;
    length_ = 0;
    volume_ = 0;
    period_ = 0;
    frequency_ = 0;
}

void MMC5Pulse::Resync(std::uint32_t cycles, bool discard) {
    if (discard) queue_.Clear();
    clock_ = cycles;
}

void MMC5Pulse::SetPeriod(int period) {
    period_ = period;
    frequency_ = kScaledTimerClock / (period + 1) / 100;
}

void MMC5Pulse::Apply(const MMC5Event& event) {
    switch (event.type) {
        case MMC5Event::kControl:
            control_ = event.value;
            volume_ = event.a;
            duty_ = event.duty;
            break;
        case MMC5Event::kPeriodLow:
            periodLow_ = event.value;
            SetPeriod((periodHigh_ & 7) * 256 + periodLow_);
            break;
        case MMC5Event::kPeriodHigh:
            periodHigh_ = event.value;
            length_ = event.b;
            envelopeCounter_ = 0;
            SetPeriod((periodHigh_ & 7) * 256 + periodLow_);
            break;
        case MMC5Event::kEnable:
            enabled_ = event.flag != 0;
            if (!enabled_) length_ = 0;
            break;
        default:
            break;
    }
}

int MMC5Pulse::Sample(std::uint32_t clockStep, int sampleRate, bool audible) {
    clock_ += clockStep;
    while (!queue_.Empty() && Before(queue_.Oldest().stamp, clock_)) {
        Apply(queue_.Oldest());
        queue_.DropOldest();
    }
    if (!enabled_ || !audible || length_ <= 0 || period_ < 8) return 0;

    const bool loop = (control_ & 0x20) != 0;  // also halts the length counter
    envelopeTimer_ += kEnvelopeClocksPerSecond;
    if (envelopeTimer_ > sampleRate) {
        envelopeTimer_ -= sampleRate;
        if (--envelopeDivider_ < 0) {
            envelopeDivider_ += volume_ + 1;
            if (++envelopeCounter_ > 15) envelopeCounter_ = loop ? 0 : 15;
        }
    }
    lengthTimer_ += kLengthClocksPerSecond;
    if (lengthTimer_ > sampleRate) {
        lengthTimer_ -= sampleRate;
        if (!loop) --length_;
    }

    // Between steps the level sags by 1/128 a sample; a sample in which the
    // wave steps takes the mean of the levels it stepped through.
    waveLevel_ -= waveLevel_ >> 7;
    phase_ -= 8 * frequency_;
    if (phase_ < 0) {
        int sum = 0;
        int steps = 0;
        do {
            phase_ += sampleRate;
            step_ = (step_ + 1) & 7;
            sum += step_ < duty_ ? -kStepHigh : kStepHigh;
            ++steps;
        } while (phase_ < 0);
        waveLevel_ = sum / steps;
    }

    const bool constantVolume = (control_ & 0x10) != 0;
    return waveLevel_ * (constantVolume ? volume_ : 15 - envelopeCounter_) / 15;
}
