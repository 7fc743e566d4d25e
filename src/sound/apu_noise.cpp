#include "sound/apu_noise.h"

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <utility>

#include "sound/apu_noise_means.h"
#include "sound/step_kernel.h"
#include "sound/step_runs.h"

namespace {
constexpr int kConstantVolume = 0x10;
constexpr int kHaltLoop = 0x20;
constexpr int kLastLongStep = apu::kNoiseTableSize - 1;
constexpr int kLastShortStep = 92;

// The position `count` steps on. A step from `lastStep` or beyond (left there
// by a switch to short mode) goes back to 0.
int SkipSteps(int position, int count, int lastStep) {
    if (count == 0) return position;
    position = position >= lastStep ? 0 : position + 1;
    position += count - 1;
    return position > lastStep ? position % (lastStep + 1) : position;
}
}  // namespace

ApuNoise::ApuNoise(NoiseSynth& synth, int sampleRate)
    : synth_(synth), sampleRate_(sampleRate), avx2_(HasAvx2()) {}

void ApuNoise::Reset() {
    volume_ = periodIndex_ = decay_ = 0;
    SetStepRate(0);
    shortMode_ = false;
}

void ApuNoise::SetStepRate(int stepRate) {
    stepRate_ = stepRate;
    stepWhole_ = stepRate / sampleRate_;
    stepFraction_ = stepRate % sampleRate_;
}

void ApuNoise::Apply(const ApuEvent& event) {
    switch (static_cast<NoiseEvent>(event.kind)) {
        case NoiseEvent::kControl:
            synth_.control = event.value;
            volume_ = event.decoded;
            break;
        case NoiseEvent::kPeriod:
            shortMode_ = (event.value >> 7) != 0;
            periodIndex_ = event.value & 0x0F;
            SetStepRate(event.decoded);
            break;
        case NoiseEvent::kLength:
            synth_.length = event.decoded;
            decay_ = 0;
            break;
        case NoiseEvent::kEnable:
            synth_.enabled = event.decoded != 0;
            if (!synth_.enabled) synth_.length = 0;
            break;
        case NoiseEvent::kFrameMode:
            synth_.sequencer.SetFiveStep(event.decoded != 0);
            break;
    }
}

int ApuNoise::Sample(bool audible) {
    if (Silent(audible)) return 0;

    Envelope();
    if (synth_.sequencer.LengthFires(sampleRate_) && (synth_.control & kHaltLoop) == 0) {
        --synth_.length;
    }

    // Take the step rate off the phase, then add the sample rate until the
    // phase is 0 or above again: each addition is a step of the table.
    int steps = 0;
    if (synth_.phase < sampleRate_) {
        // The phase stays below the rate, so the split rate gives the count directly.
        synth_.phase -= stepFraction_;
        steps = stepWhole_;
        if (synth_.phase < 0) {
            synth_.phase += sampleRate_;
            ++steps;
        }
    } else {
        // A phase left above the rate by a device running at a higher rate.
        synth_.phase -= stepRate_;
        if (synth_.phase < 0) steps = (sampleRate_ - 1 - synth_.phase) / sampleRate_;
        synth_.phase += steps * sampleRate_;
    }
    if (steps == 0) return synth_.lastOutput;
    // Only the level at the last of the steps is heard; the ones before it just move on.
    const int lastStep = shortMode_ ? kLastShortStep : kLastLongStep;
    synth_.position = SkipSteps(synth_.position, steps - 1, lastStep);
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    synth_.lastOutput = table_[synth_.position] * gain >> 4;
    synth_.position = synth_.position >= lastStep ? 0 : synth_.position + 1;
    return synth_.lastOutput;
}

int ApuNoise::Run(std::int16_t* out, int count, RunClock& clock, bool audible) {
    return RunInStretches(
        out, count, clock, [this, audible] { return CoastSamples(audible); },
        [this, audible](int) { return Sample(audible); },
        [this, audible](std::int16_t* o, int n, RunClock& c) { return Coast(o, n, c, audible); });
}

