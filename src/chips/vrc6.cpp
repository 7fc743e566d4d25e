#include "chips/vrc6.h"

#include <algorithm>

#include "chips/device_runs.h"
#include "sound/step_runs.h"

namespace {

// 100 x the CPU clock, so that the frequency divisions below keep two more digits.
constexpr int kScaledCpuClock = 178977272;
constexpr int kPulseHigh = 2048;
constexpr int kSawtoothFull = 8192;

}  // namespace

CVRC6::CVRC6(const DeviceContext& context)
    : cycles_(context.cycles),
      sampleRate_(chips::UsableSampleRate(context.samplingRate)),
      queue_(sampleRate_) {
    enabled_.fill(true);
    Reset();
}

// The waves, the duties and the mute flags carry over into the next song.
void CVRC6::Reset() {
    registers_.fill(0);
    for (int channel = 0; channel < kChannelCount; ++channel) SetPeriod(channel, 0);
    queue_.Clear();
    queue_.RestartClock();
}

void CVRC6::Write(int address, int value) {
    queue_.Post(chips::CpuCycles(cycles_), address, value);
}

std::uint8_t CVRC6::Read(int /*address*/) {
    return 0;
}

bool CVRC6::Decode(int address, int& channel, int& reg) {
    channel = (address >> 12) - 0x9;  // $9xxx pulse 1, $Axxx pulse 2, $Bxxx sawtooth
    reg = address & 0x0FFF;
    return channel >= 0 && channel < kChannelCount && reg <= 2;
}

// What the device plays follows from its registers, and the pulses' duties,
// which carry over into the next song while the registers clear.
bool CVRC6::Heard(const PendingWrite& write) const {
    int channel = 0;
    int reg = 0;
    if (!Decode(write.address, channel, reg)) return false;
    if (registers_[channel * 3 + reg] != write.value) return true;
    return reg == 0 && channel < 2 && duty_[channel] != ((write.value >> 4) & 7);
}

void CVRC6::Apply(const PendingWrite& write) {
    int channel = 0;
    int reg = 0;
    if (!Decode(write.address, channel, reg)) return;

    const int base = channel * 3;
    registers_[base + reg] = write.value;
    switch (reg) {
        case 0:
            if (channel < 2) duty_[channel] = (write.value >> 4) & 7;
            break;
        default:
            SetPeriod(channel, (registers_[base + 2] & 0x0F) * 256 + registers_[base + 1]);
            break;
    }
}

void CVRC6::SetPeriod(int channel, int period) {
    period_[channel] = period;
    if (channel < 2) {
        const int frequency = kScaledCpuClock / (period + 1) / 1600;  // 16 steps a cycle, in hertz
        stepRate_[channel] = 16 * frequency;
    } else {
        // Seven accumulator steps per cycle of the wave.
        stepRate_[channel] = kScaledCpuClock / (period + 1) / 1400 * 7;
    }
}

int CVRC6::SamplePulse(int pulse) {
    const int period = period_[pulse];
    if (!enabled_[pulse] || period < 4) return 0;

    PulseWave& wave = pulse_[pulse];
    wave.phase -= stepRate_[pulse];
    while (wave.phase < 0) {
        wave.phase += sampleRate_;
        wave.step = (wave.step + 1) & 15;
        wave.level = wave.step <= duty_[pulse] ? kPulseHigh : -kPulseHigh;
    }
    const int volume = registers_[pulse * 3] & 0x0F;
    return volume * wave.level / 15;
}

int CVRC6::SampleSawtooth() {
    const int period = period_[2];
    if (!enabled_[2] || period == 0) return 0;

    const int rate = registers_[6] & 0x3F;
    sawtooth_.phase -= stepRate_[2];
    while (sawtooth_.phase < 0) {
        sawtooth_.phase += sampleRate_;
        sawtooth_.step = (sawtooth_.step + 1) % 7;
        if (sawtooth_.step == 0) sawtooth_.accumulator = 0;
        sawtooth_.accumulator = static_cast<std::uint8_t>(sawtooth_.accumulator + rate);
    }
    return sawtooth_.accumulator * kSawtoothFull / 255;
}

std::int16_t CVRC6::NextSample() {
    queue_.Advance([this](const PendingWrite& write) { Apply(write); });
    const int pulse1 = SamplePulse(0);
    meters_[0].Raise(pulse1);
    const int pulse2 = SamplePulse(1);
    meters_[1].Raise(pulse2);
    const int sawtooth = SampleSawtooth();
    meters_[2].Raise(sawtooth);
    lastOutputs_ = {static_cast<std::int16_t>(pulse1), static_cast<std::int16_t>(pulse2),
                    static_cast<std::int16_t>(sawtooth)};
    // -4096 to 12288: always fits.
    return static_cast<std::int16_t>(pulse1 + pulse2 + sawtooth);
}

