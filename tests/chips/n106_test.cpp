/*
 * Checks the pitch, level, RAM ports and reset of CN106 by writing to its ports, $F800 for the
 * address and $4800 for data, and examining the samples it renders. Writes are queued and take
 * effect as samples are rendered, whereas the address the CPU sees moves at once. A test therefore
 * renders at least one sample before it reads back a byte it wrote. The helpers build write lists
 * for a wave and for channel 7, whose last byte also holds the number of active channels.
 */
#include "chips/n106.h"

#include <gtest/gtest.h>

#include "chip_setups.h"

namespace chip_test {
namespace {

using N106Rig = Rig<CN106>;

// A square wave of `length` samples from RAM byte 0: the first half +7, the
// second -7 (nibbles $F and $1).
Writes SquareWave(int length) {
    // Bit 7 of the address turns on auto-increment, so one address write serves the whole wave. A
    // byte holds two samples: 32 samples take 16 bytes, eight of $FF, then eight of $11. The
    // length must be a multiple of 4 for the halves to fill whole bytes.
    Writes writes = {{0xF800, 0x80}};
    for (int i = 0; i < length / 2; ++i) writes.push_back({0x4800, i < length / 4 ? 0xFF : 0x11});
    return writes;
}

// Channel 7 at volume 15 with `count` channels active.
Writes Channel7(int frequency, int lengthCode, int count) {
    // Four channels give $3F: the count less one above the volume nibble.
    return N106Channel(7, frequency, lengthCode, ((count - 1) << 4) | 0x0F);
}

// RAM byte `index` through the ports, as the CPU reads it.
int ReadRam(N106Rig& rig, int index) {
    // With bit 7 clear the read leaves the address in place, so a later test write must set its
    // own address first.
    rig->Write(0xF800, index);
    return rig->Read(0x4800);
}

// ---------------------------------------------------------------- pitch

struct PitchCase {
    const char* name;
    int lengthCode;  // wave length 4 x (8 - code); bit 2 of the code halves the divisor
    int channels;
    double hz;  // frequency x 1760 / (15467 x divisor x channels), independent of the wave length
};

class N106Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(N106Pitch, ChannelCountDivisorAndFrequencySetThePitch) {
    const PitchCase& c = GetParam();
    N106Rig rig;
    // The wave must fill exactly the length the code selects: code 2 gives 4 x (8 - 2) = 24
    // samples.
    rig.Write(SquareWave(4 * (8 - c.lengthCode)) + Channel7(0x2000, c.lengthCode, c.channels));
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), c.hz, c.hz * 0.003);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, N106Pitch,
    ::testing::Values(PitchCase{"OneChannel", 0, 1, 466.1}, PitchCase{"TwoChannels", 0, 2, 233.0},
                      PitchCase{"ThreeChannels", 0, 3, 155.4}, PitchCase{"FourChannels", 0, 4, 116.5},
                      PitchCase{"EightChannels", 0, 8, 58.26}, PitchCase{"Length24", 2, 1, 466.1},
                      PitchCase{"Length16DivisorOne", 4, 1, 932.2},
                      PitchCase{"Length8DivisorOne", 6, 1, 932.2},
                      PitchCase{"Length16FourChannels", 4, 4, 233.0}),
    CaseName<PitchCase>);

TEST(N106, HighFrequencyBitsComeFromTheOffset4Byte) {
    N106Rig rig;
    // Frequency $10000 through bits 0-1 of the offset-4 byte: 8 x the $2000 pitch.
    rig.Write(SquareWave(32) + Channel7(0x10000, 0, 8));
    EXPECT_NEAR(MeasureHz(rig.Seconds(3)), 8 * 58.26, 8 * 58.26 * 0.003);
}

TEST(N106, ChangingTheChannelCountChangesThePitchOfAPlayingChannel) {
    N106Rig rig;
    rig.Write(SquareWave(32) + Channel7(0x2000, 0, 1));
    const double alone = MeasureHz(rig.Seconds(2));
    rig.Write({{0xF800, 0x7F}, {0x4800, 0x3F}});  // four channels
    rig->EndBlock();
    // These samples are dropped so that the old pitch cannot leak into the second measurement.
    rig.Samples(10);
    const double shared = MeasureHz(rig.Seconds(2));
    EXPECT_NEAR(alone / shared, 4.0, 0.02);
}

