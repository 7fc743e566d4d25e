#include "sound/apu_dpcm.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <utility>

#include "sound/apu_tables.h"
#include "sound/step_runs.h"

namespace {
constexpr std::uint16_t kSampleArea = 0xC000;

constexpr int SampleBits(int lengthRegister) {
    return lengthRegister * 128 + 8;
}
// A run plays at most one sample's bits, few enough for FixedStepTimes.
static_assert(SampleBits(255) + 1 <= FixedStepTimes::MostSteps(apu::kDpcmRateTable.back()));
std::uint16_t SampleStart(int addressRegister) {
    return static_cast<std::uint16_t>(kSampleArea + addressRegister * 64);
}

// The sample's next byte, at its first bit.
void FetchByte(DpcmSynth& synth, const MemoryImage& memory) {
    synth.sampleByte = memory.Fetch(synth.address);
    synth.address = synth.address == 0xFFFF ? kSampleArea : static_cast<std::uint16_t>(synth.address + 1);
    synth.bitPosition = 0;
}

// Moves to the sample's next bit, fetching the next byte after the eighth;
// false, and no longer playing, once the sample has run out.
bool AdvanceBit(DpcmSynth& synth, const MemoryImage& memory) {
    if (++synth.bitPosition == 8) {
        synth.sampleByte = memory.Fetch(synth.address);
        synth.address = synth.address == 0xFFFF ? kSampleArea : static_cast<std::uint16_t>(synth.address + 1);
        synth.bitPosition = 0;
    }
    if (--synth.bitsRemaining < 0) {
        synth.playing = false;
        return false;
    }
    return true;
}
}  // namespace

ApuDpcm::ApuDpcm(DpcmSynth& synth, const MemoryImage& memory, int sampleRate)
    : synth_(synth), memory_(memory), sampleRate_(sampleRate) {}

void ApuDpcm::Reset() {
    stepRate_ = level_ = 0;
}

void ApuDpcm::Apply(const ApuEvent& event) {
    switch (static_cast<DpcmEvent>(event.kind)) {
        case DpcmEvent::kControl:
            synth_.control = event.value;
            stepRate_ = event.decoded;
            break;
        case DpcmEvent::kLevel:
            level_ = (event.value & 0x7F) * 128;
            break;
        case DpcmEvent::kAddress:
            synth_.startAddress = event.value;
            synth_.bitsRemaining = SampleBits(synth_.sampleLength);
            synth_.address = SampleStart(event.value);
            break;
        case DpcmEvent::kLength:
            synth_.sampleLength = event.value;
            synth_.bitsRemaining = SampleBits(event.value);
            break;
        case DpcmEvent::kEnable:
            synth_.enabled = event.decoded != 0;
            // Disabling only pauses: a sample resumes where it stopped.
            if (synth_.enabled && !synth_.playing) {
                synth_.playing = true;
                synth_.bitsRemaining = SampleBits(synth_.sampleLength);
                synth_.address = SampleStart(synth_.startAddress);
            }
            break;
    }
}

int ApuDpcm::Sample(bool audible) {
    if (!audible) return 0;
    if (Active()) Play();
    return level_;
}

int ApuDpcm::Run(std::int16_t* out, int count, RunClock& clock, bool audible, std::int16_t* levels) {
    if (Stands(audible)) {
        const int made = FillSamples(out, count, clock, audible ? level_ : 0);
        FillLevel(levels, made, static_cast<std::int16_t>(level_));
        return made;
    }
    RunClock local = clock;
    const int made = local.Reach(count);
    // Play's steps in locals, so that the stores of the samples need not be
    // read back into the state.
    DpcmSynth synth = synth_;
    int level = level_;
    const int step = stepRate_;
    const int rate = sampleRate_;
    int i = 0;
    for (; i < made; ++i) {
        synth.phase -= step;
        if (synth.phase < 0) {
            // The bits due in this sample; the level is already within range otherwise.
            bool playing = true;
            do {
                synth.phase += rate;
                const bool up = ((synth.sampleByte >> synth.bitPosition) & 1) != 0;
                level += up ? apu::kDpcmBitStep : -apu::kDpcmBitStep;
                playing = AdvanceBit(synth, memory_);
            } while (playing && synth.phase < 0);
            level = std::clamp(level, 0, apu::kDpcmLevelMax);
            if (!playing) break;
        }
        out[i] = levels[i] = static_cast<std::int16_t>(level);
    }
    // From the sample in which it ended the level stands.
    FillLevel(out + i, made - i, static_cast<std::int16_t>(level));
    FillLevel(levels + i, made - i, static_cast<std::int16_t>(level));
    synth_ = synth;
    level_ = level;
    clock = local;
    return made;
}

// A new sample starts with the bits left in the current byte; the byte at
// its start address is fetched after them. Nothing loops or interrupts.
void ApuDpcm::Play() {
    synth_.phase -= stepRate_;
    while (synth_.phase < 0) {
        synth_.phase += sampleRate_;
        const bool up = ((synth_.sampleByte >> synth_.bitPosition) & 1) != 0;
        level_ += up ? apu::kDpcmBitStep : -apu::kDpcmBitStep;
        if (!NextBit()) break;
    }
    level_ = std::clamp(level_, 0, apu::kDpcmLevelMax);
}

bool ApuDpcm::NextBit() {
    return AdvanceBit(synth_, memory_);
}

