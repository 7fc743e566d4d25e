#include "chips/fme7.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "chips/device_runs.h"
#include "chips/fme7_envelope.h"
#include "sound/step_runs.h"

namespace {

constexpr int kFullAmplitude = 6144;
constexpr double kStepRatio = 0.7079457843845159;  // -3 dB
constexpr int kPhaseMask = 0x1FFFF;
constexpr int kLatchAddress = 0xC000;
constexpr int kDataAddress = 0xE000;
constexpr int kRegisterCount = 14;
// Envelope positions are 4096 phase units apart. Past position 48 every
// shape repeats with period 32 or holds, so folding back by 32 keeps the
// level and keeps the phase from overflowing.
constexpr int kPosition = 1 << 12;
constexpr int kFoldAt = 48 * kPosition;
constexpr int kFoldBy = 32 * kPosition;

// Shapes that hold their level once the first 16 positions are over.
bool Holds(int shape) {
    return shape != 8 && shape != 10 && shape != 12 && shape != 14;
}

// The phase that flips the square from one half to the other.
constexpr int kHalf = 0x10000;

// When the square flips through a run, by additions: the first flip
// `toFlip` (1 to kHalf) of phase away, then one every kHalf, the phase
// moving by `step` (above 0) a sample. A flip belongs to the sample whose
// end its phase reaches, at the time within it rounded down, so one on the
// very end of a sample is that sample's, at its last phase: where the
// one-sample form puts it.
class FlipTimes {
public:
    FlipTimes(int toFlip, int step) : times_(toFlip, step, kHalf) {}

    int Sample() const { return times_.Sample() - (times_.OnSampleStart() ? 1 : 0); }
    int Phase() const { return times_.OnSampleStart() ? BandLimitedSteps::kPhases - 1 : times_.Phase(); }
    // Whether the next flip falls in the run's first `samples` samples.
    bool Before(int samples) const { return Sample() < samples; }
    void Next() { times_.Next(); }

private:
    StepTimes times_;
};

}  // namespace

CFME7::CFME7(const DeviceContext& context)
    : cycles_(context.cycles),
      sampleRate_(chips::UsableSampleRate(context.samplingRate)),
      queue_(sampleRate_) {
    enabled_.fill(true);
    for (int level = 1; level < 16; ++level) {
        amplitude_[level] =
            static_cast<int>(std::floor(kFullAmplitude * std::pow(kStepRatio, 15 - level) + 0.5));
    }
    Reset();
}

// A new song starts silent until it writes register 7; periods, volumes, the
// envelope, the phases, the latch and the device clock carry over.
void CFME7::Reset() {
    queue_.Clear();
    queue_.ForgetLastBlock();
    for (Tone& tone : tones_) {
        tone.toneEnabled = false;
        tone.step = 0;
    }
}

void CFME7::Write(int address, int value) {
    queue_.Post(chips::CpuCycles(cycles_), address, value);
}

std::uint8_t CFME7::Read(int /*address*/) {
    return 0;
}

void CFME7::Apply(const PendingWrite& write) {
    if (write.address == kLatchAddress) {
        latch_ = write.value;
    } else if (write.address == kDataAddress && latch_ < kRegisterCount) {
        WriteRegister(latch_, write.value);
    }
}

// The latch, register 6 (the noise, not played), the registers past 13 and
// a value that leaves what its register sets as it is change nothing that
// sounds. Register 13 starts the envelope again whatever its value.
bool CFME7::Heard(const PendingWrite& write) const {
    if (write.address != kDataAddress || latch_ >= kRegisterCount) return false;
    const int reg = latch_;
    const int value = write.value;
    if (reg < 6) {
        // A song's start leaves the periods but clears the steps they set.
        return registers_[reg] != value || tones_[reg / 2].step == 0;
    }
    switch (reg) {
        case 6:
            return false;
        case 7:
            for (int c = 0; c < kChannelCount; ++c) {
                if (tones_[c].toneEnabled != !(value & (1 << c))) return true;
            }
            return false;
        case 8:
        case 9:
        case 10: {
            const Tone& tone = tones_[reg - 8];
            return tone.volume != (value & 0x0F) || tone.envelopeMode != ((value & 0x10) != 0);
        }
        case 11:
        case 12:
            return registers_[reg] != value;
        default:
            return true;
    }
}

