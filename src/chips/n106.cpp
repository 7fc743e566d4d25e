#include "chips/n106.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chips/device_runs.h"

namespace {

constexpr int kChannelBase = 0x40;  // RAM offset of channel 0's registers
constexpr int kLastByte = 0x7F;     // channel 7's volume byte, also the channel count
// A sample s (-8 to 7) at volume v sounds at s x v x 6144 / 225; the meter's full scale is 6144.
constexpr int kOutputScale = 6144;

// The output of sample s at volume v, at [v][s + 8]: a look-up per channel and
// sample instead of a division.
constexpr std::array<std::array<int, 16>, 16> kLevels = [] {
    std::array<std::array<int, 16>, 16> levels{};
    for (int volume = 0; volume < 16; ++volume) {
        for (int sample = -8; sample < 8; ++sample) {
            levels[volume][sample + 8] = sample * volume * kOutputScale / 225;
        }
    }
    return levels;
}();

// The wave position back inside the wave; one subtraction is the usual case.
int WrapPosition(int position, int waveLength) {
    if (position < waveLength) return position;
    position -= waveLength;
    return position < waveLength ? position : position % waveLength;
}

}  // namespace

CN106::CN106(const DeviceContext& context)
    : cycles_(context.cycles),
      sampleRate_(chips::UsableSampleRate(context.samplingRate)),
      queue_(sampleRate_) {
    enabled_.fill(true);
    Reset();
}

// Nothing plays until $7F is written again. The RAM, the upper sample values,
// the phases and both address registers carry over.
void CN106::Reset() {
    for (Channel& channel : channels_) {
        channel.frequency = 0;
        channel.frequencyHigh = channel.frequencyMiddle = channel.frequencyLow = 0;
        channel.waveLength = 0;
        channel.waveOffset = 0;
        channel.volume = 0;
    }
    firstActive_ = kNoChannel;
    staleIncrements_ = kAllChannels;
    std::fill(samples_.begin(), samples_.begin() + 128, std::int8_t{0});
    unplayed_.fill(true);
    queue_.Clear();
    queue_.RestartClock();
}

std::uint8_t CN106::AdvanceAddress(std::uint8_t addressRegister) {
    if (!(addressRegister & kAutoIncrement)) return addressRegister;
    return static_cast<std::uint8_t>(kAutoIncrement | ((addressRegister + 1) & 0x7F));
}

void CN106::Write(int address, int value) {
    address &= 0xFFFF;
    if (address != kPortAddress && address != kPortData) return;
    queue_.Post(chips::CpuCycles(cycles_), address, value);
    cpuAddress_ = address == kPortAddress ? static_cast<std::uint8_t>(value) : AdvanceAddress(cpuAddress_);
}

std::uint8_t CN106::Read(int address) {
    address &= 0xFFFF;
    if (address != kPortAddress && address != kPortData) return 0;
    queue_.Post(chips::CpuCycles(cycles_), address, 0, false);
    if (address == kPortAddress) return cpuAddress_ & 0x7F;
    // The RAM as the replayed writes have left it: a write still queued is not seen yet.
    const std::uint8_t byte = ram_[cpuAddress_ & 0x7F];
    cpuAddress_ = AdvanceAddress(cpuAddress_);
    return byte;
}

void CN106::Replay(const PendingWrite& access) {
    if (access.address == kPortAddress) {
        if (access.isWrite) replayAddress_ = access.value;
        return;
    }
    if (access.isWrite) StoreRam(replayAddress_ & 0x7F, access.value);
    replayAddress_ = AdvanceAddress(replayAddress_);
}

// Only a store of a new value into the RAM changes anything the channels
// play: reads, the address port and stores of what is there already do not,
// but into a byte Reset left unplayed.
bool CN106::Heard(const PendingWrite& access) const {
    if (!access.isWrite || access.address != kPortData) return false;
    const int index = replayAddress_ & 0x7F;
    return ram_[index] != access.value || unplayed_[static_cast<std::size_t>(index)];
}

