/*
 * Turns writes to the sound registers into the output of five channels. Write stamps each one with
 * the CPU's time and queues it for the voices it concerns, while status_ and registers_ take it at
 * once, so a read can be ahead of what has been rendered. Rendering moves clock_ on by clockStep_
 * for each sample and applies what has fallen due before a voice is asked for its output.
 * NextSample, NextSamples and Render give samples; AddSteps and AddStepsEachSample give level
 * changes. The writes of a block must come before its samples, and EndBlock after them.
 */
#include "sound/apu.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "sound/apu_meter.h"
#include "sound/apu_tables.h"
#include "sound/band_limited_steps.h"
#include "sound/run_clock.h"
#include "sound/sample_runs.h"

namespace {
// A rate below 1 would divide by zero; the settings do not rule it out.
int UsableRate(int samplingRate) {
    return std::max(samplingRate, 1);
}

template <class Kind>
constexpr std::uint8_t KindOf(Kind kind) {
    return static_cast<std::uint8_t>(kind);
}
}  // namespace

CAPU::CAPU(const DeviceContext& context)
    : cycles_(context.cycles),
      registers_(context.apuRegisters),
      sampleRate_(UsableRate(context.samplingRate)),
      clockStep_(apu::kDeviceTimePerSecond / static_cast<std::uint32_t>(sampleRate_)),
      pulse_{ApuPulse(context.state.apuSynth.pulse[0], true, sampleRate_),
             ApuPulse(context.state.apuSynth.pulse[1], false, sampleRate_)},
      triangle_(context.state.apuSynth.triangle, sampleRate_),
      noise_(context.state.apuSynth.noise, sampleRate_),
      dpcm_(context.state.apuSynth.dpcm, context.memory, sampleRate_) {
    audible_.fill(true);
    Reset();
}

// The queues are emptied before the voices are reset, so no old write reaches a fresh voice.
// Mutes, peaks and tracks_ are left as they are.
void CAPU::Reset() {
    for (auto& queue : queues_) queue.Clear();
    clock_ = 0;
    for (auto& pulse : pulse_) pulse.Reset();
    triangle_.Reset();
    noise_.Reset();
    dpcm_.Reset();
    status_ = ApuStatus{};
    // Every register back to 0 through the normal write path, so each channel
    // receives the zeros as events stamped now.
    for (int address = 0x4000; address <= 0x4015; ++address) {
        registers_[address - 0x4000] = 0;
        Write(address, 0);
    }
}

// The count is cut to 32 bits and shifted, so it wraps and a later stamp can be the smaller
// number. clock_ counts in the same unit and wraps alike.
std::uint32_t CAPU::Now() const {
    return static_cast<std::uint32_t>(cycles_.GetCpuCycles()) << apu::kTimeShift;
}

// Nothing sounds yet: the voice changes only when rendering reaches the stamp. Only the pulses'
// control write passes a `duty`; the other calls leave it at its default.
void CAPU::Post(Channel channel, std::uint8_t kind, std::uint8_t value, int decoded, int duty) {
    ApuEvent event;
    event.stamp = Now();
    event.decoded = decoded;
    event.kind = kind;
    event.value = value;
    event.duty = static_cast<std::uint8_t>(duty);
    queues_[channel].Push(event);
}

// One byte goes to all five queues, each with its own bit as the decoded value: 0x15 gives pulse
// 1, triangle and DPCM a 1 (bits 0, 2 and 4) and pulse 2 and noise a 0.
void CAPU::PostEnable(std::uint8_t value) {
    Post(kPulse1, KindOf(PulseEvent::kEnable), value, value & 0x01);
    Post(kPulse2, KindOf(PulseEvent::kEnable), value, (value >> 1) & 1);
    Post(kTriangle, KindOf(TriangleEvent::kEnable), value, (value >> 2) & 1);
    Post(kNoise, KindOf(NoiseEvent::kEnable), value, (value >> 3) & 1);
    Post(kDpcm, KindOf(DpcmEvent::kEnable), value, (value >> 4) & 1);
}

void CAPU::PostFrameMode(std::uint8_t value) {
    const int fiveStep = value >> 7;
    Post(kPulse1, KindOf(PulseEvent::kFrameMode), value, fiveStep);
    Post(kPulse2, KindOf(PulseEvent::kFrameMode), value, fiveStep);
    Post(kTriangle, KindOf(TriangleEvent::kFrameMode), value, fiveStep);
    Post(kNoise, KindOf(NoiseEvent::kFrameMode), value, fiveStep);
}