void CFME7::WriteRegister(int reg, std::uint8_t value) {
    registers_[reg] = value;
    if (reg < 6) {
        Tone& tone = tones_[reg / 2];
        const int low = reg & ~1;
        tone.period = (registers_[low + 1] & 0x0F) * 256 + registers_[low];
        // 17-bit phase wrapping at 131072: a square wave of CPU clock / (32 x (period + 1)).
        const std::int64_t perSecond = std::int64_t{chips::kCpuClock / (tone.period + 1) / 16} * 65536;
        tone.step = static_cast<int>(perSecond / sampleRate_);
        return;
    }
    switch (reg) {
        case 7:
            for (int c = 0; c < kChannelCount; ++c) tones_[c].toneEnabled = !(value & (1 << c));
            break;
        case 8:
        case 9:
        case 10:
            tones_[reg - 8].volume = value & 0x0F;
            tones_[reg - 8].envelopeMode = (value & 0x10) != 0;
            break;
        case 11:
        case 12:
            envelopePeriod_ = registers_[12] * 256 + registers_[11];
            // The early division by 8192 stops the envelope for slow periods (19 and up at 44100 Hz).
            envelopeStep_ = static_cast<int>(chips::kCpuClock / (envelopePeriod_ + 1) / 8192 * 4096 /
                                             static_cast<std::uint32_t>(sampleRate_));
            break;
        case 13:
            envelopeShape_ = value & 0x0F;
            for (Tone& tone : tones_) tone.envelopePhase = 0;
            break;
        default:  // 6: noise period, not played
            break;
    }
}

int CFME7::EnvelopeLevel(Tone& tone) {
    if (!tone.envelopeMode) return tone.volume;
    tone.envelopePhase += envelopeStep_;
    if (tone.envelopePhase >= kFoldAt) tone.envelopePhase -= kFoldBy;
    return fme7::ShapeLevel(envelopeShape_, tone.envelopePhase >> 12);
}

int CFME7::SampleChannel(int channel) {
    if (!Sounding(channel)) return 0;
    Tone& tone = tones_[channel];
    tone.phase = (tone.phase + tone.step) & kPhaseMask;
    const int amplitude = amplitude_[EnvelopeLevel(tone)];
    return (tone.phase & 0x10000) ? -amplitude : amplitude;
}

std::int16_t CFME7::NextSample() {
    queue_.Advance([this](const PendingWrite& write) { Apply(write); });
    int sum = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        const int out = SampleChannel(c);
        meters_[c].Raise(out);
        lastOutputs_[c] = static_cast<std::int16_t>(out);
        sum += out;
    }
    return static_cast<std::int16_t>(sum);  // at most 3 x 6144
}

int CFME7::LastChannelOutputs(std::int16_t* out) const {
    std::copy(lastOutputs_.begin(), lastOutputs_.end(), out);
    return kChannelCount;
}

void CFME7::EndBlock() {
    queue_.Resync(chips::CpuCycles(cycles_), [this](const PendingWrite& write) { Apply(write); });
}

void CFME7::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) enabled_[channel] = enabled;
}

int CFME7::TakeLevel(int channel) {
    if (channel < 0 || channel >= kChannelCount) return 0;
    return meters_[channel].Take(2048);
}

// Each channel through a run on its own from one change of its level to the
// next, then added up: the same samples as NextSample in turn.
void CFME7::MakeRuns(std::int16_t* out, int count, bool mix) {
    chips::MakeExactRuns(
        queue_, [this](const PendingWrite& write) { Apply(write); }, [] { return 0; },
        [this](int channel, int run, auto& sink) { RunChannel(channel, run, sink); }, deltas_, meters_,
        Metering(), out, count, mix);
}

