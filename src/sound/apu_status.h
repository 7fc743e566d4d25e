#pragma once

#include <array>
#include <cstdint>

#include "sound/device_context.h"

// What $4015 reads: enable flags and length counters kept at write time and
// counted down once per video frame, independent of the synthesis, plus the
// DPCM active and interrupt flags.
class ApuStatus {
public:
    // Immediate effect of a register write; `registers` already holds it.
    void OnWrite(int address, std::uint8_t value, const ApuRegisterFile& registers);
    void EndFrame(const ApuRegisterFile& registers);
    std::uint8_t Read() const;
    // The DPCM byte timer; true when it raises the interrupt.
    bool ClockDmc(const ApuRegisterFile& registers);

    bool DpcmActive() const { return dpcmActive_; }

private:
    std::array<bool, 5> enabled_{};  // pulse 1, pulse 2, triangle, noise, DPCM
    std::array<int, 4> length_{};    // may run below 0; only > 0 counts
    int triangleLinear_ = 0;
    bool dpcmActive_ = false;
    bool dpcmInterrupt_ = false;
    int dpcmBits_ = 0;
    int dpcmTimer_ = 0;
};