void CN106::StoreRam(int index, std::uint8_t value) {
    ram_[index] = value;
    samples_[2 * index] = static_cast<std::int8_t>((value & 0x0F) - 8);
    samples_[2 * index + 1] = static_cast<std::int8_t>((value >> 4) - 8);
    if (index < kChannelBase) return;

    const int number = (index - kChannelBase) / 8;
    Channel& channel = channels_[number];
    const auto composeFrequency = [this, &channel, number] {
        channel.frequency =
            (channel.frequencyHigh << 16) | (channel.frequencyMiddle << 8) | channel.frequencyLow;
        staleIncrements_ = static_cast<std::uint8_t>(staleIncrements_ | (1 << number));
    };
    switch (index & 7) {
        case 0:
            channel.frequencyLow = value;
            composeFrequency();
            break;
        case 2:
            channel.frequencyMiddle = value;
            composeFrequency();
            break;
        case 4: {
            channel.frequencyHigh = value & 3;
            const int lengthCode = (value >> 2) & 7;
            channel.waveLength = 4 * (8 - lengthCode);
            channel.rateDivisor = (value & 0x10) ? 1 : 2;
            channel.on = (value & 0xE0) != 0;
            composeFrequency();
            break;
        }
        case 6:
            channel.waveOffset = value;
            break;
        case 7:
            channel.volume = value & 0x0F;
            if (index == kLastByte) {
                firstActive_ = 7 - ((value >> 4) & 7);
                staleIncrements_ = kAllChannels;
            }
            break;
        default:  // offsets 1, 3, 5: RAM only
            break;
    }
}

void CN106::UpdateIncrements() {
    const int stale = staleIncrements_;
    staleIncrements_ = 0;
    if (firstActive_ == kNoChannel) return;
    // Sharing the chip among more channels slows every one of them.
    const auto activeChannels = static_cast<std::uint32_t>(8 - firstActive_);
    for (int c = 0; c < kChannelCount; ++c) {
        if (!(stale & (1 << c))) continue;
        Channel& channel = channels_[c];
        channel.sounding = channel.on && enabled_[c] && channel.frequency != 0 && channel.waveLength != 0;
        const auto length = static_cast<std::uint32_t>(channel.waveLength);
        const std::uint32_t increment = static_cast<std::uint32_t>(channel.frequency) * 440 / 15467 * length /
                                        static_cast<std::uint32_t>(channel.rateDivisor) * 4 / activeChannels;
        channel.stepWhole = static_cast<int>(increment / static_cast<std::uint32_t>(sampleRate_));
        channel.stepFraction = static_cast<int>(increment % static_cast<std::uint32_t>(sampleRate_));
    }
}

int CN106::SampleChannel(int index) {
    Channel& channel = channels_[index];
    if (!channel.sounding) return 0;

    // phase = (phase + increment) modulo (wave length x sample rate)
    // Without a branch: whether the remainder carries differs from sample to
    // sample, so a branch on it would often be mispredicted.
    channel.fraction += channel.stepFraction;
    const int carry = channel.fraction >= sampleRate_ ? 1 : 0;
    channel.fraction -= carry * sampleRate_;
    channel.position = WrapPosition(channel.position + channel.stepWhole + carry, channel.waveLength);

    const int sample = samples_[(channel.position + channel.waveOffset) & 255];
    return kLevels[channel.volume][sample + 8];
}

std::int16_t CN106::NextSample() {
    queue_.Advance([this](const PendingWrite& access) { Replay(access); });
    lastOutputs_.fill(0);
    if (firstActive_ == kNoChannel) return 0;
    if (staleIncrements_) UpdateIncrements();

    int sum = 0;
    for (int c = firstActive_; c < kChannelCount; ++c) {
        const int out = SampleChannel(c);
        meters_[c].Raise(out);
        lastOutputs_[c] = static_cast<std::int16_t>(out);
        sum += out;
    }
    return static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
}

int CN106::LastChannelOutputs(std::int16_t* out) const {
    std::copy(lastOutputs_.begin(), lastOutputs_.end(), out);
    return kChannelCount;
}

void CN106::EndBlock() {
    queue_.Resync(chips::CpuCycles(cycles_), [this](const PendingWrite& access) { Replay(access); });
}