void CFME7::NextSamples(std::int16_t* out, int count) {
    MakeRuns(out, count, false);
}

void CFME7::MixInto(std::int16_t* out, int count) {
    MakeRuns(out, count, true);
}

void CFME7::AddSteps(BandLimitedSteps& steps, int count) {
    chips::AddCleanRuns(
        queue_, [this](const PendingWrite& write) { Apply(write); },
        [this](const PendingWrite& write) { return Heard(write); }, [] { return 0; },
        [this](int channel, int run, chips::CleanLevels& sink) { CleanRun(channel, run, sink); }, tracks_,
        meters_, Metering(), steps, count);
}

bool CFME7::Sounding(int channel) const {
    const Tone& tone = tones_[channel];
    return enabled_[channel] && tone.toneEnabled && tone.period != 0;
}

// A sample of its own wherever the output may change in it, and the samples
// in between skipped at once.
template <class Sink>
void CFME7::RunChannel(int channel, int count, Sink& sink) {
    if (!Sounding(channel)) {
        sink.Set(0, sink.WritePhase(), 0);  // and nothing moves
        return;
    }
    Tone& tone = tones_[channel];
    if (!tone.envelopeMode && tone.volume == 0) {
        // Level 0 is silence whichever half of the square plays: only the phase moves.
        sink.Set(0, sink.WritePhase(), 0);
        Skip(tone, count);
        return;
    }
    // The run's first sample hears the write that began it at the write's time.
    int startPhase = sink.WritePhase();
    for (int i = 0; i < count;) {
        const int amplitude = StepChannel(tone, i, startPhase, sink);
        startPhase = 0;
        ++i;
        const int same = std::min(SamplesUnchanged(tone, amplitude), count - i);
        if (same > 0) {
            Skip(tone, same);
            i += same;
        }
    }
}

// RunChannel's changes for the clean output, found by additions: without
// the envelope the whole run at one amplitude, with it the run in
// stretches where the envelope keeps its level; the flips that fall in each.
void CFME7::CleanRun(int channel, int count, chips::CleanLevels& sink) {
    Tone& tone = tones_[channel];
    if (!Sounding(channel) || tone.step <= 0 || (!tone.envelopeMode && tone.volume == 0)) {
        RunChannel(channel, count, sink);  // silent, or a phase that does not move
        return;
    }
    const int start = tone.phase;
    const int toFlip = (start | (kHalf - 1)) + 1 - start;
    bool low = (start & kHalf) != 0;  // the half the square is in until the next flip
    // Each flip moves the level to the other side of 0 (at amplitude 0 nothing is heard).
    const auto flipUntil = [&low, &sink](FlipTimes& flips, int end, int amplitude) {
        for (; flips.Before(end); flips.Next()) {
            low = !low;
            if (amplitude != 0) sink.Move(flips.Sample(), flips.Phase(), low ? -amplitude : amplitude);
        }
    };
    if (!tone.envelopeMode) {
        const int amplitude = amplitude_[tone.volume];
        sink.Set(0, sink.WritePhase(), low ? -amplitude : amplitude);
        if (toFlip <= std::int64_t{tone.step} * count) {  // a flip within the run
            FlipTimes flips(toFlip, tone.step);
            flipUntil(flips, count, amplitude);
        }
    } else {
        FlipTimes flips(toFlip, tone.step);
        int startPhase = sink.WritePhase();
        for (int i = 0; i < count;) {
            const int amplitude = amplitude_[EnvelopeLevel(tone)];
            const int same = std::min(EnvelopeUnchanged(tone), count - i - 1);
            sink.Set(i, startPhase, low ? -amplitude : amplitude);
            startPhase = 0;
            flipUntil(flips, i + 1 + same, amplitude);
            SkipEnvelope(tone, same);
            i += 1 + same;
        }
    }
    tone.phase = static_cast<int>((start + std::int64_t{tone.step} * count) & kPhaseMask);
}

