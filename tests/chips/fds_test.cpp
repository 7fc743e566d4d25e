#include "chips/fds.h"

#include <gtest/gtest.h>

#include <set>

#include "chip_setups.h"
#include "chips/fds_envelope.h"

namespace chip_test {
namespace {

using FdsRig = Rig<CFDS>;

Writes WaveFrequency(int frequency) {
    return {{0x4082, frequency & 0xFF}, {0x4083, frequency >> 8}};
}

// ---------------------------------------------------------------- pitch and level

class FdsPitch : public ::testing::TestWithParam<std::pair<int, double>> {};

// The wave runs through its 64 entries frequency x 111860 / 4096 / 64 times a second.
TEST_P(FdsPitch, WaveFrequencySetsThePitch) {
    const auto [frequency, hz] = GetParam();
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(frequency));
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), hz, hz * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, FdsPitch,
                         ::testing::Values(std::pair{300, 128.0}, std::pair{1000, 426.7},
                                           std::pair{2048, 873.9}, std::pair{0x0FFF, 1747.4}));

TEST(Fds, FullSwingRunsFromMinus8456To8192AndTheMeterReadsFullScale) {
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(1000));
    const auto out = rig.Seconds(1);
    EXPECT_EQ(MaxOf(out), 8192);
    EXPECT_EQ(MinOf(out), -8456);
    EXPECT_EQ(rig->TakeLevel(0), 255);
    EXPECT_EQ(rig->TakeLevel(1), 0);
}

TEST(Fds, NeighbouringEntriesAreInterpolated) {
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(100));  // slow: many samples per entry
    const auto out = rig.Seconds(1);
    const std::set<int> levels(out.begin(), out.end());
    EXPECT_GT(levels.size(), 50u) << "a slope between the halves, not two levels";
}

class FdsMasterVolume : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(FdsMasterVolume, LowBitsOf4089ScaleTheOutput) {
    const auto [bits, peak] = GetParam();
    FdsRig rig;
    rig.Write(kFdsHigh + Writes{{0x4089, bits}});
    EXPECT_EQ(MaxOf(rig.Samples(100)), peak);
}

// Full, 2/3, 1/2 and 2/5 of 8192.
INSTANTIATE_TEST_SUITE_P(Factors, FdsMasterVolume,
                         ::testing::Values(std::pair{0, 8192}, std::pair{1, 5461}, std::pair{2, 4096},
                                           std::pair{3, 3276}));

class FdsVolumeGain : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(FdsVolumeGain, DirectGainAbove32CountsAs32) {
    const auto [value4080, peak] = GetParam();
    FdsRig rig;
    rig.Write(kFdsHigh + Writes{{0x4080, value4080}});
    EXPECT_EQ(MaxOf(rig.Samples(100)), peak);
}

INSTANTIATE_TEST_SUITE_P(Gains, FdsVolumeGain,
                         ::testing::Values(std::pair{0xA0, 8192}, std::pair{0xBF, 8192},
                                           std::pair{0xB2, 8192}, std::pair{0x90, 4096}, std::pair{0x80, 0}));

// ---------------------------------------------------------------- wave table writes

TEST(Fds, WaveTableWritesNeedBit7Of4089) {
    FdsRig rig;
    rig.Write(FdsTable([](int) { return 32; }) + Writes{{0x4080, 0xA0}});  // the middle: silence
    rig.Write({{0x4040, 63}});                                             // $4089 bit 7 is clear: lost
    EXPECT_TRUE(AllZero(rig.Samples(100)));

    rig.Write({{0x4089, 0x80}, {0x4040, 63 | 0xC0}, {0x4089, 0x00}});  // entry 0 = 63 (6 bits)
    // The wave stands at entry 0 (frequency 0).
    EXPECT_EQ(MaxOf(rig.Samples(100)), 8192);
}

TEST(Fds, WhileTheTableIsOpenTheOutputHoldsItsLastValue) {
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(1000));
    rig.Samples(1000);
    const int last = rig.Samples(1)[0];
    rig->TakeLevel(0);
    rig.Write({{0x4089, 0x80}});
    const auto held = rig.Samples(2000);
    EXPECT_EQ(std::count(held.begin(), held.end(), last), 2000);
    EXPECT_EQ(rig->TakeLevel(0), std::max(last, 0) * 255 / 8192) << "the meter keeps seeing the held value";
}

TEST(Fds, MutedChannelHoldsItsLastOutputAndResumesWhenEnabled) {
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(1000));
    rig.Samples(1000);
    const int last = rig.Samples(1)[0];
    rig->SetChannelEnabled(0, false);
    const auto muted = rig.Samples(2000);
    EXPECT_EQ(std::count(muted.begin(), muted.end(), last), 2000);
    rig->SetChannelEnabled(0, true);
    const auto out = rig.Samples(2000);
    EXPECT_EQ(MaxOf(out), 8192);
    EXPECT_EQ(MinOf(out), -8456);
}

