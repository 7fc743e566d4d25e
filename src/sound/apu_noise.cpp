#include "sound/apu_noise.h"

#include <algorithm>
#include <climits>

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
    : synth_(synth), sampleRate_(sampleRate), table_(apu::BuildNoiseTable()) {}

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
        out, count, clock, [this, audible] { return QuietSamples(audible); },
        [this, audible](int) { return Sample(audible); },
        [this, audible](std::int16_t* o, int n, RunClock& c) { return Coast(o, n, c, audible); });
}

int ApuNoise::QuietSamples(bool audible) const {
    if (Silent(audible)) return INT_MAX;
    // A phase out of the usual range (left by a device at another rate) is
    // brought back by the one-sample path.
    if (synth_.phase < 0 || synth_.phase >= sampleRate_) return 0;
    return std::min(synth_.sequencer.EnvelopeQuiet(sampleRate_), synth_.sequencer.LengthQuiet(sampleRate_));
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
    synth_.sequencer.SkipEnvelope(made);
    synth_.sequencer.SkipLength(made);
    clock = local;
    return made;
}

void ApuNoise::Envelope() {
    if (!synth_.sequencer.EnvelopeFires(sampleRate_)) return;
    --synth_.envelopeDivider;
    while (synth_.envelopeDivider < 0) {
        ++decay_;
        synth_.envelopeDivider += volume_ + 1;
        if (decay_ > 15) decay_ = (synth_.control & kHaltLoop) != 0 ? 0 : 15;
    }
}

// Every step of the table is heard here, each at its fraction of the sample.
void ApuNoise::CleanSample(bool audible, StepTrack& track) {
    if (Silent(audible)) {
        track.Set(0, 0);
        return;
    }
    Envelope();
    if (synth_.sequencer.LengthFires(sampleRate_) && (synth_.control & kHaltLoop) == 0) {
        --synth_.length;
    }
    track.Set(0, synth_.lastOutput);
    const int lastStep = shortMode_ ? kLastShortStep : kLastLongStep;
    const int gain = (synth_.control & kConstantVolume) != 0 ? volume_ : 15 - decay_;
    const std::int64_t before = synth_.phase;
    synth_.phase -= stepRate_;
    for (std::int64_t k = 0; synth_.phase < 0; ++k) {
        synth_.phase += sampleRate_;
        synth_.lastOutput = table_[synth_.position] * gain >> 4;
        synth_.position = synth_.position >= lastStep ? 0 : synth_.position + 1;
        track.SetAt(before + k * sampleRate_, stepRate_, synth_.lastOutput);
    }
}
