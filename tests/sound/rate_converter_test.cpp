#include "sound/rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int kUnit = 1 << RateConverter::kUnitShift;

// `count` outputs converted in blocks of the given sizes, in turn and repeated.
std::vector<std::int32_t> Converted(const std::vector<std::int16_t>& input, int in, int out, int count,
                                    const std::vector<int>& blocks, bool allowAvx2 = true) {
    RateConverter converter(in, out, allowAvx2);
    std::vector<std::int32_t> result;
    std::size_t fed = 0;
    for (std::size_t b = 0; static_cast<int>(result.size()) < count; ++b) {
        const int n = std::min(blocks[b % blocks.size()], count - static_cast<int>(result.size()));
        const int inputs = converter.InputsFor(n);
        std::vector<std::int32_t> part(static_cast<std::size_t>(n));
        converter.Convert(input.data() + fed, inputs, part.data(), n);
        fed += static_cast<std::size_t>(inputs);
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

std::vector<std::int16_t> Sine(double hz, int rate, int count, double amplitude) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    }
    return s;
}

struct Rates {
    int in;
    int out;
};

class Conversion : public ::testing::TestWithParam<Rates> {};

// A standing level comes through exactly, and blocks of any size give the
// same samples as one long run.
TEST_P(Conversion, KeepsALevelAndDoesNotDependOnTheBlocks) {
    const auto [in, out] = GetParam();
    const std::vector<std::int16_t> level(20000, 1234);
    const auto once = Converted(level, in, out, 8000, {8000});
    // Past the start, where the level rises from the silence before it.
    const auto settled = static_cast<std::size_t>(RateConverter::kTaps * out / in + 1);
    for (std::size_t i = settled; i < once.size(); ++i) ASSERT_EQ(once[i], 1234 * kUnit) << i;
    const std::vector<std::int16_t> sine = Sine(3000.0, in, 20000, 20000.0);
    EXPECT_EQ(Converted(sine, in, out, 8000, {8000}), Converted(sine, in, out, 8000, {1, 735, 7, 1024, 64}));
}

// A tone well inside both rates comes out as the same tone at the output's
// times, kTaps / 2 input samples late, its error over 60 dB down.
TEST_P(Conversion, PlaysAToneAtTheOutputRate) {
    const auto [in, out] = GetParam();
    constexpr double kHz = 5000.0;
    constexpr double kAmplitude = 20000.0;
    const auto converted = Converted(Sine(kHz, in, 40000, kAmplitude), in, out, 16000, {1000});
    double error = 0.0;
    double power = 0.0;
    for (int n = 200; n < 16000; ++n) {
        const double t = static_cast<double>(n) / out - (RateConverter::kTaps / 2.0) / in;
        const double expected = kAmplitude * std::sin(2 * std::numbers::pi * kHz * t);
        const double got = static_cast<double>(converted[static_cast<std::size_t>(n)]) / kUnit;
        error += (got - expected) * (got - expected);
        power += expected * expected;
    }
    EXPECT_LT(10 * std::log10(error / power), -60.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, Conversion,
                         ::testing::Values(Rates{49716, 44100}, Rates{49716, 48000}, Rates{49716, 96000},
                                           Rates{44100, 44100}));

// What lies above half the output rate is taken out instead of folding back:
// a 23.5 kHz tone at the VRC7's rate is gone from a 44100 Hz output.
TEST(RateConverter, TakesOutWhatWouldFoldBack) {
    const auto converted = Converted(Sine(23500.0, 49716, 40000, 20000.0), 49716, 44100, 16000, {1024});
    double peak = 0.0;
    for (std::size_t n = 200; n < converted.size(); ++n) {
        peak = std::max(peak, std::abs(static_cast<double>(converted[n]) / kUnit));
    }
    EXPECT_LT(20 * std::log10(peak / 20000.0), -50.0);
}

struct Pinned {
    Rates rates;
    std::uint64_t hash;
};

class ConversionPinned : public ::testing::TestWithParam<Pinned> {};

// The kernel's every coefficient, as a tone through it shows them: a
// change of the window, the cut-off or how the table is made shows here.
// The widest code the processor runs and the portable code give the same,
// in blocks that leave each of them a few outputs over.
TEST_P(ConversionPinned, GivesTheSamplesItAlwaysGave) {
    const auto [rates, hash] = GetParam();
    for (const bool wide : {true, false}) {
        const auto converted = Converted(Sine(3001.0, rates.in, 16000, 20000.0), rates.in, rates.out, 6000,
                                         {13, 735, 1, 4, 8, 1024}, wide);
        std::uint64_t got = 0xcbf29ce484222325;  // FNV-1a over each sample's four bytes
        for (const std::int32_t sample : converted) {
            for (int byte = 0; byte < 4; ++byte) {
                got = (got ^ ((static_cast<std::uint32_t>(sample) >> (8 * byte)) & 0xFF)) * 0x100000001b3;
            }
        }
        EXPECT_EQ(got, hash) << std::hex << got << (wide ? " (wide)" : " (portable)");
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ConversionPinned,
                         ::testing::Values(Pinned{{49716, 44100}, 0x23b04a6bba328ea5},
                                           Pinned{{49716, 48000}, 0x57e769f0f2d6844d},
                                           Pinned{{49716, 96000}, 0x20bd98b6e02c278f},
                                           Pinned{{49716, 22050}, 0x9f08fdb9892e9b7c}));

}  // namespace
