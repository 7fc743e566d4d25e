// Samples per second of each software expansion chip with every channel
// sounding, and the real-time factor at 44100 Hz: one sample at a time, and
// for the Namco 106, FME-7 and VRC6 also through the run loops the player
// takes (NextSamples for the exact output, AddSteps for the clean one), the
// FME-7 and VRC6 also with their registers written again every frame. The
// benchmark program's main() lives in another bench file.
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
#include "sound/band_limited_steps.h"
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

// Tones on A, B and C; C follows a repeating envelope (register 13 starts
// it, so `withShape` false leaves it running).
Writes Fme7AllChannels(bool withShape = true) {
    Writes writes;
    const int registers[][2] = {{0, 0xFD}, {1, 0x01},  {2, 0x40},  {3, 0x01},  {4, 0x90}, {5, 0x00}, {8, 15},
                                {9, 15},   {10, 0x10}, {11, 0x02}, {12, 0x00}, {13, 14},  {7, 0x38}};
    for (const auto& [reg, value] : registers) {
        if (reg == 13 && !withShape) continue;
        writes.emplace_back(0xC000, reg);
        writes.emplace_back(0xE000, value);
    }
    return writes;
}

enum class Path { kOneSample, kBlocks, kClean };

// One frame's worth of samples per iteration, then EndBlock as the stream
// does. `eachFrame` is written again every frame, spread over it, as a
// tune's PLAY routine writes its registers whether they change or not.
template <class Device>
void RunChip(benchmark::State& benchState, const Writes& writes, Path path = Path::kOneSample,
             const Writes& eachFrame = {}) {
    auto rig = std::make_unique<Rig>();
    // Heap-allocated, as the player does: the write queues make it large.
    auto device =
        std::make_unique<Device>(DeviceContext{rig->machine, rig->memory, rig->registers, rig->state, kRate});
    for (const auto& [address, value] : writes) device->Write(address, value);

    constexpr int kFrame = kRate / 60;
    constexpr int kFrameCycles = 29781;
    std::vector<std::int16_t> out(kFrame);
    BandLimitedSteps steps(kFrame);
    std::int64_t samples = 0;
    int frameStart = 0;
    for (auto _ : benchState) {
        for (std::size_t i = 0; i < eachFrame.size(); ++i) {
            rig->machine.cycles = frameStart + static_cast<int>(i * kFrameCycles / eachFrame.size());
            device->Write(eachFrame[i].first, eachFrame[i].second);
        }
        if (!eachFrame.empty()) {
            frameStart = (frameStart + kFrameCycles) % (1 << 28);  // wraps now and then, as the stamps do
            rig->machine.cycles = frameStart;
        }
        if (path == Path::kOneSample) {
            for (int i = 0; i < kFrame; ++i) benchmark::DoNotOptimize(device->NextSample());
        } else if (path == Path::kBlocks) {
            device->NextSamples(out.data(), kFrame);
            benchmark::DoNotOptimize(out.data());
        } else {
            device->AddSteps(steps, kFrame);
            steps.Read(kFrame, [](double level) { benchmark::DoNotOptimize(level); });
        }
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

void BM_Vrc6AllChannelsBlocks(benchmark::State& state) {
    RunChip<CVRC6>(state, Vrc6AllChannels(), Path::kBlocks);
}
void BM_Vrc6AllChannelsClean(benchmark::State& state) {
    RunChip<CVRC6>(state, Vrc6AllChannels(), Path::kClean);
}
void BM_N106EightChannelsBlocks(benchmark::State& state) {
    RunChip<CN106>(state, N106AllChannels(), Path::kBlocks);
}
void BM_N106EightChannelsClean(benchmark::State& state) {
    RunChip<CN106>(state, N106AllChannels(), Path::kClean);
}
void BM_Fme7AllChannelsBlocks(benchmark::State& state) {
    RunChip<CFME7>(state, Fme7AllChannels(), Path::kBlocks);
}
void BM_Fme7AllChannelsClean(benchmark::State& state) {
    RunChip<CFME7>(state, Fme7AllChannels(), Path::kClean);
}
void BM_Vrc6RewrittenBlocks(benchmark::State& state) {
    RunChip<CVRC6>(state, Vrc6AllChannels(), Path::kBlocks, Vrc6AllChannels());
}
void BM_Vrc6RewrittenClean(benchmark::State& state) {
    RunChip<CVRC6>(state, Vrc6AllChannels(), Path::kClean, Vrc6AllChannels());
}
void BM_Fme7RewrittenBlocks(benchmark::State& state) {
    RunChip<CFME7>(state, Fme7AllChannels(), Path::kBlocks, Fme7AllChannels(false));
}
void BM_Fme7RewrittenClean(benchmark::State& state) {
    RunChip<CFME7>(state, Fme7AllChannels(), Path::kClean, Fme7AllChannels(false));
}
// Every byte again each frame, the wave too: stores of what the RAM holds.
void BM_N106RewrittenBlocks(benchmark::State& state) {
    RunChip<CN106>(state, N106AllChannels(), Path::kBlocks, N106AllChannels());
}
void BM_N106RewrittenClean(benchmark::State& state) {
    RunChip<CN106>(state, N106AllChannels(), Path::kClean, N106AllChannels());
}

BENCHMARK(BM_Vrc6AllChannels);
BENCHMARK(BM_FdsModulated);
BENCHMARK(BM_Mmc5AllChannels);
BENCHMARK(BM_N106EightChannels);
BENCHMARK(BM_Fme7AllChannels);
BENCHMARK(BM_Vrc6AllChannelsBlocks);
BENCHMARK(BM_Vrc6AllChannelsClean);
BENCHMARK(BM_N106EightChannelsBlocks);
BENCHMARK(BM_N106EightChannelsClean);
BENCHMARK(BM_Fme7AllChannelsBlocks);
BENCHMARK(BM_Fme7AllChannelsClean);
BENCHMARK(BM_Vrc6RewrittenBlocks);
BENCHMARK(BM_Vrc6RewrittenClean);
BENCHMARK(BM_Fme7RewrittenBlocks);
BENCHMARK(BM_Fme7RewrittenClean);
BENCHMARK(BM_N106RewrittenBlocks);
BENCHMARK(BM_N106RewrittenClean);

}  // namespace
