/*
 * Checks the Standard MIDI File writer byte by byte and through a separate reader. Each opened
 * port records into its own track, stamping messages with the tick last given to SetTick, and
 * Bytes or Save then yields the whole file. Finish ends the notes still sounding and closes the
 * recording. The saving tests check that a failed write leaves the existing file as it was.
 */
#include "midi/standard_midi_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "support/smf_reader.h"
#include "support/test_support.h"

namespace {

void Send(MidiPort& port, std::vector<std::uint8_t> message) {
    port.Send(message);
}

}  // namespace

TEST(StandardMidiFile, IsType1WithAConductorAndOneTrackPerPortOpened) {
    StandardMidiFile file;
    auto apu = file.Open(0);
    auto vrc6 = file.Open(1);
    // Only ports 0 and 1 exist.
    EXPECT_EQ(file.Open(2), nullptr);
    const auto bytes = file.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 14),
              (std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0}));
    const Smf smf = ReadSmf(bytes);
    ASSERT_EQ(smf.error, "");
    ASSERT_EQ(smf.tracks.size(), 3u);
    // The tempo 0x07A120 is 500,000 microseconds a quarter note. With the header's 0x01E0, 480
    // ticks a quarter, a second has 960 ticks and a 1/60 s frame has 16.
    EXPECT_EQ(smf.tracks[0],
              (std::vector<SmfEvent>{{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {0, {0xFF, 0x2F, 0x00}}}));
    EXPECT_EQ(smf.tracks[1], (std::vector<SmfEvent>{{0, {0xFF, 0x21, 0x01, 0x00}}, {0, {0xFF, 0x2F, 0x00}}}));
    EXPECT_EQ(smf.tracks[2].front(), (SmfEvent{0, {0xFF, 0x21, 0x01, 0x01}}));

    StandardMidiFile apuOnly;
    auto port = apuOnly.Open(0);
    // The conductor and the one opened port: an unopened port leaves no empty track.
    EXPECT_EQ(ReadSmf(apuOnly.Bytes()).tracks.size(), 2u);
}

TEST(StandardMidiFile, StampsMessagesWithTheTickInVariableLengthDeltas) {
    StandardMidiFile file;
    auto port = file.Open(0);
    Send(*port, {0xC0, 5});
    file.SetTick(16);
    Send(*port, {0x90, 69, 127});
    file.SetTick(16 + 200);
    Send(*port, {0x80, 69, 0});
    // No message follows, so this tick only sets the time of End of Track.
    file.SetTick(16 + 200 + 20000);
    const auto bytes = file.Bytes();
    // After the meta event: delta 0 C0 05, delta 16, delta 200 (81 48), End of Track after 20000 (81 9C 20).
    const std::vector<std::uint8_t> events = {0x00, 0xC0, 0x05, 0x10, 0x90, 69,   127,  0x81, 0x48,
                                              0x80, 69,   0,    0x81, 0x9C, 0x20, 0xFF, 0x2F, 0x00};
    // The port's track is the last in the file, so its events can be compared from the end. The
    // delta 200 is 1 * 128 + 72, written 81 48.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - static_cast<long>(events.size()), bytes.end()), events);
}

TEST(StandardMidiFile, EndsWhatStillSoundsAndTakesNothingAfterwards) {
    StandardMidiFile file;
    auto port = file.Open(0);
    Send(*port, {0x90, 60, 100});
    Send(*port, {0x91, 62, 100});
    Send(*port, {0x91, 62, 0});  // a Note On at velocity 0 ends the note
    Send(*port, {0x92, 64, 100});
    Send(*port, {0xB2, 123, 0});  // All Notes Off
    Send(*port, {0x99, 44, 100});
    file.SetTick(960);
    file.Finish();
    Send(*port, {0x90, 70, 100});
    const Smf smf = ReadSmf(file.Bytes());
    ASSERT_EQ(smf.error, "");
    const auto& track = smf.tracks[1];
    // The port's meta event, the six messages sent, two added Note Offs and End of Track make 10,
    // so the note sent after Finish is not recorded.
    ASSERT_EQ(track.size(), 10u);
    EXPECT_EQ(track[7], (SmfEvent{960, {0x80, 60, 0}}));
    EXPECT_EQ(track[8], (SmfEvent{960, {0x89, 44, 0}}));
    EXPECT_EQ(track[9], (SmfEvent{960, {0xFF, 0x2F, 0x00}}));
}

TEST(StandardMidiFile, KeepsDataBytesToSevenBitsSoTheFileStaysReadable) {
    StandardMidiFile file;
    auto port = file.Open(0);
    Send(*port, {0xB0, 7, 200});
    Send(*port, {0xC1, 0x85});
    Send(*port, {0x45, 1, 2});  // no status byte: not a message
    const Smf smf = ReadSmf(file.Bytes());
    ASSERT_EQ(smf.error, "");
    // 200 keeps its low 7 bits, 72. CMIDIOUT lets such a value through, but in a file a data byte
    // above 127 would be read as a status byte.
    EXPECT_EQ(smf.tracks[1][1].bytes, (std::vector<std::uint8_t>{0xB0, 7, 72}));
    EXPECT_EQ(smf.tracks[1][2].bytes, (std::vector<std::uint8_t>{0xC1, 5}));
    EXPECT_EQ(smf.tracks[1].size(), 4u);
}

TEST(StandardMidiFile, SaysWhyItCannotBeWritten) {
    TempDir dir;
    StandardMidiFile file;
    std::string error;
    EXPECT_FALSE(file.Save(dir / "no" / "such.mid", error));
    EXPECT_NE(error.find("such.mid"), std::string::npos);
    EXPECT_TRUE(file.Save(dir / "ok.mid", error));
    EXPECT_EQ(ReadBytes(dir / "ok.mid"), file.Bytes());
}

TEST(StandardMidiFile, AFailedSaveKeepsTheOldFileAndLeavesNothingBeside) {
    TempDir dir;
    WriteText(dir / "old.mid", "precious");
    StandardMidiFile file;
    std::string error;
    {
        // A file size limit below the file's size fails the write, as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error; by default the signal
        // would end the process.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, since an unprivileged process could not raise the hard
        // one again.
        small.rlim_cur = file.Bytes().size() / 2;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool written = file.Save(dir / "old.mid", error);
        // Restored before any check, so that the test's own output is not limited too.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(written);
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
        EXPECT_EQ(ReadText(dir / "old.mid"), "precious");
        // One entry means that no partly written file was left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
    std::filesystem::create_symlink("old.mid", dir / "link.mid");
    ASSERT_TRUE(file.Save(dir / "link.mid", error));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.mid")) << "the link's target is replaced";
    EXPECT_EQ(ReadBytes(dir / "old.mid"), file.Bytes());
    // Still just the link and its target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}
