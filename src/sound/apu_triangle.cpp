#include "sound/apu_triangle.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "sound/apu_tables.h"
#include "sound/step_runs.h"

namespace {
constexpr int kHalt = 0x80;
constexpr int kLinearMask = 0x7F;

// The triangle's loudness in 1/16384 at a DPCM level: up to a quarter louder.
int DpcmScale(int dpcmLevel) {
    return (dpcmLevel >> 2) + 16384;  // the level is never below 0
}
}  // namespace

ApuTriangle::ApuTriangle(TriangleSynth& synth, int sampleRate)
    : synth_(synth), sampleRate_(sampleRate), ramp_(sampleRate) {}

void ApuTriangle::Reset() {
    period_ = stepRate_ = stepWhole_ = stepFraction_ = 0;
}

void ApuTriangle::Apply(const ApuEvent& event) {
    switch (static_cast<TriangleEvent>(event.kind)) {
        case TriangleEvent::kControl:
            synth_.control = event.value;
            if (!synth_.counting) synth_.linear = event.decoded;
            break;
        case TriangleEvent::kTimerLow:
            synth_.timerLow = event.value;
            SetPeriod(((synth_.timerHigh & 7) << 8) | event.value);
            break;
        case TriangleEvent::kTimerHigh:
            synth_.timerHigh = event.value;
            SetPeriod(((event.value & 7) << 8) | synth_.timerLow);
            if (synth_.enabled) {
                synth_.length = event.decoded;
                synth_.linear = synth_.control & kLinearMask;
                synth_.counting = false;
            }
            break;
        case TriangleEvent::kEnable:
            synth_.enabled = event.decoded != 0;
            if (!synth_.enabled) {
                synth_.length = 0;
                synth_.counting = false;
                synth_.linear = 0;
                synth_.held = apu::kTriangleWave[synth_.position];
            }
            break;
        case TriangleEvent::kFrameMode:
            synth_.sequencer.SetFiveStep(event.decoded != 0);
            break;
    }
}

void ApuTriangle::SetPeriod(int period) {
    period_ = period;
    stepRate_ = apu::kTriangleRateNumerator / (period_ + 1) / apu::kTriangleRateDivisor;
    const int step = apu::kTriangleSteps * stepRate_;
    stepWhole_ = step / sampleRate_;
    stepFraction_ = step % sampleRate_;
}

int ApuTriangle::Run(std::int16_t* out, int count, RunClock& clock, bool audible,
                     const std::int16_t* dpcmLevels, bool dpcmStands) {
    const std::int16_t* const start = out;
    return RunInStretches(
        out, count, clock, [this, audible] { return QuietSamples(audible); },
        [&](int k) { return Sample(audible, dpcmLevels[k]); },
        [&](std::int16_t* o, int n, RunClock& c) {
            return Coast(o, n, c, audible, dpcmLevels + (o - start), dpcmStands);
        });
}

int ApuTriangle::QuietSamples(bool audible) const {
    if (Silent(audible)) return INT_MAX;
    // A phase out of the usual range (left by a device at another rate) is
    // brought back by the one-sample path.
    const bool moving = synth_.linear > 0 && period_ >= 4;
    if (moving && (synth_.phase < 0 || synth_.phase >= sampleRate_)) return 0;
    return synth_.sequencer.LengthQuiet(sampleRate_);
}

// Sample's waveform step alone, in locals.
int ApuTriangle::Coast(std::int16_t* out, int count, RunClock& clock, bool audible,
                       const std::int16_t* dpcmLevels, bool dpcmStands) {
    if (Silent(audible)) return FillSamples(out, count, clock, synth_.lastOutput);
    RunClock local = clock;
    int made = 0;
    if (synth_.linear <= 0 || period_ < 4) {
        made = FillSamples(out, count, local, synth_.lastOutput);
    } else {
        made = local.Reach(count);
        Play(out, made, dpcmLevels, dpcmStands);
    }
    synth_.sequencer.SkipLength(made);
    clock = local;
    return made;
}

namespace {
bool AllEqual(const std::int16_t* levels, int count) {
    const std::int16_t first = levels[0];
    std::int16_t changes = 0;
    for (int i = 0; i < count; ++i) changes |= static_cast<std::int16_t>(levels[i] ^ first);
    return changes == 0;
}

// out[i], a level of the waveform, at the loudness the DPCM level before it
// gives: wave * DpcmScale(level) / 16384 is wave + wave * (level / 4) / 16384,
// and the second part, rounded toward 0, is the magnitude's high half
// times 4 * (level / 4), a 16-bit product that vectorises.
void ScaleByDpcm(std::int16_t* out, int count, const std::int16_t* dpcmLevels) {
    for (int i = 0; i < count; ++i) {
        const std::int16_t wave = out[i];  // -2048 to 2048
        const auto magnitude = static_cast<std::int16_t>(wave < 0 ? -wave : wave);
        const auto quarters = static_cast<std::int16_t>(dpcmLevels[i] & 0x3FFC);  // the level is 0 to 16383
        const auto added = static_cast<std::int16_t>((magnitude * quarters) >> 16);
        out[i] = static_cast<std::int16_t>(wave < 0 ? wave - added : wave + added);
    }
}
}  // namespace

