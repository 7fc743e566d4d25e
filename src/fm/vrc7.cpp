#include "fm/vrc7.h"

#include <algorithm>

#include "fm/fm_instruments.h"
#include "sound/saturating_add.h"

namespace {

// The registers of the six melody channels and the user instrument; the
// rhythm section and channels 6-8 do not exist on the VRC7.
bool IsVrc7Register(int reg) {
    const int n = reg & 0x0F;
    switch (reg >> 4) {
        case 0:
            return n <= 7;
        case 1:
        case 2:
        case 3:
            return n <= 5;
        default:
            return false;
    }
}

}  // namespace

CVRC7::CVRC7(const DeviceContext& context)
    : cycles_(context.cycles), queue_(context.cleanOutput ? kNativeRate : context.samplingRate) {
    enabled_.fill(true);
    const int outputRate = chips::UsableSampleRate(context.samplingRate);
    if (context.cleanOutput) converter_ = std::make_unique<RateConverter>(kNativeRate, outputRate);
    const auto rate = static_cast<std::uint32_t>(context.cleanOutput ? kNativeRate : outputRate);
    synth_ = FmCreate(FmBuildTables(kChipClock, rate));
    if (synth_) FmLoadInstrumentFile(*synth_, kInstrumentFile);
    Reset();
}

void CVRC7::Reset() {
    queue_.Clear();
    queue_.RestartClock();
}

void CVRC7::Write(int address, int value) {
    const int port = address & 0xFFFF;
    if (port != kSelectPort && port != kDataPort) return;
    queue_.Post(chips::CpuCycles(cycles_), port, value);  // lost without report when full
}

void CVRC7::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) enabled_[channel] = enabled;
}

int CVRC7::TakeLevel(int channel) {
    if (!synth_ || channel < 0 || channel >= kChannelCount) return 0;
    return 255 - ((synth_->channels[channel].carrier.envOut * 255) >> 7);
}

void CVRC7::EndBlock() {
    queue_.Resync(chips::CpuCycles(cycles_), [this](const PendingWrite& write) { Apply(write); });
}

std::int16_t CVRC7::NextSample() {
    queue_.Advance([this](const PendingWrite& write) { Apply(write); });
    if (!synth_) return 0;
    return static_cast<std::int16_t>(std::clamp(2 * FmNextSample(*synth_), -32768, 32767));
}

int CVRC7::LastChannelOutputs(std::int16_t* out) const {
    if (!synth_) return 0;
    // Each channel's share is what it adds to the scaled sum of those before
    // it: the shares round on the way but add up to the chip's own output.
    int before = 0;
    for (int c = 0; c < FmSynth::kChannelCount; ++c) {
        const int upTo = FmLastPartialOutput(*synth_, c + 1);
        out[c] = static_cast<std::int16_t>(std::clamp(2 * (upTo - before), -32768, 32767));
        before = upTo;
    }
    return FmSynth::kChannelCount;
}

void CVRC7::Apply(const PendingWrite& write) {
    if (write.address == kSelectPort) {
        latch_ = write.value;
        return;
    }
    if (!synth_ || !IsVrc7Register(latch_)) return;
    const int channel = latch_ & 0x0F;
    // A muted channel cannot key on; its key bit is dropped.
    int value = write.value;
    if ((latch_ >> 4) == 2 && !enabled_[channel]) value &= ~0x10;
    FmWrite(*synth_, latch_, value);
}

// A run of samples between due writes at a time, as NextSample makes them.
void CVRC7::NextSamples(std::int16_t* out, int count) {
    for (int made = 0; made < count;) {
        RunClock clock = queue_.BeginRun([this](const PendingWrite& write) { Apply(write); });
        const int run = clock.Reach(count - made);
        queue_.EndRun(clock);
        std::int16_t* const samples = out + made;
        if (!synth_) {
            std::fill_n(samples, run, std::int16_t{0});
        } else {
            FmNextSamples(*synth_, samples, run);
            AddSaturated(samples, samples, run);  // twice the synth's output, clamped
        }
        made += run;
    }
}

// The synth's samples for the block's time, converted to the output rate.
// The conversion makes them late; they go into the steps that much earlier,
// so that they line up with the other chips' steps.
void CVRC7::AddSteps(BandLimitedSteps& steps, int count) {
    if (!converter_) {
        CSOUNDDEV::AddSteps(steps, count);
        return;
    }
    const int inputs = converter_->InputsFor(count);
    native_.resize(static_cast<std::size_t>(inputs));
    converted_.resize(static_cast<std::size_t>(count));
    NextSamples(native_.data(), inputs);
    converter_->Convert(native_.data(), inputs, converted_.data(), count);
    const int early = std::min(converter_->LatencyOutputSamples(), BandLimitedSteps::kDelay);
    if (count <= 0) return;
    steps.AddDirectUnitLevels(-early, converted_.data(), count, lastLevel_);
    lastLevel_ = converted_[static_cast<std::size_t>(count - 1)];
}
