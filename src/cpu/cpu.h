#pragma once

#include "cpu/cpu_registers.h"

// The processor as the player drives it: load registers, run a slice of
// cycles, read the registers back.
class CCPU {
public:
    virtual ~CCPU() = default;

    // Runs at least `cycles` cycles of instructions; overshoot is carried as debt.
    virtual void Execute(int cycles) = 0;
    virtual void Reset() = 0;
    // kind 1 = IRQ (honours I), kind 2 = NMI; anything else is refused.
    virtual bool Interrupt(int kind) = 0;
    virtual void GetRegisters(CpuRegisters& out) const = 0;
    // Also clears the idle flag so the next Execute runs from the new PC.
    virtual void SetRegisters(const CpuRegisters& in) = 0;
    // Running cycle total since the last Reset (wraps at 32 bits).
    virtual int GetCycles() const = 0;
    // A stall: total += cycles, budget -= cycles.
    virtual void AddCycles(int cycles) = 0;
};