// ---------------------------------------------------------------- volume envelope

struct EnvelopeCase {
    const char* name;
    Writes writes;
    int atHalfSecond;  // output of the constant top table: 256 x gain
    int afterOneSecond;
};

class FdsVolumeEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

// Speed 29: 960 / 30 = 32 steps a second, so a full sweep takes one second.
TEST_P(FdsVolumeEnvelope, GainMovesAt960OverSpeedPlusOneStepsPerSecond) {
    FdsRig rig;
    rig.Write(kFdsHigh + GetParam().writes);
    const auto out = rig.Seconds(1.1);
    EXPECT_NEAR(out[kRate / 2], GetParam().atHalfSecond, 256);
    EXPECT_EQ(out.back(), GetParam().afterOneSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FdsVolumeEnvelope,
    ::testing::Values(EnvelopeCase{"DecreaseFrom32", {{0x4080, 0x00 | 29}}, 4096, 0},
                      EnvelopeCase{"IncreaseFrom0", {{0x4080, 0x80}, {0x4080, 0x40 | 29}}, 4096, 8192},
                      EnvelopeCase{
                          "IncreaseFrom50StandsAt32", {{0x4080, 0xB2}, {0x4080, 0x40 | 29}}, 8192, 8192},
                      EnvelopeCase{"DirectHolds", {{0x4080, 0x90}}, 4096, 4096}),
    CaseName<EnvelopeCase>);

// The timer must first climb past the sample rate (1/60 s); then 960 steps a second.
TEST(Fds, VolumeEnvelopeAtSpeedZeroWaitsASixtiethThenFallsToSilenceInAThirtieth) {
    FdsRig rig;
    rig.Write(kFdsHigh + Writes{{0x4080, 0x00}});
    const auto out = rig.Samples(kRate / 60 + kRate / 30 + 50);
    EXPECT_EQ(out[kRate / 60 - 5], 8192);
    EXPECT_LT(out[kRate / 60 + 10], 8192);
    EXPECT_GT(out[kRate / 60 + kRate / 30 - 100], 0);
    EXPECT_EQ(out.back(), 0);
}

// ---------------------------------------------------------------- modulation

struct ModulationCase {
    const char* name;
    int value4084;  // modulation gain, direct
    int value4085;  // counter
    double hz;      // base 128 Hz x (1 + gain x counter / 1024), the offset below -1024 raised by 4096
};

class FdsModulation : public ::testing::TestWithParam<ModulationCase> {};

TEST_P(FdsModulation, GainTimesCounterBendsThePitch) {
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(300) +
              Writes{{0x4084, GetParam().value4084}, {0x4085, GetParam().value4085}, {0x4087, 0x00}});
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), GetParam().hz, GetParam().hz * 0.002);
}

INSTANTIATE_TEST_SUITE_P(Offsets, FdsModulation,
                         ::testing::Values(ModulationCase{"None", 0xA0, 0x00, 128},
                                           ModulationCase{"Up1024", 0xA0, 0x20, 256},
                                           ModulationCase{"Down512", 0xA0, 0x70, 64},          // -16
                                           ModulationCase{"Below1024Wraps", 0xA0, 0x40, 384},  // -2048 + 4096
                                           ModulationCase{"Gain63", 0xBF, 0x10, 254}),         // 1008
                         CaseName<ModulationCase>);

TEST(Fds, HaltedModulationLeavesThePitchAlone) {
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(300) + Writes{{0x4084, 0xA0}, {0x4085, 0x20}, {0x4087, 0x80}});
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), 128, 0.3);
}

struct CounterCase {
    int value4085;
    int code;
    int counterAfterOneStep;
};

class FdsModulationCode : public ::testing::TestWithParam<CounterCase> {};

// The table filled with one code; the first played entry moves the counter.
TEST_P(FdsModulationCode, PlayedCodeStepsTheCounter) {
    const auto [start, code, expected] = GetParam();
    FdsRig rig;
    Writes writes = {{0x4087, 0x80}};
    for (int i = 0; i < 32; ++i) writes.push_back({0x4088, code});
    writes =
        writes + Writes{{0x4085, start}, {0x4086, 0x01}, {0x4087, 0x00}};  // one table step per 1633 samples
    rig.Write(writes);
    rig.Samples(100);
    EXPECT_EQ(rig->Read(0x4095), static_cast<std::uint8_t>(expected));
}

