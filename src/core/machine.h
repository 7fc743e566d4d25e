#pragma once

#include <string>

#include "cpu/bus.h"
#include "sound/cycle_source.h"

// The emulated machine as the CPU, the main loop and the windows see it.
class CMACHINE : public CBUS, public CycleSource {
public:
    virtual ~CMACHINE() = default;

    virtual bool Load(const std::string& path) = 0;
    // One 1/60 s frame; returns at once when nothing is loaded.
    virtual void RunFrame() = 0;
    // The argument is ignored.
    virtual void ResetMachine(int unused = 0) = 0;
    virtual void SetLoaded() = 0;
    virtual void ClearLoaded() = 0;
    virtual bool IsLoaded() const = 0;
};
