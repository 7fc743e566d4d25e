#include "sound/apu_pulse.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "sound/apu_tables.h"
#include "sound/step_runs.h"

namespace {
constexpr int kSweepEnable = 0x80;
constexpr int kSweepNegate = 0x08;
constexpr int kConstantVolume = 0x10;
constexpr int kHaltLoop = 0x20;
}  // namespace

ApuPulse::ApuPulse(PulseSynth& synth, bool isPulse1, int sampleRate)
    : synth_(synth), negateExtra_(isPulse1 ? 1 : 0), sampleRate_(sampleRate) {}

void ApuPulse::Reset() {
    duty_ = period_ = stepRate_ = volume_ = sweep_ = decay_ = 0;
}

void ApuPulse::Apply(const ApuEvent& event) {
    switch (static_cast<PulseEvent>(event.kind)) {
        case PulseEvent::kControl:
            volume_ = event.decoded;
            duty_ = event.duty;
            synth_.control = event.value;
            break;
        case PulseEvent::kSweep:
            sweep_ = event.decoded;
            break;
        case PulseEvent::kTimerLow:
            synth_.timerLow = event.value;
            SetPeriod(((synth_.timerHigh & 7) << 8) | event.value);
            break;
        case PulseEvent::kTimerHigh:
            synth_.timerHigh = event.value;
            SetPeriod(((event.value & 7) << 8) | synth_.timerLow);
            synth_.length = event.decoded;
            decay_ = 0;
            synth_.position = 0;
            break;
        case PulseEvent::kEnable:
            synth_.enabled = event.decoded != 0;
            if (!synth_.enabled) synth_.length = 0;
            break;
        case PulseEvent::kFrameMode:
            synth_.sequencer.SetFiveStep(event.decoded != 0);
            break;
    }
}

void ApuPulse::SetPeriod(int period) {
    period_ = period;
    // A zero period keeps the old rate; the range check silences it anyway.
    if (period_ != 0) stepRate_ = apu::kPulseRateNumerator / (period_ + 1);
}

bool ApuPulse::Silent(bool audible) const {
    const bool outOfRange = period_ < 8 || (period_ > 1024 && (sweep_ & kSweepNegate) == 0);
    return !synth_.enabled || !audible || synth_.length <= 0 || outOfRange;
}

int ApuPulse::Sample(bool audible) {
    if (Silent(audible)) return 0;

    // The sweep unit's clock runs every sample; the unit itself only when it fires and is on.
    if (synth_.sequencer.SweepFires(sampleRate_) && (sweep_ & kSweepEnable) != 0 && (sweep_ & 7) != 0) {
        Sweep();
    }
    Envelope();
    if (synth_.sequencer.LengthFires(sampleRate_) && (synth_.control & kHaltLoop) == 0) {
        --synth_.length;
    }

    synth_.phase -= stepRate_;
    while (synth_.phase < 0) {
        synth_.phase += sampleRate_;
        synth_.position = (synth_.position + 1) & 7;
        synth_.level = synth_.position < duty_ ? apu::kWaveAmplitude : -apu::kWaveAmplitude;
    }
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    return gain * synth_.level >> 4;
}

int ApuPulse::Run(std::int16_t* out, int count, RunClock& clock, bool audible) {
    return RunInStretches(
        out, count, clock, [this, audible] { return CoastSamples(audible); },
        [this, audible](int) { return Sample(audible); },
        [this, audible](std::int16_t* o, int n, RunClock& c) { return Coast(o, n, c, audible); });
}

int ApuPulse::QuietSamples(bool audible) const {
    if (Silent(audible)) return INT_MAX;
    const ApuSequencer& sequencer = synth_.sequencer;
    return std::min({sequencer.SweepQuiet(sampleRate_), sequencer.EnvelopeQuiet(sampleRate_),
                     sequencer.LengthQuiet(sampleRate_)});
}

int ApuPulse::CoastSamples(bool audible) const {
    if (Silent(audible)) return INT_MAX;
    const ApuSequencer& sequencer = synth_.sequencer;
    int quiet = INT_MAX;
    if ((sweep_ & kSweepEnable) != 0 && (sweep_ & 7) != 0) quiet = sequencer.SweepQuiet(sampleRate_);
    if ((synth_.control & kConstantVolume) == 0)
        quiet = std::min(quiet, sequencer.EnvelopeQuiet(sampleRate_));
    if ((synth_.control & kHaltLoop) == 0 || sequencer.SwitchPending()) {
        quiet = std::min(quiet, sequencer.LengthQuiet(sampleRate_));
    }
    return quiet;
}

void ApuPulse::CoastSequencer(int samples) {
    synth_.sequencer.RunSweep(samples, sampleRate_);
    synth_.sequencer.RunEnvelope(samples, sampleRate_, [this] { ClockEnvelope(); });
    synth_.sequencer.RunLength(samples, sampleRate_);
}