int ApuNoise::CoastSamples(bool audible) const {
    const int quiet = CleanCoastSamples(audible);
    if (quiet == 0 || Silent(audible) || (synth_.control & kConstantVolume) != 0) return quiet;
    return std::min(quiet, synth_.sequencer.EnvelopeQuiet(sampleRate_));
}

int ApuNoise::CleanCoastSamples(bool audible) const {
    if (Silent(audible)) return INT_MAX;
    if (synth_.phase < 0 || synth_.phase >= sampleRate_) return 0;
    const ApuSequencer& sequencer = synth_.sequencer;
    if ((synth_.control & kHaltLoop) == 0 || sequencer.SwitchPending())
        return sequencer.LengthQuiet(sampleRate_);
    return INT_MAX;
}

void ApuNoise::CoastSequencer(int samples) {
    synth_.sequencer.RunEnvelope(samples, sampleRate_, [this] { ClockEnvelope(); });
    synth_.sequencer.RunLength(samples, sampleRate_);
}

// Sample's table stepping alone, in locals; the phase stays below the rate.
int ApuNoise::Coast(std::int16_t* out, int count, RunClock& clock, bool audible) {
    if (Silent(audible)) return FillSamples(out, count, clock, 0);
    RunClock local = clock;
    int phase = synth_.phase;
    int position = synth_.position;
    int output = synth_.lastOutput;
    const int rate = sampleRate_;
    const int whole = stepWhole_;
    const int fraction = stepFraction_;
    const int lastStep = shortMode_ ? kLastShortStep : kLastLongStep;
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    const int made = local.Reach(count);
    if (gain == 0 && output == 0 && phase >= 0) {
        // Every step would give 0 again, so the table moves on by all of them at once.
        std::fill_n(out, made, std::int16_t{0});
        const std::int64_t after = phase - std::int64_t{fraction} * made;
        const std::int64_t wraps = after < 0 ? (rate - 1 - after) / rate : 0;
        phase = static_cast<int>(after + wraps * rate);
        position = SkipSteps(position, static_cast<int>(std::int64_t{whole} * made + wraps), lastStep);
    } else {
        int i = 0;
        // Less than a step a sample: the samples before the next step hold the level heard.
        const auto holdUntilStep = [&] {
            if (whole != 0) return;
            const int hold = fraction == 0 ? made - i : std::min(phase / fraction, made - i);
            FillLevel(out + i, hold, static_cast<std::int16_t>(output));
            phase -= hold * fraction;
            i += hold;
        };
        holdUntilStep();
        if (i < made) {
            phase -= fraction;
            int steps = whole;
            if (phase < 0) {
                phase += rate;
                ++steps;
            }
            // `read`: the entry heard last; the next step reads the one after it.
            int read = SkipSteps(position, steps - 1, lastStep);
            output = table_[read] * gain >> 4;
            out[i++] = static_cast<std::int16_t>(output);
            if (read > lastStep) {
                // An entry beyond the short table (left by a switch to short
                // mode) is heard until the next step, which goes back to 0.
                holdUntilStep();
                read = -1;
            }
            // Every later sample is heard from the entry it ends on, stepped
            // or not, in stretches that cannot pass the end of the table.
            const auto step = [&] {
                phase -= fraction;
                const bool carry = phase < 0;
                phase += carry ? rate : 0;
                read += whole + (carry ? 1 : 0);
            };
            if (whole == 0 && fraction <= rate / 4) {
                // A step every four samples or less often: each step, then a hold.
                while (i < made) {
                    step();
                    if (read > lastStep) read %= lastStep + 1;
                    output = table_[read] * gain >> 4;
                    out[i++] = static_cast<std::int16_t>(output);
                    holdUntilStep();
                }
            }
            while (i < made) {
                const int safe = std::min((lastStep - read) / (whole + 1), made - i);
                for (const int end = i + safe; i < end; ++i) {
                    step();
                    out[i] = static_cast<std::int16_t>(table_[read] * gain >> 4);
                }
                if (i == made) break;
                step();
                if (read > lastStep) read %= lastStep + 1;
                out[i++] = static_cast<std::int16_t>(table_[read] * gain >> 4);
            }
            output = out[made - 1];
            position = read >= lastStep ? 0 : read + 1;
        }
    }
    synth_.phase = phase;
    synth_.position = position;
    synth_.lastOutput = output;
    CoastSequencer(made);
    clock = local;
    return made;
}

