#include "chips/mmc5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "chip_setups.h"
#include "sound/band_limited_steps.h"

namespace chip_test {
namespace {

using Mmc5Rig = Rig<CMMC5>;

// Pulse 1 with control byte `control` and an 11-bit period, length index 1 (127).
Writes Pulse1(int control, int period) {
    return {{0x5015, 0x01}, {0x5000, control}, {0x5002, period & 0xFF}, {0x5003, 0x08 | (period >> 8)}};
}

// ---------------------------------------------------------------- pitch and level

struct PitchCase {
    const char* name;
    Writes writes;
    double hz;  // CPU clock / (16 x (period + 1)), in whole hertz
};

class Mmc5Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Mmc5Pitch, PulsePlaysAtItsPeriodsFrequency) {
    Mmc5Rig rig;
    rig.Write(GetParam().writes);
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), GetParam().hz, GetParam().hz * 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, Mmc5Pitch,
    ::testing::Values(
        PitchCase{"Pulse1Period253", kMmc5Pulse1, 440}, PitchCase{"Pulse1Period100", Pulse1(0xBF, 100), 1107},
        PitchCase{"Pulse2Period511", {{0x5015, 0x02}, {0x5004, 0xBF}, {0x5006, 0xFF}, {0x5007, 0x01}}, 218},
        PitchCase{"Pulse1Period8", Pulse1(0xBF, 8), 12428}),
    CaseName<PitchCase>);

TEST(Mmc5, PeriodSevenIsSilentAndEightSounds) {
    for (const int period : {7, 8}) {
        Mmc5Rig rig;
        rig.Write(Pulse1(0xBF, period));
        EXPECT_EQ(AllZero(rig.Samples(2000)), period == 7) << period;
    }
}

class Mmc5Volume : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Mmc5Volume, ConstantVolumeScalesTheWave) {
    const auto [volume, amplitude] = GetParam();
    Mmc5Rig rig;
    rig.Write(Pulse1(0xB0 | volume, 253));
    const auto out = rig.Seconds(0.5);
    EXPECT_EQ(MaxOf(out), amplitude);
    EXPECT_EQ(MinOf(out), -amplitude);
    EXPECT_EQ(rig->TakeLevel(0), amplitude * 255 / 2048);
}

// 4096 x volume / 15; full volume reads 510 on the meter.
INSTANTIATE_TEST_SUITE_P(Volumes, Mmc5Volume,
                         ::testing::Values(std::pair{15, 4096}, std::pair{8, 2184}, std::pair{1, 273}));

class Mmc5Duty : public ::testing::TestWithParam<std::pair<int, double>> {};

TEST_P(Mmc5Duty, DutyBitsGiveTheirShareOfNegativeSteps) {
    const auto [bits, negativeShare] = GetParam();
    Mmc5Rig rig;
    rig.Write(Pulse1((bits << 6) | 0x3F, 253));
    EXPECT_NEAR(1.0 - PositiveShare(rig.Seconds(1)), negativeShare, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Duties, Mmc5Duty,
                         ::testing::Values(std::pair{0, 1 / 8.0}, std::pair{1, 2 / 8.0},
                                           std::pair{2, 4 / 8.0}, std::pair{3, 6 / 8.0}));

TEST(Mmc5, BetweenStepsTheLevelSagsByAn128thPerSample) {
    Mmc5Rig rig;
    rig.Write(Pulse1(0xBF, 0x7FF));  // 54 Hz: about 100 samples per step
    const auto out = rig.Samples(3000);
    const auto top = std::find(out.begin(), out.end(), 4096) - out.begin();
    ASSERT_LT(top + 2, 3000);
    EXPECT_EQ(out[static_cast<std::size_t>(top) + 1], 4096 - 4096 / 128);
    EXPECT_EQ(out[static_cast<std::size_t>(top) + 2], 4064 - 4064 / 128);
}

// ---------------------------------------------------------------- $5015 and length

TEST(Mmc5, Writing5015ZeroStopsBothPulsesUntilTheirLengthIsReloaded) {
    Mmc5Rig rig;
    rig.Write(kMmc5AllChannels);
    rig.Samples(1000);
    rig.Write({{0x5015, 0x00}});
    rig->EndBlock();
    rig.Samples(1);
    EXPECT_TRUE(AllZero(rig.Samples(1000)));

    rig.Write({{0x5015, 0x03}});  // flags back, but the length counters are 0
    rig->EndBlock();
    EXPECT_TRUE(AllZero(rig.Samples(1000)));

    rig.Write({{0x5003, 0x00}});  // reloads pulse 1 only
    rig->EndBlock();
    rig->TakeLevel(0);
    rig->TakeLevel(1);
    rig.Samples(1000);
    EXPECT_GT(rig->TakeLevel(0), 0);
    EXPECT_EQ(rig->TakeLevel(1), 0);
}

struct LengthCase {
    int value5003;  // bits 3-7: length index
    int frames;     // length count, at 60 a second
};

class Mmc5Length : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Mmc5Length, LengthCounterSilencesThePulseAfterItsCount) {
    Mmc5Rig rig;
    rig.Write({{0x5015, 0x01}, {0x5000, 0x9F}, {0x5002, 0xFD}, {0x5003, GetParam().value5003}});
    const int expectedEnd = GetParam().frames * kRate / 60;
    const auto out = rig.Samples(expectedEnd + 2000);
    const auto lastSound = out.rend() - std::find_if(out.rbegin(), out.rend(), [](int v) { return v != 0; });
    EXPECT_NEAR(static_cast<double>(lastSound), expectedEnd, 2 + kRate / 60);
}