// The clean output hears the envelope's level from `startPhase` of the
// sample on and each flip of the square at its time; the exact output only
// the end.
template <class Sink>
int CFME7::StepChannel(Tone& tone, int sample, int startPhase, Sink& sink) {
    const int amplitude = amplitude_[EnvelopeLevel(tone)];
    const auto output = [amplitude](std::int64_t phase) { return (phase & kHalf) ? -amplitude : amplitude; };
    const std::int64_t before = tone.phase;
    const std::int64_t after = before + tone.step;
    if constexpr (Sink::kTimed) {
        sink.Set(sample, startPhase, output(before));
        for (std::int64_t flip = (before / kHalf + 1) * kHalf; flip <= after; flip += kHalf) {
            sink.SetAt(sample, flip - before, tone.step, output(flip));
        }
    } else {
        sink.Set(sample, 0, output(after));
    }
    tone.phase = static_cast<int>(after & kPhaseMask);
    return amplitude;
}

int CFME7::SamplesUnchanged(const Tone& tone, int amplitude) const {
    int same = INT_MAX;
    if (tone.envelopeMode && envelopeStep_ != 0) {
        const int position = tone.envelopePhase / kPosition;
        // A step beyond 16 positions could fold more than once a sample: sample by sample then.
        if (envelopeStep_ > 16 * kPosition) return 0;
        if (!Holds(envelopeShape_) || position < 16) {
            same = ((position + 1) * kPosition - 1 - tone.envelopePhase) / envelopeStep_;
        }
    }
    if (amplitude != 0 && tone.step != 0) {
        // The square keeps its half while the phase stays below the next multiple of 0x10000.
        const int half = (tone.phase | 0xFFFF) + 1;
        same = std::min(same, (half - 1 - tone.phase) / tone.step);
    }
    return same;
}

void CFME7::Skip(Tone& tone, int count) const {
    tone.phase = static_cast<int>((tone.phase + std::int64_t{tone.step} * count) & kPhaseMask);
    SkipEnvelope(tone, count);
}

void CFME7::SkipEnvelope(Tone& tone, int count) const {
    if (!tone.envelopeMode) return;
    std::int64_t phase = tone.envelopePhase + std::int64_t{envelopeStep_} * count;
    // EnvelopeLevel's folds, all at once: once past the fold the phase stays in [16, 48) positions.
    if (phase >= kFoldAt) phase = 16 * kPosition + (phase - 16 * kPosition) % kFoldBy;
    tone.envelopePhase = static_cast<int>(phase);
}

void CFME7::AddStepsBySample(BandLimitedSteps& steps, int count) {
    for (int i = 0; i < count; ++i) {
        const int writePhase = queue_.AdvanceTimed([this](const PendingWrite& write) { Apply(write); },
                                                   BandLimitedSteps::kPhases);
        for (int c = 0; c < kChannelCount; ++c) {
            tracks_[c].At(&steps, i);
            CleanChannel(c, tracks_[c], writePhase);
            if (Metering()) meters_[c].Raise(tracks_[c].Level());
        }
    }
}
// SampleChannel's sample for the clean output: the envelope's level at the
// sample's start (or from a write at `writePhase`), then each flip where the
// phase passes a multiple of 0x10000.
void CFME7::CleanChannel(int channel, StepTrack& track, int writePhase) {
    Tone& tone = tones_[channel];
    if (!Sounding(channel)) {
        track.Set(writePhase, 0);
        return;
    }
    const int amplitude = amplitude_[EnvelopeLevel(tone)];
    const auto output = [amplitude](std::int64_t phase) { return (phase & kHalf) ? -amplitude : amplitude; };
    const std::int64_t before = tone.phase;
    const std::int64_t after = before + tone.step;
    track.Set(writePhase, output(before));
    for (std::int64_t flip = (before / kHalf + 1) * kHalf; flip <= after; flip += kHalf) {
        track.SetAt(flip - before, tone.step, output(flip));
    }
    tone.phase = static_cast<int>(after & kPhaseMask);
}