void ApuNoise::Envelope() {
    if (synth_.sequencer.EnvelopeFires(sampleRate_)) ClockEnvelope();
}

void ApuNoise::ClockEnvelope() {
    --synth_.envelopeDivider;
    while (synth_.envelopeDivider < 0) {
        ++decay_;
        synth_.envelopeDivider += volume_ + 1;
        if (decay_ > 15) decay_ = (synth_.control & kHaltLoop) != 0 ? 0 : 15;
    }
}

// Every step of the table is heard here, each at its fraction of the
// sample, except where the mean stands for them.
void ApuNoise::CleanSample(bool audible, int sample, int startPhase, ChannelSteps& steps) {
    if (Silent(audible)) {
        steps.Set(sample, startPhase, 0);
        return;
    }
    Envelope();
    if (synth_.sequencer.LengthFires(sampleRate_) && (synth_.control & kHaltLoop) == 0) {
        --synth_.length;
    }
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    if (Averaged()) {
        const int lead = synth_.phase;
        int after = synth_.phase - stepRate_;
        int count = 0;
        if (after < 0) {
            count = (-after - 1) / sampleRate_ + 1;
            after += count * sampleRate_;
        }
        synth_.phase = after;
        int held = HeldLevel(synth_.position);
        steps.SetMean(sample, MeanLevel(lead, count, after, GainScale(gain), synth_.position, held));
        if (count > 0) synth_.lastOutput = held * gain >> 4;
        return;
    }
    steps.Set(sample, startPhase, synth_.lastOutput);
    const int lastStep = shortMode_ ? kLastShortStep : kLastLongStep;
    const std::int64_t before = synth_.phase;
    synth_.phase -= stepRate_;
    for (std::int64_t k = 0; synth_.phase < 0; ++k) {
        synth_.phase += sampleRate_;
        synth_.lastOutput = table_[synth_.position] * gain >> 4;
        synth_.position = synth_.position >= lastStep ? 0 : synth_.position + 1;
        steps.SetAt(sample, before + k * sampleRate_, stepRate_, synth_.lastOutput);
    }
}

// Long-mode noise at a step a sample or more: there every step would cost a
// band-limited step (about 100 instructions with its bookkeeping, a mean
// about 25), for a random signal whose aliases are noise again. The sample's
// mean is the output integrated over the sample, which keeps what would
// fold back down: at 44100 Hz octave by octave up to 16 kHz within 0.3 dB
// of every step at period 0 and 0.8 dB at period 3 (1.3 steps a sample),
// as loud within 0.5 dB. Slower, the means lose more of the top octave.
bool ApuNoise::Averaged() const {
    return !shortMode_ && stepRate_ >= sampleRate_;
}