void CAPU::Write(int address, int value) {
    if (address < 0x4000 || address > 0x4017) return;
    const auto byte = static_cast<std::uint8_t>(value);
    if (address <= 0x4015) registers_[address - 0x4000] = byte;

    // Looked up for each write but used just by $4003, $4007, $400B and $400F. The byte's upper
    // five bits are the index, so it stays within 0 to 31: 0x0F gives entry 1.
    const int length = apu::kLengthTable[byte >> 3];
    switch (address) {
        case 0x4000:
        case 0x4004: {
            const Channel pulse = address == 0x4000 ? kPulse1 : kPulse2;
            Post(pulse, KindOf(PulseEvent::kControl), byte, byte & 0x0F, apu::kDutyTable[byte >> 6]);
            break;
        }
        case 0x4001:
            Post(kPulse1, KindOf(PulseEvent::kSweep), byte, byte);
            break;
        case 0x4005:
            Post(kPulse2, KindOf(PulseEvent::kSweep), byte, byte);
            break;
        case 0x4002:
            Post(kPulse1, KindOf(PulseEvent::kTimerLow), byte, byte);
            break;
        case 0x4006:
            Post(kPulse2, KindOf(PulseEvent::kTimerLow), byte, byte);
            break;
        case 0x4003:
            Post(kPulse1, KindOf(PulseEvent::kTimerHigh), byte, length);
            break;
        case 0x4007:
            Post(kPulse2, KindOf(PulseEvent::kTimerHigh), byte, length);
            break;
        case 0x4008:
            Post(kTriangle, KindOf(TriangleEvent::kControl), byte, byte & 0x7F);
            break;
        case 0x400A:
            Post(kTriangle, KindOf(TriangleEvent::kTimerLow), byte, byte);
            break;
        case 0x400B:
            Post(kTriangle, KindOf(TriangleEvent::kTimerHigh), byte, length);
            break;
        case 0x400C:
            Post(kNoise, KindOf(NoiseEvent::kControl), byte, byte & 0x0F);
            break;
        case 0x400E:
            Post(kNoise, KindOf(NoiseEvent::kPeriod), byte, apu::kNoiseRateTable[byte & 0x0F]);
            break;
        case 0x400F:
            Post(kNoise, KindOf(NoiseEvent::kLength), byte, length);
            break;
        case 0x4010:
            Post(kDpcm, KindOf(DpcmEvent::kControl), byte, apu::kDpcmRateTable[byte & 0x0F]);
            break;
        case 0x4011:
            Post(kDpcm, KindOf(DpcmEvent::kLevel), byte, byte);
            break;
        case 0x4012:
            Post(kDpcm, KindOf(DpcmEvent::kAddress), byte, byte);
            break;
        case 0x4013:
            Post(kDpcm, KindOf(DpcmEvent::kLength), byte, byte);
            break;
        case 0x4015:
            PostEnable(byte);
            break;
        case 0x4017:
            PostFrameMode(byte);
            break;
        default:
            break;  // $4009, $400D, $4014, $4016 do nothing
    }
    // The status register sees the write at once, queued or not.
    status_.OnWrite(address, byte, registers_);
}

// $4015 is answered by status_, not with the byte last written there. The addresses below it
// return their last write; $4016, $4017 and whatever lies outside the range give 0.
std::uint8_t CAPU::Read(int address) {
    if (address == 0x4015) return status_.Read();
    if (address < 0x4000 || address > 0x4015) return 0;
    return registers_[address - 0x4000];
}

void CAPU::EndFrame() {
    status_.EndFrame(registers_);
}

// A muted channel still gets its events and is still sampled, with this flag passed along, so no
// write is lost while it is muted.
void CAPU::SetChannelEnabled(int channel, bool enabled) {
    if (channel >= 0 && channel < kChannelCount) audible_[channel] = enabled;
}

// Asked of status_, since dpcm_ may lag behind: writes the CPU has made can still wait in its
// queue.
bool CAPU::ClockDmc(int /*unused*/) {
    return status_.ClockDmc(registers_);
}

// Reading empties the meter: each call gives the peak since the call before, so two readers of one
// channel would take peaks from each other.
int CAPU::TakeLevel(int channel) {
    if (channel < 0 || channel >= kChannelCount) return 0;
    const int peak = std::exchange(peaks_[channel], 0);
    switch (channel) {
        case kTriangle:
            return apu::TriangleMeter(peak);
        case kDpcm:
            return apu::DpcmMeter(peak, status_.DpcmActive());
        default:
            return apu::PulseNoiseMeter(peak);
    }
}