// Sample's waveform step alone, in locals.
int ApuPulse::Coast(std::int16_t* out, int count, RunClock& clock, bool audible) {
    if (Silent(audible)) return FillSamples(out, count, clock, 0);
    RunClock local = clock;
    int phase = synth_.phase;
    int position = synth_.position;
    int level = synth_.level;
    const int step = stepRate_;
    const int rate = sampleRate_;
    const int duty = duty_;
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    const int made = local.Reach(count);
    if (gain == 0 && phase >= 0) {
        // Nothing is heard, so the waveform moves on by whole sequencer steps at once.
        std::fill_n(out, made, std::int16_t{0});
        const std::int64_t after = phase - std::int64_t{step} * made;
        const std::int64_t wraps = after < 0 ? (rate - 1 - after) / rate : 0;
        phase = static_cast<int>(after + wraps * rate);
        if (wraps > 0) {
            position = static_cast<int>((position + wraps) & 7);
            level = position < duty ? apu::kWaveAmplitude : -apu::kWaveAmplitude;
        }
    } else {
        const auto high = static_cast<std::int16_t>(gain * apu::kWaveAmplitude >> 4);
        const auto low = static_cast<std::int16_t>(gain * -apu::kWaveAmplitude >> 4);
        auto value = static_cast<std::int16_t>(gain * level >> 4);
        int start = 0;  // the first sample at `value`
        int i = 0;
        // Sample i onwards to the next sequencer step, which sample i then
        // takes; false once the run has ended.
        const auto nextStep = [&] {
            const int left = made - i;
            const int hold = phase < 0 ? 0 : step > 0 ? std::min(phase / step, left) : left;
            phase -= hold * step;
            i += hold;
            if (i == made) return false;
            phase -= step;
            while (phase < 0) {
                phase += rate;
                position = (position + 1) & 7;
            }
            const bool isHigh = position < duty;
            level = isHigh ? apu::kWaveAmplitude : -apu::kWaveAmplitude;
            // Most steps keep the level: one fill per change.
            const auto now = isHigh ? high : low;
            if (now != value) {
                FillLevel(out + start, i - start, value);
                start = i;
                value = now;
            }
            return ++i < made;
        };
        // The first step brings the level in line with the position and the duty.
        bool more = nextStep();
        if (step > 0 && step < rate) {
            // Below a step a sample, the steps that keep the level are counted
            // at once: one division per change of level.
            while (more) {
                const int keep = position < duty ? duty - position - 1 : 7 - position;
                const int hold = static_cast<int>((std::int64_t{keep} * rate + phase) / step);
                const int left = made - i;
                if (hold >= left) {
                    // The run ends first; the steps it takes keep the level.
                    const std::int64_t after = phase - std::int64_t{step} * left;
                    const std::int64_t wraps = after < 0 ? (rate - 1 - after) / rate : 0;
                    phase = static_cast<int>(after + wraps * rate);
                    position = static_cast<int>((position + wraps) & 7);
                    break;
                }
                // The samples before the step that changes the level; that step is nextStep's.
                i += hold;
                position += keep;
                phase += keep * rate - hold * step;
                more = nextStep();
            }
        } else {
            while (more) more = nextStep();
        }
        FillLevel(out + start, made - start, value);
    }
    synth_.phase = phase;
    synth_.position = position;
    synth_.level = level;
    CoastSequencer(made);
    clock = local;
    return made;
}

void ApuPulse::Sweep() {
    const int shift = sweep_ & 7;
    if (synth_.sweepDivider > 0) {
        --synth_.sweepDivider;
        return;
    }
    do {
        const int delta = period_ >> shift;
        period_ = (sweep_ & kSweepNegate) != 0 ? period_ - delta - negateExtra_ : period_ + delta;
        synth_.sweepDivider += ((sweep_ >> 4) & 7) + 1;
    } while (synth_.sweepDivider <= 0);
    --synth_.sweepDivider;
    SetPeriod(period_);
}

void ApuPulse::Envelope() {
    if (synth_.sequencer.EnvelopeFires(sampleRate_)) ClockEnvelope();
}

void ApuPulse::ClockEnvelope() {
    --synth_.envelopeDivider;
    while (synth_.envelopeDivider <= 0) {
        ++decay_;
        synth_.envelopeDivider += volume_ + 1;
        if (decay_ > 15) decay_ = (synth_.control & kHaltLoop) != 0 ? 0 : 15;
    }
}

