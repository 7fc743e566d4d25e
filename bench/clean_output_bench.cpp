// The clean output's core: one band-limited step (each way of adding its
// taps), steps with runs of changes behind them, a block of levels given
// directly, fast noise's means (each way), the triangle's line and its
// corners, and reading a block through the output filter. Steps and
// samples per second; callgrind on this program (--benchmark_filter) gives
// the instructions of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "sound/apu_noise_means.h"
#include "sound/apu_tables.h"
#include "sound/apu_triangle_ramp.h"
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

// A block of fast noise's means at volume 15, for the noise's $400E period
// (0: ten steps a sample, 3: 1.3), added as changes.
using AddNoiseMeans = void(const NoiseMeanWalk&, NoiseMeanState&, std::int32_t*, int);
void NoiseMeans(benchmark::State& state, AddNoiseMeans* add) {
    const int stepRate = apu::kNoiseRateTable[static_cast<std::size_t>(state.range(0))];
    const NoiseMeanWalk walk{kRate, stepRate / kRate, stepRate % kRate,
                             static_cast<float>(15 / (16.0 * stepRate))};
    NoiseMeanState at{0, 1, 0, 0};
    std::vector<std::int32_t> changes(kBlock);
    for (auto _ : state) {
        add(walk, at, changes.data(), kBlock);
        benchmark::DoNotOptimize(changes.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK_CAPTURE(NoiseMeans, portable, &AddNoiseMeansPortable)->Arg(0)->Arg(3);
BENCHMARK_CAPTURE(NoiseMeans, avx2, HasAvx2() ? &AddNoiseMeansAvx2 : &AddNoiseMeansPortable)->Arg(0)->Arg(3);

// The triangle's line through a block at 523 Hz (C5; 96 * 523 phase a
// sample): a slope each sample and a corner twice a period; with the
// argument above 0, a DPCM sample playing under it changes its loudness
// every that many samples.
void TriangleLine(benchmark::State& state) {
    BandLimitedSteps buffer(kBlock);
    TriangleRamp line(kRate);
    constexpr int kPerSample = 96 * 523;
    const auto every = static_cast<int>(state.range(0));
    std::int64_t place = line.PlaceOf(0, 0, kPerSample);
    line.Start(buffer, 0, place, 16384, 0);
    int scale = 16384;
    for (auto _ : state) {
        for (int from = 0; from < kBlock;) {
            const int n = every > 0 ? std::min(every, kBlock - from) : kBlock;
            line.Run(buffer, from, n, place, kPerSample, scale);
            place = TriangleRamp::PlaceAfter(place, kPerSample, n);
            scale = scale == 16384 ? 16448 : 16384;  // a DPCM bit up and down
            from += n;
        }
        buffer.Skip(kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(TriangleLine)->Arg(0)->Arg(3);

// One band-limited corner alone, at times spread over the sample.
void Corner(benchmark::State& state) {
    BandLimitedSteps buffer(kBlock);
    const std::vector<Step> steps = RandomSteps(kBlock);
    for (auto _ : state) {
        for (const Step& s : steps) {
            buffer.AddCorner(s.sample, s.phase / 256.0, s.delta * 4096, -s.phase * s.delta * 16);
        }
        buffer.Skip(kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(Corner);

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

// The buffer taken through the filter in one pass, as CleanOutput::Mix
// does; each block's changes go in first as levels given directly (about
// two instructions a sample of this count: DirectLevels above).
void TakeFiltered(benchmark::State& state, OutputFilterKind kind) {
    BandLimitedSteps buffer(kBlock);
    OutputFilter filter(kind, kRate);
    std::vector<std::int16_t> out(kBlock);
    std::vector<std::int32_t> levels(kBlock);
    std::mt19937 random(8);
    for (auto& level : levels)
        level = (static_cast<int>(random() % 20001) - 10000) << BandLimitedSteps::kUnitShift;
    for (auto _ : state) {
        buffer.AddDirectUnitLevels(0, levels.data(), kBlock, levels.back());
        buffer.TakeChanges(kBlock, [&](std::int32_t* changes, std::int32_t* more, int count) {
            return filter.Take(changes, more, 1.0 / (1 << BandLimitedSteps::kUnitShift), out.data(), count);
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK_CAPTURE(TakeFiltered, famicom, OutputFilterKind::kFamicom);
BENCHMARK_CAPTURE(TakeFiltered, nes, OutputFilterKind::kNes);

}  // namespace