INSTANTIATE_TEST_SUITE_P(Codes, FdsModulationCode,
                         ::testing::Values(CounterCase{0x10, 0, 16}, CounterCase{0x10, 1, 17},
                                           CounterCase{0x10, 2, 18}, CounterCase{0x10, 3, 20},
                                           CounterCase{0x10, 4, 0}, CounterCase{0x10, 5, 12},
                                           CounterCase{0x10, 6, 14}, CounterCase{0x10, 7, 15},
                                           CounterCase{0x3F, 1, -64},   // 64 wraps into the 7-bit range
                                           CounterCase{0x40, 7, 63},    // -65 likewise
                                           CounterCase{0x10, 9, 17}));  // only 3 bits of $4088 count

TEST(Fds, EachTableWriteFillsTwoEntries) {
    FdsRig rig;
    Writes writes = {{0x4087, 0x80}};
    for (int i = 0; i < 8; ++i) writes.push_back({0x4088, 1});  // +1 codes in entries 0-15
    // The position is shared with playback: back to entry 0 before playing.
    rig.Write(writes + Writes{{0x4087, 0x80}, {0x4085, 0x00}, {0x4086, 0x01}, {0x4087, 0x00}});

    // Frequency 1: the phase falls by 111860 / 4096 = 27 a sample, so step s
    // (1-based) is played at the first sample n with 27 n > 44100 (s - 1).
    int made = 0;
    for (const auto& [steps, counter] : {std::pair{8, 8}, {16, 16}, {40, 16}, {64, 16}, {66, 18}}) {
        const int sample = static_cast<int>((steps - 0.5) * kRate / 27);
        rig.Samples(sample - made);
        made = sample;
        EXPECT_EQ(rig->Read(0x4095), counter) << "after " << steps << " table steps";
    }
}

TEST(Fds, PlaybackStartsWhereTheTableWritesLeftThePosition) {
    FdsRig rig;
    Writes writes = {{0x4087, 0x80}};
    for (int i = 0; i < 8; ++i) writes.push_back({0x4088, 1});  // entries 0-15; the position is now 16
    rig.Write(writes + Writes{{0x4085, 0x00}, {0x4086, 0x01}, {0x4087, 0x00}});
    rig.Samples(static_cast<int>(47.5 * kRate / 27));  // 48 steps: entries 16-63, all code 0
    EXPECT_EQ(rig->Read(0x4095), 0);
    rig.Samples(static_cast<int>(16 * kRate / 27));  // entries 0-15
    EXPECT_EQ(rig->Read(0x4095), 16);
}

TEST(Fds, Register4085LoadsASigned7BitCounter) {
    for (const auto& [value, counter] :
         {std::pair{0x40, 0xC0}, {0x3F, 0x3F}, {0x7F, 0xFF}, {0xC0, 0xC0}, {0x81, 0x01}}) {
        FdsRig rig;
        rig.Write({{0x4085, value}});
        rig.Samples(1);
        EXPECT_EQ(rig->Read(0x4095), counter) << std::hex << value;
    }
}

// ---------------------------------------------------------------- status reads

TEST(Fds, VolumeReadBackFollowsTheEnvelopeInCpuTime) {
    FdsRig rig;
    rig.WriteAt(1000, {{0x4080, 0xA0}, {0x4080, 0x00}});  // gain 32, then decrease at speed 0
    EXPECT_EQ(rig->Read(0x4090), 32);
    rig.machine.cycles = 1001;  // any time at all: one step at once
    EXPECT_EQ(rig->Read(0x4090), 31);
    EXPECT_EQ(rig->Read(0x4090), 31) << "a second read at the same time";
    // Then one step per 1792080 / 960 = 1866.75 cycles.
    rig.machine.cycles = 1001 + 1865;
    EXPECT_EQ(rig->Read(0x4090), 31);
    rig.machine.cycles = 1001 + 1866;
    EXPECT_EQ(rig->Read(0x4090), 30);
    rig.machine.cycles = 1000 + 10 * 1789772;  // long after: no overflow, floor at 0
    EXPECT_EQ(rig->Read(0x4090), 0);
}

TEST(Fds, ReadBackLimitsMatchTheSynthesis) {
    FdsRig rig;
    rig.Write({{0x4080, 0xB2}, {0x4084, 0xB2}});  // both gains 50, direct
    EXPECT_EQ(rig->Read(0x4090), 32);
    EXPECT_EQ(rig->Read(0x4092), 50);
    EXPECT_EQ(rig->Read(0x4094), 50);

    rig.WriteAt(100, {{0x4084, 0x40}});  // increase at speed 0: 50 is past 32, so no growth
    rig.machine.cycles = 100 + 1789772;
    EXPECT_EQ(rig->Read(0x4092), 50);

    rig.WriteAt(200, {{0x4084, 0x80}, {0x4084, 0x40}});  // from 0 it grows to 32 and stops
    rig.machine.cycles = 200 + 1789772;
    EXPECT_EQ(rig->Read(0x4092), 32);
}