INSTANTIATE_TEST_SUITE_P(Table, Mmc5Length,
                         ::testing::Values(LengthCase{0x00, 5}, LengthCase{0x18, 1}, LengthCase{0x50, 30},
                                           LengthCase{0xF8, 15}));

TEST(Mmc5, HaltBitKeepsTheLengthCounterFromRunningOut) {
    Mmc5Rig rig;
    rig.Write({{0x5015, 0x01}, {0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x18}});  // length 1
    rig.Seconds(2);
    EXPECT_FALSE(AllZero(rig.Samples(1000)));
}

// ---------------------------------------------------------------- envelope

TEST(Mmc5, EnvelopeDecaysFrom15At240OverPeriodPlusOneStepsPerSecond) {
    Mmc5Rig rig;
    rig.Write(Pulse1(0x8F, 253));  // envelope period 15: 15 steps a second
    const auto first = rig.Samples(kRate / 10);
    EXPECT_EQ(MaxOf(first), 4096);
    const auto half = rig.Samples(kRate / 2);  // 0.1-0.6 s: counter from about 1 to 9
    EXPECT_LT(MaxOf(Tail(half, kRate / 2 - 2000)), 4096 * 8 / 15);
    EXPECT_GT(MaxOf(Tail(half, kRate / 2 - 2000)), 4096 * 5 / 15);
    rig.Samples(kRate / 2);
    EXPECT_TRUE(AllZero(rig.Samples(4000))) << "after a second the counter stands at 15";
}

std::vector<int> Window(const std::vector<int>& s, double fromSeconds, double toSeconds) {
    return {s.begin() + static_cast<std::ptrdiff_t>(fromSeconds * kRate),
            s.begin() + static_cast<std::ptrdiff_t>(toSeconds * kRate)};
}

TEST(Mmc5, EnvelopeLoopsBackToFullWithTheHaltBit) {
    Mmc5Rig rig;
    rig.Write(Pulse1(0xAF, 253));  // loop, envelope period 15
    const auto out = rig.Seconds(1.2);
    // The first envelope clock comes at once; 16 clocks per step at 240 a
    // second: the counter reaches 15 at 0.94 s and wraps to 0 at 1.00 s.
    EXPECT_EQ(MaxOf(Window(out, 0.95, 0.99)), 0);
    EXPECT_EQ(MaxOf(Window(out, 1.01, 1.06)), 4096);
}

TEST(Mmc5, LengthReloadRestartsTheEnvelope) {
    Mmc5Rig rig;
    rig.Write(Pulse1(0x83, 253));  // envelope period 3: 60 steps a second, silent after 0.25 s
    rig.Seconds(0.5);
    EXPECT_TRUE(AllZero(rig.Samples(1000)));
    rig.Write({{0x5003, 0x08}});
    rig->EndBlock();
    EXPECT_EQ(MaxOf(rig.Samples(1000)), 4096);
}

// ---------------------------------------------------------------- registers, multiplier, RAM

