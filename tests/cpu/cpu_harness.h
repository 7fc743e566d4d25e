#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include "cpu/bus.h"
#include "cpu/c6502.h"
#include "cpu/cpu_registers.h"
#include "cpu/memory_image.h"

// A bus that logs every access, stamped with the CPU's cycle total at the
// moment of the call, and answers every read with `readValue`.
class RecordingBus final : public CBUS {
public:
    struct Access {
        std::uint16_t address;
        std::uint8_t value;
        int cycles;
        friend bool operator==(const Access&, const Access&) = default;
    };

    void BusWrite(std::uint16_t address, std::uint8_t value) override {
        writes.push_back({address, value, Stamp()});
    }
    std::uint8_t BusRead(std::uint16_t address) override {
        reads.push_back({address, readValue, Stamp()});
        return readValue;
    }

    const CCPU* clock = nullptr;
    std::uint8_t readValue = 0;
    std::vector<Access> writes;
    std::vector<Access> reads;

private:
    int Stamp() const { return clock ? clock->GetCycles() : 0; }
};

// A CPU with its own image and recording bus.
class TestMachine {
public:
    static constexpr std::uint8_t kC = 0x01, kZ = 0x02, kI = 0x04, kD = 0x08, kB = 0x10, kU = 0x20, kV = 0x40,
                                  kN = 0x80;

    explicit TestMachine(AddressMap map = AddressMap::Nsf)
        : image_(std::make_unique<MemoryImage>()), cpu_(std::make_unique<C6502>(bus, *image_, map)) {
        bus.clock = cpu_.get();
    }

    MemoryImage& image() { return *image_; }
    C6502& cpu() { return *cpu_; }

    void Load(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) (*image_)[address++] = b;
    }
    void LoadWord(std::uint16_t address, std::uint16_t word) {
        Load(address, {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)});
    }

    void Start(CpuRegisters regs) { cpu_->SetRegisters(regs); }
    void Start(std::uint16_t pc) {
        CpuRegisters regs;
        regs.pc = pc;
        Start(regs);
    }

    CpuRegisters Registers() const {
        CpuRegisters regs;
        cpu_->GetRegisters(regs);
        return regs;
    }

    // Runs exactly one instruction and returns the cycles it cost. Each
    // instruction leaves a debt of (cost - 1) when given a budget of 1, so
    // paying that debt back first gives the next instruction a budget of 1.
    int Step() {
        const int before = cpu_->GetCycles();
        cpu_->Execute(debt_ + 1);
        const int cost = cpu_->GetCycles() - before;
        debt_ = cost - 1;
        return cost;
    }

    // Runs until PC stays put over more instruction slots than any single
    // instruction needs (a JMP or branch to itself) and returns that PC, or
    // gives up after `maxSteps` calls.
    std::uint16_t RunToTrap(int maxSteps) {
        std::uint16_t last = Registers().pc;
        int still = 0;
        for (int i = 0; i < maxSteps && still <= 8; ++i) {
            cpu_->Execute(1);
            const std::uint16_t pc = Registers().pc;
            still = (pc == last) ? still + 1 : 0;
            last = pc;
        }
        return last;
    }

    RecordingBus bus;

private:
    std::unique_ptr<MemoryImage> image_;
    std::unique_ptr<C6502> cpu_;
    int debt_ = 0;
};

inline void PrintTo(const CpuRegisters& r, std::ostream* os) {
    const auto hex = [os](unsigned v, int width) {
        const char* digits = "0123456789ABCDEF";
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) *os << digits[(v >> shift) & 0xF];
    };
    *os << "{A=$";
    hex(r.a, 2);
    *os << " X=$";
    hex(r.x, 2);
    *os << " Y=$";
    hex(r.y, 2);
    *os << " P=$";
    hex(r.p, 2);
    *os << " S=$";
    hex(r.s, 2);
    *os << " PC=$";
    hex(r.pc, 4);
    *os << "}";
}