// Sample's waveform step over `count` samples, the phase within 0 to the rate.
void ApuTriangle::Play(std::int16_t* out, int count, const std::int16_t* dpcmLevels, bool dpcmStands) {
    int phase = synth_.phase;
    int position = synth_.position;
    const int rate = sampleRate_;
    const int whole = stepWhole_;
    const int fraction = stepFraction_;
    // A standing DPCM level (the usual case) makes every sample a lookup in
    // one scaled waveform; a moving one scales the waveform's levels after.
    const bool standing = dpcmStands || AllEqual(dpcmLevels, count);
    const std::int16_t* const wave =
        standing ? ScaledWave(DpcmScale(dpcmLevels[0])).data() : apu::kTriangleWave.data();
    // out[from] to out[to - 1] at the waveform's current position.
    const auto emit = [&](int from, int to) { FillLevel(out + from, to - from, wave[position]); };
    if (whole == 0 && fraction <= rate / 4) {
        // A step every four samples or less often: the samples before each
        // step hold the level, and so do a step's sample and those after it.
        const auto before = [&](int from) {
            return fraction == 0 ? count - from : std::min(phase / fraction, count - from);
        };
        int i = before(0);
        emit(0, i);
        phase -= i * fraction;
        while (i < count) {
            phase += rate - fraction;
            position = position + 1 == apu::kTriangleSteps ? 0 : position + 1;
            const int after = before(i + 1);
            emit(i, i + 1 + after);
            phase -= after * fraction;
            i += 1 + after;
        }
    } else {
        // Whole steps and at most one more each sample, in stretches that
        // cannot pass the end of the waveform and so need no wrap check.
        const auto next = [&] {
            phase -= fraction;
            const bool carry = phase < 0;
            phase += carry ? rate : 0;
            position += whole + (carry ? 1 : 0);
        };
        for (int i = 0; i < count;) {
            const int safe = std::min((apu::kTriangleSteps - 1 - position) / (whole + 1), count - i);
            for (const int end = i + safe; i < end; ++i) {
                next();
                out[i] = wave[position];
            }
            if (i == count) break;
            next();
            if (position >= apu::kTriangleSteps) position %= apu::kTriangleSteps;
            out[i++] = wave[position];
        }
    }
    if (!standing) ScaleByDpcm(out, count, dpcmLevels);
    synth_.phase = phase;
    synth_.position = position;
    synth_.held = apu::kTriangleWave[position];
    synth_.lastOutput = out[count - 1];
}

const std::array<std::int16_t, apu::kTriangleSteps>& ApuTriangle::ScaledWave(int scale) {
    if (scale != scaledFor_) {
        for (int i = 0; i < apu::kTriangleSteps; ++i) {
            scaledWave_[i] = static_cast<std::int16_t>(apu::kTriangleWave[i] * scale / 16384);
        }
        scaledFor_ = scale;
    }
    return scaledWave_;
}

// The length and linear counters at the sequencer's length clock.
void ApuTriangle::ClockCounters() {
    if (!synth_.sequencer.LengthFires(sampleRate_)) return;
    const bool halted = (synth_.control & kHalt) != 0;
    if (synth_.counting) {
        synth_.linear -= 4;
        if (!halted) --synth_.length;
    } else if (!halted) {
        synth_.counting = true;
    }
}

int ApuTriangle::Sample(bool audible, int dpcmLevel) {
    if (Silent(audible)) return synth_.lastOutput;

    ClockCounters();
    // Periods below 4 (above about 11 kHz) would only alias: hold instead.
    if (synth_.linear <= 0 || period_ < 4) return synth_.lastOutput;

    synth_.phase -= apu::kTriangleSteps * stepRate_;
    while (synth_.phase < 0) {
        synth_.phase += sampleRate_;
        synth_.position = (synth_.position + 1) % apu::kTriangleSteps;
        synth_.held = apu::kTriangleWave[synth_.position];
    }
    synth_.lastOutput = synth_.held * (dpcmLevel / 4 + 16384) / 16384;
    return synth_.lastOutput;
}

