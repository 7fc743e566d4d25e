#pragma once

#include <cstdint>
#include <string>

#include "core/machine.h"

// A machine that only answers the cycle count, which the test sets by hand:
// enough to build and time sound devices without a player.
class FakeMachine final : public CMACHINE {
public:
    int cycles = 0;

    bool Load(const std::string& /*path*/) override { return false; }
    void RunFrame() override {}
    void ResetMachine(int /*unused*/) override {}
    void SetLoaded() override {}
    void ClearLoaded() override {}
    bool IsLoaded() const override { return true; }
    int GetCpuCycles() const override { return cycles; }
    void BusWrite(std::uint16_t /*address*/, std::uint8_t /*value*/) override {}
    std::uint8_t BusRead(std::uint16_t /*address*/) override { return 0; }
};