// Sample's steps, each told at the fraction of the sample where the phase
// crossed zero: the phase drops by the step rate over the sample.
void ApuPulse::CleanSample(bool audible, int sample, int startPhase, ChannelSteps& steps) {
    if (Silent(audible)) {
        steps.Set(sample, startPhase, 0);
        return;
    }
    if (synth_.sequencer.SweepFires(sampleRate_) && (sweep_ & kSweepEnable) != 0 && (sweep_ & 7) != 0) {
        Sweep();
    }
    Envelope();
    if (synth_.sequencer.LengthFires(sampleRate_) && (synth_.control & kHaltLoop) == 0) {
        --synth_.length;
    }
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    steps.Set(sample, startPhase, gain * synth_.level >> 4);
    const std::int64_t before = synth_.phase;
    synth_.phase -= stepRate_;
    for (std::int64_t k = 0; synth_.phase < 0; ++k) {
        synth_.phase += sampleRate_;
        synth_.position = (synth_.position + 1) & 7;
        synth_.level = synth_.position < duty_ ? apu::kWaveAmplitude : -apu::kWaveAmplitude;
        steps.SetAt(sample, before + k * sampleRate_, stepRate_, gain * synth_.level >> 4);
    }
}

int ApuPulse::CleanRun(int first, int count, RunClock& clock, bool audible, int startPhase,
                       ChannelSteps& steps) {
    // Only the run's first sample follows the events; the phase is 0 after it.
    return StepInStretches(
        first, count, clock, [this, audible] { return CoastSamples(audible); },
        [&](int sample) { CleanSample(audible, sample, std::exchange(startPhase, 0), steps); },
        [&](int at, int n, RunClock& c) {
            return CleanCoast(at, n, c, audible, std::exchange(startPhase, 0), steps);
        });
}

// CleanSample's waveform steps alone: from one step to the next.
int ApuPulse::CleanCoast(int first, int count, RunClock& clock, bool audible, int startPhase,
                         ChannelSteps& steps) {
    if (Silent(audible)) {
        steps.Set(first, startPhase, 0);
        return clock.Reach(count);
    }
    const int made = clock.Reach(count);
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    steps.Set(first, startPhase, gain * synth_.level >> 4);
    const int step = stepRate_;
    const int rate = sampleRate_;
    std::int64_t taken = 0;
    if (gain == 0 || step == 0) {
        // Every step gives 0, so the waveform moves on by all of them at once.
        const std::int64_t drop = std::int64_t{step} * made;
        if (synth_.phase < drop) {
            taken = (drop - synth_.phase - 1) / rate + 1;
            synth_.position = static_cast<int>((synth_.position + taken) & 7);
            synth_.level = synth_.position < duty_ ? apu::kWaveAmplitude : -apu::kWaveAmplitude;
        }
    } else {
        taken = StepsWithin(synth_.phase, step, rate, made);
        steps.SetEach([&](auto&& set) { StepEdges(first, made, gain, set); });
        if (taken > 0) {
            synth_.position = static_cast<int>((synth_.position + taken) & 7);
            synth_.level = synth_.position < duty_ ? apu::kWaveAmplitude : -apu::kWaveAmplitude;
        }
    }
    synth_.phase = static_cast<int>(PhaseAfter(synth_.phase, step, rate, made, taken));
    CoastSequencer(made);
    return made;
}

// The level changes of the waveform's steps in the run's first `made`
// samples: of the eight steps of its sequence only the one onto position 0
// (the rise) and the one onto the duty (the fall) change it, so the times
// go from one change to the next, a rise `duty` steps before its fall.
// Only the first change, after a duty or level that did not match the
// position (or the channel's very first step, from level 0), may come
// elsewhere; it is found one step at a time.
template <class Set>
void ApuPulse::StepEdges(int first, int made, int gain, Set&& set) const {
    const int duty = duty_;
    if (duty <= 0 || duty >= 8) return;  // a level that never changes
    StepTimes times(synth_.phase, stepRate_, sampleRate_);
    // The first step that changes the level, and the position it takes.
    int position = (synth_.position + 1) & 7;
    while ((position < duty ? apu::kWaveAmplitude : -apu::kWaveAmplitude) == synth_.level) {
        position = (position + 1) & 7;
        times.Next();
    }
    bool high = position < duty;
    const StepTimes::Stride toFall = times.By(duty);
    const StepTimes::Stride toRise = times.By(8 - duty);
    const int highLevel = gain * apu::kWaveAmplitude >> 4;
    const int lowLevel = gain * -apu::kWaveAmplitude >> 4;
    // The first change may fall mid-sequence: its own way to the next one.
    if (times.Before(made)) {
        set(first + times.Sample(), times.Phase(), high ? highLevel : lowLevel);
        for (int p = position; p != (high ? duty : 0); p = (p + 1) & 7) times.Next();
        while (times.Before(made)) {
            high = !high;
            set(first + times.Sample(), times.Phase(), high ? highLevel : lowLevel);
            times.Next(high ? toFall : toRise);
        }
    }
}
