/*
 * Exercises CMIDIOUT against recorded ports: opening, packing of messages, holding back output,
 * and closing. A message reaches a port only if one is open and sending is enabled; otherwise it
 * is dropped without an error.
 */
#include "midi/midi_out.h"

#include <gtest/gtest.h>

#include "support/recording_midi.h"

using namespace midi_test;

TEST(MidiOut, OpenFirstPortResetsAllSixteenChannels) {
    RecordingMidiPorts ports;
    CMIDIOUT out(&ports);
    EXPECT_TRUE(out.OpenFirstPort());
    EXPECT_EQ(ports.Take(0), ChannelReset());
    EXPECT_TRUE(ports.Take(1).empty());
}

TEST(MidiOut, ShortMessagesArePackedToTheirLowBytes) {
    RecordingMidiPorts ports;
    CMIDIOUT out(&ports);
    ASSERT_TRUE(out.OpenPort(1));
    // Only the low byte is kept: 0x13C becomes 0x3C. Velocity 200 passes unchanged, as data bytes
    // are not cut to 7 bits.
    out.Send(0x190, 0x13C, 200);
    out.Send2(0xC2, 0x185);
    EXPECT_EQ(ports.Take(1), (MidiMessages{{0x90, 0x3C, 200}, {0xC2, 0x85}}));
}

TEST(MidiOut, APortPastTheCountDoesNotOpen) {
    RecordingMidiPorts ports({"A"});
    CMIDIOUT out(&ports);
    EXPECT_FALSE(out.OpenPort(1));
    EXPECT_FALSE(out.OpenPort(-1));
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(ports.ports[0].opened, 0);
}

TEST(MidiOut, WithoutAnOpenPortNothingIsSentAndNothingFails) {
    struct Case {
        std::vector<std::string> names;
        bool opens;
    };
    for (const Case& c : {Case{{}, true}, Case{{"A"}, false}}) {
        RecordingMidiPorts ports(c.names);
        if (!ports.ports.empty()) ports.ports[0].opens = c.opens;
        CMIDIOUT out(&ports);
        // True here does not mean that a port is open, so callers have to ask IsOpen.
        EXPECT_TRUE(out.OpenFirstPort());
        EXPECT_FALSE(out.IsOpen());
        out.Send(0x90, 60, 100);
        out.SetSendEnabled(false);
        out.ResetChannels();
    }
    CMIDIOUT none(nullptr);
    EXPECT_TRUE(none.OpenFirstPort());
    EXPECT_FALSE(none.IsOpen());
}

TEST(MidiOut, DisablingEndsAllNotesOnceAndHoldsEverythingUntilEnabled) {
    RecordingMidiPorts ports;
    CMIDIOUT out(&ports);
    out.OpenPort(0);
    out.SetSendEnabled(false);
    EXPECT_EQ(ports.Take(), AllNotesOff());
    out.Send(0x90, 60, 100);
    out.Send2(0xC0, 5);
    out.ResetChannels();
    EXPECT_TRUE(ports.Take().empty());
    out.SetSendEnabled(true);
    out.Send(0x90, 60, 100);
    // What was sent while disabled is lost, not queued: only the new note arrives.
    EXPECT_EQ(ports.Take(), (MidiMessages{{0x90, 60, 100}}));
}

TEST(MidiOut, ClosingEndsAllNotesSoThatNoneHangs) {
    RecordingMidiPorts ports;
    {
        CMIDIOUT out(&ports);
        out.OpenPort(0);
        out.Send(0x90, 60, 100);
        ports.Take();
    }
    // The destructor has run by now, so these messages come from closing alone.
    EXPECT_EQ(ports.Take(), AllNotesOff());
    EXPECT_EQ(ports.ports[0].closed, 1);
}
