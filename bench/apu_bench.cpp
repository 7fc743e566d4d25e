// Samples per second of the software APU with every channel sounding. The
// benchmark program's main() lives in another bench file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/apu.h"
#include "sound/band_limited_steps.h"
#include "support/fake_machine.h"

namespace {

struct Rig {
    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
};

constexpr int kRate = 44100;

// All five channels sounding, lengths halted, the DPCM playing its longest
// sample; the noise at `noisePeriod` ($400E).
std::unique_ptr<CAPU> AllChannels(Rig& rig, int noisePeriod) {
    for (int a = 0xC000; a <= 0xFFFF; ++a) {
        rig.memory[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(a * 37);
    }
    // Heap-allocated, as the player does: the event queues make it large.
    auto apu =
        std::make_unique<CAPU>(DeviceContext{rig.machine, rig.memory, rig.registers, rig.state, kRate});
    const int writes[][2] = {{0x4015, 0x1F}, {0x4000, 0xBF},        {0x4001, 0x00}, {0x4002, 0xFD},
                             {0x4003, 0x00}, {0x4004, 0x7F},        {0x4005, 0x00}, {0x4006, 0x40},
                             {0x4007, 0x01}, {0x4008, 0xFF},        {0x400A, 0x80}, {0x400B, 0x00},
                             {0x400C, 0x3F}, {0x400E, noisePeriod}, {0x400F, 0x00}, {0x4010, 0x0F},
                             {0x4011, 0x40}, {0x4012, 0x00},        {0x4013, 0xFF}};
    for (const auto& [address, value] : writes) apu->Write(address, value);
    return apu;
}

void Report(benchmark::State& benchState, std::int64_t samples) {
    benchState.SetItemsProcessed(samples);
    benchState.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

// One frame's worth of samples per iteration, then EndBlock as the stream
// does, and the DPCM sample restarted once it ends.
void BM_ApuNextSampleAllChannels(benchmark::State& benchState) {
    auto rig = std::make_unique<Rig>();
    const std::unique_ptr<CAPU> apu = AllChannels(*rig, 0x03);
    std::int64_t samples = 0;
    for (auto _ : benchState) {
        for (int i = 0; i < kRate / 60; ++i) benchmark::DoNotOptimize(apu->NextSample());
        apu->EndBlock();
        apu->Write(0x4015, 0x1F);
        samples += kRate / 60;
    }
    Report(benchState, samples);
}

// The same as the clean output's level changes, read out of the step
// buffer; the argument is the noise's $400E: 0 fast (its means), 8 slow
// (its steps), $80 short mode (its steps).
void BM_ApuCleanAllChannels(benchmark::State& benchState) {
    auto rig = std::make_unique<Rig>();
    const std::unique_ptr<CAPU> apu = AllChannels(*rig, static_cast<int>(benchState.range(0)));
    BandLimitedSteps steps(1024);
    std::int64_t samples = 0;
    for (auto _ : benchState) {
        apu->AddSteps(steps, kRate / 60);
        steps.Read(kRate / 60, [](double level) { benchmark::DoNotOptimize(level); });
        apu->EndBlock();
        apu->Write(0x4015, 0x1F);
        samples += kRate / 60;
    }
    Report(benchState, samples);
}
BENCHMARK(BM_ApuCleanAllChannels)->Arg(0x00)->Arg(0x08)->Arg(0x80);

// The two pulses and the DPCM alone (its fastest rate), the meters off as a
// recording renders: the exact block path (clean:0) beside the clean output
// (clean:1, its level changes read out of the step buffer unfiltered).
void BM_ApuPulsesAndDpcm(benchmark::State& benchState) {
    auto rig = std::make_unique<Rig>();
    const std::unique_ptr<CAPU> apu = AllChannels(*rig, 0x08);
    apu->Write(0x4015, 0x13);
    apu->SetMetering(false);
    const bool clean = benchState.range(0) != 0;
    BandLimitedSteps steps(1024);
    std::vector<std::int16_t> out(kRate / 60);
    std::int64_t samples = 0;
    for (auto _ : benchState) {
        if (clean) {
            apu->AddSteps(steps, kRate / 60);
            steps.Read(kRate / 60, [](double level) { benchmark::DoNotOptimize(level); });
        } else {
            apu->NextSamples(out.data(), kRate / 60);
            benchmark::DoNotOptimize(out.data());
        }
        apu->EndBlock();
        apu->Write(0x4015, 0x13);
        samples += kRate / 60;
    }
    Report(benchState, samples);
}
BENCHMARK(BM_ApuPulsesAndDpcm)->ArgName("clean")->Arg(0)->Arg(1);

BENCHMARK(BM_ApuNextSampleAllChannels);

}  // namespace
