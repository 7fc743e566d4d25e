/*
 * Checks the samples the FME-7 device computes: square waves from three tone channels, their
 * volume table, the envelope and the register latch. A test writes registers through the rig,
 * pulls samples and compares their extremes, pitch or meter level with numbers worked out from the
 * 1789772 Hz clock. The envelope shape tests turn samples back into table levels and compare the
 * order of those levels. Writes wait in a bounded queue until samples are pulled, so their effect
 * shows in the output that follows.
 */
#include "chips/fme7.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chip_setups.h"

namespace chip_test {
namespace {

using Fme7Rig = Rig<CFME7>;

// Each level above 1 is about 1.41 times the one below, for example 6144 / 4350. No value occurs
// twice, so LevelRuns can turn an amplitude back into its level.
constexpr int kAmplitude[16] = {0,   49,  69,   97,   138,  194,  274,  388,
                                548, 773, 1093, 1543, 2180, 3079, 4350, 6144};

// ---------------------------------------------------------------- pitch and level

TEST(Fme7, Period1FDPlaysAbout109HzAtAmplitude6144) {
    Fme7Rig rig;
    rig.Write(kFme7A);
    const auto out = rig.Seconds(3);
    // Tone step 325 on a 17-bit phase: 325 x 44100 / 131072 = 109.35 Hz,
    // against the chip's 1789772 / (32 x 510) = 109.67 Hz.
    EXPECT_NEAR(MeasureHz(out), 109.35, 0.05);
    EXPECT_EQ(MaxOf(out), 6144);
    EXPECT_EQ(MinOf(out), -6144);
    // The meter scales the peak by 255 / 2048: 6144 x 255 / 2048 = 765.
    EXPECT_EQ(rig->TakeLevel(0), 765);
}

struct PitchCase {
    const char* name;
    Writes writes;
    int period;
};

class Fme7Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Fme7Pitch, EachChannelPlaysClockOver32TimesPeriodPlusOne) {
    Fme7Rig rig;
    rig.Write(GetParam().writes);
    const double hz = 1789772.0 / (32 * (GetParam().period + 1));
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), hz, hz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, Fme7Pitch,
    ::testing::Values(PitchCase{"A", Fme7({{0, 0x00}, {1, 0x01}, {8, 15}, {7, 0x3E}}), 0x100},
                      PitchCase{"B", Fme7({{2, 0x80}, {3, 0x00}, {9, 15}, {7, 0x3D}}), 0x80},
                      PitchCase{"C", Fme7({{4, 0xFF}, {5, 0xF3}, {10, 15}, {7, 0x3B}}), 0x3FF},
                      PitchCase{"PeriodTwoNeeds64Bits", Fme7({{0, 0x02}, {1, 0x00}, {8, 15}, {7, 0x3E}}), 2}),
    CaseName<PitchCase>);

TEST(Fme7, VolumeLevelsFollowTheThreeDecibelTable) {
    for (int volume = 0; volume < 16; ++volume) {
        Fme7Rig rig;
        rig.Write(Fme7({{0, 0xFD}, {1, 0x01}, {8, volume}, {7, 0x3E}}));
        EXPECT_EQ(MaxOf(rig.Samples(1000)), kAmplitude[volume]) << "volume " << volume;
    }
}

TEST(Fme7, Register7WithAllToneBitsSetSilencesEveryChannel) {
    Fme7Rig rig;
    rig.Write(kFme7AllChannels + Fme7({{7, 0x3F}}));
    EXPECT_TRUE(AllZero(rig.Samples(4000)));
}

TEST(Fme7, PeriodZeroIsSilent) {
    Fme7Rig rig;
    rig.Write(Fme7({{0, 0x00}, {1, 0x00}, {8, 15}, {7, 0x3E}}));
    EXPECT_TRUE(AllZero(rig.Samples(4000)));
}

TEST(Fme7, ThreeChannelsAddUp) {
    Fme7Rig rig;
    rig.Write(kFme7AllChannels);
    const auto out = rig.Seconds(3);
    EXPECT_EQ(MaxOf(out), 3 * 6144);
    EXPECT_EQ(MinOf(out), -3 * 6144);
}

// ---------------------------------------------------------------- envelope

