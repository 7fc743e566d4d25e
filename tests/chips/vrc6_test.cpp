/*
 * Checks CVRC6 by queueing register writes at CPU cycles, rendering samples and examining pitch,
 * levels and waveform. The pulses swing between plus and minus their amplitude, up to 2048, while
 * the sawtooth runs from 0 up to 8192, so the full mix peaks at 12288. A write is applied once
 * rendering has passed its cycle, which is why the queue and reset tests set the machine's cycle
 * count by hand. Some tests drop a sample or more after a late write before they judge the output.
 */
#include "chips/vrc6.h"

#include <gtest/gtest.h>

#include <set>

#include "chip_setups.h"

namespace chip_test {
namespace {

using Vrc6Rig = Rig<CVRC6>;

// ---------------------------------------------------------------- pitch

struct PitchCase {
    const char* name;
    Writes writes;
    double hz;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PitchCase. It makes failure messages show the case name instead of a dump of the struct.
void PrintTo(const PitchCase& c, std::ostream* out) {
    *out << c.name;
}

class Vrc6Pitch : public ::testing::TestWithParam<PitchCase> {};

// Pulse: CPU clock / (16 x (period + 1)) and sawtooth: CPU clock / (14 x
// (period + 1)), each truncated to whole hertz.
TEST_P(Vrc6Pitch, ChannelPlaysAtItsPeriodsFrequency) {
    Vrc6Rig rig;
    rig.Write(GetParam().writes);
    // The 0.1% tolerance is narrower than the fraction cut off: period 511 gives 218.48 Hz, and
    // only the truncated 218 passes.
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), GetParam().hz, GetParam().hz * 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, Vrc6Pitch,
    ::testing::Values(PitchCase{"Pulse1Period511", kVrc6Pulse1, 218},
                      PitchCase{"Pulse2Period255", {{0xA000, 0x7F}, {0xA001, 0xFF}, {0xA002, 0x00}}, 436},
                      PitchCase{"Pulse1Period1000", {{0x9000, 0x7F}, {0x9001, 0xE8}, {0x9002, 0x03}}, 111},
                      PitchCase{"SawPeriod511", {{0xB000, 20}, {0xB001, 0xFF}, {0xB002, 0x01}}, 249},
                      PitchCase{"SawPeriod300", {{0xB000, 20}, {0xB001, 0x2C}, {0xB002, 0x01}}, 424}),
    CaseName<PitchCase>);

// ---------------------------------------------------------------- pulse shape and level

struct VolumeCase {
    int volume;
    // Both divisions cut off: volume 8 gives 16384 / 15 = 1092, and then 1092 x 255 / 2048 = 135.
    int amplitude;  // volume x 2048 / 15
    int meter;      // amplitude x 255 / 2048
};

class Vrc6PulseVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(Vrc6PulseVolume, AmplitudeAndMeterFollowTheVolume) {
    Vrc6Rig rig;
    rig.Write({{0x9000, 0x70 | GetParam().volume}, {0x9001, 0xFF}, {0x9002, 0x01}});
    const auto out = rig.Samples(4000);
    EXPECT_EQ(MaxOf(out), GetParam().amplitude);
    EXPECT_EQ(MinOf(out), -GetParam().amplitude);
    EXPECT_EQ(rig->TakeLevel(0), GetParam().meter);
}

INSTANTIATE_TEST_SUITE_P(Volumes, Vrc6PulseVolume,
                         ::testing::Values(VolumeCase{15, 2048, 255}, VolumeCase{8, 1092, 135},
                                           VolumeCase{1, 136, 16}, VolumeCase{0, 0, 0}));

class Vrc6Duty : public ::testing::TestWithParam<int> {};

// Duty d: d + 1 high steps out of 16.
TEST_P(Vrc6Duty, DutyGivesItsShareOfHighSteps) {
    const int duty = GetParam();
    Vrc6Rig rig;
    rig.Write({{0x9000, (duty << 4) | 15}, {0x9001, 0xFF}, {0x9002, 0x01}});
    // Duty 0 gives 1 / 16, duty 3 gives 4 / 16 and duty 7 gives half.
    EXPECT_NEAR(PositiveShare(rig.Seconds(1)), (duty + 1) / 16.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Duties, Vrc6Duty, ::testing::Values(0, 3, 7));

TEST(Vrc6, Bit7OfThe9000RegisterIsIgnored) {
    Vrc6Rig rig;
    rig.Write({{0x9000, 0xFF}, {0x9001, 0xFF}, {0x9002, 0x01}});  // bit 7 set: still duty 7
    EXPECT_NEAR(PositiveShare(rig.Seconds(1)), 0.5, 0.005);
}

TEST(Vrc6, PulsePeriodsBelowFourAreSilentAndFourSounds) {
    for (int period = 0; period <= 4; ++period) {
        SCOPED_TRACE(period);
        Vrc6Rig rig;
        // Period 4 is about 22372 Hz, above half of a 44100 Hz output rate, so the test asks only
        // for non-zero samples and a full meter, not for a pitch.
        rig.Write({{0x9000, 0x7F}, {0x9001, period}, {0x9002, 0x00}});
        const auto out = rig.Samples(2000);
        EXPECT_EQ(AllZero(out), period < 4);
        EXPECT_EQ(rig->TakeLevel(0), period < 4 ? 0 : 255);
    }
}

TEST(Vrc6, ClearingBit7Of9002KeepsThePulseSoundingVolumeZeroSilencesIt) {
    Vrc6Rig rig;
    rig.Write(kVrc6Pulse1);
    rig.Samples(100);
    // Bit 7 does not gate the pulse in this class; the volume does, as the second half shows.
    rig.Write({{0x9002, 0x01}});  // same period, bit 7 clear
    rig->EndBlock();
    EXPECT_EQ(MaxOf(rig.Samples(2000)), 2048);
    rig.Write({{0x9000, 0x70}});
    rig->EndBlock();
    rig.Samples(1);
    EXPECT_TRUE(AllZero(rig.Samples(2000)));
}

TEST(Vrc6, PeriodHighNibbleComesFromTheThirdRegisterOnly) {
    Vrc6Rig rig;
    // $9002 = $F3: only the low four bits count, so the period is $3FF.
    rig.Write({{0x9000, 0x7F}, {0x9001, 0xFF}, {0x9002, 0xF3}});
    // Period $3FF plus one is 1024, and 1600 is 16 x 100 because the clock is given in hundredths
    // of a hertz. Integer division makes this 109.
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), 178977272 / 1024 / 1600, 0.2);
}

// ---------------------------------------------------------------- sawtooth

TEST(Vrc6, SawtoothAccumulatesTheRateSevenTimesAndWrapsModulo256) {
    Vrc6Rig rig;
    rig.Write({{0xB000, 42}, {0xB001, 0xFF}, {0xB002, 0x01}});
    const auto out = rig.Seconds(1);
    const std::set<int> seen(out.begin(), out.end());
    std::set<int> expected;
    // The seventh addition gives 294, which wraps to 38. Comparing whole sets also rules out any
    // in-between level, or a 0 before the first step.
    for (const int accumulator : {42, 84, 126, 168, 210, 252, 38}) expected.insert(accumulator * 8192 / 255);
    EXPECT_EQ(seen, expected);
}

TEST(Vrc6, SawtoothRateIgnoresBits6And7) {
    Vrc6Rig rig;
    rig.Write({{0xB000, 0xC0 | 10}, {0xB001, 0xFF}, {0xB002, 0x01}});
    // Seven additions of 10 reach 70. With bits 6 and 7 kept, the rate would be 202 and the peak
    // far higher.
    EXPECT_EQ(MaxOf(rig.Seconds(1)), 70 * 8192 / 255);
}

TEST(Vrc6, SawtoothPeriodZeroIsSilentAndOneSounds) {
    for (const int period : {0, 1}) {
        Vrc6Rig rig;
        rig.Write({{0xB000, 0x20}, {0xB001, period}, {0xB002, 0x00}});
        EXPECT_EQ(AllZero(rig.Samples(2000)), period == 0) << period;
    }
}

TEST(Vrc6, SawtoothMeterReadsItsPeakAgainstTheWholeMix) {
    Vrc6Rig rig;
    rig.Write({{0xB000, 51}, {0xB001, 0xFF}, {0xB002, 0x01}});  // 5 x 51 = 255: the top of the wave
    EXPECT_EQ(MaxOf(rig.Samples(4000)), 8192);
    // 8192 x 255 / 12288 = 170: the sawtooth is metered against the peak of all three channels,
    // whereas a pulse at its own peak of 2048 reads 255.
    EXPECT_EQ(rig->TakeLevel(2), 170);
}

TEST(Vrc6, ThreeChannelsAtFullOutputAddUpWithoutScaling) {
    Vrc6Rig rig;
    // The three periods differ, 511, 288 and 512, so the waves drift against each other until
    // their peaks meet: 2048 + 2048 + 8192 = 12288. The lowest sum is -4096, from the two pulses,
    // as the sawtooth does not go below 0.
    rig.Write({{0x9000, 0x7F},
               {0x9001, 0xFF},
               {0x9002, 0x01},
               {0xA000, 0x7F},
               {0xA001, 0x20},
               {0xA002, 0x01},
               {0xB000, 51},
               {0xB001, 0x00},
               {0xB002, 0x02}});
    const auto out = rig.Seconds(3);
    EXPECT_EQ(MaxOf(out), 12288);
    EXPECT_GE(MinOf(out), -4096);
}

// ---------------------------------------------------------------- queue, reset, reads

TEST(Vrc6, QueueHolds3000WritesAndAcceptsMoreOnceOneIsApplied) {
    Vrc6Rig rig;
    rig.Write(kVrc6Pulse1);  // 3 writes due at the first sample
    // The filler writes are stamped with cycle 1000, so the single sample rendered at cycle 0
    // applies the first three and frees just their places.
    rig.machine.cycles = 1000;
    for (int i = 0; i < 2997; ++i) rig->Write(0x8000, 0);  // unrelated address, queued all the same
    rig->Write(0x9000, 0x70);                              // the 3001st: lost
    rig.machine.cycles = 0;
    rig.Samples(1);  // applies the first three
    rig.machine.cycles = 1000;
    EXPECT_FALSE(AllZero(rig.Samples(1000)));  // past cycle 1000: the silencing write never came

    rig->Write(0x9000, 0x70);  // accepted now
    EXPECT_TRUE(AllZero(Tail(rig.Samples(100), 1)));
}

TEST(Vrc6, ResetDropsWaitingWritesAndClearsTheRegisters) {
    Vrc6Rig rig;
    rig.Write(kVrc6Pulse1);
    rig.Samples(100);
    rig.WriteAt(100000, kVrc6Pulse1);  // still waiting when the song changes
    rig->Reset();
    rig.machine.cycles = 0;
    // Half a second is about 895000 cycles, so a write left in the queue would have sounded.
    EXPECT_TRUE(AllZero(rig.Seconds(0.5)));  // past cycle 100000 by far
}

TEST(Vrc6, ResetRestartsTheClockAtZero) {
    Vrc6Rig rig;
    rig.Write(kVrc6Pulse1);
    rig.Samples(5000);
    rig->Reset();

    rig.WriteAt(0, kVrc6Pulse1);
    // A sample lasts 324 / 8 = 40.5 cycles. The hundredth ends exactly at cycle 4050 and does not
    // yet take the write, so the first zero is at index 100.
    rig.WriteAt(4050, {{0x9000, 0x70}});  // 8 x 4050 = 32400 = 100 x 324: heard at sample 101
    const auto out = rig.Samples(120);
    EXPECT_EQ(std::find(out.begin(), out.end(), 0) - out.begin(), 100);
}

TEST(Vrc6, RegistersAreNotReadable) {
    Vrc6Rig rig;
    rig.Write(kVrc6AllChannels);
    rig.Samples(10);
    for (const int address : {0x9000, 0x9001, 0x9002, 0xA000, 0xB000, 0xB002})
        EXPECT_EQ(rig->Read(address), 0);
}

TEST(Vrc6, AddressesOutsideTheRegistersChangeNothing) {
    Vrc6Rig rig;
    rig.Write(
        {{0x9003, 0x7F}, {0x9001, 0xFF}, {0x9002, 0x01}, {0xC000, 0x7F}, {0x8000, 0x7F}, {0x19000, 0x7F}});
    // 0x19000 keeps only its low 16 bits: $9000, volume 15.
    EXPECT_EQ(MaxOf(rig.Samples(2000)), 2048);
    // This rig lacks the $19000 write, so pulse 1 has a period but no volume. Its silence shows
    // that the sound above came from the masked address and not from $9003.
    Vrc6Rig other;
    other.Write({{0x9003, 0x7F}, {0x9001, 0xFF}, {0x9002, 0x01}, {0x9010, 0x7F}});
    EXPECT_TRUE(AllZero(other.Samples(2000)));
}

}  // namespace
}  // namespace chip_test