bool ApuTriangle::Ramps() const {
    // Not past half a period a sample (a note above half the rate): there
    // the line's slope would leave 32 bits, and nothing of it is heard.
    const std::int64_t perSample = std::int64_t{apu::kTriangleSteps} * stepRate_;
    return linesAllowed_ && 2 * perSample >= sampleRate_ && perSample <= std::int64_t{48} * sampleRate_ &&
           synth_.phase >= 0 && synth_.phase < sampleRate_;
}

void ApuTriangle::RampSamples(int sample, int count, ApuDpcmLevels* dpcmLevels, int scale,
                              ChannelSteps& steps) {
    BandLimitedSteps& buffer = steps.Buffer();
    const int perSample = apu::kTriangleSteps * stepRate_;
    std::int64_t place = ramp_.PlaceOf(synth_.position, synth_.phase, perSample);
    if (!ramp_.On()) {
        steps.Set(sample, 0, synth_.lastOutput);  // where a track that had no level yet starts
        ramp_.Start(buffer, sample, place, scale, steps.Level());
    }
    // In stretches of one DPCM level.
    const int end = sample + count;
    for (int from = sample;;) {
        const int to = dpcmLevels == nullptr ? end : std::min(dpcmLevels->NextChange(), end);
        ramp_.Run(buffer, from, to - from, place, perSample, scale);
        if (to == end) break;
        place = TriangleRamp::PlaceAfter(place, perSample, to - from);
        scale = DpcmScale(dpcmLevels->TakeNext());
        from = to;
    }
    steps.NotePeak(ramp_.TakePeak());
    // The staircase's own steps over the samples, all at once.
    const std::int64_t phase = synth_.phase;
    const std::int64_t moved = std::int64_t{perSample} * count;
    const std::int64_t taken = moved > phase ? (moved - phase + sampleRate_ - 1) / sampleRate_ : 0;
    synth_.phase = static_cast<int>(PhaseAfter(phase, perSample, sampleRate_, count, taken));
    synth_.position = static_cast<int>((synth_.position + taken) % apu::kTriangleSteps);
    synth_.held = apu::kTriangleWave[synth_.position];
    synth_.lastOutput = synth_.held * scale / 16384;
}

void ApuTriangle::LeaveRamp(int sample, ChannelSteps& steps) {
    if (!ramp_.On()) return;
    ramp_.Stop(steps.Buffer(), sample, synth_.lastOutput);
    steps.Adopt(sample, synth_.lastOutput);
}

// Sample's steps, each told at its fraction of the sample; or the line.
void ApuTriangle::CleanSample(bool audible, int dpcmLevel, int sample, ChannelSteps& steps) {
    if (Silent(audible)) {
        LeaveRamp(sample, steps);
        steps.Set(sample, 0, synth_.lastOutput);
        return;
    }
    ClockCounters();
    if (synth_.linear <= 0 || period_ < 4) {
        LeaveRamp(sample, steps);
        steps.Set(sample, 0, synth_.lastOutput);
        return;
    }
    const int scale = DpcmScale(dpcmLevel);
    if (Ramps()) {
        RampSamples(sample, 1, nullptr, scale, steps);
        return;
    }
    LeaveRamp(sample, steps);
    steps.Nudge(sample, synth_.held * scale / 16384);
    const int step = apu::kTriangleSteps * stepRate_;
    const std::int64_t before = synth_.phase;
    synth_.phase -= step;
    for (std::int64_t k = 0; synth_.phase < 0; ++k) {
        synth_.phase += sampleRate_;
        synth_.position = (synth_.position + 1) % apu::kTriangleSteps;
        synth_.held = apu::kTriangleWave[synth_.position];
        steps.SetAt(sample, before + k * sampleRate_, step, synth_.held * scale / 16384);
    }
    synth_.lastOutput = synth_.held * scale / 16384;
}

int ApuTriangle::CleanRun(int first, int count, RunClock& clock, bool audible, ApuDpcmLevels& dpcmLevels,
                          ChannelSteps& steps) {
    return StepInStretches(
        first, count, clock, [this, audible] { return QuietSamples(audible); },
        [&](int sample) { CleanSample(audible, dpcmLevels.At(sample), sample, steps); },
        [&](int at, int n, RunClock& c) { return CleanCoast(at, n, c, audible, dpcmLevels, steps); });
}