// The levels a channel in envelope mode passes through, each run of equal
// samples counted once.
std::vector<int> LevelRuns(const std::vector<int>& out) {
    std::vector<int> runs;
    for (const int sample : out) {
        const int amplitude = std::abs(sample);
        // The sign is dropped because the tone swings both ways; an amplitude outside the table
        // becomes level 16, which matches no expected sequence.
        const auto level = static_cast<int>(
            std::find(std::begin(kAmplitude), std::end(kAmplitude), amplitude) - std::begin(kAmplitude));
        if (runs.empty() || runs.back() != level) runs.push_back(level);
    }
    return runs;
}

std::vector<int> Falling() {
    std::vector<int> levels;
    for (int level = 15; level >= 0; --level) levels.push_back(level);
    return levels;
}
std::vector<int> Rising() {
    std::vector<int> levels;
    for (int level = 0; level <= 15; ++level) levels.push_back(level);
    return levels;
}
// Equal levels at a seam are merged, as LevelRuns merges them in the output: falling, rising,
// falling gives 16 + 15 + 15 = 46 levels.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) {
        for (const int level : part) {
            if (all.empty() || all.back() != level) all.push_back(level);
        }
    }
    return all;
}

struct ShapeCase {
    int shape;
    std::vector<int> levels;  // over 48 envelope positions
};

class Fme7EnvelopeShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Fme7EnvelopeShape, ShapeSetsTheLevelSequence) {
    Fme7Rig rig;
    // Envelope period 0: step 20 a sample, one position per 4096 / 20 samples.
    rig.Write(Fme7({{0, 0x10}, {1, 0x00}, {8, 0x10}, {11, 0}, {12, 0}, {13, GetParam().shape}, {7, 0x3E}}));
    // 9830 samples move the envelope by 196600 / 4096 = 47.998 positions, so the run ends just
    // before a fourth sweep of 16 would begin.
    const auto out = rig.Samples(48 * 4096 / 20);
    EXPECT_EQ(LevelRuns(out), GetParam().levels);
}

// A held level is a single run, so a bare Falling() also stands for the two sweeps at 0 after it,
// and a bare Rising() for holding 15.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Fme7EnvelopeShape,
    ::testing::Values(ShapeCase{0, Falling()}, ShapeCase{3, Falling()}, ShapeCase{9, Falling()},
                      ShapeCase{4, Join({Rising(), {0}})}, ShapeCase{7, Join({Rising(), {0}})},
                      ShapeCase{15, Join({Rising(), {0}})},
                      ShapeCase{8, Join({Falling(), Falling(), Falling()})},
                      ShapeCase{12, Join({Falling(), Falling(), Falling()})},  // falling like 8
                      ShapeCase{10, Join({Falling(), Rising(), Falling()})},
                      ShapeCase{11, Join({Falling(), {15}})}, ShapeCase{13, Rising()},
                      ShapeCase{14, Join({Rising(), Falling(), Rising()})}));

TEST(Fme7, SlowEnvelopePeriodStandsStillAtTheFirstLevel) {
    for (const auto& [shape, amplitude] : {std::pair{13, 0}, {0, 6144}}) {
        Fme7Rig rig;
        // Period 300: 1789772 / 301 / 8192 = 0, so the step is 0.
        rig.Write(Fme7({{0, 0x10}, {1, 0x00}, {8, 0x10}, {11, 44}, {12, 1}, {13, shape}, {7, 0x3E}}));
        const auto out = rig.Seconds(1);
        EXPECT_EQ(MaxOf(out), amplitude) << "shape " << shape;
        EXPECT_EQ(MinOf(out), -amplitude) << "shape " << shape;
    }
}

// Two truncations decide this. Period 18 gives 1789772 / 19 / 8192 = 11 steps a second and 11 x
// 4096 / 44100 = 1 a sample; period 19 gives 10 steps, and 40960 / 44100 = 0.
TEST(Fme7, EnvelopePeriod18StillMovesAnd19StandsStill) {
    for (const auto& [period, moves] : {std::pair{18, true}, {19, false}}) {
        Fme7Rig rig;
        rig.Write(Fme7({{0, 0x10}, {1, 0x00}, {8, 0x10}, {11, period}, {12, 0}, {13, 13}, {7, 0x3E}}));
        EXPECT_EQ(MaxOf(rig.Seconds(1)) > 0, moves) << "period " << period;
    }
}