// In parts of the step rate's, a sample is the step rate long and a step
// the sample rate: the table level before (`held`) for the first `lead`
// parts, each step's level for a whole step, less the part of the last one
// that falls in the next sample. Any number of steps, whole rounds of the
// table included (below 7 kHz a sample can take more than the prefix sums
// reach past the table's end). The sum of levels is at most 2048 step
// rates either way, so it fits in 32 bits as the run loops keep it.
int ApuNoise::MeanLevel(int lead, int count, int tail, float scale, int& position, int& held) const {
    constexpr int kSize = apu::kNoiseTableSize;
    const int rounds = count == 0 ? 0 : (count - 1) / kSize;
    // Up to two rounds on from the start of the table.
    const int end = position + count - rounds * kSize;
    const auto sumTo = [](int at) {
        return at <= kSize ? std::int64_t{sums_[static_cast<std::size_t>(at)]}
                           : sums_[kSize] + std::int64_t{sums_[static_cast<std::size_t>(at - kSize)]};
    };
    const std::int64_t levels =
        std::int64_t{rounds} * sums_[kSize] + sumTo(end) - sums_[static_cast<std::size_t>(position)];
    const int last = count == 0 ? held : static_cast<int>(sumTo(end) - sumTo(end - 1));
    const std::int64_t sum =
        std::int64_t{held} * lead + std::int64_t{sampleRate_} * levels - std::int64_t{last} * tail;
    position = end >= kSize ? end - kSize : end;
    held = last;
    return NoiseMean(static_cast<std::int32_t>(sum), scale);
}

// The table level played before `position` (long mode's order).
int ApuNoise::HeldLevel(int position) const {
    return table_[static_cast<std::size_t>(position == 0 ? kLastLongStep : position - 1)];
}

float ApuNoise::GainScale(int gain) const {
    return static_cast<float>(gain / (16.0 * stepRate_));
}

int ApuNoise::CleanRun(int first, int count, RunClock& clock, bool audible, int startPhase,
                       ChannelSteps& steps) {
    // Only the run's first sample follows the events; the phase is 0 after it.
    return StepInStretches(
        first, count, clock, [this, audible] { return CleanCoastSamples(audible); },
        [&](int sample) { CleanSample(audible, sample, std::exchange(startPhase, 0), steps); },
        [&](int at, int n, RunClock& c) {
            return CleanCoast(at, n, c, audible, std::exchange(startPhase, 0), steps);
        });
}

void ApuNoise::SkipSilently(int count) {
    const int lastStep = shortMode_ ? kLastShortStep : kLastLongStep;
    const std::int64_t after = synth_.phase - std::int64_t{stepFraction_} * count;
    const std::int64_t wraps = after < 0 ? (sampleRate_ - 1 - after) / sampleRate_ : 0;
    synth_.phase = static_cast<int>(after + wraps * sampleRate_);
    synth_.position =
        SkipSteps(synth_.position, static_cast<int>(std::int64_t{stepWhole_} * count + wraps), lastStep);
}

// CleanSample's steps alone, from one to the next, or its means; the phase
// stays below the rate.
int ApuNoise::CleanCoast(int first, int count, RunClock& clock, bool audible, int startPhase,
                         ChannelSteps& steps) {
    if (Silent(audible)) {
        steps.Set(first, startPhase, 0);
        return clock.Reach(count);
    }
    const int made = clock.Reach(count);
    if (!Averaged()) steps.Set(first, startPhase, synth_.lastOutput);
    ApuSequencer& sequencer = synth_.sequencer;
    if ((synth_.control & kConstantVolume) != 0) {
        CleanStretch(first, made, volume_, steps);
        sequencer.RunEnvelope(made, sampleRate_, [this] { ClockEnvelope(); });
    } else {
        // The decaying envelope changes the gain from the sample it fires
        // in on: a stretch for each gain.
        for (int done = 0; done < made;) {
            const int firing = sequencer.EnvelopeQuiet(sampleRate_) == 0 ? 1 : 0;
            if (firing != 0) sequencer.RunEnvelope(1, sampleRate_, [this] { ClockEnvelope(); });
            const int n = std::min(made - done, firing + sequencer.EnvelopeQuiet(sampleRate_));
            sequencer.SkipEnvelope(n - firing);
            CleanStretch(first + done, n, 15 - decay_, steps);
            done += n;
        }
    }
    sequencer.RunLength(made, sampleRate_);
    return made;
}

