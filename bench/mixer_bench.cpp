// Output frames mixed per second with 16 looping buffers playing, the most
// the hardware engine keeps sounding at once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "output/dsound.h"
#include "output/offline_sink.h"
#include "output/sound_buffer.h"

namespace {

// Sets up sixteen looping buffers holding the same sine period, each with its own rate, volume and
// pan, then times only the mixing of fixed-size blocks. A mixer that fails to initialise reports
// its error and skips the run.
void MixSixteenBuffers(benchmark::State& state) {
    CDSOUND mixer(std::make_unique<OfflineSink>(), nullptr);
    if (!mixer.Init()) {
        state.SkipWithError(mixer.Error().c_str());
        return;
    }
    constexpr int kFrames = 32;  // one waveform period, stereo 16-bit
    std::vector<std::int16_t> wave(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        wave[2 * i] = wave[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(4000 * std::sin(2 * std::numbers::pi * i / kFrames)));
    }
    std::vector<std::unique_ptr<SoundBuffer>> buffers;
    for (int i = 0; i < 16; ++i) {
        // The size is in bytes: 64 interleaved samples of two bytes make 128.
        auto buffer = mixer.CreateBuffer(wave.size() * 2, 16, 44100, 2, BufferKind::Static);
        LockedRegion region;
        buffer->Lock(0, buffer->Bytes(), region);
        std::memcpy(region.first, wave.data(), region.firstBytes);
        buffer->Unlock(region);
        // Rates run from 3000 to 17955, volumes from 0 down to -1500, pans from -8000 to 7000.
        buffer->SetFrequency(static_cast<std::uint32_t>(3000 + 997 * i));
        buffer->SetVolume(-100 * i);
        buffer->SetPan(1000 * (i - 8));
        buffer->Play(true);
        // The vector owns the buffers through the timed loop and, declared after the mixer,
        // releases them before it is destroyed.
        buffers.push_back(std::move(buffer));
    }
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::vector<std::int16_t> out(2 * frames);
    for (auto _ : state) {
        mixer.Mix(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are stereo frames, 1024 per iteration, not multiplied by the sixteen buffers.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(MixSixteenBuffers)->Arg(1024);

}  // namespace
