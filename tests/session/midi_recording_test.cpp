/*
 * Records a MIDI fixture song to a Standard MIDI File and reads it back to compare tracks, ticks
 * and messages. While a recording runs the player is off its live ports, so the tests watch both
 * ends: the file through ReadSmf, and the ports through Take, which hands over what a port has
 * gathered since it was last asked. Ports 0 and 1 carry live what the file holds in tracks 1 and
 * 2.
 */
#include "session/midi_recording.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "support/recording_midi.h"
#include "support/smf_reader.h"
#include "support/test_support.h"

using namespace midi_test;

namespace {

class MidiRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerServices services{clock, log, home.Path()};
        services.midiPorts = &live;
        player = std::make_unique<CNSF>(std::move(services));
        player->SelectEngine(3);
        ASSERT_TRUE(player->Load(FixturePath("midi_notes.nsf")));
    }
    // Events of a track without their ticks, from `first` on.
    static MidiMessages Messages(const std::vector<SmfEvent>& track, std::size_t first, std::size_t count) {
        MidiMessages out;
        // A range that runs past the end gives fewer messages, so a track that is too short fails
        // the comparison instead of being read out of bounds.
        for (std::size_t i = first; i < first + count && i < track.size(); ++i) out.push_back(track[i].bytes);
        return out;
    }
    static std::vector<SmfEvent> ToEvents(const MidiMessages& messages) {
        std::vector<SmfEvent> out;
        // Tick 0 is only a filler that lets live messages pass through NotesOn; it says nothing
        // about when they were sent.
        for (const auto& m : messages) out.push_back({0, m});
        return out;
    }
    // Keeps note-on messages of any channel by masking the low four bits away: 0x99 & 0xF0 is
    // 0x90. Velocity is not looked at, and each event must have at least one byte.
    static std::vector<SmfEvent> NotesOn(const std::vector<SmfEvent>& track) {
        std::vector<SmfEvent> out;
        std::copy_if(track.begin(), track.end(), std::back_inserter(out),
                     [](const SmfEvent& e) { return (e.bytes[0] & 0xF0) == 0x90; });
        return out;
    }

    // The order of these members matters: the log is built from the path of home, and the player
    // comes last so that it is destroyed while the clock, log and ports it uses still exist.
    TempDir home;
    FakeClock clock{1000};
    Log log{home.Path()};
    RecordingMidiPorts live;
    std::unique_ptr<CNSF> player;
};

}  // namespace

TEST_F(MidiRecordingTest, TheFileHoldsTheSetUpAtTickZeroAndEachFramesNotesAtItsTick) {
    const auto out = home / "song.mid";
    ASSERT_TRUE(RecordMidi(*player, {out.string(), 2}).ok);
    const Smf smf = ReadSmf(ReadBytes(out));
    ASSERT_EQ(smf.error, "");
    EXPECT_EQ(smf.format, 1);
    EXPECT_EQ(smf.division, 480);
    ASSERT_EQ(smf.tracks.size(), 3u);

    const auto& apu = smf.tracks[1];
    const MidiMessages setUp = Join({ChannelReset(), DefaultSetUp()});
    EXPECT_EQ(Messages(apu, 1, 3 * setUp.size()), Join({setUp, setUp, setUp}));
    // A frame is 16 ticks long, so a note at 9 * 16 = 144 belongs to frame 9 counted from 0, and
    // the two seconds end at 120 * 16 = 1920.
    EXPECT_EQ(NotesOn(apu), (std::vector<SmfEvent>{{0, {0x90, 69, 127}},
                                                   {9 * 16, {0x90, 60, 127}},
                                                   {19 * 16, {0x92, 57, 90}},
                                                   {29 * 16, {0x99, 44, 100}},
                                                   {39 * 16, {0x99, 36, 100}}}));
    const auto& vrc6 = smf.tracks[2];
    EXPECT_EQ(Messages(vrc6, 1, 3), (MidiMessages{{0xC1, 0}, {0xC2, 0}, {0xC3, 0}}));
    EXPECT_EQ(NotesOn(vrc6), (std::vector<SmfEvent>{{49 * 16, {0x91, 69, 127}}, {59 * 16, {0x93, 69, 127}}}));
    // What still sounds at the end is ended there.
    EXPECT_EQ(vrc6[vrc6.size() - 2], (SmfEvent{120 * 16, {0x83, 69, 0}}));
}

TEST_F(MidiRecordingTest, DuringTheRecordingTheLivePortsHearNoNotesAndAfterItTheyAreBack) {
    // Empties both ports of what the set-up in SetUp sent, so that the next Take holds the
    // recording's messages alone.
    live.Take(0);
    live.Take(1);
    ASSERT_TRUE(RecordMidi(*player, {(home / "song.mid").string(), 1}).ok);
    const MidiMessages during = live.Take(0);
    // The live devices end their notes and close; the new live devices set up again.
    EXPECT_EQ(during, Join({AllNotesOff(), ChannelReset(), DefaultSetUp(), ChannelReset(), DefaultSetUp()}));
    EXPECT_EQ(player->MidiPorts(), &live);
    EXPECT_EQ(player->Engine(), 3);
    player->StartSong(1);
    player->RunEmulationFrame();
    EXPECT_EQ(NotesOn(ToEvents(live.Take(0))), (std::vector<SmfEvent>{{0, {0x90, 69, 127}}}));
}

TEST_F(MidiRecordingTest, RefusesToOverwriteItsInputAndKeepsNothingWhenStopped) {
    const auto nsf = home / "copy.nsf";
    // Works on a copy, since the recording is pointed at its own input and the shared fixture must
    // not be at risk.
    WriteBytes(nsf, ReadBytes(FixturePath("midi_notes.nsf")));
    ASSERT_TRUE(player->Load(nsf.string()));
    EXPECT_FALSE(RecordMidi(*player, {nsf.string(), 1}).ok);
    EXPECT_EQ(ReadBytes(nsf), ReadBytes(FixturePath("midi_notes.nsf")));

    RecordRequest stopped{(home / "stopped.mid").string(), 5};
    // Asks to stop from the first call on, so the recording never reaches its five seconds.
    stopped.stop = [] { return true; };
    EXPECT_FALSE(RecordMidi(*player, stopped).ok);
    EXPECT_FALSE(std::filesystem::exists(home / "stopped.mid"));
    EXPECT_EQ(DefaultMidiRecordingName("/music/a.b/song.nsf"), "/music/a.b/song.mid");
}

TEST_F(MidiRecordingTest, AChannelSwitchedOffStaysOffInTheFileAndInThePortsAfterIt) {
    player->SetChannelEnabled(7, false);  // the VRC6's sawtooth, beyond the six an engine switch keeps
    const auto out = home / "song.mid";
    ASSERT_TRUE(RecordMidi(*player, {out.string(), 2}).ok);
    const Smf smf = ReadSmf(ReadBytes(out));
    ASSERT_EQ(smf.tracks.size(), 3u);
    // Without the switch there would be a second note here, the one on channel 3 at frame 59.
    EXPECT_EQ(NotesOn(smf.tracks[2]), (std::vector<SmfEvent>{{49 * 16, {0x91, 69, 127}}}));

    live.Take(1);
    player->StartSong(1);
    // Seventy frames go past frame 59, where the channel that is off would have played its note.
    for (int frame = 0; frame < 70; ++frame) player->RunEmulationFrame();
    EXPECT_EQ(NotesOn(ToEvents(live.Take(1))), (std::vector<SmfEvent>{{0, {0x91, 69, 127}}}));
    EXPECT_FALSE(player->ChannelEnabled(7));
}