TEST(Fds, ModulationGainReadDoesNotStepTheEnvelope) {
    FdsRig rig;
    rig.WriteAt(0, {{0x4084, 0xA0}, {0x4084, 0x00}});  // 32, decreasing
    rig.machine.cycles = 100000;
    EXPECT_EQ(rig->Read(0x4094), 32);
    EXPECT_LT(rig->Read(0x4092), 32);
    EXPECT_EQ(rig->Read(0x4094), rig->Read(0x4092));
}

TEST(Fds, FrequencyAndModulationRegistersReadBackOnceApplied) {
    FdsRig rig;
    rig.Write({{0x4082, 0x34}, {0x4083, 0xFC}, {0x4086, 0x9A}, {0x4087, 0x8B}});
    EXPECT_EQ(rig->Read(0x4091), 0) << "still queued";
    rig.Samples(1);
    EXPECT_EQ(rig->Read(0x4091), 0xC34 >> 7);
    EXPECT_EQ(rig->Read(0x4093), 0xB9A >> 7);
    EXPECT_EQ(rig->Read(0x4096), 0x9A);
    EXPECT_EQ(rig->Read(0x4097), 0x8B);
    EXPECT_EQ(rig->Read(0x4098), 0);
    EXPECT_EQ(rig->Read(0x4080), 0);
}

// ---------------------------------------------------------------- program RAM

TEST(Fds, WritesToTheProgramAreaLandInTheMemoryImage) {
    for (const auto& [address, stored] :
         {std::pair{0x6000, true}, {0x8123, true}, {0xDFFF, true}, {0x5FFF, false}, {0xE000, false}}) {
        FdsRig rig;
        rig->Write(address, 0x5A);
        EXPECT_EQ((*rig.memory)[static_cast<std::uint16_t>(address)], stored ? 0x5A : 0)
            << std::hex << address;
    }
}

// ---------------------------------------------------------------- reset

TEST(Fds, ResetHoldsTheLastOutputAndHaltsModulationUntilTheSongRestartsThem) {
    FdsRig rig;
    rig.Write(kFdsSquare + WaveFrequency(300) + Writes{{0x4084, 0xA0}, {0x4085, 0x20}, {0x4087, 0x00}});
    rig.Samples(1234);
    const int last = rig.Samples(1)[0];
    rig->Reset();
    const auto held = rig.Samples(1000);
    EXPECT_EQ(std::count(held.begin(), held.end(), last), 1000);

    // The new song's writes start at cycle 0, far behind the device clock: due at once.
    rig.WriteAt(0, kFdsSquare + WaveFrequency(300) + Writes{{0x4084, 0xA0}, {0x4085, 0x20}});
    const auto out = rig.Seconds(3);
    EXPECT_EQ(MaxOf(out), 8192);
    EXPECT_NEAR(MeasureHz(out), 128, 0.3) << "no modulation until $4087 bit 7 is cleared";
}

}  // namespace
}  // namespace chip_test

namespace {

// An envelope that can no longer move its gain skips a run of samples at
// once with the timer where that many single steps leave it.
TEST(FdsEnvelope, SkippingAStandingEnvelopeMatchesStepping) {
    struct Case {
        int loaded;  // the $4080 value
        int startGain;
        int samples;
    };
    const Case cases[] = {
        {0x80 | 20, 20, 10000},  // direct gain
        {0xC0 | 5, 5, 735},      // direct, the other standing mode
        {0x00 | 0, 0, 5000},     // falling, already at 0, fastest speed
        {0x00 | 63, 0, 20000},   // falling, at 0, slowest speed
        {0x40 | 7, 40, 3000},    // rising, above 32
        {0x40 | 0, 32, 1},       // rising, at 32, one sample
    };
    for (const int rate : {8000, 44100, 96000}) {
        for (const Case& c : cases) {
            FdsEnvelope stepped;
            stepped.Load(c.loaded);
            stepped.gain = c.startGain;
            stepped.timer = 17;
            ASSERT_TRUE(stepped.Standing());
            FdsEnvelope skipped = stepped;
            for (int i = 0; i < c.samples; ++i) stepped.StepSampleTime(rate, FdsEnvelope::kVolumeCeiling);
            skipped.SkipSampleTime(c.samples, rate);
            EXPECT_EQ(skipped.timer, stepped.timer) << "value " << c.loaded << " rate " << rate;
            EXPECT_EQ(skipped.gain, stepped.gain);
        }
    }
}

TEST(FdsEnvelope, AMovingGainIsNotStanding) {
    FdsEnvelope falling;
    falling.Load(0x00);
    falling.gain = 1;
    FdsEnvelope rising;
    rising.Load(0x40);
    rising.gain = 31;
    EXPECT_FALSE(falling.Standing());
    EXPECT_FALSE(rising.Standing());
}

}  // namespace