int CVRC6::LastChannelOutputs(std::int16_t* out) const {
    std::copy(lastOutputs_.begin(), lastOutputs_.end(), out);
    return kChannelCount;
}

void CVRC6::EndBlock() {
    queue_.Resync(chips::CpuCycles(cycles_), [this](const PendingWrite& write) { Apply(write); });
}

void CVRC6::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) enabled_[channel] = enabled;
}

int CVRC6::TakeLevel(int channel) {
    if (channel < 0 || channel >= kChannelCount) return 0;
    // The pulses read full scale at 2048; the sawtooth's scale is the whole mix.
    return meters_[channel].Take(channel == 2 ? 12288 : kPulseHigh);
}

// Each channel through a run on its own from one change of its level to the
// next, then added up: the same samples as NextSample in turn.
void CVRC6::MakeRuns(std::int16_t* out, int count, bool mix) {
    chips::MakeExactRuns(
        queue_, [this](const PendingWrite& write) { Apply(write); }, [] { return 0; },
        [this](int channel, int run, auto& sink) { RunChannel(channel, run, sink); }, deltas_, meters_,
        Metering(), out, count, mix);
}

void CVRC6::NextSamples(std::int16_t* out, int count) {
    MakeRuns(out, count, false);
}

void CVRC6::MixInto(std::int16_t* out, int count) {
    MakeRuns(out, count, true);
}

void CVRC6::AddSteps(BandLimitedSteps& steps, int count) {
    chips::AddCleanRuns(
        queue_, [this](const PendingWrite& write) { Apply(write); },
        [this](const PendingWrite& write) { return Heard(write); }, [] { return 0; },
        [this](int channel, int run, chips::CleanLevels& sink) {
            if (channel < 2) {
                CleanPulseRun(channel, run, sink);
            } else {
                CleanSawtoothRun(run, sink);
            }
        },
        tracks_, meters_, Metering(), steps, count);
}

template <class Sink>
void CVRC6::RunChannel(int channel, int count, Sink& sink) {
    if (channel < 2) {
        RunPulse(channel, count, sink);
    } else {
        RunSawtooth(count, sink);
    }
}

// The samples before the wrap that changes the level are skipped at once;
// that wrap's sample is made on its own.
template <class Sink>
void CVRC6::RunPulse(int pulse, int count, Sink& sink) {
    if (!enabled_[pulse] || period_[pulse] < 4) {
        sink.Set(0, sink.WritePhase(), 0);  // and nothing moves
        return;
    }
    PulseWave wave = pulse_[pulse];
    const int volume = registers_[pulse * 3] & 0x0F;
    if (volume == 0 && wave.phase >= 0) {
        sink.Set(0, sink.WritePhase(), 0);  // nothing is heard: the wave moves on by its whole steps at once
        MovePulse(pulse, wave, count);
        pulse_[pulse] = wave;
        return;
    }
    const int duty = duty_[pulse];
    sink.Set(0, sink.WritePhase(), volume * wave.level / 15);
    for (int i = 0; i < count;) {
        // The wraps up to the first that gives the other level; the level
        // stands until then whatever the duty was when it was set.
        const int next = (wave.step + 1) & 15;
        int wraps = 1;
        if (wave.level == kPulseHigh && next <= duty) {
            wraps = duty + 2 - next;
        } else if (wave.level != kPulseHigh && next > duty) {
            wraps = 17 - next;
        }
        const std::int64_t same = (wave.phase + std::int64_t{wraps - 1} * sampleRate_) / stepRate_[pulse];
        if (same >= count - i) {
            MovePulse(pulse, wave, count - i);
            break;
        }
        MovePulse(pulse, wave, same);
        i += static_cast<int>(same);
        StepPulse(pulse, wave, i, sink);
        ++i;
    }
    pulse_[pulse] = wave;
}

