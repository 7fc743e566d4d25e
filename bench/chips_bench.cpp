// Samples per second of each software expansion chip with every channel
// sounding, and the real-time factor at 44100 Hz. The benchmark program's
// main() lives in another bench file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chips/fds.h"
#include "chips/fme7.h"
#include "chips/mmc5.h"
#include "chips/n106.h"
#include "chips/vrc6.h"
#include "support/fake_machine.h"

namespace {

constexpr int kRate = 44100;

struct Rig {
    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
};

using Writes = std::vector<std::pair<int, int>>;

Writes Vrc6AllChannels() {
    return {{0x9000, 0x7F}, {0x9001, 0xFF}, {0x9002, 0x01}, {0xA000, 0x3F}, {0xA001, 0x00},
            {0xA002, 0x01}, {0xB000, 42},   {0xB001, 0x2C}, {0xB002, 0x01}};
}

// A sine-like table, a modulation table of mixed codes, modulation running.
Writes FdsModulatedWave() {
    Writes writes = {{0x4089, 0x80}};
    for (int i = 0; i < 64; ++i) writes.emplace_back(0x4040 + i, i < 32 ? i * 2 : 127 - i * 2);
    writes.insert(writes.end(),
                  {{0x4089, 0x00}, {0x4080, 0xA0}, {0x4082, 0x00}, {0x4083, 0x02}, {0x4087, 0x80}});
    for (int i = 0; i < 32; ++i) writes.emplace_back(0x4088, i % 8);
    writes.insert(writes.end(), {{0x4084, 0xA0}, {0x4086, 0x40}, {0x4087, 0x00}});
    return writes;
}

Writes Mmc5AllChannels() {
    return {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x00},
            {0x5004, 0x7F}, {0x5006, 0x80}, {0x5007, 0x01}};
}

// All eight channels on a 32-sample wave.
Writes N106AllChannels() {
    Writes writes = {{0xF800, 0x80}};
    for (int i = 0; i < 16; ++i) writes.emplace_back(0x4800, i < 8 ? 0xFF : 0x11);
    for (int c = 0; c < 8; ++c) {
        const int frequency = 0x1000 + 0x300 * c;
        writes.insert(writes.end(), {{0xF800, 0x80 | (0x40 + 8 * c)},
                                     {0x4800, frequency & 0xFF},
                                     {0x4800, 0},
                                     {0x4800, frequency >> 8},
                                     {0x4800, 0},
                                     {0x4800, 0xE0},
                                     {0x4800, 0},
                                     {0x4800, 0},
                                     {0x4800, c == 7 ? 0x7F : 0x0F}});
    }
    return writes;
}

// Tones on A, B and C; C follows a repeating envelope.
Writes Fme7AllChannels() {
    Writes writes;
    const int registers[][2] = {{0, 0xFD}, {1, 0x01},  {2, 0x40},  {3, 0x01},  {4, 0x90}, {5, 0x00}, {8, 15},
                                {9, 15},   {10, 0x10}, {11, 0x02}, {12, 0x00}, {13, 14},  {7, 0x38}};
    for (const auto& [reg, value] : registers) {
        writes.emplace_back(0xC000, reg);
        writes.emplace_back(0xE000, value);
    }
    return writes;
}

// One frame's worth of samples per iteration, then EndBlock as the stream does.
template <class Device>
void RunChip(benchmark::State& benchState, const Writes& writes) {
    auto rig = std::make_unique<Rig>();
    // Heap-allocated, as the player does: the write queues make it large.
    auto device =
        std::make_unique<Device>(DeviceContext{rig->machine, rig->memory, rig->registers, rig->state, kRate});
    for (const auto& [address, value] : writes) device->Write(address, value);

    std::int64_t samples = 0;
    for (auto _ : benchState) {
        for (int i = 0; i < kRate / 60; ++i) benchmark::DoNotOptimize(device->NextSample());
        device->EndBlock();
        samples += kRate / 60;
    }
    benchState.SetItemsProcessed(samples);
    benchState.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

void BM_Vrc6AllChannels(benchmark::State& state) {
    RunChip<CVRC6>(state, Vrc6AllChannels());
}
void BM_FdsModulated(benchmark::State& state) {
    RunChip<CFDS>(state, FdsModulatedWave());
}
void BM_Mmc5AllChannels(benchmark::State& state) {
    RunChip<CMMC5>(state, Mmc5AllChannels());
}
void BM_N106EightChannels(benchmark::State& state) {
    RunChip<CN106>(state, N106AllChannels());
}
void BM_Fme7AllChannels(benchmark::State& state) {
    RunChip<CFME7>(state, Fme7AllChannels());
}

BENCHMARK(BM_Vrc6AllChannels);
BENCHMARK(BM_FdsModulated);
BENCHMARK(BM_Mmc5AllChannels);
BENCHMARK(BM_N106EightChannels);
BENCHMARK(BM_Fme7AllChannels);

}  // namespace
