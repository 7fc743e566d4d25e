/*
 * Checks how CMIDIDEF turns a definition file into per-channel slots and into the set-up messages
 * it sends through a CMIDIOUT. Construction reads the file and sends the set-up, and destruction
 * writes the definition back. The tests cover a missing file, a partly filled one and garbage,
 * comparing both the slots and the recorded messages.
 */
#include "midi/midi_def.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/profile.h"
#include "midi/midi_out.h"
#include "support/recording_midi.h"
#include "support/test_support.h"

using namespace midi_test;

namespace {

class MidiDefTest : public ::testing::Test {
protected:
    // The port must be open before a definition is built, or the set-up sent by its constructor
    // would go nowhere.
    void SetUp() override { out.OpenPort(0); }
    std::filesystem::path Path() const { return home / "default.mdf"; }
    int KeyLines() const {
        std::istringstream text(ReadText(Path()));
        int keys = 0;
        for (std::string line; std::getline(text, line);) keys += line.find('=') != std::string::npos ? 1 : 0;
        return keys;
    }

    TempDir home;
    RecordingMidiPorts ports;
    // Declared after `ports`, which it points to, so it is destroyed first and can still close its
    // port.
    CMIDIOUT out{&ports};
};

}  // namespace

TEST_F(MidiDefTest, WithoutAFileTheDefaultsAreSentAndWrittenBackAs71Keys) {
    {
        CMIDIDEF definition(out, Path());
        EXPECT_EQ(ports.Take(), DefaultSetUp());
        EXPECT_EQ(definition.Slot(0).instrument, 0);
        EXPECT_EQ(definition.Slot(3).instrument, 44);
        EXPECT_EQ(definition.Slot(3).volume, 100);
        EXPECT_EQ(definition.Slot(4).instrument, 36);
        EXPECT_EQ(definition.Slot(4).volume, 100);
        // The file appears only when the definition goes out of scope, which is why this block
        // ends before the keys are counted.
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
    EXPECT_EQ(KeyLines(), 71);
    const ProfileFile file(Path());
    // The fallback of -1 differs from every value expected here, so a missing key fails the check.
    EXPECT_EQ(file.GetInt("SQUARE-CHANNEL1", "RelativeDividedPoint", -1), 2);
    EXPECT_EQ(file.GetInt("NOISE-CHANNEL", "AbsoluteDividedPoint", -1), 7);
    EXPECT_FALSE(file.Find("NOISE-CHANNEL", "MonoEnabled"));
    EXPECT_FALSE(file.Find("TRIANGELE-CHANNEL", "AttackEnabled"));
    EXPECT_EQ(file.GetInt("PCM-CHANNEL", "Instrument", -1), 36);
}

TEST_F(MidiDefTest, FieldsTheFileDoesNotCarryAreZeroAndSlotsPastTheFileKeepTheirStart) {
    CMIDIDEF definition(out, Path());
    const MidiSlot& triangle = definition.Slot(2);
    EXPECT_FALSE(triangle.attackEnabled || triangle.decayEnabled || triangle.velocity);
    EXPECT_FALSE(triangle.frequencyChangeEnabled || triangle.levelChangeEnabled);
    EXPECT_EQ(triangle.relativeDividedPoint + triangle.absoluteDividedPoint, 0);
    EXPECT_TRUE(triangle.channelEnabled && triangle.monoEnabled);
    EXPECT_FALSE(definition.Slot(3).velocity || definition.Slot(3).monoEnabled);
    const MidiSlot& pcm = definition.Slot(4);
    EXPECT_FALSE(pcm.attackEnabled || pcm.decayEnabled || pcm.levelChangeEnabled || pcm.monoEnabled);
    EXPECT_TRUE(pcm.channelEnabled);
    // A slot the file has no section for keeps its starting values, with every switch tested here
    // on, instead of being cleared.
    const MidiSlot& spare = definition.Slot(9);
    EXPECT_TRUE(spare.attackEnabled && spare.decayEnabled && spare.velocity && spare.monoEnabled);
    EXPECT_EQ(spare.volume, 127);
}

TEST_F(MidiDefTest, ChangedValuesChangeTheSetUp) {
    WriteText(Path(),
              "[SQUARE-CHANNEL1]\nInstrument=208\nVolume=300\nMonoEnabled=0\n"
              "[NOISE-CHANNEL]\nInstrument=38\nVolume=90\nMonoEnabled=1\n"
              "[extended-channel3]\ninstrument=81\n");
    CMIDIDEF definition(out, Path());
    const MidiMessages sent = ports.Take();
    // Stops here on a wrong count, because the checks below index into the messages.
    ASSERT_EQ(sent.size(), 60u);
    // Slot 0: the program masked to 7 bits, Poly Mode, the volume in its low byte.
    EXPECT_EQ(MidiMessages(sent.begin(), sent.begin() + 4),
              (MidiMessages{{0xB0, 123, 0}, {0xC0, 80}, {0xB0, 127, 0}, {0xB0, 7, 44}}));
    // Slot 3 takes its drum key and velocity, and channel 9 stays in Poly Mode.
    EXPECT_EQ(definition.Slot(3).instrument, 38);
    // The file asks for MonoEnabled=1 here, yet 127, Poly Mode On, is still what goes out.
    EXPECT_EQ(sent[12], (MidiMessage{0xB9, 127, 0}));
    EXPECT_EQ(sent[13], (MidiMessage{0xB3, 7, 90}));
    // The section and key were written in lower case and are found all the same.
    EXPECT_EQ(sent[25], (MidiMessage{0xC7, 81}));
}

TEST_F(MidiDefTest, GarbageGivesTheDefaultsAndIsNeverFatal) {
    // The first text begins with a zero byte, so its length of 40 is passed explicitly; otherwise
    // the string would be empty.
    const std::vector<std::string> files = {
        std::string("\x00\xff\xfe[[[=\n=\n\r\n[SQUARE-CHANNEL1\nInstrument\n", 40),
        "[SQUARE-CHANNEL1]\nInstrument=abc\nVolume=\nRelativeDividedPoint= "
        "x2\n[NOISE-CHANNEL]\nInstrument=--4\n",
        std::string(100000, '['),
    };
    for (const std::string& text : files) {
        WriteText(Path(), text);
        CMIDIDEF definition(out, Path());
        EXPECT_EQ(ports.Take(), DefaultSetUp());
        // The file's " x2" is not a number, so the default of 2 stands, not a 0 from a failed
        // conversion.
        EXPECT_EQ(definition.Slot(0).relativeDividedPoint, 2);
    }
}