// RunPulse for the clean output, each change's time found by additions:
// the wraps to step 0 (high) and to step duty + 1 (low) change the level,
// each once every 16 wraps, and the first wrap sets it from a duty written
// since it was set.
void CVRC6::CleanPulseRun(int pulse, int count, chips::CleanLevels& sink) {
    PulseWave wave = pulse_[pulse];
    const int volume = registers_[pulse * 3] & 0x0F;
    if (!enabled_[pulse] || period_[pulse] < 4 || volume == 0 || wave.phase < 0) {
        RunPulse(pulse, count, sink);  // silent (the waves never leave a phase below 0)
        return;
    }
    const int rate = stepRate_[pulse];
    const int duty = duty_[pulse];
    const int high = volume * kPulseHigh / 15;
    sink.Set(0, sink.WritePhase(), wave.level == kPulseHigh ? high : -high);
    // Wrap k (from 0) falls before the run's end, and leaves the step at wave.step + k + 1.
    const std::int64_t end = std::int64_t{rate} * count;
    const auto within = [&](int wraps) { return wave.phase + std::int64_t{wraps} * sampleRate_ < end; };
    if ((wave.step <= duty) != (wave.level == kPulseHigh) && within(0)) {
        const StepTimes next(wave.phase, rate, sampleRate_);
        sink.Set(next.Sample(), next.Phase(), ((wave.step + 1) & 15) <= duty ? high : -high);
    }
    const auto wrapsTo = [&wave](int step) { return (step - 1 - wave.step) & 15; };
    const int toHigh = wrapsTo(0);
    const int toLow = wrapsTo(duty + 1);
    if (within(std::min(toHigh, toLow))) {
        const auto times = [&](int wraps) {
            return StepTimes(wave.phase + std::int64_t{wraps} * sampleRate_, rate, 16 * sampleRate_);
        };
        StepTimes early = times(std::min(toHigh, toLow));
        StepTimes late = times(std::max(toHigh, toLow));
        const int earlyLevel = toHigh < toLow ? high : -high;
        // The first may give the level the first wrap gave; each after it changes the level.
        if (early.Before(count)) {
            sink.Set(early.Sample(), early.Phase(), earlyLevel);
            early.Next();
        }
        while (late.Before(count)) {
            sink.Move(late.Sample(), late.Phase(), -earlyLevel);
            late.Next();
            if (!early.Before(count)) break;
            sink.Move(early.Sample(), early.Phase(), earlyLevel);
            early.Next();
        }
    }
    MovePulse(pulse, wave, count);
    pulse_[pulse] = wave;
}

template <class Sink>
void CVRC6::StepPulse(int pulse, PulseWave& wave, int sample, Sink& sink) const {
    const int volume = registers_[pulse * 3] & 0x0F;
    const std::int64_t before = wave.phase;
    wave.phase -= stepRate_[pulse];
    for (std::int64_t k = 0; wave.phase < 0; ++k) {
        wave.phase += sampleRate_;
        wave.step = (wave.step + 1) & 15;
        wave.level = wave.step <= duty_[pulse] ? kPulseHigh : -kPulseHigh;
        if constexpr (Sink::kTimed) {
            sink.SetAt(sample, before + k * sampleRate_, stepRate_[pulse], volume * wave.level / 15);
        }
    }
    if constexpr (!Sink::kTimed) sink.Set(sample, 0, volume * wave.level / 15);
}

void CVRC6::MovePulse(int pulse, PulseWave& wave, std::int64_t count) const {
    const std::int64_t after = wave.phase - std::int64_t{stepRate_[pulse]} * count;
    if (after >= 0) {
        wave.phase = static_cast<int>(after);
        return;
    }
    const std::int64_t wraps = (sampleRate_ - 1 - after) / sampleRate_;
    wave.phase = static_cast<int>(after + wraps * sampleRate_);
    wave.step = static_cast<int>((wave.step + wraps) & 15);
    wave.level = wave.step <= duty_[pulse] ? kPulseHigh : -kPulseHigh;
}

// Every wrap moves the accumulator: the samples before the next are skipped at once.
template <class Sink>
void CVRC6::RunSawtooth(int count, Sink& sink) {
    if (!enabled_[2] || period_[2] == 0) {
        sink.Set(0, sink.WritePhase(), 0);  // and nothing moves
        return;
    }
    SawtoothWave wave = sawtooth_;
    const int stepRate = stepRate_[2];
    const int rate = sampleRate_;
    if ((registers_[6] & 0x3F) == 0 && wave.accumulator == 0 && wave.phase >= 0) {
        // The accumulator stays 0: only the steps move, all at once.
        sink.Set(0, sink.WritePhase(), 0);
        const std::int64_t after = wave.phase - std::int64_t{stepRate} * count;
        const std::int64_t wraps = after < 0 ? (rate - 1 - after) / rate : 0;
        wave.phase = static_cast<int>(after + wraps * rate);
        wave.step = static_cast<int>((wave.step + wraps) % 7);
        sawtooth_ = wave;
        return;
    }
    sink.Set(0, sink.WritePhase(), wave.accumulator * kSawtoothFull / 255);
    for (int i = 0; i < count;) {
        const int same = wave.phase >= 0 ? wave.phase / stepRate : 0;
        if (same >= count - i) {
            wave.phase -= stepRate * (count - i);
            break;
        }
        wave.phase -= stepRate * same;
        i += same;
        StepSawtooth(wave, i, sink);
        ++i;
    }
    sawtooth_ = wave;
}