// ---------------------------------------------------------------- level and channel set

TEST(N106, OutputIsSampleTimesVolumeTimes6144Over225) {
    // The peaks are 7 x 15 x 6144 / 225 = 2867 and -8 x 15 x 6144 / 225 = -3276, both cut toward
    // zero. The meter follows the positive peak: 118, where the negative one would give 135.
    N106Rig rig;
    Writes wave = {{0xF800, 0x80}};
    for (int i = 0; i < 16; ++i) wave.push_back({0x4800, 0x0F});  // nibbles $F (+7) and $0 (-8)
    rig.Write(wave + Channel7(0x2000, 0, 1));
    const auto out = rig.Seconds(0.5);
    EXPECT_EQ(MaxOf(out), 2867);
    EXPECT_EQ(MinOf(out), -3276);
    EXPECT_EQ(rig->TakeLevel(7), 2867 * 255 / 6144);
}

TEST(N106, VolumeScalesTheOutput) {
    N106Rig rig;
    rig.Write(SquareWave(32) + N106Channel(7, 0x2000, 0, 0x08));
    EXPECT_EQ(MaxOf(rig.Seconds(0.5)), 7 * 8 * 6144 / 225);
}

TEST(N106, SilentUntilTheChannelCountByteIsWritten) {
    N106Rig unset;
    unset.Write(SquareWave(32) + N106Channel(0, 0x2000, 0, 0x0F));  // no $7F
    EXPECT_TRUE(AllZero(unset.Seconds(0.5)));
    // $70 activates all eight channels, which channel 0 needs as the first to drop out. Its low
    // nibble leaves channel 7 at volume 0.
    unset.Write({{0xF800, 0x7F}, {0x4800, 0x70}});
    EXPECT_FALSE(AllZero(unset.Seconds(0.5)));
}

TEST(N106, OnlyTheLastNPlusOneChannelsPlay) {
    N106Rig rig;
    Writes writes = SquareWave(32);
    for (int c = 0; c < 7; ++c) writes = writes + N106Channel(c, 0x2000, 0, 0x0F);
    rig.Write(writes + Channel7(0x2000, 0, 3));  // channels 5, 6, 7
    rig.Seconds(0.5);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(rig->TakeLevel(c) > 0, c >= 5) << "channel " << c;
}

TEST(N106, ChannelWithoutItsOnBitsStaysSilent) {
    N106Rig rig;
    rig.Write(SquareWave(32) + N106Channel(7, 0x2000, 0, 0x0F, false));
    EXPECT_TRUE(AllZero(rig.Seconds(0.5)));
}

TEST(N106, EightChannelsAtTheBottomStayWithin16Bits) {
    // Each channel is cut to -3276 before the sum, which gives -26208; cutting only the total
    // would give -26214.
    N106Rig rig;
    Writes writes = {{0xF800, 0x80}};
    for (int i = 0; i < 16; ++i) writes.push_back({0x4800, 0x00});  // every sample -8
    for (int c = 0; c < 7; ++c) writes = writes + N106Channel(c, 0x2000, 0, 0x0F);
    rig.Write(writes + Channel7(0x2000, 0, 8));
    const auto out = rig.Samples(1000);
    EXPECT_EQ(std::count(out.begin() + 1, out.end(), -8 * 3276), 999);
}

// ---------------------------------------------------------------- RAM ports

TEST(N106, AutoIncrementWritesConsecutiveBytesWithoutItOneByte) {
    N106Rig rig;
    rig.Write({{0xF800, 0x80}, {0x4800, 0x11}, {0x4800, 0x22}, {0x4800, 0x33}});
    // Without bit 7 all three bytes land on $10, so the last one wins and $11 stays 0.
    rig.Write({{0xF800, 0x10}, {0x4800, 0x44}, {0x4800, 0x55}, {0x4800, 0x66}});
    rig.Samples(1);
    EXPECT_EQ(ReadRam(rig, 0), 0x11);
    EXPECT_EQ(ReadRam(rig, 1), 0x22);
    EXPECT_EQ(ReadRam(rig, 2), 0x33);
    EXPECT_EQ(ReadRam(rig, 0x10), 0x66);
    EXPECT_EQ(ReadRam(rig, 0x11), 0x00);
}