void CN106::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) {
        enabled_[channel] = enabled;
        staleIncrements_ = static_cast<std::uint8_t>(staleIncrements_ | (1 << channel));
    }
}

int CN106::TakeLevel(int channel) {
    if (channel < 0 || channel >= kChannelCount) return 0;
    return meters_[channel].Take(kOutputScale);
}

// Each channel through a run on its own from one change of its level to the
// next, then added up: the same samples as NextSample in turn.
void CN106::MakeRuns(std::int16_t* out, int count, bool mix) {
    chips::MakeExactRuns(
        queue_, [this](const PendingWrite& access) { Replay(access); }, [this] { return StartRun(); },
        [this](int channel, int run, auto& sink) { RunChannel(channel, run, sink); }, deltas_, meters_,
        Metering(), out, count, mix);
}

void CN106::NextSamples(std::int16_t* out, int count) {
    MakeRuns(out, count, false);
}

void CN106::MixInto(std::int16_t* out, int count) {
    MakeRuns(out, count, true);
}

// A run's accesses are in: the channels' increments follow them, and the
// channels below the first active one play nothing.
int CN106::StartRun() {
    if (firstActive_ != kNoChannel && staleIncrements_) UpdateIncrements();
    return firstActive_;
}

// The phase passes wave positions at known times: the next position whose
// level differs is found in the wave, and the sample that reaches it is
// worked out at once. Volume 0 plays 0 from every position, and a wave of
// one level plays it throughout.
template <class Sink>
void CN106::RunChannel(int index, int count, Sink& sink) {
    Channel& channel = channels_[index];
    if (!channel.sounding) {
        sink.Set(0, sink.WritePhase(), 0);  // and nothing moves
        return;
    }
    const int rate = sampleRate_;
    const int length = channel.waveLength;
    const int offset = channel.waveOffset;
    const std::array<int, 16>& levels = kLevels[channel.volume];
    const auto sampleAt = [this, offset](int position) { return samples_[(position + offset) & 255]; };
    const std::int64_t increment = std::int64_t{channel.stepWhole} * rate + channel.stepFraction;
    if (increment >= rate && channel.volume != 0) {
        RunChannelBySample(channel, count, sink);
        return;
    }
    const int start = WrapPosition(channel.position, length);
    const std::int64_t fraction = channel.fraction;  // into the wave position `start`
    int position = start;
    int sample = sampleAt(position);
    sink.Set(0, sink.WritePhase(), levels[sample + 8]);
    if (channel.volume != 0 && increment != 0) {
        for (std::int64_t passed = 0;;) {
            int ahead = 0;
            do {
                ++ahead;
                if (++position == length) position = 0;
            } while (ahead <= length && sampleAt(position) == sample);
            if (ahead > length) break;  // every position plays the same level
            passed += ahead;
            // The phase from the start of the run to that position, and the sample it falls in.
            const std::int64_t reach = passed * rate - fraction;
            const std::int64_t at = (reach - 1) / increment;
            if (at >= count) break;
            sample = sampleAt(position);
            sink.Set(static_cast<int>(at), 0, levels[sample + 8]);
        }
    }
    const std::int64_t total = fraction + increment * count;
    channel.position = static_cast<int>((start + total / rate) % length);
    channel.fraction = static_cast<int>(total % rate);
}

// The usual case, an unchanged wave, is a few comparisons in the walk.
[[gnu::always_inline]] inline N106WaveSteps* CN106::WaveStepsOf(int index, std::int64_t increment) {
    const Channel& channel = channels_[index];
    KnownWave& known = knownWaves_[index];
    if (known.offset != channel.waveOffset || known.length != channel.waveLength || !StillHolds(known))
        [[unlikely]] {
        LearnWave(index);
    }
    if (!known.changes) return nullptr;
    known.steps.Retime(increment);
    return &known.steps;
}

[[gnu::always_inline]] inline bool CN106::StillHolds(const KnownWave& known) const {
    const std::int8_t* const now = samples_.data() + known.offset;
    const std::int8_t* const then = known.samples.data() + 1;
#if defined(__SSE2__)
    if (known.offset + known.length <= 256) {
        // 32 samples from the offset, the read-ahead room past the end; those past the wave do not count.
        const auto same = [&](int from) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(then + from));
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        };
        const std::uint32_t differ = ~(same(0) | same(16) << 16);
        return (known.length < 32 ? differ & ((1u << known.length) - 1) : differ) == 0;
    }
