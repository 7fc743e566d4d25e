// Real-time factor of the FM synthesis with all six VRC7 channels sounding:
// seconds of 44100 Hz audio made per second of work. The benchmark
// program's main() lives in another bench file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cpu/memory_image.h"
#include "fm/fm_instruments.h"
#include "fm/fm_synth.h"
#include "fm/vrc7.h"
#include "sound/device_context.h"
#include "support/fake_machine.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 60;  // one frame's samples

// The user instrument as heavy as it gets: vibrato, tremolo and full feedback.
constexpr std::uint8_t kBusyUser[8] = {0xE1, 0xE1, 0x10, 0x07, 0xF0, 0xF0, 0x00, 0x00};

// Channels 0-2 on the user instrument, 3-5 on sustained built-in ones, all keyed.
template <class WriteRegister>
void StartSixChannels(WriteRegister&& write) {
    for (int reg = 0; reg < 8; ++reg) write(reg, kBusyUser[reg]);
    constexpr int kInstruments[6] = {0, 0, 0, 1, 4, 12};
    for (int n = 0; n < 6; ++n) {
        write(0x30 + n, kInstruments[n] << 4);
        write(0x10 + n, 0x40 + 37 * n);
        write(0x20 + n, 0x30 | (3 << 1) | 1);  // sustain, key on, block 3
    }
}

void ReportRealTime(benchmark::State& state, std::int64_t samples) {
    state.SetItemsProcessed(samples);
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

void BM_FmSynthSixChannels(benchmark::State& state) {
    FmSynthPtr synth = FmCreate(FmBuildTables(CVRC7::kChipClock, kRate));
    FmLoadInstrumentSet(*synth, {});
    StartSixChannels([&](int reg, int value) { FmWrite(*synth, reg, value); });
    std::int64_t samples = 0;
    int sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sink += FmNextSample(*synth);
        samples += kBlock;
    }
    benchmark::DoNotOptimize(sink);
    ReportRealTime(state, samples);
}
BENCHMARK(BM_FmSynthSixChannels);

// Through the device: the write queue, the port decoding and EndBlock per frame.
void BM_Vrc7SixChannels(benchmark::State& state) {
    FakeMachine machine;
    auto memory = std::make_unique<MemoryImage>();
    ApuRegisterFile registers{};
    SoundState sound;
    CVRC7 device(DeviceContext{machine, *memory, registers, sound, kRate});
    StartSixChannels([&](int reg, int value) {
        device.Write(0x9010, reg);
        device.Write(0x9030, value);
    });
    std::int64_t samples = 0;
    int sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sink += device.NextSample();
        machine.cycles += 29780;  // one NTSC frame of CPU time
        device.Write(0x9010, 0x10);
        device.Write(0x9030, 0x40);  // a frame's worth of driver activity, kept small
        device.EndBlock();
        samples += kBlock;
    }
    benchmark::DoNotOptimize(sink);
    ReportRealTime(state, samples);
}
BENCHMARK(BM_Vrc7SixChannels);

}  // namespace
