/*
 * Checks how the MMC5 device plays two pulses through sound buffers, and how its multiplier and
 * memory read back. A duty or volume write to a sounding pulse shows in its buffer at once, while
 * length, envelope and mute are checked after Frames has run. A new duty puts a different buffer
 * in the pulse's place, so the rig has to be asked for the buffer again after such a write.
 */
#include "chips/mmc5_hw.h"

#include <gtest/gtest.h>

#include "support/hw_rig.h"
#include "support/pitch.h"

namespace {

using Rig = HwChipRig<CMMC5HW>;

// Pulse 1 at period 253, duty 2, constant volume 15, length halted, enabled.
const Rig::Writes kPulse253 = {{0x5015, 0x03}, {0x5000, 0xBF}, {0x5002, 253}, {0x5003, 0xF8}};

// Period 253 counts as 254: 1789772 / 254 = 7046, and 7046 x 24 / 16 = 10569.
TEST(Mmc5Hw, PulsesSoundAtTheirPeriodsPitch) {
    for (const int base : {0x5000, 0x5004}) {
        Rig rig;
        rig.Write({{0x5015, 0x03}, {base, 0xBF}, {base + 2, 253}, {base + 3, 0xF8}});
        rig.Frames(1);
        const int channel = base == 0x5000 ? 0 : 1;
        EXPECT_EQ(rig.Buffer(channel).Frequency(), 10569u);  // 24 frames a cycle: 440.4 Hz
        EXPECT_EQ(rig.Buffer(channel).Volume(), 0);
        EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 440.4, 0.5) << channel;
    }
}

TEST(Mmc5Hw, DutyWriteSwitchesBuffersOnlyWhenTheDutyChanges) {
    Rig rig;
    rig.Write(kPulse253);
    const SoundBuffer* duty2 = &rig.Buffer(0);
    const auto wave = Rig::Contents(*duty2);
    EXPECT_EQ(std::count(wave.begin(), wave.begin() + 24, 4096), 12);
    // $B8 keeps duty 2 and lowers the volume to 8: 8 x 2048 / 15 - 2048 = -956.
    rig.Write({{0x5000, 0xB8}});
    EXPECT_EQ(&rig.Buffer(0), duty2);
    EXPECT_EQ(duty2->Volume(), -956);
    // $3F selects duty 0. No frame runs in between, so the write itself must hand pitch and volume
    // to the new buffer and stop the old one.
    rig.Write({{0x5000, 0x3F}});
    EXPECT_NE(&rig.Buffer(0), duty2);
    EXPECT_FALSE(duty2->IsPlaying());
    EXPECT_TRUE(rig.Buffer(0).IsPlaying());
    EXPECT_EQ(rig.Buffer(0).Frequency(), 10569u);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
}

TEST(Mmc5Hw, EnableBitsLengthAndEnvelopeSetTheLoudness) {
    struct Case {
        Rig::Writes writes;
        int frames;
        int pulse1;
        int pulse2;
    };
    // The writes of a case follow kPulse253, which enables pulse 2 but does not load its length,
    // so that pulse stays silent. In the third case four steps leave 15 - 4 = 11, which is -547.
    const std::vector<Case> cases = {
        {{{0x5015, 0x01}}, 1, 0, -10000},
        {{{0x5015, 0x00}, {0x5015, 0x01}}, 1, -10000, -10000},                 // disabling clears the length
        {{{0x5000, 0x80}, {0x5003, 0x08}}, 1, 11 * 2048 / 15 - 2048, -10000},  // four envelope steps a frame
        {{{0x5000, 0x9F}, {0x5003, 0x18}}, 1, -10000, -10000},                 // a length of 1 runs out
        {{{0x5002, 7}}, 1, -10000, -10000},                                    // period below 8
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Rig rig;
        rig.Write(kPulse253);
        rig.Write(cases[i].writes);
        rig.Frames(cases[i].frames);
        EXPECT_EQ(rig.Buffer(0).Volume(), cases[i].pulse1) << i;
        EXPECT_EQ(rig.Buffer(1).Volume(), cases[i].pulse2) << i;
    }
}

// 16 x 16 is $0100, so the low byte reads 0 and the high byte 1.
TEST(Mmc5Hw, MultiplierAndMemoryReadBack) {
    Rig rig;
    rig.Write({{0x5205, 16}, {0x5206, 16}, {0x5C20, 0x5A}, {0x5000, 0x3F}});
    EXPECT_EQ(rig.device->Read(0x5205), 0);
    EXPECT_EQ(rig.device->Read(0x5206), 1);
    EXPECT_EQ(rig.device->Read(0x5C20), 0x5A);
    EXPECT_EQ(rig.device->Read(0x5000), 0x3F);
    EXPECT_EQ(rig.device->Read(0x5C21), 0);
    rig.device->Reset();
    EXPECT_EQ(rig.device->Read(0x5C20), 0x5A);
}

TEST(Mmc5Hw, MuteAndPauseSilenceBothPulses) {
    Rig rig;
    rig.Write(kPulse253);
    // $BF sets the halt bit, as for pulse 1, so the frames spent muted do not use up the length.
    rig.Write({{0x5004, 0xBF}, {0x5006, 253}, {0x5007, 0xF8}});
    rig.Frames(1);
    for (int channel = 0; channel < 2; ++channel) {
        rig.device->SetChannelEnabled(channel, false);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(channel).Volume(), -10000) << channel;
        rig.device->SetChannelEnabled(channel, true);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(channel).Volume(), 0) << channel;
    }
    rig.device->SetPlaying(false);
    EXPECT_EQ(rig.Pull(735), std::vector<int>(735, 0));
    rig.device->SetPlaying(true);
    EXPECT_TRUE(rig.Buffer(0).IsPlaying());
    EXPECT_TRUE(rig.Buffer(1).IsPlaying());
}

}  // namespace