// CleanSample's waveform steps alone, from one step to the next, and a step
// at the start of each sample whose DPCM level changes the loudness.
ApuTriangle::Stairs ApuTriangle::StandingStairs(ChannelSteps::Lean<true>& out, Stairs stairs, int first,
                                                int made, int step) {
    out.Nudge(first, stairs.held * stairs.scale / 16384);
    const std::int64_t steps = StepsWithin(synth_.phase, step, sampleRate_, made);
    if (steps == 0) return stairs;
    const std::int16_t* const wave = ScaledWave(stairs.scale).data();
    const std::int16_t* const last = wave + apu::kTriangleSteps - 1;
    const BandLimitedSteps::Adder adder = out.Adder();
    // A copy, which stays in registers (the writer's own would be stored at every step).
    BandLimitedSteps::Ways ways = out.Ways();
    int level = out.Level();
    const std::int16_t* at = wave + stairs.position;
    const auto walk = [&](auto times) {
        for (std::int64_t k = 0; k < steps; ++k) {
            at = at == last ? wave : at + 1;
            const int next = *at;  // never the level before it: the waveform moves at every step
            adder.AddStepAvx2At(ways.Next(first + times.Sample()), times.Phase(), next - level);
            level = next;
            times.Next();
        }
    };
    WalkStepTimes(synth_.phase, step, sampleRate_, steps, walk);
    out.Ways() = ways;
    out.Reached(level);
    const int position = static_cast<int>(at - wave);
    const int rounds = stairs.rounds + static_cast<int>((stairs.position + steps) / apu::kTriangleSteps);
    return {position, apu::kTriangleWave[position], stairs.scale, rounds};
}

// The staircase's steps through `made` samples from `first` on, each at its
// time, and a change of loudness at each DPCM change (Nudge), all in
// locals: `Out` is ChannelSteps or its lean writer.
template <class Out>
ApuTriangle::Stairs ApuTriangle::WalkStairs(Out& out, Stairs stairs, ApuDpcmLevels::Reader& dpcm, int first,
                                            int made, int step) const {
    int position = stairs.position;
    int held = stairs.held;
    int scale = stairs.scale;
    int rounds = stairs.rounds;
    ApuDpcmLevels::Reader levels = dpcm;
    int next = levels.NextChange();  // the next sample at another DPCM level
    out.Nudge(first, held * scale / 16384);
    const auto takeLevelsBefore = [&](int sample) {
        for (; next < sample; next = levels.NextChange()) {
            scale = DpcmScale(levels.TakeNext());
            out.Nudge(next, held * scale / 16384);
        }
    };
    for (StepTimes times(synth_.phase, step, sampleRate_); times.Before(made); times.Next()) {
        const int at = first + times.Sample();
        if (at >= next) takeLevelsBefore(at + 1);
        if (position == apu::kTriangleSteps - 1) [[unlikely]] {
            position = 0;
            ++rounds;
        } else {
            ++position;
        }
        held = apu::kTriangleWave[position];
        out.Set(at, times.Phase(), held * scale / 16384);
    }
    takeLevelsBefore(first + made);
    dpcm = levels;
    return {position, held, scale, rounds};
}

int ApuTriangle::CleanCoast(int first, int count, RunClock& clock, bool audible, ApuDpcmLevels& dpcmLevels,
                            ChannelSteps& steps) {
    if (Silent(audible)) {
        LeaveRamp(first, steps);
        steps.Set(first, 0, synth_.lastOutput);
        return clock.Reach(count);
    }
    const int made = clock.Reach(count);
    if (synth_.linear <= 0 || period_ < 4) {
        LeaveRamp(first, steps);
        steps.Set(first, 0, synth_.lastOutput);
    } else if (Ramps()) {
        RampSamples(first, made, &dpcmLevels, DpcmScale(dpcmLevels.At(first)), steps);
    } else {
        LeaveRamp(first, steps);
        const int step = apu::kTriangleSteps * stepRate_;
        const int start = synth_.position;
        Stairs stairs{start, synth_.held, DpcmScale(dpcmLevels.At(first)), 0};
        ApuDpcmLevels::Reader dpcm = dpcmLevels.Read();
        steps.Each([&](auto& out) {
            if constexpr (std::is_same_v<std::decay_t<decltype(out)>, ChannelSteps::Lean<true>>) {
                if (dpcm.NextChange() >= first + made) {
                    stairs = StandingStairs(out, stairs, first, made, step);
                    return;
                }
            }
            stairs = WalkStairs(out, stairs, dpcm, first, made, step);
        });
        dpcmLevels.Took(dpcm);
        const std::int64_t taken =
            std::int64_t{stairs.rounds} * apu::kTriangleSteps + stairs.position - start;
        synth_.phase = static_cast<int>(PhaseAfter(synth_.phase, step, sampleRate_, made, taken));
        synth_.position = stairs.position;
        synth_.held = stairs.held;
        synth_.lastOutput = stairs.held * stairs.scale / 16384;
    }
    synth_.sequencer.SkipLength(made);
    return made;
}