#endif
    for (int i = 0; i < known.length; ++i) {
        if (samples_[static_cast<std::size_t>((known.offset + i) & 255)] != then[i]) return false;
    }
    return true;
}

void CN106::LearnWave(int index) {
    const Channel& channel = channels_[index];
    KnownWave& known = knownWaves_[index];
    known.offset = channel.waveOffset;
    known.length = channel.waveLength;
    for (int i = 0; i < known.length; ++i) {
        known.samples[static_cast<std::size_t>(i + 1)] =
            samples_[static_cast<std::size_t>((known.offset + i) & 255)];
    }
    known.samples[0] = known.samples[static_cast<std::size_t>(known.length)];
    const std::uint32_t changes = WaveChanges(known.samples.data(), known.length);
    known.changes = changes != 0;
    if (known.changes) {
        known.steps.Start(known.samples.data() + 1, known.length, changes,
                          std::int64_t{sampleRate_} * BandLimitedSteps::kPhases);
    }
}

// Wave position k of the run (k from 1 on) is reached when the phase has
// moved k x rate - fraction; in kPhases of a sample that is kPhases / increment
// times as much, and the walk adds each step's share of it, kept as a
// quotient and a remainder, from one change to the next. Inlined into the
// block loop, so that the sink lives in registers through the run.
[[gnu::always_inline]] inline void CN106::RunChannelClean(int index, int count, chips::CleanLevels& levels) {
    Channel& channel = channels_[index];
    if (!channel.sounding) {
        levels.Set(0, levels.WritePhase(), 0);  // and nothing moves
        return;
    }
    const int rate = sampleRate_;
    const int length = channel.waveLength;
    const int offset = channel.waveOffset;
    const int* const levelOf = kLevels[static_cast<std::size_t>(channel.volume)].data() + 8;
    const std::int64_t increment = std::int64_t{channel.stepWhole} * rate + channel.stepFraction;
    const int start = WrapPosition(channel.position, length);
    const int fraction = channel.fraction;  // into the wave position `start`
    levels.Set(0, levels.WritePhase(), levelOf[samples_[static_cast<std::size_t>((start + offset) & 255)]]);
    N106WaveSteps* const steps =
        channel.volume != 0 && increment != 0 ? WaveStepsOf(index, increment) : nullptr;
    if (steps) {
        constexpr int kPhases = BandLimitedSteps::kPhases;
        const std::int64_t end = std::int64_t{count} * kPhases;
        // The time of the phase -fraction, rounded down: where position 0 of the run would be.
        const std::int64_t before = std::int64_t{fraction} * kPhases;
        std::int64_t time = -((before + increment - 1) / increment);
        std::int64_t rest = -time * increment - before;  // 0 to increment - 1
        int position = start;
        for (;;) {
            const N106WaveSteps::Step& step = steps->From(position);
            time += step.whole;
            rest += step.rest;
            const int carry = rest >= increment ? 1 : 0;  // varies from step to step: no branch
            time += carry;
            rest -= carry * increment;
            // A change that ends a sample exactly is that sample's last phase, as the one-sample form has it.
            std::int64_t at = time;
            if (rest == 0 && (time & (kPhases - 1)) == 0) [[unlikely]] {
                --at;
            }
            if (at >= end) break;
            position = step.next;
            // Two positions of one wave that differ in sample differ in level at any volume but 0.
            levels.Move(static_cast<int>(at >> BandLimitedSteps::kPhaseBits),
                        static_cast<int>(at & (kPhases - 1)), levelOf[step.sample]);
        }
    }
    const std::int64_t total = fraction + increment * count;
    channel.position = static_cast<int>((start + total / rate) % length);
    channel.fraction = static_cast<int>(total % rate);
}

