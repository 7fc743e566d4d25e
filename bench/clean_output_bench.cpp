// The clean output's core: one band-limited step (each way of adding its
// taps), steps with runs of changes behind them, a block of levels given
// directly, and reading a block through the output filter. Steps and
// samples per second; callgrind on this program (--benchmark_filter) gives
// the instructions of each.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sound/band_limited_steps.h"
#include "sound/output_filter.h"
#include "sound/step_kernel.h"
#include "sound/step_track.h"

namespace {

constexpr int kBlock = 1024;
constexpr int kRate = 44100;

struct Step {
    int sample;
    int phase;
    int delta;
};

// Steps spread over a block at random times, noise-like sizes.
std::vector<Step> RandomSteps(int count) {
    std::mt19937 random(20);
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        steps.push_back({static_cast<int>(random() % kBlock),
                         static_cast<int>(random() % BandLimitedSteps::kPhases),
                         static_cast<int>(random() % 8192) - 4096});
    }
    return steps;
}

// A block's worth of steps into the buffer, then the block read past.
void StepsThroughTheBuffer(benchmark::State& state) {
    BandLimitedSteps buffer(kBlock);
    const std::vector<Step> steps = RandomSteps(kBlock);
    for (auto _ : state) {
        for (const Step& s : steps) buffer.AddStep(s.sample, s.phase, s.delta);
        buffer.Skip(kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(StepsThroughTheBuffer);

// A step with a run of plain changes behind it every 19 samples (the MMC5
// pulse's sag between its wave steps), then the block read past; items are samples.
void StepsAndRunsThroughTheBuffer(benchmark::State& state) {
    constexpr int kStretch = 19;
    BandLimitedSteps buffer(kBlock);
    std::array<std::int32_t, BandLimitedSteps::kStepRun> run{};
    run.fill(-32 * (1 << BandLimitedSteps::kUnitShift));
    const std::vector<Step> steps = RandomSteps(kBlock / kStretch - 1);
    for (auto _ : state) {
        int sample = 0;
        for (const Step& s : steps) {
            buffer.AddStepAndRun(sample, s.phase, s.delta, run.data(), kStretch);
            sample += kStretch;
        }
        buffer.Skip(kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(StepsAndRunsThroughTheBuffer);

// One variant of adding a step's taps, alone.
void StepKernel(benchmark::State& state, AddKernelFunction* add) {
    std::vector<std::int32_t> buffer(kBlock + kStepKernelTaps, 0);
    alignas(32) std::array<std::int32_t, kStepKernelTaps> kernel{};
    kernel.fill(300);
    const std::vector<Step> steps = RandomSteps(kBlock);
    for (auto _ : state) {
        for (const Step& s : steps) add(buffer.data() + s.sample, kernel.data(), s.delta);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK_CAPTURE(StepKernel, portable, &AddKernelPortable);
BENCHMARK_CAPTURE(StepKernel, avx2, HasAvx2() ? &AddKernelAvx2 : &AddKernelPortable);

// A smooth device's block of levels, as the default AddSteps gives them.
void DirectLevels(benchmark::State& state) {
    BandLimitedSteps buffer(kBlock);
    StepTrack track;
    std::vector<std::int16_t> levels(kBlock);
    std::mt19937 random(3);
    for (auto& level : levels) level = static_cast<std::int16_t>(random() % 20000);
    for (auto _ : state) {
        track.DirectLevels(buffer, 0, levels.data(), kBlock);
        buffer.Skip(kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(DirectLevels);

// A block of changes read through the filter, as CleanOutput::Mix does:
// changes in every block (in silence the filter rests and costs nearly
// nothing), then the buffer cleared past them.
void ReadFiltered(benchmark::State& state, OutputFilterKind kind) {
    BandLimitedSteps buffer(kBlock);
    OutputFilter filter(kind, kRate);
    std::vector<std::int16_t> out(kBlock);
    std::vector<std::int32_t> changes(kBlock);
    std::mt19937 random(8);
    for (auto& change : changes) change = static_cast<int>(random() % 20001) - 10000;
    for (auto _ : state) {
        filter.Run(changes.data(), 1.0 / (1 << BandLimitedSteps::kUnitShift), out.data(), kBlock);
        buffer.Skip(kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK_CAPTURE(ReadFiltered, famicom, OutputFilterKind::kFamicom);
BENCHMARK_CAPTURE(ReadFiltered, nes, OutputFilterKind::kNes);

}  // namespace