// Play's bits, each told at its fraction of the sample; the level is held
// within range as heard, and clamped at the end as Play does.
void ApuDpcm::CleanSample(bool audible, int sample, int startPhase, ChannelSteps& steps) {
    if (!audible) {
        steps.Set(sample, startPhase, 0);
        return;
    }
    steps.Set(sample, startPhase, level_);
    if (!Active()) return;
    const std::int64_t before = synth_.phase;
    synth_.phase -= stepRate_;
    for (std::int64_t k = 0; synth_.phase < 0; ++k) {
        synth_.phase += sampleRate_;
        const bool up = ((synth_.sampleByte >> synth_.bitPosition) & 1) != 0;
        level_ += up ? apu::kDpcmBitStep : -apu::kDpcmBitStep;
        steps.SetAt(sample, before + k * sampleRate_, stepRate_, std::clamp(level_, 0, apu::kDpcmLevelMax));
        if (!NextBit()) break;
    }
    level_ = std::clamp(level_, 0, apu::kDpcmLevelMax);
}

int ApuDpcm::CleanRun(int first, int count, RunClock& clock, bool audible, int startPhase,
                      ChannelSteps& steps, ApuDpcmLevels& levels) {
    // A sample that ran out with bits still due leaves the phase below 0;
    // the sample after a restart takes them one sample at a time.
    return StepInStretches(
        first, count, clock,
        [this, audible] { return audible && Active() && synth_.phase < 0 ? 0 : INT_MAX; },
        [&](int sample) {
            CleanSample(audible, sample, std::exchange(startPhase, 0), steps);
            levels.Ended(sample, level_);
        },
        [&](int at, int n, RunClock& c) {
            return CleanCoast(at, n, c, audible, std::exchange(startPhase, 0), steps, levels);
        });
}

// CleanSample's bits alone, from one to the next. The bits due in the run
// are counted first (bit k falls (phase + k * rate) / step samples in), so
// that the loop keeps one counter and the sample's end is known before it.
int ApuDpcm::CleanCoast(int first, int count, RunClock& clock, bool audible, int startPhase,
                        ChannelSteps& steps, ApuDpcmLevels& levels) {
    const int made = clock.Reach(count);
    steps.Set(first, startPhase, audible ? level_ : 0);
    if (!audible || !Active() || stepRate_ <= 0) {
        levels.Ended(first, level_);
        return made;
    }
    const int rate = sampleRate_;
    const int step = stepRate_;
    const std::int64_t phase = synth_.phase;
    const std::int64_t due = std::max<std::int64_t>((std::int64_t{made} * step - phase + rate - 1) / rate, 0);
    const int left = std::max(synth_.bitsRemaining, 0) + 1;  // the sample's last bit included
    const bool ends = left <= due;
    const int bits = ends ? left : static_cast<int>(due);

    // The times in samples of the block: as though the phase ran from its first sample.
    const FixedStepTimes times(phase + std::int64_t{first} * step, step, rate);
    // No faster than the samples, the bits come one a sample at most.
    const bool sparse = step <= rate;
    int lastSample = first;
    const int start = steps.Level();
    steps.SetEach([&](auto&& set) {
        lastSample = sparse ? PlayBits<true>(times, bits, first, start, set, levels)
                            : PlayBits<false>(times, bits, first, start, set, levels);
    });
    synth_.bitsRemaining -= bits;
    if (ends) synth_.playing = false;
    synth_.phase =
        static_cast<int>(PhaseAfter(phase, step, rate, ends ? lastSample + 1 - first : made, bits));
    level_ = steps.Level();
    levels.Ended(lastSample, level_);
    return made;
}

// `bits` bits from `times` on, each moving the level (`start` before
// them) by a step within range, told to `set` as ChannelSteps::Set takes
// it; the level within a sample is held within range only at its end, as
// CleanSample holds it, and that is the last bit's level. With `kSparse`
// the bits come at most one a sample, so each bit's level is its sample's
// end. Returns the sample of the block the last bit fell in (`first` for
// none).
template <bool kSparse, class Set>
int ApuDpcm::PlayBits(FixedStepTimes times, int bits, int first, int start, Set&& set,
                      ApuDpcmLevels& levels) {
    // All in locals, so that nothing need be read back after a step's stores.
    DpcmSynth synth = synth_;
    ApuDpcmLevels::Writer ended = levels.Write();
    int level = start;
    int heard = start;  // the level last told
    int bitSample = first;
    // The samples before the first bit end at the level the run starts at.
    if (kSparse && bits > 0 && times.Sample() != first) ended.Ended(first, level);
    // The byte's bits still to play, low first, above them a 1 that marks where they end.
    unsigned byte = (synth.sampleByte | 0x100U) >> synth.bitPosition;
    for (int k = 0; k < bits; ++k, times.Next()) {
        const int at = times.Sample();
        if (!kSparse && at != bitSample) {
            // The sample of the bits before has ended, at the last one's level.
            level = heard;
            ended.Ended(bitSample, level);
        }
        bitSample = at;
        // Up a step for a 1, down for a 0, without a branch.
        level += static_cast<int>(byte & 1) * (2 * apu::kDpcmBitStep) - apu::kDpcmBitStep;
        heard = std::clamp(level, 0, apu::kDpcmLevelMax);
        set(at, times.Phase(), heard);
        if constexpr (kSparse) {
            level = heard;
            ended.Ended(at, heard);
        }
        byte >>= 1;
        if (byte == 1) {
            FetchByte(synth, memory_);
            byte = synth.sampleByte | 0x100U;
        }
    }
    // Where in the byte the bits stopped: the marker's place.
    synth.bitPosition = 8 - (std::bit_width(byte) - 1);
    levels.Wrote(ended);
    synth_ = synth;
    return bitSample;
}
