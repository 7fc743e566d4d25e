#pragma once

// The CPU's running cycle total, the clock that sound devices stamp register
// writes with. Devices see only this, not the whole machine.
class CycleSource {
public:
    virtual ~CycleSource() = default;
    virtual int GetCpuCycles() const = 0;
};