void CN106::AddSteps(BandLimitedSteps& steps, int count) {
    chips::AddCleanRuns(
        queue_,
        [this](const PendingWrite& access) {
            // Only here, so that the exact output pays nothing for it; a byte
            // stored elsewhere stays unplayed, which costs a walk, not a step.
            if (access.isWrite && access.address == kPortData) unplayed_[replayAddress_ & 0x7Fu] = false;
            Replay(access);
        },
        [this](const PendingWrite& access) { return Heard(access); }, [this] { return StartRun(); },
        [this](int channel, int run, chips::CleanLevels& sink)
            __attribute__((always_inline)) { RunChannelClean(channel, run, sink); },
        tracks_, meters_, Metering(), steps, count);
}

std::uint32_t CN106::WaveChanges(const std::int8_t* samples, int length) {
    std::uint32_t changes = 0;
#if defined(__SSE2__)
    // Each position against the one before it, 16 at a time.
    const auto same = [samples](int from) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 1 + from));
        const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + from));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, then)));
    };
    changes = ~(same(0) | same(16) << 16);
#else
    for (int i = 0; i < length; ++i) {
        if (samples[i + 1] != samples[i]) changes |= 1u << i;
    }
#endif
    return length < 32 ? changes & ((1u << length) - 1) : changes;
}

template <class Sink>
void CN106::RunChannelBySample(Channel& channel, int count, Sink& sink) {
    const int rate = sampleRate_;
    const int stepWhole = channel.stepWhole;
    const int stepFraction = channel.stepFraction;
    const int waveLength = channel.waveLength;
    const int waveOffset = channel.waveOffset;
    const std::array<int, 16>& levels = kLevels[channel.volume];
    int fraction = channel.fraction;
    int position = channel.position;
    for (int k = 0; k < count; ++k) {
        // As SampleChannel: without a branch on the carry, which varies from sample to sample.
        fraction += stepFraction;
        const int carry = fraction >= rate ? 1 : 0;
        fraction -= carry * rate;
        position = WrapPosition(position + stepWhole + carry, waveLength);
        sink.Set(k, 0, levels[samples_[(position + waveOffset) & 255] + 8]);
    }
    channel.fraction = fraction;
    channel.position = position;
}

void CN106::AddStepsBySample(BandLimitedSteps& steps, int count) {
    for (int i = 0; i < count; ++i) {
        const int writePhase = queue_.AdvanceTimed([this](const PendingWrite& access) { Replay(access); },
                                                   BandLimitedSteps::kPhases);
        if (firstActive_ != kNoChannel && staleIncrements_) UpdateIncrements();
        for (int c = 0; c < kChannelCount; ++c) {
            tracks_[c].At(&steps, i);
            if (c < firstActive_) {
                tracks_[c].Set(writePhase, 0);
            } else {
                CleanChannel(c, tracks_[c], writePhase);
                if (Metering()) meters_[c].Raise(tracks_[c].Level());
            }
        }
    }
}

// SampleChannel's sample for the clean output: each wave position the phase
// reaches in the sample is a step at the fraction where it was reached; a
// level changed by a write goes in at `writePhase`.
void CN106::CleanChannel(int index, StepTrack& track, int writePhase) {
    Channel& channel = channels_[index];
    if (!channel.sounding) {
        track.Set(writePhase, 0);
        return;
    }
    const auto level = [this, &channel](int position) {
        return kLevels[channel.volume][samples_[(position + channel.waveOffset) & 255] + 8];
    };
    channel.position = WrapPosition(channel.position, channel.waveLength);
    track.Set(writePhase, level(channel.position));
    const std::int64_t increment = std::int64_t{channel.stepWhole} * sampleRate_ + channel.stepFraction;
    const std::int64_t first = sampleRate_ - channel.fraction;  // to the next wave position
    int position = channel.position;
    for (std::int64_t reached = first; reached <= increment; reached += sampleRate_) {
        position = WrapPosition(position + 1, channel.waveLength);
        track.SetAt(reached, increment, level(position));
    }
    channel.fraction += channel.stepFraction;
    const int carry = channel.fraction >= sampleRate_ ? 1 : 0;
    channel.fraction -= carry * sampleRate_;
    channel.position = WrapPosition(channel.position + channel.stepWhole + carry, channel.waveLength);
}
