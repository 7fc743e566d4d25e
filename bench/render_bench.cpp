// Real-time factors of offline rendering: seconds of audio made per second
// of work, through the same path the recording dialog and `sorvel-cli render` use.
// Wall-clock times swing on a shared machine; scripts/instructions-per-sample
// counts the instructions per sample of the same renders with callgrind.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/log.h"
#include "base/temp_folder.h"
#include "core/nsf.h"
#include "session/recording.h"

namespace {

constexpr int kSeconds = 60;

struct BenchPlayer {
    BenchPlayer() : folder("sorvel-bench"), log(folder.Path()) {
        PlayerServices services{clock, log, folder.Path()};
        services.ownsSettings = false;
        player = std::make_unique<CNSF>(std::move(services));
    }
    TempFolder folder;  // the settings, the log and any output
    FakeClock clock;
    Log log;
    std::unique_ptr<CNSF> player;
};

// `engine` -1 keeps the settings' default engine (the software one);
// `quality` is the output's, exact (0) or clean (1).
void RenderFile(benchmark::State& state, const std::string& path, int engine, int quality) {
    BenchPlayer bench;
    bench.player->SetOutputQuality(quality, 0);
    if (!bench.player->Load(path)) {
        state.SkipWithError(("cannot load " + path).c_str());
        return;
    }
    if (engine >= 0) bench.player->CreateDevices(engine);
    const std::string out = (bench.folder.Path() / "bench.wav").string();
    for (auto _ : state) {
        const RecordResult r = RecordWav(*bench.player, {out, kSeconds, false});
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Ten minutes of frames of a PLAY that never returns: time stays linear and
// nothing grows (the stack wraps inside page 1).
void EndlessPlayTenMinutes(benchmark::State& state) {
    BenchPlayer bench;
    if (!bench.player->Load(std::string(SORVEL_FIXTURE_DIR) + "/endless_play.nsf")) {
        state.SkipWithError("cannot load endless_play.nsf");
        return;
    }
    for (auto _ : state) {
        for (int frame = 0; frame < 10 * 60 * 60; ++frame) bench.player->RunEmulationFrame();
    }
}

// Our own tunes, busy throughout, and the same tunes stopping after four
// seconds, whose renders are mostly silent tails.
const char* const kFiles[] = {
    SORVEL_DEMO_DIR "/demo.nsf",
    SORVEL_DEMO_DIR "/vrc6.nsf",
    SORVEL_DEMO_DIR "/n106.nsf",
    SORVEL_DEMO_DIR "/fme7.nsf",
    SORVEL_DEMO_DIR "/vrc7.nsf",
    SORVEL_DEMO_DIR "/fds.nsf",
    SORVEL_DEMO_DIR "/mmc5.nsf",
    SORVEL_DEMO_DIR "/stopping/demo-stops.nsf",
    SORVEL_DEMO_DIR "/stopping/vrc6-stops.nsf",
    SORVEL_DEMO_DIR "/stopping/n106-stops.nsf",
    SORVEL_DEMO_DIR "/stopping/fme7-stops.nsf",
    SORVEL_DEMO_DIR "/stopping/vrc7-stops.nsf",
    SORVEL_DEMO_DIR "/stopping/fds-stops.nsf",
    SORVEL_DEMO_DIR "/stopping/mmc5-stops.nsf",
    SORVEL_FIXTURE_DIR "/song_select.nsf",
    SORVEL_FIXTURE_DIR "/banked.nsf",
    SORVEL_FIXTURE_DIR "/endless_play.nsf",
    SORVEL_FIXTURE_DIR "/idle.nsf",
    SORVEL_FIXTURE_DIR "/pal.nsf",
};

// The demos whose chips have hardware-engine devices: all of them.
const char* const kHardwareFiles[] = {SORVEL_DEMO_DIR "/demo.nsf", SORVEL_DEMO_DIR "/vrc6.nsf",
                                      SORVEL_DEMO_DIR "/fme7.nsf", SORVEL_DEMO_DIR "/mmc5.nsf",
                                      SORVEL_DEMO_DIR "/n106.nsf", SORVEL_DEMO_DIR "/fds.nsf",
                                      SORVEL_DEMO_DIR "/vrc7.nsf"};

const bool registered = [] {
    for (const char* path : kFiles) {
        const std::string name = "Render60s/" + std::filesystem::path(path).stem().string();
        benchmark::RegisterBenchmark(name.c_str(), RenderFile, std::string(path), -1, 0)
            ->Unit(benchmark::kMillisecond);
    }
    // The hardware engine: its channel buffers mixed offline, 735 frames after each emulated frame.
    for (const char* path : kHardwareFiles) {
        const std::string name = "RenderHardware60s/" + std::filesystem::path(path).stem().string();
        benchmark::RegisterBenchmark(name.c_str(), RenderFile, std::string(path), 2, 0)
            ->Unit(benchmark::kMillisecond);
    }
    // The software engine's clean output beside its exact one (Render60s) on
    // the demos, busy and with their silent tails.
    for (const char* path : kFiles) {
        const std::string stem = std::filesystem::path(path).stem().string();
        if (std::string_view(path).find(SORVEL_DEMO_DIR) != 0) continue;
        benchmark::RegisterBenchmark(("RenderClean60s/" + stem).c_str(), RenderFile, std::string(path), -1, 1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("EndlessPlay10min", EndlessPlayTenMinutes)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
