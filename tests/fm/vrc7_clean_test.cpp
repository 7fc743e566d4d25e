// The VRC7 in the clean output: made at the chip's own rate and converted,
// so the FM's upper partials do not fold back as tones of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fm/vrc7.h"
#include "sound/clean_output.h"
#include "sound/null_device.h"
#include "support/fake_machine.h"
#include "support/spectrum.h"

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kFftSize = 32768;
constexpr int kSettle = kRate / 10;

struct Tone {
    int fnum;
    int octave;
    int feedback;
};

double Hz(const Tone& tone) {
    return tone.fnum * (CVRC7::kChipClock / 72.0) / std::pow(2.0, 19 - tone.octave);
}

// The user instrument: both operators at multiple 1, the modulator at full
// level (a bright tone), the given feedback, held; channel 0 keyed on.
std::vector<double> Render(const Tone& tone, bool clean) {
    FakeMachine machine;
    MemoryImage memory;
    ApuRegisterFile registers{};
    SoundState state;
    DeviceContext context{machine, memory, registers, state, kRate};
    context.cleanOutput = clean;
    CVRC7 chip(context);
    CNULLDEV apu;
    const auto poke = [&chip](int reg, int value) {
        chip.Write(0x9010, reg);
        chip.Write(0x9030, value);
    };
    const int instrument[8] = {0x21, 0x21, 0x00, tone.feedback, 0xF0, 0xF0, 0x00, 0x00};
    for (int reg = 0; reg < 8; ++reg) poke(reg, instrument[reg]);
    poke(0x30, 0x00);
    poke(0x10, tone.fnum & 0xFF);
    poke(0x20, 0x10 | (tone.octave << 1) | (tone.fnum >> 8));
    std::vector<std::int16_t> out(static_cast<std::size_t>(kSettle) + kFftSize);
    if (clean) {
        CleanOutput output(OutputFilterKind::kFamicom, kRate);
        output.Mix(apu, chip, out.data(), out.size());
    } else {
        chip.NextSamples(out.data(), static_cast<int>(out.size()));
    }
    return {out.begin() + kSettle, out.end()};
}

struct Spread {
    double falseToneDb;  // the strongest bin that is no harmonic, against the fundamental
    double fundamental;  // the fundamental's peak power
};

Spread Measure(const std::vector<double>& samples, double hz) {
    const std::vector<double> power = PowerSpectrum(samples, kFftSize);
    const double binHz = static_cast<double>(kRate) / kFftSize;
    double strongestFalse = 0.0;
    double fundamental = 0.0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f > 20000.0) break;  // the band a listener hears
        const double harmonic = std::round(f / hz);
        if (harmonic >= 1 && std::abs(f - harmonic * hz) <= 8 * binHz) {
            if (harmonic == 1) fundamental = std::max(fundamental, power[k]);
        } else {
            strongestFalse = std::max(strongestFalse, power[k]);
        }
    }
    return {10 * std::log10(strongestFalse / fundamental), fundamental};
}

// A bright 1 kHz tone (modulator at full level): made at the output rate
// its partials above 22 kHz fold back to within 2 dB of the fundamental;
// at the chip's rate and converted they stay 18 dB and more below it, as the
// chip itself makes them, at the same level.
TEST(Vrc7Clean, KeepsTheFmPartialsFromFoldingBack) {
    const Tone tone{330, 5, 0};
    const Spread exact = Measure(Render(tone, false), Hz(tone));
    const Spread clean = Measure(Render(tone, true), Hz(tone));
    EXPECT_GT(exact.falseToneDb, -5.0);
    EXPECT_LT(clean.falseToneDb, -18.0);
    EXPECT_NEAR(10 * std::log10(clean.fundamental / exact.fundamental), 0.0, 0.5);
}

}  // namespace
