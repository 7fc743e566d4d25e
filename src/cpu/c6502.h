#pragma once

#include <cstdint>

#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "cpu/cpu_registers.h"
#include "cpu/memory_image.h"

// Where the CPU's data reads and writes go. Code, operand, pointer and vector
// fetches always read the image, and the stack is
// always image[$0100 + S]; only data accesses depend on the map.
enum class AddressMap {
    // The NSF machine:
    //   $0000-$1FFF  2 KB of RAM, image[address & $07FF] (mirrored four times)
    //   $2000-$5FFF  reads and writes go to the bus (device registers, the stub)
    //   $6000-$7FFF  reads from the image; writes go to the bus, then the image
    //   $8000-$FFFF  reads from the image; writes go only to the bus (ROM)
    // Immediate operands are data reads, so code running in $2000-$5FFF gets
    // them from the bus.
    Nsf,
    // A plain 6502 with 64 KB of RAM: every data access goes straight to the
    // image at its own address and the bus is never called. Meant for
    // stand-alone 6502 test programs, e.g. a functional-test binary assembled
    // to load at $0000 and start at $0400:
    //
    //     MemoryImage image;            // copy the binary to image.data()
    //     SomeBus bus;                  // any CBUS; it will not be called
    //     C6502 cpu(bus, image, AddressMap::Flat);
    //     CpuRegisters regs;
    //     regs.pc = 0x0400;
    //     cpu.SetRegisters(regs);
    //
    // then call Execute(1) repeatedly. Every instruction costs at most 8
    // cycles, so if PC has not moved after 9 consecutive Execute(1) calls the
    // program sits in a trap (a JMP or branch to itself); compare that PC with
    // the test's success address.
    Flat,
};

// The NMOS 6502 that runs the NSF code. It executes in slices of cycles: the
// base cost of each opcode is charged before the instruction touches memory,
// so a device that reads GetCycles() during a bus write sees a total that
// already includes that instruction. A slice that overshoots leaves a debt
// that the next Execute pays off.
class C6502 final : public CCPU {
public:
    C6502(CBUS& bus, MemoryImage& memory, AddressMap map = AddressMap::Nsf);

    void Execute(int cycles) override;
    void Reset() override;
    bool Interrupt(int kind) override;
    void GetRegisters(CpuRegisters& out) const override;
    void SetRegisters(const CpuRegisters& in) override;
    int GetCycles() const override;
    void AddCycles(int cycles) override;

private:
    template <AddressMap Map>
    void Run();
    std::uint8_t ReadBus(std::uint16_t address, std::int32_t budget);
    void WriteBus(std::uint16_t address, std::uint8_t value, std::int32_t budget);

    std::uint8_t Fetch(std::uint16_t address) const { return memory_.Fetch(address); }
    std::uint16_t FetchWord(std::uint16_t address) const;
    void Charge(int cycles) { budget_ -= cycles; }
    void Push(std::uint8_t value);
    void PushWord(std::uint16_t value);
    void EnterHandler(std::uint16_t vector, std::uint8_t pushedStatus);

    CBUS& bus_;
    MemoryImage& memory_;
    AddressMap map_;

    std::uint8_t a_ = 0;
    std::uint8_t x_ = 0;
    std::uint8_t y_ = 0;
    std::uint8_t p_ = 0x20;
    std::uint8_t s_ = 0xFF;
    std::uint16_t pc_ = 0;

    std::int32_t budget_ = 0;  // cycles left in the slice; negative = debt
    // All cycles since Reset (idle slices included) once the budget is spent:
    // the count so far is this minus the budget, so charging an instruction
    // moves only the budget.
    std::uint32_t sliceEnd_ = 0;
    bool idle_ = false;  // PC sat on a JMP to itself when Execute began
};
