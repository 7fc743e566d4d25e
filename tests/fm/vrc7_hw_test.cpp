#include "fm/vrc7_hw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/hw_rig.h"
#include "support/pitch.h"

namespace {

using Rig = HwChipRig<CVRC7HW>;

Rig::Writes Reg(int reg, int value) {
    return {{0x9010, reg}, {0x9030, value}};
}
Rig::Writes Joined(std::initializer_list<Rig::Writes> parts) {
    Rig::Writes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Channel 0: instrument 1 (carrier multiple 1), volume 0, frequency number
// $100 in octave 4, key down: 256 x 49716 x 16 / 2^19 = 388.4 Hz.
const Rig::Writes kNote = Joined({Reg(0x30, 0x10), Reg(0x10, 0x00), Reg(0x20, 0x19)});

TEST(Vrc7Hw, NoteSoundsAtItsFrequencyNumberOctaveAndMultiple) {
    Rig rig;
    rig.Write(kNote);
    rig.Frames(2);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 24469u);  // 63 frames a cycle
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    EXPECT_NEAR(MeasureHz(rig.Pull(44100)), 388.4, 0.5);
    // The user instrument with both multiples 2 doubles it.
    rig.Write(Joined({Reg(0x00, 0x02), Reg(0x01, 0x02), Reg(0x30, 0x00)}));
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Frequency(), 48939u);
}

// An FM tone's partials lie at the carrier's frequency plus and minus
// multiples of the modulator's: its fundamental is their greatest common
// divisor, and that is the note the sine plays.
TEST(Vrc7Hw, SinePlaysTheFundamentalOfTheOperatorsMultiples) {
    struct Case {
        int modulator;  // multiple bits
        int carrier;
        int modulatorLevel;   // $02: total level, 0.75 dB a step
        int modulatorAttack;  // $04: attack rate in the high bits
        std::uint32_t frequency;
    };
    const std::vector<Case> cases = {
        {0x01, 0x02, 0x00, 0xF0, 24469u},  // built-in piano's: carrier 2, modulator 1: the note itself
        {0x04, 0x06, 0x00, 0xF0, 48939u},  // 4 and 6: twice the note
        {0x03, 0x01, 0x10, 0xF0, 24469u},  // 3 and 1
        {0x00, 0x01, 0x00, 0xF0, 12234u},  // 1/2 and 1: half the note
        // A modulator that never sounds, or 30 dB down, leaves the carrier's own tone.
        {0x01, 0x02, 0x00, 0x00, 48939u},
        {0x00, 0x02, 0x28, 0xF0, 48939u},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Write(Joined({Reg(0x00, c.modulator), Reg(0x01, c.carrier), Reg(0x02, c.modulatorLevel),
                          Reg(0x04, c.modulatorAttack), Reg(0x30, 0x00), Reg(0x10, 0x00), Reg(0x20, 0x19)}));
        rig.Frames(2);
        EXPECT_EQ(rig.Buffer(0).Frequency(), c.frequency) << c.modulator << " " << c.carrier;
    }
}

TEST(Vrc7Hw, KeyStartsAndStopsTheNoteThroughAFrameEnvelope) {
    Rig rig;
    rig.Write(Joined({Reg(0x30, 0x12), Reg(0x10, 0x00), Reg(0x20, 0x19)}));  // volume 2: -6 dB
    std::vector<int> volumes = {rig.Buffer(0).Volume()};
    for (int frame = 0; frame < 2; ++frame) {
        rig.Frames(1);
        volumes.push_back(rig.Buffer(0).Volume());
    }
    rig.Write(Reg(0x20, 0x09));  // key up
    for (int frame = 0; frame < 2; ++frame) {
        rig.Frames(1);
        volumes.push_back(rig.Buffer(0).Volume());
    }
    EXPECT_EQ(volumes, (std::vector<int>{-10000, -3600, -600, -900, -1200}));
    rig.Frames(20);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
}

TEST(Vrc7Hw, RectifyingInstrumentsPlayTheHalfSine) {
    Rig rig;
    rig.Write(kNote);
    const auto full = Rig::Contents(rig.Buffer(0));
    EXPECT_LT(*std::min_element(full.begin(), full.end()), -16000);
    rig.Write(Joined({Reg(0x03, 0x10), Reg(0x30, 0x00)}));
    const auto half = Rig::Contents(rig.Buffer(0));
    ASSERT_EQ(half.size(), 63u);
    EXPECT_EQ(half[16], static_cast<int>(std::sin(1.6) * 16384));
    EXPECT_EQ(*std::min_element(half.begin(), half.end()), 0);
}

TEST(Vrc7Hw, MuteAndPauseSilenceTheChannels) {
    Rig rig;
    rig.Write(kNote);
    rig.Frames(2);
    rig.device->SetChannelEnabled(0, false);
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), -10000);
    rig.device->SetChannelEnabled(0, true);
    rig.Frames(1);
    EXPECT_EQ(rig.Buffer(0).Volume(), 0);
    rig.device->SetPlaying(false);
    for (int channel = 0; channel < 6; ++channel) EXPECT_FALSE(rig.Buffer(channel).IsPlaying());
    EXPECT_EQ(rig.Pull(735), std::vector<int>(735, 0));
    rig.device->SetPlaying(true);
    for (int channel = 0; channel < 6; ++channel) EXPECT_TRUE(rig.Buffer(channel).IsPlaying());
}

}  // namespace
