#include "chips/n106_hw.h"

#include <gtest/gtest.h>

#include "support/hw_rig.h"
#include "support/pitch.h"

namespace {

using Rig = HwChipRig<CN106HW>;

// Stores `bytes` from RAM byte `first` on, through the auto-incrementing port.
Rig::Writes Ram(int first, std::vector<int> bytes) {
    Rig::Writes writes = {{0xF800, 0x80 | first}};
    for (int b : bytes) writes.push_back({0x4800, b});
    return writes;
}

// A 32-sample square wave in RAM bytes 0-15, played by channel 7 alone at
// frequency value $1000: 4096 x 440 / 15467 x 32 / 2 x 4 = 7424 samples a second, 232 Hz.
Rig::Writes Square() {
    std::vector<int> wave(16, 0x00);
    for (int i = 0; i < 8; ++i) wave[static_cast<std::size_t>(i)] = 0xFF;
    Rig::Writes writes = Ram(0x00, wave);
    const auto channel = Ram(0x78, {0x00, 0, 0x10, 0, 0xE0, 0, 0x00, 0x0F});
    writes.insert(writes.end(), channel.begin(), channel.end());
    return writes;
}

TEST(N106Hw, ChannelSoundsAtItsFrequencyValuesPitch) {
    Rig rig;
    rig.Write(Square());
    rig.Frames(1);
    ASSERT_NE(rig.device->CurrentBuffer(7), nullptr);
    EXPECT_EQ(rig.Buffer(7).Bytes(), 32u * 8u);  // two frames a sample
    EXPECT_EQ(rig.Buffer(7).Frequency(), 14848u);
    EXPECT_EQ(rig.Buffer(7).Volume(), 0);
    const auto wave = Rig::Contents(rig.Buffer(7));
    EXPECT_EQ(wave[0], 8192);
    EXPECT_EQ(wave[31], 8192);
    EXPECT_EQ(wave[32], 0);
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 232.0, 0.5);
}

TEST(N106Hw, MoreActiveChannelsSlowEachOneAndSilenceTheRest) {
    Rig rig;
    rig.Write(Square());
    rig.Write(Ram(0x70, {0x00, 0, 0x10, 0, 0xE0, 0, 0x00, 0x0F}));  // channel 6 alike
    rig.Write(Ram(0x7F, {0x1F}));                                   // two channels active
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(7).Frequency(), 7424u);
    EXPECT_EQ(rig.Buffer(6).Frequency(), 7424u);
    EXPECT_EQ(rig.Buffer(6).Volume(), 0);
    rig.Write(Ram(0x7F, {0x0F}));  // one again: channel 6 falls silent
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(6).Volume(), -10000);
    EXPECT_EQ(rig.Buffer(7).Frequency(), 14848u);
}

TEST(N106Hw, WaveWritesRebuildEveryChannelAndRepeatedOffsetsNothing) {
    Rig rig;
    rig.Write(Square());
    const SoundBuffer* before = rig.device->CurrentBuffer(7);
    rig.Write(Ram(0x7E, {0x00}));  // the same wave offset again
    EXPECT_EQ(rig.device->CurrentBuffer(7), before);
    EXPECT_EQ(rig.device->CurrentBuffer(5), nullptr);  // no wave length yet: no buffer
    rig.Write(Ram(0x00, {0x0F}));                      // new wave data
    ASSERT_NE(rig.device->CurrentBuffer(7), nullptr);
    EXPECT_TRUE(rig.Buffer(7).IsPlaying());
    const auto wave = Rig::Contents(rig.Buffer(7));
    EXPECT_EQ(wave[0], 8192);  // low nibble first
    EXPECT_EQ(wave[2], 0);
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(7).Frequency(), 14848u);
    EXPECT_EQ(rig.Buffer(7).Volume(), 0);
}

TEST(N106Hw, AddressPortAutoIncrementsAndWraps) {
    Rig rig;
    rig.Write({{0xF800, 0xFF}, {0x4800, 0x5A}});
    EXPECT_EQ(rig.device->Read(0xF800), 0x00);
    rig.Write({{0xF800, 0xFF}});
    EXPECT_EQ(rig.device->Read(0x4800), 0x5A);
    EXPECT_EQ(rig.device->Read(0xF800), 0x00);
    rig.Write({{0xF800, 0x05}, {0x4800, 0x11}, {0x4800, 0x22}});  // no auto-increment
    EXPECT_EQ(rig.device->Read(0x4800), 0x22);
    EXPECT_EQ(rig.device->Read(0xF800), 0x05);
}

TEST(N106Hw, VolumeMuteAndRateOutOfRangeSetTheLoudness) {
    struct Case {
        Rig::Writes writes;
        bool muted;
        int hundredths;
    };
    const std::vector<Case> cases = {
        {Ram(0x7F, {0x08}), false, -956},
        {Ram(0x7F, {0x00}), false, -10000},
        {Ram(0x7C, {0x00}), false, -10000},  // bits 5-7 clear: off
        {Ram(0x7A, {0xFF}), false, -10000},  // 459k samples a second: out of range
        {{}, true, -10000},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Write(Square());
        rig.Write(c.writes);
        rig.device->SetChannelEnabled(7, !c.muted);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(7).Volume(), c.hundredths);
    }
}

}  // namespace
