#include "chips/mmc5_pulse.h"

#include <algorithm>
#include <climits>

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

void MMC5Pulse::ApplyDueEvents() {
    while (!queue_.Empty() && Before(queue_.Oldest().stamp, clock_)) {
        Apply(queue_.Oldest());
        queue_.DropOldest();
    }
}

bool MMC5Pulse::CycleClock::Advance() {
    const std::uint32_t next = time + step;
    if (waiting && Before(nextStamp, next)) return false;
    time = next;
    return true;
}

int MMC5Pulse::CycleClock::Reach(int count) {
    int length = count;
    if (waiting) {
        const std::int64_t now = static_cast<std::int32_t>(time);
        if (now + std::int64_t{step} * (count - 1) > INT32_MAX) {
            // The signed time wraps on the way: one step at a time.
            length = 1;
            while (length < count && Advance()) ++length;
            return length;
        }
        // Below the wrap the sample times only grow: the first past the stamp stops.
        const std::int64_t distance = static_cast<std::int32_t>(nextStamp) - now;
        if (distance < 0) {
            length = 1;
        } else if (step != 0) {
            length = static_cast<int>(std::min<std::int64_t>(distance / step + 1, count));
        }
    }
    time += step * static_cast<std::uint32_t>(length - 1);
    return length;
}

int MMC5Pulse::Sample(std::uint32_t clockStep, int sampleRate, bool audible) {
    clock_ += clockStep;
    ApplyDueEvents();
    return Synthesize(sampleRate, audible);
}

void MMC5Pulse::Render(std::int16_t* out, int count, std::uint32_t clockStep, int sampleRate, bool audible) {
    CycleClock clock{clock_, clockStep, 0, false};
    for (int made = 0; made < count;) {
        clock_ = clock.time + clockStep;
        ApplyDueEvents();
        clock.time = clock_;
        clock.waiting = !queue_.Empty();
        if (clock.waiting) clock.nextStamp = queue_.Oldest().stamp;
        made += RunInStretches(
            out + made, count - made, clock, [&] { return QuietSamples(sampleRate, audible); },
            [&](int) { return Synthesize(sampleRate, audible); },
            [&](std::int16_t* o, int n, CycleClock& c) { return Coast(o, n, c, sampleRate, audible); });
    }
    clock_ = clock.time;
}

int MMC5Pulse::QuietSamples(int sampleRate, bool audible) const {
    if (Silent(audible)) return INT_MAX;
    const auto quiet = [sampleRate](int timer, int perSample) {
        return timer >= sampleRate ? 0 : (sampleRate - timer) / perSample;
    };
    return std::min(quiet(envelopeTimer_, kEnvelopeClocksPerSecond),
                    quiet(lengthTimer_, kLengthClocksPerSecond));
}

int MMC5Pulse::Coast(std::int16_t* out, int count, CycleClock& clock, int sampleRate, bool audible) {
    if (Silent(audible)) return FillSamples(out, count, clock, 0);
    CycleClock local = clock;
    int level = waveLevel_;
    int phase = phase_;
    int step = step_;
    const int duty = duty_;
    const int phaseStep = 8 * frequency_;
    const int gain = (control_ & 0x10) != 0 ? volume_ : 15 - envelopeCounter_;
    const int made = local.Reach(count);
    if (gain == 0 && phase >= 0 && phaseStep >= 0) {
        std::fill_n(out, made, std::int16_t{0});
        SkipSilently(made, sampleRate, phaseStep, level, phase, step);
    } else {
        for (int i = 0; i < made; ++i) {
            level -= level >> 7;
            phase -= phaseStep;
            if (phase < 0) {
                int sum = 0;
                int steps = 0;
                do {
                    phase += sampleRate;
                    step = (step + 1) & 7;
                    sum += step < duty ? -kStepHigh : kStepHigh;
                    ++steps;
                } while (phase < 0);
                level = steps == 1 ? sum : sum / steps;
            }
            out[i] = static_cast<std::int16_t>(level * gain / 15);
        }
    }
    waveLevel_ = level;
    phase_ = phase;
    step_ = step;
    envelopeTimer_ += made * kEnvelopeClocksPerSecond;
    lengthTimer_ += made * kLengthClocksPerSecond;
    clock = local;
    return made;
}

// The wave of `count` samples at gain 0, which are all 0, worked out at once:
// the phase and step move by all the wave steps the samples take, and the
// level is the one the last sample with steps set, sagged over the samples after it.
void MMC5Pulse::SkipSilently(int count, int sampleRate, int phaseStep, int& level, int& phase,
                             int& step) const {
    const std::int64_t start = phase;
    const std::int64_t rate = sampleRate;
    // Wave steps taken by the first i samples: the fewest that keep the phase at 0 or above.
    const auto stepsBy = [&](std::int64_t i) {
        const std::int64_t behind = i * phaseStep - start;
        return behind > 0 ? (behind + rate - 1) / rate : 0;
    };
    const std::int64_t total = stepsBy(count);
    int sagged = count;  // samples that only sag the level
    if (total > 0) {
        // The last sample that steps: the first to reach all `total` steps.
        const auto last = static_cast<int>(((total - 1) * rate + start) / phaseStep + 1);
        const std::int64_t before = stepsBy(last - 1);
        int position = static_cast<int>((step + before) & 7);
        int sum = 0;
        const auto steps = static_cast<int>(total - before);
        for (int k = 0; k < steps; ++k) {
            position = (position + 1) & 7;
            sum += position < duty_ ? -kStepHigh : kStepHigh;
        }
        level = steps == 1 ? sum : sum / steps;
        sagged = count - last;
    }
    // The sag takes level >> 7 off a sample, the same amount for every level
    // in one 128-wide band, so a band's samples go at once; within 0..127 it stops.
    for (int k = 0; k < sagged;) {
        const int drop = level >> 7;
        if (drop == 0) break;
        const int bandLow = drop * 128;
        const int inBand = drop > 0 ? (level - bandLow) / drop + 1 : (bandLow + 127 - level) / -drop + 1;
        const int samples = std::min(inBand, sagged - k);
        level -= samples * drop;
        k += samples;
    }
    phase = static_cast<int>(start - std::int64_t{count} * phaseStep + total * rate);
    step = static_cast<int>((step + total) & 7);
}

void MMC5Pulse::ClockEnvelopeAndLength(int sampleRate) {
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
}

int MMC5Pulse::Synthesize(int sampleRate, bool audible) {
    if (Silent(audible)) return 0;
    ClockEnvelopeAndLength(sampleRate);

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

// Synthesize's sample for the clean output: the sag at the sample's start,
// then each step at its own time (so no mean of the steps is taken).
void MMC5Pulse::CleanSample(std::uint32_t clockStep, int sampleRate, bool audible, StepTrack& track) {
    clock_ += clockStep;
    ApplyDueEvents();
    if (Silent(audible)) {
        track.Set(0, 0);
        return;
    }
    ClockEnvelopeAndLength(sampleRate);
    const int gain = (control_ & 0x10) != 0 ? volume_ : 15 - envelopeCounter_;
    waveLevel_ -= waveLevel_ >> 7;
    track.Set(0, waveLevel_ * gain / 15);
    const int phaseStep = 8 * frequency_;
    const std::int64_t before = phase_;
    phase_ -= phaseStep;
    for (std::int64_t k = 0; phase_ < 0; ++k) {
        phase_ += sampleRate;
        step_ = (step_ + 1) & 7;
        waveLevel_ = step_ < duty_ ? -kStepHigh : kStepHigh;
        track.SetAt(before + k * sampleRate, phaseStep, waveLevel_ * gain / 15);
    }
}
