#include "chips/fds.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "chips/fds_modulation.h"

namespace {

// Counter change for each 3-bit modulation code; code 4 resets the counter instead.
// $4089 bits 0-1: output x factor / 30.
constexpr std::array<int, 4> kMasterVolume = {30, 20, 15, 12};
constexpr int kOutputFull = 8192;

// A channel output from the volume gain, a 6-bit wave value and the master volume out of 30.
int OutputLevel(int gain, int waveValue, int masterVolume) {
    return (gain * (waveValue - 32) * kOutputFull / 31) / 32 * masterVolume / 30;
}

// Remainder in 0..divisor-1 for a negative dividend too.
int WrapInto(int value, int divisor) {
    // The wave phase is at most one cycle past the end: no division then.
    if (value >= 0 && value < divisor) return value;
    if (value >= divisor && value - divisor < divisor) return value - divisor;
    const int rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

}  // namespace

CFDS::CFDS(const DeviceContext& context)
    : cycles_(context.cycles),
      memory_(context.memory),
      sampleRate_(chips::UsableSampleRate(context.samplingRate)),
      byRate_(static_cast<std::uint32_t>(sampleRate_)),
      queue_(sampleRate_) {
    Reset();
}

// The device clock is left alone: a new song's writes, stamped from cycle 0,
// are all due at the next sample. The output holds until $4089 bit 7 is cleared.
void CFDS::Reset() {
    queue_.Clear();
    wave_.fill(0);
    slopes_.stale = true;
    modulationTable_.fill(0);
    modulationCounter_ = 0;
    waveFrequency_ = 0;
    modulationFrequency_ = 0;
    volume_ = FdsEnvelope{};
    modulation_ = FdsEnvelope{};
    volumeReadBack_ = FdsEnvelope{};
    modulationReadBack_ = FdsEnvelope{};
    waveWriteEnabled_ = true;
    modulationHalted_ = true;
    masterVolume_ = 30;
}

void CFDS::Write(int address, int value) {
    address &= 0xFFFF;
    if (address >= 0x6000 && address <= 0xDFFF) {
        memory_[static_cast<std::uint16_t>(address)] = static_cast<std::uint8_t>(value);
    }
    const std::uint32_t now = chips::CpuCycles(cycles_);
    if (address >= 0x4040 && address <= 0x4FFF) queue_.Post(now, address, value);

    // The read-back envelopes follow the CPU from the moment of the write.
    if (address == 0x4080 || address == 0x4084) {
        FdsEnvelope& readBack = address == 0x4080 ? volumeReadBack_ : modulationReadBack_;
        readBack.Load(value);
        readBack.lastUpdate = now;
        readBack.timer = 0;
    }
}

std::uint8_t CFDS::Read(int address) {
    const std::uint32_t now = chips::CpuCycles(cycles_);
    switch (address & 0xFFFF) {
        case 0x4090:
            return static_cast<std::uint8_t>(volumeReadBack_.StepCpuTime(now, FdsEnvelope::kVolumeCeiling));
        case 0x4091:
            return static_cast<std::uint8_t>(waveFrequency_ >> 7);
        case 0x4092:
            return static_cast<std::uint8_t>(
                modulationReadBack_.StepCpuTime(now, FdsEnvelope::kModulationCeiling));
        case 0x4093:
            return static_cast<std::uint8_t>(modulationFrequency_ >> 7);
        case 0x4094:
            return static_cast<std::uint8_t>(modulationReadBack_.gain);
        case 0x4095:
            return static_cast<std::uint8_t>(modulationCounter_ & 0xFF);
        case 0x4096:
            return Register(0x4086);
        case 0x4097:
            return Register(0x4087);
        default:
            return 0;
    }
}

void CFDS::Apply(const PendingWrite& write) {
    const int address = write.address;
    const int value = write.value;
    if (address >= 0x4040 && address <= 0x407F) {
        if (waveWriteEnabled_) {
            wave_[address - 0x4040] = static_cast<std::uint8_t>(value & 0x3F);
            slopes_.stale = true;
        }
    } else if (address >= 0x4080 && address <= 0x408F) {
        registers_[address & 0x0F] = static_cast<std::uint8_t>(value);
        ApplyRegister(address, value);
    }
}

void CFDS::ApplyRegister(int address, int value) {
    switch (address) {
        case 0x4080:
            volume_.Load(value);
            break;
        case 0x4082:
        case 0x4083:
            waveFrequency_ = (Register(0x4083) & 0x0F) * 256 + Register(0x4082);
            break;
        case 0x4084:
            modulation_.Load(value);
            break;
        case 0x4085: {
            const int seven = value & 0x7F;
            modulationCounter_ = seven >= 64 ? seven - 128 : seven;
            break;
        }
        case 0x4086:
        case 0x4087:
            modulationFrequency_ = (Register(0x4087) & 0x0F) * 256 + Register(0x4086);
            if (address == 0x4087) {
                modulationHalted_ = (value & 0x80) != 0;
                if (modulationHalted_) modulationPosition_ = 0;
            }
            break;
        case 0x4088:
            // Each write fills two neighbouring table entries.
            if (modulationHalted_) {
                const auto code = static_cast<std::uint8_t>(value & 7);
                modulationTable_[modulationPosition_] = code;
                modulationTable_[(modulationPosition_ + 1) & 63] = code;
                modulationPosition_ = (modulationPosition_ + 2) & 63;
            }
            break;
        case 0x4089:
            waveWriteEnabled_ = (value & 0x80) != 0;
            masterVolume_ = kMasterVolume[value & 3];
            break;
        default:  // $4081, $408A-$408F: stored only
            break;
    }
}

// One sample of the modulation unit's table: the phase runs down by `step`
// and each wrap applies the next 3-bit code to the counter.
void CFDS::StepModulation(int& phase, int& counter, int& position, int step) const {
    phase -= step;
    while (phase < 0) {
        phase += sampleRate_;
        const int code = modulationTable_[position];
        counter = fds::StepCounter(counter, code);
        position = (position + 1) & 63;
    }
    // Back into -64..63 (a 7-bit counter wraps).
    counter = WrapInto(counter + 64, 128) - 64;
}

int CFDS::PitchOffset() {
    if (modulationHalted_) return 0;
    StepModulation(modulationPhase_, modulationCounter_, modulationPosition_, ModulationStep());
    return fds::OffsetFromCounter(modulation_.StepSampleTime(sampleRate_, FdsEnvelope::kModulationCeiling),
                                  modulationCounter_);
}

int CFDS::NextWavePhase(int phase, int pitchOffset, int step) const {
    const int cycle = 64 * sampleRate_;
    return WrapInto(pitchOffset * step / 1024 + cycle + phase + step, cycle);
}

// Linear interpolation between neighbouring table entries.
int CFDS::Interpolate(int wavePhase) const {
    const auto phase = static_cast<std::uint32_t>(wavePhase);
    const std::uint32_t index = byRate_.Quotient(phase);
    const auto fraction = static_cast<int>(byRate_.Remainder(phase, index));
    const int mix = wave_[index] * (sampleRate_ - fraction) + wave_[(index + 1) & 63] * fraction;
    return static_cast<int>(byRate_.Quotient(static_cast<std::uint32_t>(mix)));
}

std::int16_t CFDS::NextSample() {
    queue_.Advance([this](const PendingWrite& write) { Apply(write); });
    return static_cast<std::int16_t>(Synthesize());
}

int CFDS::Synthesize() {
    wavePhase_ = NextWavePhase(wavePhase_, PitchOffset(), WaveStep());

    // While the table is open for writing (or muted) the output holds still.
    if (!waveWriteEnabled_ && enabled_) {
        const int gain = volume_.StepSampleTime(sampleRate_, FdsEnvelope::kVolumeCeiling);
        lastOutput_ = OutputLevel(gain, Interpolate(wavePhase_), masterVolume_);
    }
    meter_.Raise(lastOutput_);
    return lastOutput_;  // -8456 to 8192
}

void CFDS::EndBlock() {
    queue_.Resync(chips::CpuCycles(cycles_), [this](const PendingWrite& write) { Apply(write); });
}

void CFDS::SetChannelEnabled(int channel, bool enabled) {
    if (channel == 0) enabled_ = enabled;
}

int CFDS::TakeLevel(int channel) {
    return channel == 0 ? meter_.Take(kOutputFull) : 0;
}

void CFDS::NextSamples(std::int16_t* out, int count) {
    for (int made = 0; made < count;) {
        RunClock clock = queue_.BeginRun([this](const PendingWrite& write) { Apply(write); });
        made += RunInStretches(
            out + made, count - made, clock, [this] { return QuietSamples(); },
            [this](int) { return Synthesize(); },
            [this](std::int16_t* o, int n, RunClock& c) { return Coast(o, n, c); });
        queue_.EndRun(clock);
    }
}

int CFDS::QuietSamples() const {
    // An envelope steps in the sample in which its timer passes the rate.
    const auto quiet = [this](const FdsEnvelope& envelope) {
        const std::int64_t room = sampleRate_ - envelope.timer;
        return room <= 0
                   ? 0
                   : static_cast<int>(std::min<std::int64_t>(room / FdsEnvelope::kTimePerSample, INT_MAX));
    };
    int samples = INT_MAX;
    // An envelope that cannot move its gain steps its timer inside the run.
    if (!modulationHalted_ && !modulation_.Standing()) samples = quiet(modulation_);
    if (!waveWriteEnabled_ && enabled_ && !volume_.Standing()) samples = std::min(samples, quiet(volume_));
    return samples;
}

// The output for each 6-bit wave value at one volume gain and master
// volume, worked out again only when either changes.
const std::array<std::int16_t, 64>& CFDS::OutputLevels(int gain, int masterVolume) {
    if (gain != levels_.gain || masterVolume != levels_.masterVolume) {
        for (int value = 0; value < 64; ++value) {
            levels_.output[static_cast<std::size_t>(value)] =
                static_cast<std::int16_t>(OutputLevel(gain, value, masterVolume));
        }
        levels_.gain = gain;
        levels_.masterVolume = masterVolume;
    }
    return levels_.output;
}

const std::array<CFDS::WaveSlopes::Entry, 64>& CFDS::Slopes() {
    if (slopes_.stale) {
        for (std::size_t i = 0; i < wave_.size(); ++i) {
            slopes_.entries[i].base = wave_[i] * sampleRate_;
            slopes_.entries[i].slope = wave_[(i + 1) & 63] - wave_[i];
        }
        slopes_.stale = false;
    }
    return slopes_.entries;
}

CFDS::WaveAdvances& CFDS::Advances(int modulationGain, int waveStep) {
    if (modulationGain != advances_.modulationGain || waveStep != advances_.waveStep) {
        advances_.byCounter.fill({});
        advances_.modulationGain = modulationGain;
        advances_.waveStep = waveStep;
    }
    return advances_;
}

// Synthesize with both envelopes standing, in locals.
int CFDS::Coast(std::int16_t* out, int count, RunClock& clock) {
    RunClock local = clock;
    const bool modulating = !modulationHalted_;
    const int modulationStep = ModulationStep();
    const int modulationGain = modulation_.Result(FdsEnvelope::kModulationCeiling);
    const int waveStep = WaveStep();
    const bool sounding = !waveWriteEnabled_ && enabled_;
    const int volumeGain = volume_.Result(FdsEnvelope::kVolumeCeiling);
    int modulationPhase = modulationPhase_;
    int counter = modulationCounter_;
    int position = modulationPosition_;
    int wavePhase = wavePhase_;
    int output = lastOutput_;
    // Every sample raises the meter: to the held output, or to each new one.
    int peak = sounding ? INT_MIN : output;
    const int made = local.Reach(count);
    const int cycle = 64 * sampleRate_;
    if (!modulating && (!sounding || volumeGain == 0)) {
        // One level throughout (gain 0 gives 0 from any wave value, and a
        // channel not sounding holds its last output); the wave phase moves
        // by the same steps at once.
        if (sounding) output = 0;
        std::fill_n(out, made, static_cast<std::int16_t>(output));
        peak = output;
        const std::int64_t phase = (wavePhase + std::int64_t{waveStep} * made) % cycle;
        wavePhase = static_cast<int>(phase < 0 ? phase + cycle : phase);
    } else {
        const std::array<std::int16_t, 64>& levels = OutputLevels(volumeGain, masterVolume_);
        const std::array<WaveSlopes::Entry, 64>& slopes = Slopes();
        const int rate = sampleRate_;
        // The wave phase as a table entry and a fraction of `rate`, which
        // Interpolate would otherwise split again every sample.
        auto index = static_cast<int>(byRate_.Quotient(static_cast<std::uint32_t>(wavePhase)));
        int fraction = wavePhase - index * rate;
        // The wave moves by the same amount every sample until the
        // modulation steps its counter (NextWavePhase, split in two: the
        // advance within one cycle, then the wrap of the sum).
        WaveAdvances& advances = Advances(modulating ? modulationGain : 0, waveStep);
        int entries = 0;
        int remainder = 0;
        const auto waveAdvance = [&] {
            WaveAdvances::Advance& advance =
                advances.byCounter[static_cast<std::size_t>(modulating ? counter + 64 : 64)];
            if (advance.entries < 0) {
                const int pitchOffset = modulating ? fds::OffsetFromCounter(modulationGain, counter) : 0;
                const auto phases =
                    static_cast<std::uint32_t>(WrapInto(pitchOffset * waveStep / 1024 + waveStep, cycle));
                advance.entries = static_cast<int>(byRate_.Quotient(phases));
                advance.remainder = static_cast<int>(phases) - advance.entries * rate;
            }
            entries = advance.entries;
            remainder = advance.remainder;
        };
        waveAdvance();
        // One loop for each case, so that none tests its case every sample;
        // the peak is kept only while someone reads the meter.
        const auto run = [&](auto modulatingCase, auto soundingCase, auto meteringCase) {
            for (int i = 0; i < made; ++i) {
                if constexpr (decltype(modulatingCase)::value) {
                    // Only a wrap of the phase moves the counter (which stays within -64..63 otherwise).
                    if (modulationPhase < modulationStep) {
                        StepModulation(modulationPhase, counter, position, modulationStep);
                        waveAdvance();
                    } else {
                        modulationPhase -= modulationStep;
                    }
                }
                fraction += remainder;
                index += entries;
                if (fraction >= rate) {
                    fraction -= rate;
                    ++index;
                }
                index &= 63;
                if constexpr (decltype(soundingCase)::value) {
                    // Interpolate's mix, w0 x (rate - f) + w1 x f, as w0 x rate + (w1 - w0) x f.
                    const WaveSlopes::Entry& entry = slopes[static_cast<std::size_t>(index)];
                    const int mix = entry.base + entry.slope * fraction;
                    output = levels[byRate_.Quotient(static_cast<std::uint32_t>(mix))];
                    if constexpr (decltype(meteringCase)::value) peak = std::max(peak, output);
                }
                out[i] = static_cast<std::int16_t>(output);
            }
        };
        const std::true_type yes;
        const std::false_type no;
        if (!sounding) {
            run(yes, no, no);
        } else if (Metering()) {
            modulating ? run(yes, yes, yes) : run(no, yes, yes);
        } else {
            modulating ? run(yes, yes, no) : run(no, yes, no);
        }
        wavePhase = index * rate + fraction;
    }
    modulationPhase_ = modulationPhase;
    modulationCounter_ = counter;
    modulationPosition_ = position;
    wavePhase_ = wavePhase;
    lastOutput_ = output;
    meter_.Raise(peak);
    // Inside a quiet stretch no period comes off, so this only adds up the time.
    if (modulating) modulation_.SkipSampleTime(made, sampleRate_);
    if (sounding) volume_.SkipSampleTime(made, sampleRate_);
    clock = local;
    return made;
}
