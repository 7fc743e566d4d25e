/*
 * Answers status reads from a small model of its own: register writes load counters and flags,
 * frame ends and DPCM clocks run them down, and the read combines them without changing anything.
 * Halt, loop and rate bits are not stored here but looked up in the register mirror at each tick,
 * so a later write takes effect at the next one.
 */
#include "sound/apu_status.h"

#include "sound/apu_tables.h"

namespace {
std::uint8_t Register(const ApuRegisterFile& registers, int address) {
    return registers[address - 0x4000];
}

// The DPCM timer is meant to be clocked once per scanline, 262 x 60 times a
// second, and counts bits at the $4010 rate.
constexpr int kClocksPerSecond = 15720;
}  // namespace

void ApuStatus::OnWrite(int address, std::uint8_t value, const ApuRegisterFile& registers) {
    // Looked up for every address but used by four; an 8-bit value shifted by 3 stays within the
    // 32 entries.
    const int length = apu::kLengthTable[value >> 3];
    switch (address) {
        case 0x4003:
            length_[0] = length;
            break;
        case 0x4007:
            length_[1] = length;
            break;
        case 0x400B:
            length_[2] = length;
            break;
        case 0x400F:
            length_[3] = length;
            break;
        case 0x4008:
            triangleLinear_ = value & 0x7F;
            break;
        case 0x4012:
        case 0x4013:
            // Either write recomputes the count from the mirror: a $4013 value of 2 gives 264
            // bits.
            dpcmBits_ = Register(registers, 0x4013) * 128 + 8;
            break;
        case 0x4015:
            for (int channel = 0; channel < 5; ++channel) enabled_[channel] = ((value >> channel) & 1) != 0;
            if ((value & 0x10) != 0) dpcmActive_ = true;
            dpcmInterrupt_ = false;
            break;
        default:
            break;
    }
}

// Halt bits from the register mirror, as last written.
void ApuStatus::EndFrame(const ApuRegisterFile& registers) {
    if ((Register(registers, 0x4000) & 0x20) == 0) --length_[0];
    if ((Register(registers, 0x4004) & 0x20) == 0) --length_[1];
    if ((Register(registers, 0x4008) & 0x80) == 0) {
        --length_[2];
        // A linear load of 127 stays above 0 for 31 unhalted frames and reaches -1 on the 32nd.
        triangleLinear_ -= 4;
    }
    if ((Register(registers, 0x400C) & 0x20) == 0) --length_[3];
}

std::uint8_t ApuStatus::Read() const {
    int status = 0;
    // Disabling leaves the length counting, so enabling again shows whatever remains.
    if (enabled_[0] && length_[0] > 0) status |= 0x01;
    if (enabled_[1] && length_[1] > 0) status |= 0x02;
    if (enabled_[2] && length_[2] > 0 && triangleLinear_ > 0) status |= 0x04;
    if (enabled_[3] && length_[3] > 0) status |= 0x08;
    if (enabled_[4] && dpcmActive_) status |= 0x10;
    if (dpcmInterrupt_) status |= 0x80;
    return static_cast<std::uint8_t>(status);
}

bool ApuStatus::ClockDmc(const ApuRegisterFile& registers) {
    if (!dpcmActive_) return false;
    const int control = Register(registers, 0x4010);
    dpcmTimer_ -= apu::kDpcmRateTable[control & 0x0F];
    // One pass per bit due, with the remainder carried over: from 0, rate 33144 takes three passes
    // and leaves 14016.
    while (dpcmTimer_ < 0) {
        dpcmTimer_ += kClocksPerSecond;
        --dpcmBits_;
        const bool looping = (control & 0x40) != 0;
        if (dpcmBits_ == 0 && !looping) {
            dpcmActive_ = false;
            if ((control & 0x80) != 0) {
                dpcmInterrupt_ = true;
                return true;
            }
        }
    }
    return false;
}