// RunSawtooth for the clean output: every wrap moves the accumulator, each
// wrap's time found by additions.
void CVRC6::CleanSawtoothRun(int count, chips::CleanLevels& sink) {
    SawtoothWave wave = sawtooth_;
    const int add = registers_[6] & 0x3F;
    if (!enabled_[2] || period_[2] == 0 || (add == 0 && wave.accumulator == 0) || wave.phase < 0) {
        RunSawtooth(count, sink);  // silent, or a wave that stays at 0
        return;
    }
    sink.Set(0, sink.WritePhase(), wave.accumulator * kSawtoothFull / 255);
    std::int64_t wraps = 0;
    for (StepTimes times(wave.phase, stepRate_[2], sampleRate_); times.Before(count); times.Next()) {
        wave.step = wave.step == 6 ? 0 : wave.step + 1;
        if (wave.step == 0) wave.accumulator = 0;
        wave.accumulator = static_cast<std::uint8_t>(wave.accumulator + add);
        sink.Set(times.Sample(), times.Phase(), wave.accumulator * kSawtoothFull / 255);
        ++wraps;
    }
    wave.phase = static_cast<int>(PhaseAfter(wave.phase, stepRate_[2], sampleRate_, count, wraps));
    sawtooth_ = wave;
}

template <class Sink>
void CVRC6::StepSawtooth(SawtoothWave& wave, int sample, Sink& sink) const {
    const int add = registers_[6] & 0x3F;
    const std::int64_t before = wave.phase;
    wave.phase -= stepRate_[2];
    for (std::int64_t k = 0; wave.phase < 0; ++k) {
        wave.phase += sampleRate_;
        wave.step = (wave.step + 1) % 7;
        if (wave.step == 0) wave.accumulator = 0;
        wave.accumulator = static_cast<std::uint8_t>(wave.accumulator + add);
        if constexpr (Sink::kTimed) {
            sink.SetAt(sample, before + k * sampleRate_, stepRate_[2],
                       wave.accumulator * kSawtoothFull / 255);
        }
    }
    if constexpr (!Sink::kTimed) sink.Set(sample, 0, wave.accumulator * kSawtoothFull / 255);
}

void CVRC6::AddStepsBySample(BandLimitedSteps& steps, int count) {
    for (int i = 0; i < count; ++i) {
        const int writePhase = queue_.AdvanceTimed([this](const PendingWrite& write) { Apply(write); },
                                                   BandLimitedSteps::kPhases);
        for (auto& track : tracks_) track.At(&steps, i);
        CleanPulse(0, tracks_[0], writePhase);
        CleanPulse(1, tracks_[1], writePhase);
        CleanSawtooth(tracks_[2], writePhase);
        if (Metering()) {
            for (int channel = 0; channel < kChannelCount; ++channel)
                meters_[channel].Raise(tracks_[channel].Level());
        }
    }
}

// SamplePulse's steps, each at the fraction of the sample where the phase
// crossed zero; a level changed by a write at `writePhase`.
void CVRC6::CleanPulse(int pulse, StepTrack& track, int writePhase) {
    if (!enabled_[pulse] || period_[pulse] < 4) {
        track.Set(writePhase, 0);
        return;
    }
    PulseWave& wave = pulse_[pulse];
    const int volume = registers_[pulse * 3] & 0x0F;
    track.Set(writePhase, volume * wave.level / 15);
    const std::int64_t before = wave.phase;
    wave.phase -= stepRate_[pulse];
    for (std::int64_t k = 0; wave.phase < 0; ++k) {
        wave.phase += sampleRate_;
        wave.step = (wave.step + 1) & 15;
        wave.level = wave.step <= duty_[pulse] ? kPulseHigh : -kPulseHigh;
        track.SetAt(before + k * sampleRate_, stepRate_[pulse], volume * wave.level / 15);
    }
}

// SampleSawtooth's steps, likewise.
void CVRC6::CleanSawtooth(StepTrack& track, int writePhase) {
    if (!enabled_[2] || period_[2] == 0) {
        track.Set(writePhase, 0);
        return;
    }
    const int rate = registers_[6] & 0x3F;
    track.Set(writePhase, sawtooth_.accumulator * kSawtoothFull / 255);
    const std::int64_t before = sawtooth_.phase;
    sawtooth_.phase -= stepRate_[2];
    for (std::int64_t k = 0; sawtooth_.phase < 0; ++k) {
        sawtooth_.phase += sampleRate_;
        sawtooth_.step = (sawtooth_.step + 1) % 7;
        if (sawtooth_.step == 0) sawtooth_.accumulator = 0;
        sawtooth_.accumulator = static_cast<std::uint8_t>(sawtooth_.accumulator + rate);
        track.SetAt(before + k * sampleRate_, stepRate_[2], sawtooth_.accumulator * kSawtoothFull / 255);
    }
}
