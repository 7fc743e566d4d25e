/*
 * Drives a CVRC6MIDI with register writes and frame ends, then compares the MIDI messages
 * collected from the rig's ports. Making the device already puts program changes on the second
 * port, so a test that compares exact messages first takes those away, either directly or with an
 * early frame. The cases cover pitch, volume, muting, pausing, reset and a rig with one port.
 */
#include "midi/vrc6_midi.h"

#include <gtest/gtest.h>

#include "support/midi_rig.h"

using namespace midi_test;

namespace {

MidiMessages Frame(MidiRig<CVRC6MIDI>& rig) {
    rig.device->EndFrame();
    return rig.ports.Take(1);
}

}  // namespace

TEST(Vrc6Midi, ProgramsComeFromTheChannelSectionOnTheSecondPort) {
    MidiRig<CVRC6MIDI> rig;
    WriteText(rig.home / "sorvel.ini", "[CHANNEL]\nSQUARE-CH1=80\nTRIANGLE-CH=38\n");
    rig.Make();
    // 80 is 0x50; the second channel has no key in the file and gets program 0.
    EXPECT_EQ(rig.ports.Take(1), (MidiMessages{{0xC1, 0x50}, {0xC2, 0}, {0xC3, 38}}));
    EXPECT_TRUE(rig.ports.Take(0).empty());
}

TEST(Vrc6Midi, PulsesAndTheSawtoothPlayNotesOnChannels1To3) {
    struct Case {
        int base;
        int control;
        int period;
        MidiMessages expected;
    };
    const std::vector<Case> cases = {
        {0x9000, 0x7F, 253, {{0x91, 69, 127}, {0xB1, 11, 127}}},  // 440 Hz at volume 15
        {0xA000, 0x08, 427, {{0x92, 60, 127}, {0xB2, 11, 92}}},   // volume 8
        {0xB000, 42, 289, {{0x93, 69, 127}, {0xB3, 11, 127}}},  // 1789772 / 14 / 290: 440 Hz, rate 42 is full
        {0xB000, 14, 289, {{0x93, 69, 127}, {0xB3, 11, 73}}},   // rate 14: level 5
        {0x9000, 0x0F, 3, {}},                                  // below period 4: silent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + c.period);
        MidiRig<CVRC6MIDI> rig;
        rig.Make();
        rig.ports.Take(1);
        // The period is split over two registers, with 0x80 set in the upper one: 289 is written
        // as 0x21 and 0x81.
        rig.Write({{c.base, c.control}, {c.base + 1, c.period & 0xFF}, {c.base + 2, 0x80 | (c.period >> 8)}});
        EXPECT_EQ(Frame(rig), c.expected);
        // A further frame without new writes must add nothing: a held note is not sent again.
        EXPECT_TRUE(Frame(rig).empty());
    }
}

TEST(Vrc6Midi, AVolumeOfZeroOrAMutedChannelEndsTheNote) {
    MidiRig<CVRC6MIDI> rig;
    rig.Make();
    rig.Write({{0x9000, 0x0F}, {0x9001, 253}, {0x9002, 0x80}});
    Frame(rig);
    rig.Write({{0x9000, 0x00}});
    EXPECT_EQ(Frame(rig), (MidiMessages{{0x81, 69, 0}}));
    rig.Write({{0x9000, 0x0F}});
    Frame(rig);
    rig.device->SetChannelEnabled(0, false);
    EXPECT_EQ(Frame(rig), (MidiMessages{{0x81, 69, 0}}));
}

TEST(Vrc6Midi, PausingEndsAllNotesAndASongStartEndsItsNotes) {
    MidiRig<CVRC6MIDI> rig;
    rig.Make();
    rig.Write({{0xA000, 0x0F}, {0xA001, 253}, {0xA002, 0x80}});
    Frame(rig);
    rig.device->SetPlaying(false);
    EXPECT_EQ(rig.ports.Take(1), AllNotesOff());
    rig.device->SetPlaying(true);
    rig.Write({{0xA001, 200}});
    Frame(rig);
    rig.device->Reset();
    // Status 0x82 is a note-off on channel 2. The empty frame after it shows that the old register
    // values do not start the note again.
    EXPECT_EQ(rig.ports.Take(1).back()[0], 0x82);
    EXPECT_TRUE(Frame(rig).empty());
}

TEST(Vrc6Midi, WithASinglePortTheVrc6SendsNothing) {
    MidiRig<CVRC6MIDI> rig({"Only"});
    rig.Make();
    rig.Write({{0x9000, 0x0F}, {0x9001, 253}, {0x9002, 0x80}});
    rig.device->EndFrame();
    // Destroying the device before the check makes its shutdown messages count too.
    rig.device.reset();
    EXPECT_TRUE(rig.ports.Take(0).empty());
}