TEST(Mmc5, SoundRegistersReadBackAtOnce) {
    Mmc5Rig rig;
    rig.Write({{0x5000, 0x12}, {0x5007, 0x34}, {0x5010, 0x56}, {0x5015, 0x03}, {0x5016, 0x78}});
    EXPECT_EQ(rig->Read(0x5000), 0x12);
    EXPECT_EQ(rig->Read(0x5007), 0x34);
    EXPECT_EQ(rig->Read(0x5010), 0x56);
    EXPECT_EQ(rig->Read(0x5015), 0x03);
    EXPECT_EQ(rig->Read(0x5016), 0x00);
}

TEST(Mmc5, MultiplierReadsTheProductsLowAndHighByte) {
    for (const auto& [a, b] : {std::pair{200, 100}, {255, 255}, {0, 77}, {16, 16}}) {
        Mmc5Rig rig;
        rig.Write({{0x5205, a}, {0x5206, b}});
        EXPECT_EQ(rig->Read(0x5205), (a * b) & 0xFF) << a << " x " << b;
        EXPECT_EQ(rig->Read(0x5206), (a * b) >> 8) << a << " x " << b;
    }
    Mmc5Rig rig;
    rig.Write({{0x5205, 200}, {0x5206, 100}});
    EXPECT_EQ(rig->Read(0x5205), 0x20);
    EXPECT_EQ(rig->Read(0x5206), 0x4E);
}

TEST(Mmc5, ExtendedRamLivesInTheMemoryImage) {
    Mmc5Rig rig;
    rig.Write({{0x5C10, 0xA5}, {0x5FFF, 0x11}, {0x5BFF, 0x22}});
    EXPECT_EQ(rig->Read(0x5C10), 0xA5);
    EXPECT_EQ((*rig.memory)[0x5C10], 0xA5);
    EXPECT_EQ((*rig.memory)[0x5FFF], 0x11);
    EXPECT_EQ((*rig.memory)[0x5BFF], 0x00);
    (*rig.memory)[0x5C20] = 0x3C;  // the image is the RAM: the device reads it back
    EXPECT_EQ(rig->Read(0x5C20), 0x3C);
}

TEST(Mmc5, PcmRegisterAndSweepChangeNothingAudible) {
    Mmc5Rig plain;
    plain.Write(kMmc5Pulse1);
    Mmc5Rig touched;
    touched.Write(kMmc5Pulse1 + Writes{{0x5011, 0x7F}, {0x5010, 0x01}, {0x5001, 0x8F}});
    touched->SetChannelEnabled(2, false);  // the PCM channel: accepted, no effect
    EXPECT_EQ(plain.Samples(20000), touched.Samples(20000));
}

// ---------------------------------------------------------------- clean output

struct CleanCase {
    const char* name;
    int rate;
    Writes start;
    Writes later;  // after the first 3000 samples
};

class Mmc5CleanRuns : public ::testing::TestWithParam<CleanCase> {};

// The clean output's run loops give the same steps as the one-sample
// reference, in the corners the random block tests seldom reach.
TEST_P(Mmc5CleanRuns, MatchTheOneSampleReference) {
    const CleanCase& c = GetParam();
    Mmc5Rig reference(c.rate);
    Mmc5Rig runs(c.rate);
    BandLimitedSteps referenceSteps(1000);
    BandLimitedSteps runSteps(1000);
    std::vector<double> expected;
    std::vector<double> actual;
    for (const Writes* writes : {&c.start, &c.later}) {
        reference.Write(*writes);
        runs.Write(*writes);
        for (int block = 0; block < 3; ++block) {
            reference->AddStepsBySample(referenceSteps, 1000);
            referenceSteps.Read(1000, [&](double level) { expected.push_back(level); });
            runs->AddSteps(runSteps, 1000);
            runSteps.Read(1000, [&](double level) { actual.push_back(level); });
        }
    }
    ASSERT_EQ(actual, expected);
    EXPECT_NE(*std::max_element(expected.begin(), expected.end()), 0.0) << "it must sound";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mmc5CleanRuns,
    ::testing::Values(
        // The envelope decaying once and looping, the length counter running out.
        CleanCase{"Decay", 44100, Pulse1(0x02, 0xFD), {}}, CleanCase{"Loop", 44100, Pulse1(0x21, 0x1FD), {}},
        CleanCase{"LengthRunsOut", 44100, Pulse1(0x9F, 0x80), {{0x5003, 0x18}}},
        // Several steps a sample at volume 0: the last one's level sags on, and is heard once the volume
        // rises.
        CleanCase{"SilentHighWave", 11025, Pulse1(0x70, 20), {{0x5000, 0x7F}}},
        CleanCase{"SilentWave", 44100, Pulse1(0x70, 0x100), {{0x5000, 0x7F}}},
        // A slow wave at a high rate outlasts its sag row; a volume change in the middle is a step.
        CleanCase{"SlowWave", 400000, Pulse1(0xBF, 0x7FF), {{0x5000, 0xB5}}}),
    CaseName<CleanCase>);

