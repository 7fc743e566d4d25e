#include "chips/mmc5_pulse.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <type_traits>
#include <utility>

#include "chips/mmc5_sag_changes.h"
#include "chips/mmc5_sag_rows.h"

namespace {

using mmc5::kSag;
using mmc5::kSagChanges;
using mmc5::kSagLength;
using mmc5::kStepHigh;
using mmc5::SagIndex;
using mmc5::SagRows;

// 100 x the CPU clock / 16 (the pulse timer divides by 16 per step pair).
constexpr int kScaledTimerClock = 11186078;
constexpr int kEnvelopeClocksPerSecond = 240;
constexpr int kLengthClocksPerSecond = 60;
constexpr std::uint8_t kConstantVolume = 0x10;  // $5000/$5004 bits
constexpr std::uint8_t kLoop = 0x20;            // also halts the length counter
// A stretch between wave steps this long or shorter is copied from its sag row as one fixed block.
constexpr int kShortCopy = 16;

constexpr bool Before(std::uint32_t stamp, std::uint32_t clock) {
    return static_cast<std::int32_t>(stamp) < static_cast<std::int32_t>(clock);
}

// How often `timer` passes `rate` as `added` comes in over samples of at
// most `rate` each, with `timer` left where the clocks leave it: the timer
// loses `rate` in each sample that takes it past, so it ends above 0 and at
// most `rate` once it has passed.
int TimerClocks(int& timer, std::int64_t added, int rate) {
    const std::int64_t total = timer + added;
    const std::int64_t clocks = total > rate ? (total - 1) / rate : 0;
    timer = static_cast<int>(total - clocks * rate);
    return static_cast<int>(clocks);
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

int MMC5Pulse::ApplyDueEventsTimed(std::uint32_t clockStep) {
    std::uint32_t last = clock_ - clockStep;  // the sample's start: phase 0
    while (!queue_.Empty() && Before(queue_.Oldest().stamp, clock_)) {
        last = queue_.Oldest().stamp;
        Apply(queue_.Oldest());
        queue_.DropOldest();
    }
    return PhaseWithin(last, clock_, clockStep, BandLimitedSteps::kPhases);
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

int MMC5Pulse::CurrentGain() const {
    return (control_ & kConstantVolume) != 0 ? volume_ : 15 - envelopeCounter_;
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

bool MMC5Pulse::SkipSilentRun(int count, std::uint32_t clockStep, int sampleRate, bool audible) {
    // An event could make it sound; a clock that is not counted up could cut the run.
    if (!queue_.Empty() || QuietSamples(sampleRate, audible) != INT_MAX) return false;
    if (!Silent(audible)) {
        const int gain = CurrentGain();
        const int phaseStep = 8 * frequency_;
        if (gain != 0 || phase_ < 0 || phaseStep < 0) return false;
        SkipSilently(count, sampleRate, phaseStep, waveLevel_, phase_, step_, true);
        CountEnvelopeAndLength(count, sampleRate);
    }
    clock_ += clockStep * static_cast<std::uint32_t>(count);
    return true;
}

int MMC5Pulse::QuietSamples(int sampleRate, bool audible) const {
    if (Silent(audible)) return INT_MAX;
    const auto quiet = [sampleRate](int timer, int perSample) {
        return timer >= sampleRate ? 0 : (sampleRate - timer) / perSample;
    };
    // Clocks that cannot change what is heard are counted up in Coast: the
    // envelope's under constant volume, the length counter's while halted
    // (at rates where a timer passes the rate at most once a sample).
    const bool countable = sampleRate > kEnvelopeClocksPerSecond;
    int samples = INT_MAX;
    if (!countable || (control_ & kConstantVolume) == 0)
        samples = quiet(envelopeTimer_, kEnvelopeClocksPerSecond);
    if (!countable || (control_ & kLoop) == 0)
        samples = std::min(samples, quiet(lengthTimer_, kLengthClocksPerSecond));
    return samples;
}

int MMC5Pulse::Coast(std::int16_t* out, int count, CycleClock& clock, int sampleRate, bool audible) {
    if (Silent(audible)) return FillSamples(out, count, clock, 0);
    CycleClock local = clock;
    int level = waveLevel_;
    int phase = phase_;
    int step = step_;
    const int phaseStep = 8 * frequency_;
    const int gain = CurrentGain();
    const int made = local.Reach(count);
    if (gain == 0 && phase >= 0 && phaseStep >= 0) {
        std::fill_n(out, made, std::int16_t{0});
        SkipSilently(made, sampleRate, phaseStep, level, phase, step, true);
    } else if (phase >= 0 && phaseStep <= sampleRate) {
        WaveBetweenSteps(out, made, sampleRate, phaseStep, gain, level, phase, step);
    } else {
        for (int i = 0; i < made; ++i)
            out[i] = static_cast<std::int16_t>(WaveSample(sampleRate, phaseStep, gain, level, phase, step));
    }
    waveLevel_ = level;
    phase_ = phase;
    step_ = step;
    CountEnvelopeAndLength(made, sampleRate);
    clock = local;
    return made;
}

// Synthesize's wave, once its clocks are done: between steps the level
// sags by 1/128 a sample; a sample in which the wave steps takes the mean
// of the levels it stepped through.
int MMC5Pulse::WaveSample(int sampleRate, int phaseStep, int gain, int& level, int& phase, int& step) const {
    level -= level >> 7;
    phase -= phaseStep;
    if (phase < 0) {
        int sum = 0;
        int steps = 0;
        do {
            phase += sampleRate;
            step = (step + 1) & 7;
            sum += step < duty_ ? -kStepHigh : kStepHigh;
            ++steps;
        } while (phase < 0);
        level = steps == 1 ? sum : sum / steps;
    }
    return level * gain / 15;
}

// WaveSample over `count` samples for a wave that steps at most once a
// sample (phaseStep at most the rate), a stretch between two steps at a
// time. A level on a sag row (`at` its place there) gives the stretch's
// samples from the gain's row of outputs at once; one on neither (a mean of
// several steps, left by Synthesize) sags sample by sample.
void MMC5Pulse::WaveBetweenSteps(std::int16_t* out, int count, int sampleRate, int phaseStep, int gain,
                                 int& level, int& phase, int& step) {
    const auto& outputs = kSag.output[static_cast<std::size_t>(gain)];
    int sign = level > 0 ? 0 : 1;
    // Where the last run left the level, unless something else moved it since.
    int at = sag_.sign == sign &&
                     kSag.level[static_cast<std::size_t>(sign)][static_cast<std::size_t>(sag_.at)] == level
                 ? sag_.at
                 : SagIndex(level, sign);
    for (int i = 0; i < count;) {
        // The samples before the next step: the phase stays at 0 or above.
        const int plain = std::min(phase / phaseStep, count - i);
        phase -= plain * phaseStep;
        if (at >= 0) {
            const SagRows::Row& row = outputs[static_cast<std::size_t>(sign)];
            const int inRow = std::min(kSagLength - 1 - at, plain);
            if (plain <= kShortCopy && i + kShortCopy <= count && at + kShortCopy <= kSagLength - 1) {
                // One fixed block, cheaper than an exact copy: what lands past
                // the stretch is overwritten by the samples after it.
                std::memcpy(out + i, row.data() + at + 1, kShortCopy * sizeof(std::int16_t));
            } else {
                std::memcpy(out + i, row.data() + at + 1,
                            static_cast<std::size_t>(inRow) * sizeof(std::int16_t));
                // Past the row's end the level stands.
                if (inRow < plain) std::fill(out + i + inRow, out + i + plain, row[kSagLength - 1]);
            }
            at += inRow;
        } else {
            for (int k = 0; k < plain; ++k) {
                level -= level >> 7;
                out[i + k] = static_cast<std::int16_t>(level * gain / 15);
            }
        }
        i += plain;
        if (i == count) break;
        // The sample that steps, once: a new row starts.
        phase += sampleRate - phaseStep;
        step = (step + 1) & 7;
        sign = step < duty_ ? 1 : 0;
        at = 0;
        out[i++] = outputs[static_cast<std::size_t>(sign)][0];
    }
    if (at >= 0) {
        level = kSag.level[static_cast<std::size_t>(sign)][static_cast<std::size_t>(at)];
        sag_ = {sign, at};
    }
}

// Nothing of what the envelope and the length counter clock over `samples`
// samples is heard in them (see QuietSamples): how far they got, at once.
void MMC5Pulse::CountEnvelopeAndLength(int samples, int sampleRate) {
    const bool loop = (control_ & kLoop) != 0;
    const int envelopeClocks =
        TimerClocks(envelopeTimer_, std::int64_t{samples} * kEnvelopeClocksPerSecond, sampleRate);
    if (envelopeClocks > 0) {
        // The divider runs out at its count + 1 clocks, then every volume + 1.
        const int period = volume_ + 1;
        const int runOuts =
            envelopeClocks > envelopeDivider_ ? (envelopeClocks - envelopeDivider_ - 1) / period + 1 : 0;
        envelopeDivider_ += runOuts * period - envelopeClocks;
        envelopeCounter_ =
            loop ? (envelopeCounter_ + runOuts) & 15 : std::min(envelopeCounter_ + runOuts, 15);
    }
    const int lengthClocks =
        TimerClocks(lengthTimer_, std::int64_t{samples} * kLengthClocksPerSecond, sampleRate);
    if (!loop) length_ -= lengthClocks;
}

// The wave of `count` samples at gain 0, which are all 0, worked out at once:
// the phase and step move by all the wave steps the samples take, and the
// level is the one the last sample with steps set, sagged over the samples after it.
void MMC5Pulse::SkipSilently(int count, int sampleRate, int phaseStep, int& level, int& phase, int& step,
                             bool meanOfSteps) const {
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
        if (meanOfSteps) {
            level = steps == 1 ? sum : sum / steps;
        } else {
            level = position < duty_ ? -kStepHigh : kStepHigh;
        }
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
    const bool loop = (control_ & kLoop) != 0;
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
    const int gain = CurrentGain();
    return WaveSample(sampleRate, 8 * frequency_, gain, waveLevel_, phase_, step_);
}

// The clean output's meter: `peak` rises to `level`, when a meter is kept.
void RaisePeak(int* peak, int level) {
    if (peak != nullptr && level > *peak) *peak = level;
}

// The phase, in BandLimitedSteps::kPhases, of the time `part` / `whole` into a sample (part at least 0).
int PhaseAt(std::int64_t part, std::int64_t whole) {
    return static_cast<int>(
        std::min<std::int64_t>(part * BandLimitedSteps::kPhases / whole, BandLimitedSteps::kPhases - 1));
}

void MMC5Pulse::CleanSample(BandLimitedSteps& steps, int sample, std::uint32_t clockStep, int sampleRate,
                            bool audible, StepTrack& track) {
    clock_ += clockStep;
    const int startPhase = ApplyDueEventsTimed(clockStep);
    CleanSynthesize(steps, sample, sampleRate, audible, startPhase, track);
}

// Synthesize for the clean output.
void MMC5Pulse::CleanSynthesize(BandLimitedSteps& steps, int sample, int sampleRate, bool audible,
                                int startPhase, StepTrack& track) {
    if (Silent(audible)) {
        track.Step(steps, sample, startPhase, 0);
        cleanGain_ = -1;
        return;
    }
    ClockEnvelopeAndLength(sampleRate);
    CleanWave(steps, sample, sampleRate, CurrentGain(), startPhase, track);
}

// Synthesize's wave for the clean output: the sag at the sample's start, as
// it is (a slow smooth fall), then each step as a band-limited step at its
// own time (so no mean of the steps is taken). A new gain is a step too.
void MMC5Pulse::CleanWave(BandLimitedSteps& steps, int sample, int sampleRate, int gain, int startPhase,
                          StepTrack& track) {
    waveLevel_ -= waveLevel_ >> 7;
    const int start = waveLevel_ * gain / 15;
    if (gain == cleanGain_) {
        track.Direct(steps, sample, start);
    } else {
        track.Step(steps, sample, startPhase, start);
        cleanGain_ = gain;
    }
    const int phaseStep = 8 * frequency_;
    const std::int64_t before = phase_;
    phase_ -= phaseStep;
    for (std::int64_t k = 0; phase_ < 0; ++k) {
        phase_ += sampleRate;
        step_ = (step_ + 1) & 7;
        waveLevel_ = step_ < duty_ ? -kStepHigh : kStepHigh;
        const int level = waveLevel_ * gain / 15;
        if (level != track.Level())
            track.Step(steps, sample, PhaseAt(before + k * sampleRate, phaseStep), level);
    }
}

void MMC5Pulse::AddSteps(BandLimitedSteps& steps, int count, std::uint32_t clockStep, int sampleRate,
                         bool audible, StepTrack& track, int* peak) {
    CycleClock clock{clock_, clockStep, 0, false};
    for (int made = 0; made < count;) {
        clock_ = clock.time + clockStep;
        int startPhase = ApplyDueEventsTimed(clockStep);  // for the first sample only
        clock.time = clock_;
        clock.waiting = !queue_.Empty();
        if (clock.waiting) clock.nextStamp = queue_.Oldest().stamp;
        // Stretches without a clock that is heard, as Render's.
        while (true) {
            const int stretch = std::min(QuietSamples(sampleRate, audible), count - made);
            if (stretch == 0) {
                CleanSynthesize(steps, made, sampleRate, audible, std::exchange(startPhase, 0), track);
                RaisePeak(peak, track.Level());
                ++made;
            } else {
                const int coasted = CleanCoast(steps, made, stretch, clock, sampleRate, audible,
                                               std::exchange(startPhase, 0), track, peak);
                made += coasted;
                if (coasted < stretch) break;
            }
            if (made == count || !clock.Advance()) break;
        }
    }
    clock_ = clock.time;
}

// Coast for the clean output, from block sample `first` on.
int MMC5Pulse::CleanCoast(BandLimitedSteps& steps, int first, int count, CycleClock& clock, int sampleRate,
                          bool audible, int startPhase, StepTrack& track, int* peak) {
    const int made = clock.Reach(count);
    if (Silent(audible)) {
        track.Step(steps, first, startPhase, 0);
        cleanGain_ = -1;
        return made;
    }
    const int gain = CurrentGain();
    const int phaseStep = 8 * frequency_;
    // The first sample may bring a new gain, which CleanWave takes as a step.
    CleanWave(steps, first, sampleRate, gain, startPhase, track);
    RaisePeak(peak, track.Level());
    if (made > 1) {
        if (gain == 0 && phase_ >= 0 && phaseStep >= 0) {
            SkipSilently(made - 1, sampleRate, phaseStep, waveLevel_, phase_, step_, false);
        } else if (phase_ >= 0 && phaseStep > 0 && phaseStep <= sampleRate) {
            CleanWaveBetweenSteps(steps, first + 1, made - 1, sampleRate, phaseStep, gain, track, peak);
        } else {
            for (int i = 1; i < made; ++i) {
                CleanWave(steps, first + i, sampleRate, gain, 0, track);
                RaisePeak(peak, track.Level());
            }
        }
    }
    CountEnvelopeAndLength(made, sampleRate);
    return made;
}

// Where `level` lies on its sign's sag row for the clean walk: a row's
// start, or a few samples past where the last walk left it (the coast's
// first sample, and a sample that clocks the envelope, sag it on), else searched.
int MMC5Pulse::CleanSagPlace(int level, int sign) const {
    const SagRows::Row& row = kSag.level[static_cast<std::size_t>(sign)];
    if (level == row[0]) return 0;
    if (sag_.sign == sign) {
        constexpr int kLookAhead = 3;
        const int last = std::min(sag_.at + kLookAhead, kSagLength - 1);
        for (int at = sag_.at; at <= last; ++at) {
            if (row[static_cast<std::size_t>(at)] == level) return at;
        }
    }
    return SagIndex(level, sign);
}

namespace {

// `count` changes from `changes` on, one a sample from block sample
// `sample` on, straight into the buffer.
void AddSagRun(BandLimitedSteps& steps, int sample, const std::int32_t* changes, int count) {
    for (int k = 0; k < count; k += BandLimitedSteps::kUnitRun)
        steps.AddDirectUnitRun(sample + k, changes + k, count - k);
}

}  // namespace

// CleanWave over `count` samples at an unchanged gain, for a wave that steps
// at most once a sample. A stretch between two steps sags along its row:
// the row's changes go into the buffer straight from a table (the step's
// own sample sags too, before it steps), each with the band-limited step
// from the sagged level that starts it: the same changes as CleanWave's,
// one pass, no levels in between.
void MMC5Pulse::CleanWaveBetweenSteps(BandLimitedSteps& steps, int first, int count, int sampleRate,
                                      int phaseStep, int gain, StepTrack& track, int* peak) {
    const auto& outputs = kSag.output[static_cast<std::size_t>(gain)];
    const auto& changes = kSagChanges.output[static_cast<std::size_t>(gain)];
    int sign = waveLevel_ > 0 ? 0 : 1;
    int at = CleanSagPlace(waveLevel_, sign);
    int i = 0;
    // A level on neither row (a mean of steps the exact output took) sags sample by sample until a step.
    for (; at < 0 && i < count; ++i) {
        const bool stepping = phase_ < phaseStep;
        CleanWave(steps, first + i, sampleRate, gain, 0, track);
        RaisePeak(peak, track.Level());
        if (stepping) {
            sign = waveLevel_ > 0 ? 0 : 1;
            at = 0;
        }
    }
    if (at < 0) return;
    int sample = first + i;
    const int end = first + count;
    if (sample == end) return;
    // The walk's changes start from the track's level, which CleanWave left on the row.
    const int drift = outputs[static_cast<std::size_t>(sign)][static_cast<std::size_t>(at)] - track.Level();
    if (drift != 0) steps.AddDirect(sample, drift);
    // The stretch up to the first step, from where the level is on its row.
    // The samples before a step: the phase stays at 0 or above.
    int plain = std::min(phase_ / phaseStep, end - sample);
    phase_ -= plain * phaseStep;
    bool stepping = sample + plain < end;
    // Past the row's end the level stands: no changes.
    int sagging = std::min(plain + (stepping ? 1 : 0), kSagLength - 1 - at);
    AddSagRun(steps, sample, changes[static_cast<std::size_t>(sign)].data() + at + 1, sagging);
    // A falling row is highest at its start (a rising one stays below 0).
    if (peak != nullptr && plain > 0 && sign == 0)
        RaisePeak(peak, outputs[0][static_cast<std::size_t>(std::min(at + 1, kSagLength - 1))]);
    at += sagging;
    // The loop's state in locals, so that it stays in registers across the buffer's adds.
    const std::int16_t* const rows[2] = {outputs[0].data(), outputs[1].data()};
    const std::int32_t* const runs[2] = {changes[0].data() + 1, changes[1].data() + 1};
    const int duty = duty_;
    const int afterStep = sampleRate - phaseStep;
    int phase = phase_;
    int step = step_;
    const BandLimitedSteps::Adder adder = steps.StepAdder();
    // One loop with the meter and one without, so that neither tests for it every step.
    const auto walk = [&](auto metering) {
        while (stepping) {
            // The step's sample: its level sagged at its start, then steps
            // (phase < phaseStep, so within the sample).
            const int stepSample = sample + plain;
            const int sagged = rows[sign][at];
            const auto stepPhase =
                static_cast<int>(std::int64_t{phase} * BandLimitedSteps::kPhases / phaseStep);
            phase += afterStep;
            step = (step + 1) & 7;
            sign = step < duty ? 1 : 0;
            const int level = rows[sign][0];
            // A row is highest at its start.
            if constexpr (decltype(metering)::value) RaisePeak(peak, level);
            // The stretch after it sags along the new row from its start: the
            // step and the row's first changes in one go.
            sample = stepSample + 1;
            plain = std::min(phase / phaseStep, end - sample);
            phase -= plain * phaseStep;
            stepping = sample + plain < end;
            sagging = plain + (stepping ? 1 : 0);
            const std::int32_t* const run = runs[sign];
            adder.AddStepAndRun(stepSample, stepPhase, level - sagged, run, sagging);
            if (sagging > BandLimitedSteps::kStepRun) [[unlikely]] {
                // Past the row's end the level stands: no changes.
                sagging = std::min(sagging, kSagLength - 1);
                AddSagRun(steps, sample + BandLimitedSteps::kStepRun, run + BandLimitedSteps::kStepRun,
                          sagging - BandLimitedSteps::kStepRun);
            }
            at = sagging;
        }
    };
    if (peak != nullptr) {
        walk(std::true_type{});
    } else {
        walk(std::false_type{});
    }
    phase_ = phase;
    step_ = step;
    track.Reached(outputs[static_cast<std::size_t>(sign)][static_cast<std::size_t>(at)]);
    waveLevel_ = kSag.level[static_cast<std::size_t>(sign)][static_cast<std::size_t>(at)];
    sag_ = {sign, at};
}
