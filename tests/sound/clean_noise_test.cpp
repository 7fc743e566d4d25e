// Fast long-mode noise in the clean output gives each sample's mean level
// instead of every band-limited step: it must sound like the steps, octave
// by octave, and as loud.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/apu.h"
#include "sound/apu_noise_table.h"
#include "sound/apu_tables.h"
#include "sound/band_limited_steps.h"
#include "sound/clean_output.h"
#include "sound/null_device.h"
#include "sound/output_filter.h"
#include "support/fake_machine.h"
#include "support/spectrum.h"

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kFftSize = 32768;
constexpr int kSettle = kRate / 10;  // the filter's start, left out
constexpr int kCount = kSettle + static_cast<int>(kFftSize);

// Noise `period` in long mode at constant volume 15 through the clean output.
std::vector<double> CleanNoise(int period) {
    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
    auto apu = std::make_unique<CAPU>(DeviceContext{machine, memory, registers, state, kRate});
    CNULLDEV silent;
    for (const auto& [address, value] : {std::pair{0x4015, 0x08}, std::pair{0x400C, 0x3F},
                                         std::pair{0x400E, period}, std::pair{0x400F, 0}}) {
        apu->Write(address, value);
    }
    CleanOutput clean(OutputFilterKind::kFamicom, kRate);
    std::vector<std::int16_t> out(kCount);
    clean.Mix(*apu, silent, out.data(), out.size());
    return {out.begin(), out.end()};
}

// The same noise made slowly with a band-limited step at every table step:
// step k at k * kRate / rate samples, from phase 0 and position 0 as the
// channel starts.
std::vector<double> SteppedNoise(int period) {
    const apu::NoiseTable table = apu::BuildNoiseTable();
    const std::int64_t rate = apu::kNoiseRateTable[static_cast<std::size_t>(period)];
    BandLimitedSteps steps(1024);
    OutputFilter filter(OutputFilterKind::kFamicom, kRate);
    std::vector<double> out;
    int level = 0;
    std::int64_t k = 0;
    for (int block = 0; block < kCount; block += steps.MaxBlock()) {
        const int n = std::min(steps.MaxBlock(), kCount - block);
        for (;; ++k) {
            const std::int64_t time = k * kRate;  // in 1 / rate of a sample
            const auto sample = static_cast<int>(time / rate);
            if (sample >= block + n) break;
            const auto phase = static_cast<int>(time % rate * BandLimitedSteps::kPhases / rate);
            const int next = table[static_cast<std::size_t>(k % apu::kNoiseTableSize)] * 15 >> 4;
            steps.AddStep(sample - block, phase, next - level);
            level = next;
        }
        steps.Read(n, [&](double value) { out.push_back(filter.Next(value)); });
    }
    return out;
}

// The power in each octave up to 16 kHz, in dB, and the whole band's last.
std::vector<double> OctavesDb(const std::vector<double>& samples) {
    const std::vector<double> steady(samples.begin() + kSettle, samples.end());
    const std::vector<double> power = PowerSpectrum(steady, kFftSize);
    const double binHz = static_cast<double>(kRate) / kFftSize;
    std::vector<double> octaves;
    double total = 0.0;
    for (double low = 62.5; low < 16000.0; low *= 2) {
        double sum = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            if (hz >= low && hz < 2 * low) sum += power[k];
        }
        octaves.push_back(10.0 * std::log10(sum));
        total += sum;
    }
    octaves.push_back(10.0 * std::log10(total));
    return octaves;
}

class FastCleanNoise : public ::testing::TestWithParam<int> {};

TEST_P(FastCleanNoise, SoundsLikeEveryStepOctaveByOctave) {
    const std::vector<double> clean = OctavesDb(CleanNoise(GetParam()));
    const std::vector<double> stepped = OctavesDb(SteppedNoise(GetParam()));
    for (std::size_t octave = 0; octave + 1 < clean.size(); ++octave) {
        EXPECT_NEAR(clean[octave], stepped[octave], 1.0) << "octave from " << 62.5 * (1 << octave) << " Hz";
    }
    EXPECT_NEAR(clean.back(), stepped.back(), 0.5) << "loudness";
}

// Periods 0 to 3: from ten steps a sample to 1.3; from period 4 on every
// step is a band-limited step, the same as the reference.
INSTANTIATE_TEST_SUITE_P(Periods, FastCleanNoise, ::testing::Values(0, 1, 2, 3));

}  // namespace