TEST(Fme7, EnvelopeHoldsForeverWithoutDrift) {
    Fme7Rig rig;
    rig.Write(Fme7({{0, 0x10}, {1, 0x00}, {8, 0x10}, {11, 0}, {12, 0}, {13, 11}, {7, 0x3E}}));
    rig.Seconds(60);  // far beyond the sweep
    const auto out = rig.Samples(1000);
    EXPECT_EQ(MaxOf(out), 6144);
}

// 2000 samples bring the envelope to position 9. After the restart 100 samples at step 20 add
// 2000, less than the 4096 of one position, so the level is still the lowest.
TEST(Fme7, Register13RestartsTheEnvelopeOfEveryChannel) {
    Fme7Rig rig;
    rig.Write(Fme7({{0, 0x10}, {1, 0x00}, {8, 0x10}, {11, 0}, {12, 0}, {13, 13}, {7, 0x3E}}));
    rig.Samples(2000);
    rig.Write(Fme7({{13, 13}}));
    rig->EndBlock();
    const auto out = rig.Samples(100);
    EXPECT_LE(MaxOf(out), kAmplitude[1]);
}

TEST(Fme7, EachChannelsEnvelopeAdvancesOnlyWhileItIsSampled) {
    Fme7Rig rig;
    rig.Write(Fme7({{0, 0x10},
                    {1, 0x00},
                    {2, 0x10},
                    {3, 0x00},
                    {8, 0x10},
                    {9, 0x10},
                    {11, 0},
                    {12, 0},
                    {13, 13},
                    {7, 0x3C}}));
    rig->SetChannelEnabled(1, false);
    rig.Samples(1500);  // A is at position 7 by now, B still at 0
    rig->SetChannelEnabled(1, true);
    // The peaks gathered so far are discarded. In the 200 samples that follow A reaches position
    // 8, while B moves by 4000 of 4096 and stays at 0.
    rig->TakeLevel(0);
    rig->TakeLevel(1);
    rig.Samples(200);
    EXPECT_GT(rig->TakeLevel(0), 4 * rig->TakeLevel(1));
}

// ---------------------------------------------------------------- register latch and reset

TEST(Fme7, LatchValuesBeyond13SelectNothing) {
    Fme7Rig rig;
    rig.Write(kFme7A);
    rig.Write({{0xC000, 20}, {0xE000, 0x3F}, {0xC000, 14}, {0xE000, 0x3F}});  // would silence as register 7
    rig->EndBlock();
    EXPECT_EQ(MaxOf(rig.Samples(2000)), 6144);
}

TEST(Fme7, OtherAddressesAreIgnoredAndNothingIsReadable) {
    Fme7Rig rig;
    rig.Write({{0xC001, 7}, {0xE000, 0x3F}});  // $C001 is no latch: this writes register 0
    rig.Write(kFme7A);
    rig.Write({{0xE001, 0x00}, {0xD000, 0x00}});
    EXPECT_EQ(MaxOf(rig.Samples(2000)), 6144);
    EXPECT_EQ(rig->Read(0xC000), 0);
    EXPECT_EQ(rig->Read(0xE000), 0);
}

// The $40 arrives without a new latch write and replaces only the period's low byte, so the high
// byte 1 from before the reset makes it $140: 1789772 / (32 x 321) = 174.2 Hz.
TEST(Fme7, ResetSilencesUntilRegister7AndTheLatchSurvives) {
    Fme7Rig rig;
    rig.Write(kFme7A);
    rig.Write({{0xC000, 0}});  // latch: register 0
    rig.Samples(1000);
    rig->Reset();
    EXPECT_TRUE(AllZero(rig.Samples(1000)));

    rig.Write({{0xE000, 0x40}});  // still register 0: period $140
    rig.Write(Fme7({{7, 0x3E}}));
    const auto out = rig.Seconds(3);
    const double hz = 1789772.0 / (32 * 0x141);
    EXPECT_NEAR(MeasureHz(out), hz, hz * 0.01);
}

TEST(Fme7, QueueHolds1000Writes) {
    Fme7Rig rig;
    rig.machine.cycles = 0;
    // Writes to $8000 change no sound but still take a place in the queue, so the tone's writes
    // find it full until samples are pulled.
    for (int i = 0; i < 1000; ++i) rig->Write(0x8000, 0);
    rig.Write(kFme7A);  // lost
    EXPECT_TRUE(AllZero(rig.Samples(2000)));
    rig.Write(kFme7A);  // room again
    EXPECT_EQ(MaxOf(rig.Samples(2000)), 6144);
}

}  // namespace
}  // namespace chip_test