// Writes the blocks did not reach are applied at the start of the next one.
void CAPU::EndBlock() {
    for (auto& queue : queues_) queue.MakeAllDue();
    // clockStep_ is rounded down, so the samples' clock slips a little behind the CPU's; setting
    // it level after each block keeps the slip from adding up.
    clock_ = Now();
}

template <class Voice>
void CAPU::ApplyDueEvents(Channel channel, Voice& voice) {
    while (const ApuEvent* event = queues_[channel].PopDue(clock_)) voice.Apply(*event);
}

template <class Use>
void CAPU::SampleChannels(Use&& use) {
    clock_ += clockStep_;
    ApplyDueEvents(kPulse1, pulse_[0]);
    use(kPulse1, pulse_[0].Sample(audible_[kPulse1]));
    ApplyDueEvents(kPulse2, pulse_[1]);
    use(kPulse2, pulse_[1].Sample(audible_[kPulse2]));
    // The triangle takes the DPCM level of the previous sample.
    ApplyDueEvents(kTriangle, triangle_);
    use(kTriangle, triangle_.Sample(audible_[kTriangle], dpcm_.Level()));
    ApplyDueEvents(kNoise, noise_);
    use(kNoise, noise_.Sample(audible_[kNoise]));
    ApplyDueEvents(kDpcm, dpcm_);
    use(kDpcm, dpcm_.Sample(audible_[kDpcm]));
}

