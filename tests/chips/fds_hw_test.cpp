#include "chips/fds_hw.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/hw_rig.h"
#include "support/pitch.h"

namespace {

using Rig = HwChipRig<CFDSHW>;

// A square wave (63 for half the table, 0 for the rest), direct gain 32,
// full master volume, wave frequency $400: 27965 frames a second, 437.0 Hz.
Rig::Writes Square() {
    Rig::Writes writes = {{0x4089, 0x80}};
    for (int i = 0; i < 64; ++i) writes.push_back({0x4040 + i, i < 32 ? 63 : 0});
    writes.insert(writes.end(), {{0x4089, 0x00}, {0x4080, 0xA0}, {0x4082, 0x00}, {0x4083, 0x04}});
    return writes;
}

TEST(FdsHw, WaveSoundsAtItsFrequencyFromTheTable) {
    Rig rig;
    rig.Write(Square());
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 27965u);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    EXPECT_TRUE(rig.Buffer(0).IsPlaying());
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 27965.0 / 64, 0.5);
}

TEST(FdsHw, TableWritesNeedTheWriteEnableBit) {
    Rig rig;
    rig.Write({{0x4089, 0x80}, {0x4040, 63}, {0x4041, 0}, {0x4042, 32}, {0x4089, 0x00}, {0x4043, 63}});
    const auto wave = Rig::Contents(rig.Buffer(0));
    EXPECT_EQ(wave[0], 16384);
    EXPECT_EQ(wave[1], -16912);
    EXPECT_EQ(wave[2], 0);
    EXPECT_EQ(wave[3], -16912);  // written while the table was closed: unchanged
}

TEST(FdsHw, GainMasterVolumeAndWriteModeSetTheLoudness) {
    struct Case {
        Rig::Writes writes;
        bool muted;
        int hundredths;
    };
    const std::vector<Case> cases = {
        {{{0x4080, 0x90}}, false, -602},                    // gain 16
        {{{0x4080, 0xBF}}, false, 0},                       // gains above 32 count as 32
        {{{0x4089, 0x01}}, false, -352},                    // master volume 2/3
        {{{0x4089, 0x03}}, false, -796},                    // 2/5
        {{{0x4080, 0x80}}, false, -10000},                  // gain 0
        {{{0x4089, 0x80}}, false, -10000},                  // the table open for writing
        {{{0x4082, 0x00}, {0x4083, 0x00}}, false, -10000},  // frequency 0
        {{}, true, -10000},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Write(Square());
        rig.Write(c.writes);
        rig.device->SetChannelEnabled(0, !c.muted);
        rig.Frames(1);
        EXPECT_EQ(rig.Buffer(0).Volume(), c.hundredths);
    }
}

TEST(FdsHw, VolumeEnvelopeStepsOnceAFrame) {
    Rig rig;
    rig.Write(Square());
    rig.Write({{0x4080, 0x80}, {0x4080, 0x40}});  // gain 0, then rising at speed 0: 16 steps a frame
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), -602);
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    rig.Write({{0x4080, 0x0F}});  // falling at speed 15: one step a frame
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), static_cast<int>(std::lround(2000 * std::log10(31.0 / 32))));
}

TEST(FdsHw, SlowModulationBendsThePitchOnceAFrameAndFastModulationNot) {
    // A table of code 1 (+1 a entry), gain 16, started at frequency value 14:
    // 382 entries a second, 6 in the first frame and 12 after the second.
    Rig::Writes setup = {{0x4087, 0x80}};
    for (int i = 0; i < 32; ++i) setup.push_back({0x4088, 1});
    setup.insert(setup.end(), {{0x4084, 0x90}, {0x4085, 0x00}, {0x4086, 14}, {0x4087, 0x00}});
    Rig rig;
    rig.Write(Square());
    rig.Write(setup);
    const auto bent = [](int counter) { return 27965u + static_cast<unsigned>(16 * counter * 27965 / 1024); };
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), bent(6));
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), bent(12));
    // At the wave's own rate the modulation is timbre: the pitch stays.
    rig.Write({{0x4086, 0x00}, {0x4087, 0x04}});
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 27965u);
    // Halting the unit takes the bend away.
    rig.Write({{0x4086, 14}, {0x4087, 0x00}});
    rig.Frames(1);
    EXPECT_NE(rig.Buffer(0).Frequency(), 27965u);
    rig.Write({{0x4087, 0x80}});
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 27965u);
}

TEST(FdsHw, ProgramAreaStaysWritable) {
    Rig rig;
    rig.Write({{0x6000, 0x11}, {0x8000, 0x22}, {0xDFFF, 0x33}, {0xE000, 0x44}});
    EXPECT_EQ(rig.memory[0x6000], 0x11);
    EXPECT_EQ(rig.memory[0x8000], 0x22);
    EXPECT_EQ(rig.memory[0xDFFF], 0x33);
    EXPECT_EQ(rig.memory[0xE000], 0x00);
}

}  // namespace
