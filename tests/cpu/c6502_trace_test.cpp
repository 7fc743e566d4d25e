// Random byte soup run as code under both maps, in slices of random length,
// with every register state, cycle total, bus access and the final image
// folded into one hash. The hashes were recorded from the interpreter as it
// stood when this test was written: any change to what an instruction does,
// what it costs, when it touches the bus or where its slice ends changes
// them. Random code reaches every opcode, decimal mode, BRK/RTI/PLP with any
// status byte, page crossings and stack wraps.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "cpu/bus.h"
#include "cpu/c6502.h"
#include "cpu/memory_image.h"

namespace {

class Fnv1a {
public:
    void Add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash_ = (hash_ ^ (value & 0xFF)) * 0x100000001B3ull;
            value >>= 8;
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Answers reads with a byte made of the address and the cycle total, so a
// read at another moment or address shows; every access goes into the hash.
class HashingBus final : public CBUS {
public:
    explicit HashingBus(Fnv1a& hash) : hash_(hash) {}

    void BusWrite(std::uint16_t address, std::uint8_t value) override {
        hash_.Add(0x10000000ull | (address << 8) | value);
        hash_.Add(static_cast<std::uint32_t>(cpu->GetCycles()));
    }
    std::uint8_t BusRead(std::uint16_t address) override {
        const auto cycles = static_cast<std::uint32_t>(cpu->GetCycles());
        hash_.Add(0x20000000ull | address);
        hash_.Add(cycles);
        return static_cast<std::uint8_t>((address ^ (address >> 8)) + cycles * 7);
    }

    const CCPU* cpu = nullptr;

private:
    Fnv1a& hash_;
};

std::uint64_t RunSoup(AddressMap map, std::uint32_t seed) {
    std::mt19937 random(seed);
    Fnv1a hash;
    HashingBus bus(hash);
    auto image = std::make_unique<MemoryImage>();
    for (std::size_t a = 0; a < MemoryImage::kSize; ++a) {
        (*image)[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(random());
    }
    C6502 cpu(bus, *image, map);
    bus.cpu = &cpu;
    cpu.Reset();
    for (int slice = 0; slice < 4000; ++slice) {
        if (slice % 500 == 0) {
            // A fresh start somewhere else, with any status byte.
            CpuRegisters regs;
            regs.a = static_cast<std::uint8_t>(random());
            regs.x = static_cast<std::uint8_t>(random());
            regs.y = static_cast<std::uint8_t>(random());
            regs.p = static_cast<std::uint8_t>(random());
            regs.s = static_cast<std::uint8_t>(random());
            regs.pc = static_cast<std::uint16_t>(random());
            cpu.SetRegisters(regs);
        }
        if (slice % 97 == 13) cpu.Interrupt(1 + static_cast<int>(random() % 2));
        if (slice % 89 == 7) cpu.AddCycles(static_cast<int>(random() % 5));
        cpu.Execute(1 + static_cast<int>(random() % 60));
        CpuRegisters regs;
        cpu.GetRegisters(regs);
        hash.Add((static_cast<std::uint64_t>(regs.pc) << 40) | (static_cast<std::uint64_t>(regs.s) << 32) |
                 (static_cast<std::uint64_t>(regs.p) << 24) | (regs.y << 16) | (regs.x << 8) | regs.a);
        hash.Add(static_cast<std::uint32_t>(cpu.GetCycles()));
    }
    for (std::size_t a = 0; a < MemoryImage::kSize; ++a) hash.Add((*image)[static_cast<std::uint16_t>(a)]);
    return hash.Value();
}

TEST(C6502Trace, RandomProgramsRunAsRecorded) {
    struct Case {
        AddressMap map;
        std::uint32_t seed;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {AddressMap::Nsf, 1, 0x8E268376504FBDC4ull},  {AddressMap::Nsf, 2, 0xECAD48B50CBDABBEull},
        {AddressMap::Nsf, 3, 0xB53F3F4BAB5FA2E7ull},  {AddressMap::Flat, 1, 0x67C66141471C78AAull},
        {AddressMap::Flat, 2, 0xE13463350BC6C5E2ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSoup(c.map, c.seed), c.hash)
            << (c.map == AddressMap::Nsf ? "NSF" : "flat") << " map, seed " << c.seed;
    }
}

}  // namespace