// ---------------------------------------------------------------- timing and reset

TEST(Mmc5, EachPulseHasItsOwnQueueOf1000) {
    Mmc5Rig rig;
    rig.machine.cycles = 1000;
    for (int i = 0; i < 1000; ++i) rig->Write(0x5002, 0xFD);  // pulse 1's queue full
    rig.Write(
        {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5003, 0x00}, {0x5004, 0xBF}, {0x5006, 0xFD}, {0x5007, 0x00}});
    rig.Samples(2000);
    EXPECT_EQ(rig->TakeLevel(0), 0) << "pulse 1 lost its enable and length";
    EXPECT_EQ(rig->TakeLevel(1), 510) << "pulse 2's queue had room";
}

TEST(Mmc5, StampsCompareSignedSoAWritePastTheSignBoundaryIsDueAtOnce) {
    Mmc5Rig rig;
    rig.Write(kMmc5Pulse1);
    rig.Samples(10);
    rig.machine.cycles = INT_MAX - 100;  // the first sample's clock: 2^31 - 61
    rig->EndBlock();
    rig.WriteAt(INT_MIN + 100, {{0x5015, 0x00}});  // as unsigned 2^31 + 100: four samples later
    const auto out = rig.Samples(10);
    EXPECT_EQ(out[0], 0);
}

// Block pulls move a pulse that cannot be heard before an event on at once;
// its clock still moves by every sample, so a write after such pulls is
// heard at its own sample, as one sample at a time.
TEST(Mmc5, AWriteAfterSilentBlockPullsIsHeardAtItsSample) {
    constexpr int kCyclesPerSample = 40;  // the CPU clock / 44100, truncated
    Mmc5Rig single;
    Mmc5Rig block;
    std::vector<std::int16_t> pulled(1000);
    for (Mmc5Rig* rig : {&single, &block}) {
        rig->Write(Pulse1(0x30, 0xFD));  // constant volume 0, halted, duty 1/8: it sags to +127 between steps
        rig->device->EndBlock();
    }
    EXPECT_TRUE(AllZero(single.Samples(1000)));
    for (int done = 0; done < 1000; done += 100) block->NextSamples(pulled.data() + done, 100);
    EXPECT_TRUE(std::all_of(pulled.begin(), pulled.end(), [](int s) { return s == 0; }));

    // Stamped just before the clock of sample 1005.
    for (Mmc5Rig* rig : {&single, &block}) rig->WriteAt(1005 * kCyclesPerSample - 1, {{0x5000, 0x3F}});
    const std::vector<int> expected = single.Samples(20);
    block->NextSamples(pulled.data(), 20);
    EXPECT_EQ(std::vector<int>(pulled.begin(), pulled.begin() + 20), expected);
    EXPECT_EQ(std::find_if(expected.begin(), expected.end(), [](int s) { return s != 0; }) - expected.begin(),
              4);
}

TEST(Mmc5, ResetClearsTheEnableFlagsSoASongMustWrite5015) {
    Mmc5Rig rig;
    rig.Write(kMmc5AllChannels);
    rig.Samples(1000);
    rig->Reset();
    rig.Write({{0x5000, 0xBF}, {0x5002, 0xFD}, {0x5003, 0x00}});
    EXPECT_TRUE(AllZero(rig.Samples(2000)));
    rig.Write({{0x5015, 0x01}, {0x5003, 0x00}});
    EXPECT_EQ(MaxOf(rig.Samples(2000)), 4096);
}

TEST(Mmc5, ResetDropsWaitingEvents) {
    Mmc5Rig rig;
    rig.WriteAt(100000, kMmc5Pulse1);
    rig->Reset();
    rig.machine.cycles = 0;
    EXPECT_TRUE(AllZero(rig.Seconds(0.5)));
}

}  // namespace
}  // namespace chip_test
