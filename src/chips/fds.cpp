#include "chips/fds.h"

#include "sound/sample_loop.h"

namespace {

// Counter change for each 3-bit modulation code; code 4 resets the counter instead.
constexpr std::array<int, 8> kModulationSteps = {0, 1, 2, 4, 0, -4, -2, -1};
constexpr int kResetCode = 4;
// $4089 bits 0-1: output x factor / 30.
constexpr std::array<int, 4> kMasterVolume = {30, 20, 15, 12};
// The CPU clock / 16: wave and modulation steps per unit of frequency, times 4096.
constexpr int kStepClock = 111860;
constexpr int kOutputFull = 8192;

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
    : machine_(context.machine),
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
    const std::uint32_t now = chips::CpuCycles(machine_);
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
    const std::uint32_t now = chips::CpuCycles(machine_);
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
        if (waveWriteEnabled_) wave_[address - 0x4040] = static_cast<std::uint8_t>(value & 0x3F);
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

int CFDS::PitchOffset() {
    if (modulationHalted_) return 0;

    modulationPhase_ -= modulationFrequency_ * kStepClock / 4096;
    while (modulationPhase_ < 0) {
        modulationPhase_ += sampleRate_;
        const int code = modulationTable_[modulationPosition_];
        modulationCounter_ = code == kResetCode ? 0 : modulationCounter_ + kModulationSteps[code];
        modulationPosition_ = (modulationPosition_ + 1) & 63;
    }
    // Back into -64..63 (a 7-bit counter wraps).
    modulationCounter_ = WrapInto(modulationCounter_ + 64, 128) - 64;

    int offset =
        modulation_.StepSampleTime(sampleRate_, FdsEnvelope::kModulationCeiling) * modulationCounter_;
    if (offset < -1024) offset += 4096;
    return offset;
}

int CFDS::WaveValue(int pitchOffset) {
    const int cycle = 64 * sampleRate_;
    const int step = waveFrequency_ * kStepClock / 4096;
    wavePhase_ = WrapInto(pitchOffset * step / 1024 + cycle + wavePhase_ + step, cycle);

    // Linear interpolation between neighbouring table entries.
    const auto phase = static_cast<std::uint32_t>(wavePhase_);
    const std::uint32_t index = byRate_.Quotient(phase);
    const auto fraction = static_cast<int>(byRate_.Remainder(phase, index));
    const int mix = wave_[index] * (sampleRate_ - fraction) + wave_[(index + 1) & 63] * fraction;
    return static_cast<int>(byRate_.Quotient(static_cast<std::uint32_t>(mix)));
}

std::int16_t CFDS::NextSample() {
    queue_.Advance([this](const PendingWrite& write) { Apply(write); });
    const int waveValue = WaveValue(PitchOffset());

    // While the table is open for writing (or muted) the output holds still.
    if (!waveWriteEnabled_ && enabled_) {
        const int gain = volume_.StepSampleTime(sampleRate_, FdsEnvelope::kVolumeCeiling);
        const int out = (gain * (waveValue - 32) * kOutputFull / 31) / 32;
        lastOutput_ = out * masterVolume_ / 30;
    }
    meter_.Raise(lastOutput_);
    return static_cast<std::int16_t>(lastOutput_);  // -8456 to 8192
}

void CFDS::EndBlock() {
    queue_.Resync(chips::CpuCycles(machine_), [this](const PendingWrite& write) { Apply(write); });
}

void CFDS::SetChannelEnabled(int channel, bool enabled) {
    if (channel == 0) enabled_ = enabled;
}

int CFDS::TakeLevel(int channel) {
    return channel == 0 ? meter_.Take(kOutputFull) : 0;
}

void CFDS::NextSamples(std::int16_t* out, int count) {
    FillFromNextSample(*this, out, count);
}