std::int16_t CAPU::NextSample() {
    int sum = 0;
    SampleChannels([this, &sum](Channel channel, int out) {
        peaks_[channel] = std::max(peaks_[channel], out);
        lastOutputs_[channel] = static_cast<std::int16_t>(out);
        sum += out;
    });
    return static_cast<std::int16_t>(std::clamp<int>(sum, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

// Gives the values of the last NextSample; the other rendering paths do not store them. `out` must
// have room for kChannelCount values.
int CAPU::LastChannelOutputs(std::int16_t* out) const {
    std::copy(lastOutputs_.begin(), lastOutputs_.end(), out);
    return kChannelCount;
}

void CAPU::NextSamples(std::int16_t* out, int count) {
    for (int done = 0; done < count; done += kChunk) NextChunk(out + done, std::min(kChunk, count - done));
}

// Works on a copy of clock_, so that each channel covers the same span and the caller moves clock_
// once at the end. `run` must make at least one sample, or the loop never ends, and leave
// clock.time at the last one it made: with time 1000 and step 100 a run of 3 gets 1100, leaves
// 1300, and the next turn starts at 1400. nextStamp is set only while `waiting` is true.
template <class Voice, class Run>
void CAPU::RunChannel(Channel channel, Voice& voice, std::int16_t* out, int count, Run&& run) {
    ApuEventQueue& queue = queues_[channel];
    RunClock clock{clock_, clockStep_};
    for (int done = 0; done < count;) {
        clock.time += clock.step;
        while (const ApuEvent* event = queue.PopDue(clock.time)) voice.Apply(*event);
        clock.waiting = queue.Count() > 0;
        if (clock.waiting) clock.nextStamp = queue.OldestStamp();
        done += run(out + done, count - done, clock);
    }
}

// The same samples as NextSample in turn: the channels only meet in the sum,
// except that the triangle takes the DPCM level of the sample before.
void CAPU::NextChunk(std::int16_t* out, int count) {
    std::array<std::array<std::int16_t, kChunk>, kChannelCount> channels;
    // dpcmLevels[k]: the DPCM level before sample k of the chunk.
    std::array<std::int16_t, kChunk + 1> dpcmLevels;
    dpcmLevels[0] = static_cast<std::int16_t>(dpcm_.Level());

    // With nothing queued, a DPCM channel that stands now stands through the chunk.
    const bool dpcmStands = queues_[kDpcm].Count() == 0 && dpcm_.Stands(audible_[kDpcm]);
    std::int16_t* const dpcmOut = channels[kDpcm].data();
    RunChannel(kDpcm, dpcm_, dpcmOut, count, [&](std::int16_t* o, int n, RunClock& c) {
        // `o - dpcmOut` is the index k of the run's first sample; the level after it goes to slot
        // k + 1, while the triangle below reads slot k. So triangle sample 5 takes the level left
        // by DPCM sample 4, and sample 0 the one left by the chunk before. The DPCM has to run
        // first for these slots to be filled.
        return dpcm_.Run(o, n, c, audible_[kDpcm], dpcmLevels.data() + (o - dpcmOut) + 1);
    });
    std::int16_t* const triangleOut = channels[kTriangle].data();
    RunChannel(kTriangle, triangle_, triangleOut, count, [&](std::int16_t* o, int n, RunClock& c) {
        return triangle_.Run(o, n, c, audible_[kTriangle], dpcmLevels.data() + (o - triangleOut), dpcmStands);
    });
    // `pulse` also indexes pulse_, which relies on kPulse1 and kPulse2 being 0 and 1.
    for (const Channel pulse : {kPulse1, kPulse2}) {
        RunChannel(
            pulse, pulse_[pulse], channels[pulse].data(), count,
            [&](std::int16_t* o, int n, RunClock& c) { return pulse_[pulse].Run(o, n, c, audible_[pulse]); });
    }
    RunChannel(kNoise, noise_, channels[kNoise].data(), count,
               [&](std::int16_t* o, int n, RunClock& c) { return noise_.Run(o, n, c, audible_[kNoise]); });
    clock_ += clockStep_ * static_cast<std::uint32_t>(count);

    if (Metering()) {
        for (int channel = 0; channel < kChannelCount; ++channel) {
            const auto& samples = channels[channel];
            peaks_[channel] = std::max(peaks_[channel], PeakOf(samples.data(), count));
        }
    }
    // One pass over all five in 16-bit lanes, which the compiler vectorises.
    // The sum cannot leave 16 bits (two pulses and the noise within +-1920,
    // the triangle within +-2560, the DPCM 0 to 16383), so nothing is clamped.
    const std::int16_t* const pulse1 = channels[kPulse1].data();
    const std::int16_t* const pulse2 = channels[kPulse2].data();
    const std::int16_t* const triangle = channels[kTriangle].data();
    const std::int16_t* const noise = channels[kNoise].data();
    // At the extremes the sum is 3 * 1920 + 2560 + 16383 = 24703 and -(3 * 1920 + 2560) = -8320. A
    // channel made louder must be checked against 32767 for this loop and for Render.
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<std::int16_t>(pulse1[i] + pulse2[i] + triangle[i] + noise[i] + dpcmOut[i]);
    }
}

// No clamping and no peaks here: the channel ranges cannot leave 16 bits.
int CAPU::Render(std::int16_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        int sum = 0;
        SampleChannels([&sum](Channel, int sample) { sum += sample; });
        out[i] = static_cast<std::int16_t>(sum);
    }
    return count;
}

// The period after the events applied so far; a write still queued does not show. An index other
// than 0 and 1 gives 0.
int CAPU::PulsePeriod(int pulse) const {
    return pulse == 0 || pulse == 1 ? pulse_[pulse].Period() : 0;
}

// Applies what is due by `time` and tells where in the sample the last of it fell. When several
// writes share a sample, each is applied but only the last one's stamp gives the phase.
template <class Voice>
int CAPU::ApplyDueEventsTimed(Channel channel, Voice& voice, std::uint32_t time) {
    std::uint32_t last = time - clockStep_;  // the sample's start: phase 0
    while (const ApuEvent* event = queues_[channel].PopDue(time)) {
        last = event->stamp;
        voice.Apply(*event);
    }
    return PhaseWithin(last, time, clockStep_, BandLimitedSteps::kPhases);
}

// RunChannel for level changes: `run` gets the sample's index in the block instead of a buffer,
// and the same two rules hold for it. eventPhase belongs to the run's first sample, the one whose
// events were just applied.
template <class Voice, class Run>
void CAPU::RunChannelSteps(Channel channel, Voice& voice, int first, int count, Run&& run) {
    ApuEventQueue& queue = queues_[channel];
    RunClock clock{clock_, clockStep_};
    for (int done = 0; done < count;) {
        clock.time += clock.step;
        const int eventPhase = ApplyDueEventsTimed(channel, voice, clock.time);
        clock.waiting = queue.Count() > 0;
        if (clock.waiting) clock.nextStamp = queue.OldestStamp();
        done += run(first + done, count - done, clock, eventPhase);
    }
}

// Each channel picks up the track its last block ended with, which EndSteps stored, so a level
// held across the border is carried on.
std::array<ChannelSteps, CAPU::kChannelCount> CAPU::StartSteps(BandLimitedSteps& steps) const {
    const bool metering = Metering();
    return {ChannelSteps(steps, tracks_[kPulse1], metering), ChannelSteps(steps, tracks_[kPulse2], metering),
            ChannelSteps(steps, tracks_[kTriangle], metering), ChannelSteps(steps, tracks_[kNoise], metering),
            ChannelSteps(steps, tracks_[kDpcm], metering)};
}

// The steps of AddStepsEachSample, each channel on its own through the
// block as NextChunk makes samples: from one level change to the next,
// cut only where an event falls due or a sequencer counter fires.
void CAPU::AddSteps(BandLimitedSteps& steps, int count) {
    std::array<ChannelSteps, kChannelCount> channels = StartSteps(steps);
    // dpcmLevels_ covers kMostSamples at most, hence the chunks. Within each one the DPCM must run
    // before the triangle, which reads those levels.
    for (int chunk = 0; chunk < count; chunk += ApuDpcmLevels::kMostSamples) {
        const int n = std::min(ApuDpcmLevels::kMostSamples, count - chunk);
        dpcmLevels_.Start(dpcm_.Level());
        RunChannelSteps(kDpcm, dpcm_, chunk, n, [&](int first, int left, RunClock& c, int eventPhase) {
            return dpcm_.CleanRun(first, left, c, audible_[kDpcm], eventPhase, channels[kDpcm], dpcmLevels_);
        });
        // No write changes the triangle's level at once (it holds it when
        // stopped or muted), so its runs need no event time.
        RunChannelSteps(kTriangle, triangle_, chunk, n,
                        [&](int first, int left, RunClock& c, int /*eventPhase*/) {
                            return triangle_.CleanRun(first, left, c, audible_[kTriangle], dpcmLevels_,
                                                      channels[kTriangle]);
                        });
        for (const Channel pulse : {kPulse1, kPulse2}) {
            RunChannelSteps(pulse, pulse_[pulse], chunk, n,
                            [&](int first, int left, RunClock& c, int eventPhase) {
                                return pulse_[pulse].CleanRun(first, left, c, audible_[pulse], eventPhase,
                                                              channels[pulse]);
                            });
        }
        RunChannelSteps(kNoise, noise_, chunk, n, [&](int first, int left, RunClock& c, int eventPhase) {
            return noise_.CleanRun(first, left, c, audible_[kNoise], eventPhase, channels[kNoise]);
        });
        // Moved per chunk, since RunChannelSteps starts its clock from clock_; `first` goes on
        // counting through the whole block.
        clock_ += clockStep_ * static_cast<std::uint32_t>(n);
    }
    EndSteps(channels);
}

// The samples of SampleChannels in turn, each channel telling its level
// changes within the sample instead of its level at the end of it.
void CAPU::AddStepsEachSample(BandLimitedSteps& steps, int count) {
    std::array<ChannelSteps, kChannelCount> channels = StartSteps(steps);
    for (int i = 0; i < count; ++i) {
        clock_ += clockStep_;
        int phase = ApplyDueEventsTimed(kPulse1, pulse_[0], clock_);
        pulse_[0].CleanSample(audible_[kPulse1], i, phase, channels[kPulse1]);
        phase = ApplyDueEventsTimed(kPulse2, pulse_[1], clock_);
        pulse_[1].CleanSample(audible_[kPulse2], i, phase, channels[kPulse2]);
        // The triangle comes before the DPCM's events and sample, so Level() here is still that of
        // sample i - 1.
        ApplyDueEvents(kTriangle, triangle_);
        triangle_.CleanSample(audible_[kTriangle], dpcm_.Level(), i, channels[kTriangle]);
        phase = ApplyDueEventsTimed(kNoise, noise_, clock_);
        noise_.CleanSample(audible_[kNoise], i, phase, channels[kNoise]);
        phase = ApplyDueEventsTimed(kDpcm, dpcm_, clock_);
        dpcm_.CleanSample(audible_[kDpcm], i, phase, channels[kDpcm]);
    }
    EndSteps(channels);
}

void CAPU::EndSteps(const std::array<ChannelSteps, kChannelCount>& channels) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        tracks_[channel] = channels[channel].Track();
        // Merged, not replaced: the peaks of several blocks count until TakeLevel fetches them.
        if (Metering()) peaks_[channel] = std::max(peaks_[channel], channels[channel].Peak());
    }
}
