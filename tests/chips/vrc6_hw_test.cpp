/*
 * Drives CVRC6HW through register writes and checks the sound buffers it sets up: their rate,
 * volume, contents and playing state, and in places the pitch of the mixed output. A pulse buffer
 * holds 40 frames a cycle and a sawtooth buffer 7, so pitch is set by the buffer's rate. Volume 0
 * is full loudness and -10000 is silence. Rig.Buffer gives the buffer a channel uses at that
 * moment, which a duty change replaces.
 */
#include "chips/vrc6_hw.h"

#include <gtest/gtest.h>

#include "support/hw_rig.h"
#include "support/pitch.h"

namespace {

using Rig = HwChipRig<CVRC6HW>;

// Pulse 1 at period 511, duty 7 (half), volume 15, enabled.
const Rig::Writes kPulse511 = {{0x9000, 0x7F}, {0x9001, 0xFF}, {0x9002, 0x81}};

TEST(Vrc6Hw, ChannelsSoundAtTheirPeriodsPitch) {
    struct Case {
        Rig::Writes writes;
        int channel;
        std::uint32_t rate;
        double hz;
    };
    // Rate over frames a cycle gives the pitch: 8739 / 40 = 218.5 Hz for the pulse, 1747 / 7 =
    // 249.6 Hz for the sawtooth.
    const std::vector<Case> cases = {
        {kPulse511, 0, 8739, 218.5},
        {{{0xA000, 0x7F}, {0xA001, 0xFD}, {0xA002, 0x80}}, 1, 17615, 440.4},
        {{{0xB000, 0x2A}, {0xB001, 0xFF}, {0xB002, 0x81}}, 2, 1747, 249.6},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Write(c.writes);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(c.channel).Frequency(), c.rate) << c.channel;
        EXPECT_EQ(rig.Buffer(c.channel).Volume(), 0) << c.channel;
        EXPECT_NEAR(MeasureHz(rig.Pull(44100)), c.hz, c.hz * 0.003) << c.channel;
    }
}

TEST(Vrc6Hw, VolumeBitsEnableBitAndMuteSetTheLoudness) {
    struct Case {
        Rig::Writes writes;
        bool muted;
        int hundredths;
    };
    // Volume 8 gives 8 x 2048 / 15 - 2048 = -956. Volume 0 does not follow the formula, which
    // would give -2048, but goes to full silence.
    const std::vector<Case> cases = {
        {{{0x9000, 0x78}}, false, -956},
        {{{0x9000, 0x71}}, false, -1912},
        {{{0x9000, 0x70}}, false, -10000},
        {{{0x9002, 0x01}}, false, -10000},  // enable bit clear
        {{}, true, -10000},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Write(kPulse511);
        rig.Write(c.writes);
        rig.device->SetChannelEnabled(0, !c.muted);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(0).Volume(), c.hundredths);
    }
}

TEST(Vrc6Hw, DutyWriteSwitchesBuffersOnlyWhenTheDutyChanges) {
    Rig rig;
    rig.Write(kPulse511);
    const SoundBuffer* duty7 = &rig.Buffer(0);
    rig.Write({{0x9000, 0x7A}});  // same duty, new volume
    EXPECT_EQ(&rig.Buffer(0), duty7);
    EXPECT_EQ(duty7->Volume(), 10 * 2048 / 15 - 2048);
    // The new buffer has to take over the playing state, rate and volume at the write itself, as
    // no Frames call follows.
    rig.Write({{0x9000, 0x3F}});
    ASSERT_NE(&rig.Buffer(0), duty7);
    EXPECT_TRUE(rig.Buffer(0).IsPlaying());
    EXPECT_EQ(rig.Buffer(0).Frequency(), 8739u);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    // Duty 3: 10 of 40 frames low.
    const auto wave = Rig::Contents(rig.Buffer(0));
    EXPECT_EQ(std::count(wave.begin(), wave.begin() + 40, -4096), 10);
    EXPECT_EQ(std::count(wave.begin(), wave.begin() + 40, 4096), 30);
}

TEST(Vrc6Hw, SawtoothBufferIsRebuiltForItsRate) {
    Rig rig;
    rig.Write({{0xB000, 0x2A}});
    const auto wave = Rig::Contents(rig.Buffer(2));
    // Seven frames are read from the start below, so a wrong size must end the test here.
    ASSERT_EQ(wave.size(), 70u);
    EXPECT_EQ(std::vector<int>(wave.begin(), wave.begin() + 7),
              (std::vector<int>{-1454, 1189, 3831, 7002, 9645, 12288, -1454}));
}

TEST(Vrc6Hw, RateOutOfTheMixersRangeIsSilentUntilItReturns) {
    Rig rig;
    rig.Write(kPulse511);
    rig.Frames(1);
    rig.Write({{0x9002, 0x80}});  // period 255
    const std::uint32_t before = rig.Buffer(0).Frequency();
    EXPECT_EQ(before, 17478u);
    // An unusable rate is not passed on: the buffer keeps 17478 and is silenced by volume alone.
    // The next valid period restores both without a new volume write.
    rig.Write({{0x9001, 0x10}});  // period 16: 263202 Hz
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
    EXPECT_EQ(rig.Buffer(0).Frequency(), before);
    rig.Write({{0x9001, 0xFD}});
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 17615u);
}

TEST(Vrc6Hw, PauseStopsTheThreeCurrentBuffersAndResumeRestartsThem) {
    Rig rig;
    rig.Write(kPulse511);
    rig.device->SetPlaying(false);
    // All three buffers count, although only pulse 1 was written: a silent channel's buffer plays
    // on too.
    for (int channel = 0; channel < 3; ++channel) EXPECT_FALSE(rig.Buffer(channel).IsPlaying()) << channel;
    EXPECT_EQ(rig.Pull(735), std::vector<int>(735, 0));
    rig.device->SetPlaying(true);
    for (int channel = 0; channel < 3; ++channel) EXPECT_TRUE(rig.Buffer(channel).IsPlaying()) << channel;
}

TEST(Vrc6Hw, RefusedBufferIsReportedOnceAndTheOtherChannelsPlay) {
    Rig rig;
    rig.maker->refusedBytes = 1280;  // every pulse buffer
    // The refusal must be set before the rebuild, which requests the buffers again. Later writes,
    // pause and resume then have to cope with pulse channels that have no buffer.
    rig.Rebuild();
    EXPECT_EQ(rig.report.refused, std::vector<std::string>{"VRC6 pulse 1 duty 0"});
    EXPECT_EQ(rig.device->CurrentBuffer(0), nullptr);
    rig.Write(kPulse511);
    rig.Write({{0xB000, 0x2A}, {0xB001, 0xFF}, {0xB002, 0x81}});
    rig.Frames(1);
    rig.device->SetPlaying(false);
    rig.device->SetPlaying(true);
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 249.6, 1.0);
}

}  // namespace
