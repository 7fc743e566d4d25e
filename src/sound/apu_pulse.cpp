#include "sound/apu_pulse.h"

#include "sound/apu_tables.h"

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

int ApuPulse::Sample(bool audible) {
    const bool outOfRange = period_ < 8 || (period_ > 1024 && (sweep_ & kSweepNegate) == 0);
    if (!synth_.enabled || !audible || synth_.length <= 0 || outOfRange) return 0;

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

int ApuPulse::Run(std::int16_t* out, int count, ApuRunClock& clock, bool audible) {
    return RunSamples(out, count, clock, [this, audible] { return Sample(audible); });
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
    if (!synth_.sequencer.EnvelopeFires(sampleRate_)) return;
    --synth_.envelopeDivider;
    while (synth_.envelopeDivider <= 0) {
        ++decay_;
        synth_.envelopeDivider += volume_ + 1;
        if (decay_ > 15) decay_ = (synth_.control & kHaltLoop) != 0 ? 0 : 15;
    }
}