// The table's steps or means through `made` samples at one gain.
void ApuNoise::CleanStretch(int first, int made, int gain, ChannelSteps& steps) {
    const bool averaged = Averaged();
    int phase = synth_.phase;
    int position = synth_.position;
    int output = synth_.lastOutput;
    const int rate = sampleRate_;
    if ((gain == 0 && output == 0) || stepRate_ == 0) {
        // Every step gives the same level again: the table moves on by all of them at once.
        if (averaged) steps.SetMean(first, output);
        SkipSilently(made);
        phase = synth_.phase;
        position = synth_.position;
    } else if (averaged) {
        AddMeans(first, made, gain, steps);
        phase = synth_.phase;
        position = synth_.position;
        output = synth_.lastOutput;
    } else {
        const int lastStep = shortMode_ ? kLastShortStep : kLastLongStep;
        // Step k falls at phase + k * rate parts of the step rate's.
        const std::int64_t through = std::int64_t{made} * stepRate_;
        const std::int64_t taken = through > phase ? (through - phase - 1) / rate + 1 : 0;
        steps.SetEach([&](auto&& set) {
            WalkStepTimes(phase, stepRate_, rate, taken, [&](auto times) {
                // In stretches that end at the table's end, where it starts again;
                // an entry past it (left by a switch to short mode) is one alone.
                for (std::int64_t left = taken; left > 0;) {
                    const int stretch =
                        position >= lastStep
                            ? 1
                            : static_cast<int>(std::min<std::int64_t>(left, lastStep - position + 1));
                    const std::int16_t* const entries = table_.data() + position;
                    for (int k = 0; k < stretch; ++k, times.Next()) {
                        output = entries[k] * gain >> 4;
                        set(first + times.Sample(), times.Phase(), output);
                    }
                    position += stretch;
                    if (position > lastStep) position = 0;
                    left -= stretch;
                }
            });
        });
        phase = static_cast<int>(PhaseAfter(phase, stepRate_, rate, made, taken));
    }
    synth_.phase = phase;
    synth_.position = position;
    synth_.lastOutput = output;
}

void ApuNoise::AddMeans(int first, int count, int gain, ChannelSteps& steps) {
    const float scale = GainScale(gain);
    int& phase = synth_.phase;
    int& position = synth_.position;
    if (stepWhole_ >= apu::kNoiseSumsReach) {
        int held = HeldLevel(position);
        for (int i = 0; i < count; ++i) {
            const int lead = phase;
            int taken = 0;
            phase -= stepRate_;
            if (phase < 0) {
                taken = (-phase - 1) / sampleRate_ + 1;
                phase += taken * sampleRate_;
            }
            steps.SetMean(first + i, MeanLevel(lead, taken, phase, scale, position, held));
        }
        synth_.lastOutput = held * gain >> 4;
        return;
    }
    const NoiseMeanWalk walk{sampleRate_, stepWhole_, stepFraction_, scale};
    // The walk counts the table's start as its end, so that the entry before is always there.
    NoiseMeanState state{phase, position == 0 ? apu::kNoiseTableSize : position, 0,
                         std::numeric_limits<int>::min()};
    int done = 0;
    if (!steps.Started()) {
        // The first level is where the output starts: not a change.
        std::int32_t unused = 0;
        AddNoiseMeansPortable(walk, state, &unused, 1);
        steps.SetMean(first, state.level);
        done = 1;
    }
    steps.WriteMeans(first + done, count - done, [&](std::int32_t* changes, int before) {
        state.level = before;
        (avx2_ ? AddNoiseMeansAvx2 : AddNoiseMeansPortable)(walk, state, changes, count - done);
        return ChannelSteps::Written{state.level, state.highest};
    });
    phase = state.phase;
    position = state.position == apu::kNoiseTableSize ? 0 : state.position;
    synth_.lastOutput = table_[static_cast<std::size_t>(state.position - 1)] * gain >> 4;
}
