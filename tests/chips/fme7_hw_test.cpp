/*
 * Checks how the FME-7 device drives three sound buffers through their volume, frequency and
 * playing state. Registers are set by latch and data writes, which leave the buffers untouched
 * until a frame passes, so the tests write, run Frames and then read a buffer. Pull fetches the
 * output where pitch or silence must be measured. Volumes run from 0, the loudest, down to -10000
 * for silence.
 */
#include "chips/fme7_hw.h"

#include <gtest/gtest.h>

#include "support/hw_rig.h"
#include "support/pitch.h"

namespace {

using Rig = HwChipRig<CFME7HW>;

// The latch write has to come first, because the value at $E000 goes to the register that $C000
// last selected.
Rig::Writes Reg(int reg, int value) {
    return {{0xC000, reg}, {0xE000, value}};
}
Rig::Writes Joined(std::initializer_list<Rig::Writes> parts) {
    Rig::Writes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Tone A at period $1FD, volume 15, tones A-C on.
const Rig::Writes kToneA = Joined({Reg(0, 0xFD), Reg(1, 0x01), Reg(8, 0x0F), Reg(7, 0x38)});

// Period $1FD counts as 510: 1789772 / 510 = 3509, and 3509 x 48 / 32 = 5263 frames a second. At
// 48 frames a cycle that is 109.65 Hz.
TEST(Fme7Hw, ToneSoundsAtItsPeriodsPitchFromTheNextFrame) {
    Rig rig;
    rig.Write(kToneA);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);  // writes only record the state
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 5263u);
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 109.65, 0.2);
    // Channels B and C at their own periods.
    rig.Write(Joined({Reg(2, 0xFD), Reg(3, 0x00), Reg(9, 0x0F), Reg(4, 0x00), Reg(5, 0x01), Reg(10, 0x0F)}));
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(1).Frequency(), (1789772u / 254u) * 48u / 32u);
    EXPECT_EQ(rig.Buffer(2).Frequency(), (1789772u / 257u) * 48u / 32u);
}

// Volume n gives n x 2048 / 15 - 2048, so 1 gives 136 - 2048 = -1912, but 0 goes straight to
// -10000.
TEST(Fme7Hw, VolumeBitsToneEnableAndMuteSetTheLoudness) {
    struct Case {
        Rig::Writes writes;
        bool muted;
        int hundredths;
    };
    const std::vector<Case> cases = {
        {Reg(8, 0x1F), false, 0},  // envelope mode: the envelope starts at the top
        {Reg(8, 0x01), false, -1912}, {Reg(8, 0x00), false, -10000}, {Reg(7, 0x3F), false, -10000},
        {Reg(11, 0x00), false, 0},  // a register this device does not keep
        {{}, true, -10000},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Write(kToneA);
        rig.Write(c.writes);
        rig.device->SetChannelEnabled(0, !c.muted);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(0).Volume(), c.hundredths);
    }
}

TEST(Fme7Hw, EnvelopeModeStepsTheVolumeOnceAFrame) {
    Rig rig;
    rig.Write(kToneA);
    // Envelope period 0: 218 steps a second, 14882 / 4096 of a step a frame; shape 0 falls and holds 0.
    rig.Write(Joined({Reg(11, 0x00), Reg(12, 0x00), Reg(13, 0x00), Reg(8, 0x10)}));
    std::vector<int> volumes;
    for (int frame = 0; frame < 6; ++frame) {
        rig.Frames(1);
        volumes.push_back(rig.Buffer(0).Volume());
    }
    const auto db = [](int v) { return v * 2048 / 15 - 2048; };
    // The first five frames see positions 0, 3, 7, 10 and 14, the whole parts of multiples of
    // 3.63; the sixth is past the end of the sweep.
    EXPECT_EQ(volumes, (std::vector<int>{db(15), db(12), db(8), db(5), db(1), -10000}));
    // Shape 14 rises and falls for ever.
    rig.Write(Reg(13, 0x0E));
    for (int frame = 0; frame < 100; ++frame) rig.Frames(1);
    int sounding = 0;
    for (int frame = 0; frame < 20; ++frame) {
        rig.Frames(1);
        if (rig.Buffer(0).Volume() > -10000) ++sounding;
    }
    EXPECT_GT(sounding, 15);
}

TEST(Fme7Hw, PeriodZeroIsSilentAndKeepsTheLastRate) {
    Rig rig;
    rig.Write(kToneA);
    rig.Frames(1);
    rig.Write(Joined({Reg(0, 0x00), Reg(1, 0x00)}));  // 2684658 Hz
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 5263u);
}

// Register 7 alone is written after the reset, so volume 15 and period $1FD must have outlived it.
TEST(Fme7Hw, ResetSilencesUntilTheTonesAreSwitchedOnAgain) {
    Rig rig;
    rig.Write(kToneA);
    rig.device->Reset();
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
    rig.Write(Reg(7, 0x3E));  // the latch and the period survived
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 5263u);
}

TEST(Fme7Hw, PauseStopsTheThreeBuffersAndResumeRestartsThem) {
    Rig rig;
    rig.Write(kToneA);
    rig.Frames(1);
    rig.device->SetPlaying(false);
    for (int channel = 0; channel < 3; ++channel) EXPECT_FALSE(rig.Buffer(channel).IsPlaying());
    EXPECT_EQ(rig.Pull(735), std::vector<int>(735, 0));
    rig.device->SetPlaying(true);
    for (int channel = 0; channel < 3; ++channel) EXPECT_TRUE(rig.Buffer(channel).IsPlaying());
}

}  // namespace