TEST(N106, AutoIncrementWrapsFrom127To0) {
    N106Rig rig;
    rig.Write({{0xF800, 0xFF}, {0x4800, 0xAB}, {0x4800, 0xCD}});
    EXPECT_EQ(rig->Read(0xF800), 0x01) << "the CPU side moved on at once";
    rig.Samples(1);
    EXPECT_EQ(ReadRam(rig, 0x7F), 0xAB);
    EXPECT_EQ(ReadRam(rig, 0x00), 0xCD);
}

TEST(N106, ReadAfterAWriteSeesTheOldByteUntilTheWriteIsReplayed) {
    N106Rig rig;
    rig.Write({{0xF800, 0x20}, {0x4800, 0x5A}});
    EXPECT_EQ(rig->Read(0x4800), 0x00);
    rig.Samples(1);
    EXPECT_EQ(rig->Read(0x4800), 0x5A);
}

TEST(N106, ReadsWithAutoIncrementAdvanceBothAddressRegisters) {
    // If the replay missed the two reads, its address would still be 0 and $99 would overwrite
    // byte 0.
    N106Rig rig;
    rig.Write({{0xF800, 0x80}, {0x4800, 0x01}, {0x4800, 0x02}, {0x4800, 0x03}});
    rig.Samples(1);
    rig.Write({{0xF800, 0x80}});
    EXPECT_EQ(rig->Read(0x4800), 0x01);
    EXPECT_EQ(rig->Read(0x4800), 0x02);
    rig->Write(0x4800, 0x99);  // the CPU expects byte 2, and so must the replay
    rig.Samples(1);
    EXPECT_EQ(ReadRam(rig, 0), 0x01);
    EXPECT_EQ(ReadRam(rig, 1), 0x02);
    EXPECT_EQ(ReadRam(rig, 2), 0x99);
}

TEST(N106, AddressPortReadsTheAddressWithoutTheIncrementBit) {
    N106Rig rig;
    rig->Write(0xF800, 0xC5);
    EXPECT_EQ(rig->Read(0xF800), 0x45);
    rig->Read(0x4800);
    EXPECT_EQ(rig->Read(0xF800), 0x46);
}

TEST(N106, OnlyTheTwoPortAddressesCount) {
    N106Rig rig;
    // Had $4801 counted, $22 would land on byte 1; had $F801 counted, it would land on byte 5.
    rig.Write({{0xF800, 0x80}, {0x4801, 0x11}, {0xF801, 0x05}, {0x4800, 0x22}});
    rig.Samples(1);
    EXPECT_EQ(ReadRam(rig, 0), 0x22);
    EXPECT_EQ(rig->Read(0x4801), 0);
}

// ---------------------------------------------------------------- reset

TEST(N106, ResetSilencesUntil7FAndForgetsTheLowSamplesButKeepsTheRam) {
    // Sound needs both the count byte and rewritten wave data after a reset, so the two are
    // restored one at a time, with silence expected in between.
    N106Rig rig;
    rig.Write(SquareWave(32) + Channel7(0x2000, 0, 1));
    rig.Seconds(0.1);
    rig->Reset();
    EXPECT_TRUE(AllZero(rig.Seconds(0.1)));

    rig.WriteAt(0, Channel7(0x2000, 0, 1));
    EXPECT_TRUE(AllZero(rig.Seconds(0.1))) << "samples of RAM $00-$3F read 0 until rewritten";
    EXPECT_EQ(ReadRam(rig, 0), 0xFF) << "the RAM byte itself survives";

    rig.Write(SquareWave(32));
    EXPECT_FALSE(AllZero(rig.Seconds(0.1)));
}

TEST(N106, ResetRestartsTheClockAtZero) {
    // Had the clock run on through the 5000 samples, about 202900 cycles, the write at 40581 would
    // be due at once. Byte $47 holds channel 0's volume, as $7F does for channel 7.
    N106Rig rig;
    rig.Write(kN106Channel0);
    rig.Samples(5000);
    rig->Reset();
    rig.WriteAt(0, kN106Channel0);
    rig.WriteAt(40581, {{0xF800, 0x47}, {0x4800, 0x00}});  // 40581 x 256 < 1000 x 10389 <= 40582 x 256
    const auto out = rig.Samples(1010);
    EXPECT_EQ(std::find(out.begin() + 2, out.end(), 0) - out.begin(), 999);
}

}  // namespace
}  // namespace chip_test
