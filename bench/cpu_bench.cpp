// Instruction throughput of the 6502 core, one frame (27 x 1140 cycles) per
// iteration. The benchmark program's main() lives in another bench file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "cpu/bus.h"
#include "cpu/c6502.h"
#include "cpu/memory_image.h"

namespace {

constexpr int kSlices = 27;
constexpr int kSliceCycles = 1140;

class SinkBus final : public CBUS {
public:
    void BusWrite(std::uint16_t, std::uint8_t value) override { last_ = value; }
    std::uint8_t BusRead(std::uint16_t) override { return last_; }

private:
    std::uint8_t last_ = 0;
};

struct Machine {
    std::unique_ptr<MemoryImage> image = std::make_unique<MemoryImage>();
    SinkBus bus;
    C6502 cpu{bus, *image};

    void Load(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) (*image)[address++] = b;
    }
};

// A driver-like loop of 8 instructions, 29 cycles, with one APU write:
//   INX; TXA; ADC $10; STA $11; LDA $0300,X; STA $4000; DEC $12; JMP $8000
constexpr int kLoopInstructions = 8;
constexpr int kLoopCycles = 2 + 2 + 3 + 3 + 4 + 4 + 5 + 3;

void BM_BusyLoop(benchmark::State& state) {
    Machine m;
    m.Load(0x8000, {0xE8, 0x8A, 0x65, 0x10, 0x85, 0x11, 0xBD, 0x00, 0x03, 0x8D, 0x00, 0x40, 0xC6, 0x12, 0x4C,
                    0x00, 0x80});
    CpuRegisters regs;
    regs.pc = 0x8000;
    m.cpu.SetRegisters(regs);
    for (auto _ : state) {
        for (int i = 0; i < kSlices; ++i) m.cpu.Execute(kSliceCycles);
    }
    benchmark::DoNotOptimize(m.cpu.GetCycles());
    const auto cycles = static_cast<std::int64_t>(state.iterations()) * kSlices * kSliceCycles;
    state.SetItemsProcessed(cycles * kLoopInstructions / kLoopCycles);
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyLoop);

// A frame after PLAY has returned to the stub's JMP to itself.
void BM_IdleFrame(benchmark::State& state) {
    Machine m;
    m.Load(0x4109, {0x4C, 0x09, 0x41});
    CpuRegisters regs;
    regs.pc = 0x4109;
    m.cpu.SetRegisters(regs);
    for (auto _ : state) {
        for (int i = 0; i < kSlices; ++i) m.cpu.Execute(kSliceCycles);
    }
    benchmark::DoNotOptimize(m.cpu.GetCycles());
}
BENCHMARK(BM_IdleFrame);

}  // namespace
