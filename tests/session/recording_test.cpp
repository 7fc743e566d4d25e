/*
 * Checks WAV recording from the header bytes up to what happens to files already on disk. The
 * first fixture records a song whose device output the tests set themselves, so each expected
 * sample can be worked out by hand. The second keeps a copy of the song in a folder of its own and
 * looks at that folder after refused, failed, stopped and successful recordings. Two further tests
 * drive CWAVEFILE directly, for padding and for its size limit.
 */
#include "session/recording.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "output/wave_file.h"
#include "support/player_fixture.h"

namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// The index counts samples, not bytes. A frame is 735 samples, so frame i starts at index i * 735
// and ends at i * 735 + 734.
std::int16_t Sample(const std::vector<std::uint8_t>& b, std::size_t index) {
    return static_cast<std::int16_t>(b[56 + 2 * index] | (b[57 + 2 * index] << 8));
}

class Recording : public PlayerTest {
protected:
    void SetUp() override {
        MakePlayer(true);
        ASSERT_TRUE(player->Load(FixturePath("song_select.nsf")));
    }
    std::vector<std::uint8_t> Record(int seconds, bool fade) {
        const auto path = home / "out.wav";
        const RecordResult r = RecordWav(*player, {path.string(), seconds, fade});
        EXPECT_TRUE(r.ok) << r.error;
        return ReadBytes(path);
    }
};

TEST_F(Recording, LeavesTheMetersOnForWhatPlaysNext) {
    // The recorded bytes are not needed; what counts is the state the player is left in.
    Record(1, false);
    std::vector<std::int16_t> frame(735);
    int sum = 0;
    for (int i = 0; i < 60; ++i) {
        player->RunEmulationFrame();
        player->NextMixedSamples(frame.data(), frame.size());
        // The levels are taken once the blocks of the frame have been ended. They are summed over
        // all channels and 60 frames, so one reading above zero is enough.
        player->EndDeviceBlocks();
        for (int channel = 0; channel < CNSF::kChannelCount; ++channel) sum += player->TakeLevel(channel);
    }
    EXPECT_GT(sum, 0);
}

TEST_F(Recording, WritesTheExactRiffLayout) {
    const auto b = Record(10, false);
    // Ten seconds at 88200 bytes each are 882000, and the header adds 56.
    ASSERT_EQ(b.size(), 882056u);
    // Picks the chunk names from their offsets: RIFF at 0, WAVE and fmt at 8, fact at 36, data at
    // 48. Joined into one string, they are checked in a single comparison.
    const std::string tags =
        std::string(b.begin(), b.begin() + 4) + std::string(b.begin() + 8, b.begin() + 16) +
        std::string(b.begin() + 36, b.begin() + 40) + std::string(b.begin() + 48, b.begin() + 52);
    EXPECT_EQ(tags, "RIFFWAVEfmt factdata");
    // The RIFF size leaves out its own eight bytes of name and size: 882056 - 8.
    EXPECT_EQ(U32(b, 4), 882048u);
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U32(b, 20), 1u | (1u << 16));  // PCM, mono
    EXPECT_EQ(U32(b, 24), 44100u);
    EXPECT_EQ(U32(b, 28), 88200u);
    EXPECT_EQ(U32(b, 32), 2u | (16u << 16));  // block alignment 2, 16 bits
    EXPECT_EQ(U32(b, 40), 4u);
    EXPECT_EQ(U32(b, 44), 0u);  // the fact value given on closing
    EXPECT_EQ(U32(b, 52), 882000u);
}

TEST_F(Recording, ZeroOrNegativeSecondsGiveAnEmptyFile) {
    for (int seconds : {0, -5}) {
        // A negative length counts as none: the header is still written and closed, with a RIFF
        // size of 56 - 8 = 48 and no data.
        const auto b = Record(seconds, false);
        ASSERT_EQ(b.size(), 56u);
        EXPECT_EQ(U32(b, 4), 48u);
        EXPECT_EQ(U32(b, 52), 0u);
    }
}

TEST_F(Recording, RestartsTheSongAndMixesBothDevicesPerFrame) {
    player->StartSong(3);
    // One frame is played beforehand, so that a recording that merely went on from here would not
    // end with the count of 60 checked below.
    player->RunFrame();
    deviceA->sampleValue = 30000;
    deviceB->sampleValue = 10000;
    const int resets = deviceA->resets;
    const auto b = Record(1, false);
    EXPECT_EQ(deviceA->resets, resets + 1);
    EXPECT_EQ(player->GetSong(), 3);
    EXPECT_EQ(Ram(0x0202), 60);  // PLAY ran once per recorded frame after the restart
    EXPECT_EQ(deviceA->blocks, 60);
    // 30000 and 10000 add up to 40000, which is held at the highest 16-bit value instead of
    // wrapping to a negative one.
    EXPECT_EQ(Sample(b, 0), 32767);
}

TEST_F(Recording, FadeShapesTheLast299Frames) {
    deviceA->sampleValue = 3000;
    const auto b = Record(10, true);
    const int frames = 600;
    // The frames lie around the start of the fade: 300 has 300 left and keeps its full 3000, 301
    // has 299 and gives 2990. Further on, 450 gives 1500 and 599 gives 10.
    for (int i : {0, 300, 301, 302, 450, 599}) {
        const int remaining = frames - i;
        const int expected = remaining < 300 ? 3000 * remaining / 300 : 3000;
        EXPECT_EQ(Sample(b, static_cast<std::size_t>(i) * 735), expected) << i;
        // The last sample of the frame equals its first, as the level changes between frames and
        // not within one.
        EXPECT_EQ(Sample(b, static_cast<std::size_t>(i) * 735 + 734), expected) << i;
    }
    const auto shortFade = Record(3, true);  // every frame fades, the first by 180/300
    EXPECT_EQ(Sample(shortFade, 0), 1800);
}

TEST_F(Recording, ReportsAFileThatCannotBeCreatedButStillRestartsTheSong) {
    const int resets = deviceA->resets;
    // The parent folders do not exist, so the file cannot even be opened, yet the song must have
    // been reset once.
    const RecordResult r = RecordWav(*player, {(home / "no" / "such" / "dir.wav").string(), 5, false});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("No such file or directory"), std::string::npos) << r.error;
    EXPECT_EQ(deviceA->resets, resets + 1);
}

TEST_F(Recording, NeedsALoadedFile) {
    player->ClearLoaded();
    EXPECT_FALSE(RecordWav(*player, {(home / "x.wav").string(), 1, false}).ok);
    EXPECT_FALSE(std::filesystem::exists(home / "x.wav"));
}

// Only what follows the last dot of the last path component is replaced: x.tar.nsf keeps its .tar,
// and the dot in the folder a.b is left alone. A name with no extension gets one added, and a path
// ending in a slash yields a bare .wav.
TEST(RecordingName, ReplacesOnlyTheFileNamesOwnExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/music/song.nsf", "/music/song.wav"},
        {"/music/a.b/song", "/music/a.b/song.wav"},
        {"song.NSF", "song.wav"},
        {"/music/x.tar.nsf", "/music/x.tar.wav"},
        {"/music/", "/music/.wav"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(DefaultRecordingName(path), name) << path;
}

TEST(WaveFile, PadsAnOddDataChunkAndClosingTwiceIsHarmless) {
    TempDir dir;
    CWAVEFILE wav;
    ASSERT_TRUE(wav.Open(dir / "odd.wav", WaveFormat::Pcm16Mono(22050)));
    std::size_t written = 0;
    const std::uint8_t three[3] = {1, 2, 3};
    ASSERT_TRUE(wav.Write(three, 3, written));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(wav.Close(7));
    // The second close succeeds but changes nothing: the fact value read below is still the 7 of
    // the first.
    EXPECT_TRUE(wav.Close(0));
    const auto b = ReadBytes(dir / "odd.wav");
    // 56 bytes of header, 3 of data and 1 of padding. The RIFF size counts the padding, 60 - 8 =
    // 52, while the data size stays at 3.
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(U32(b, 4), 52u);
    EXPECT_EQ(U32(b, 44), 7u);
    EXPECT_EQ(U32(b, 52), 3u);
    EXPECT_EQ(U32(b, 24), 22050u);
}

// ---- Never losing a file ------------------------------------------------

class SafeRecording : public PlayerTest {
protected:
    void SetUp() override {
        MakePlayer(true);
        std::filesystem::create_directory(home / "music");
        // The tests aim recordings at the input itself, so they get a copy and leave the shared
        // fixture alone.
        std::filesystem::copy_file(FixturePath("song_select.nsf"), nsf);
        ASSERT_TRUE(player->Load(nsf.string()));
    }
    // Every name in the folder, to see that nothing was left behind.
    static std::vector<std::string> Names(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename());
        // A directory iterator gives its entries in no fixed order, so they are sorted before
        // being compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
    const std::filesystem::path nsf = home / "music" / "song.nsf";
};

TEST_F(SafeRecording, RefusesEverySpellingOfTheInputAndLeavesItIntact) {
    const std::string original = ReadText(nsf);
    std::filesystem::create_symlink(nsf, home / "link.nsf");
    WriteText(home / "music" / "pack.zip", "an archive");
    // Each pair is the output asked for and the input the message must name. For the symbolic link
    // and the path with dots in it, that is the real file and not the spelling given.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {nsf.string(), nsf.string()},
        {(home / "link.nsf").string(), nsf.string()},
        {(home / "music" / "." / ".." / "music" / "song.nsf").string(), nsf.string()},
        {(home / "music" / "pack.zip").string(), (home / "music" / "pack.zip").string()},
    };
    for (const auto& [output, input] : cases) {
        RecordRequest request{output, 1, false};
        // The player loaded song.nsf and knows nothing of this archive; listing it in the request
        // is what protects it.
        request.inputs = {home / "music" / "pack.zip"};
        const RecordResult r = RecordWav(*player, request);
        EXPECT_FALSE(r.ok) << output;
        EXPECT_NE(r.error.find("will not overwrite the input file '" + input + "'"), std::string::npos)
            << r.error;
        EXPECT_TRUE(r.overwritesInput) << output;
    }
    EXPECT_EQ(ReadText(nsf), original);
    EXPECT_EQ(ReadText(home / "music" / "pack.zip"), "an archive");
    EXPECT_EQ(Names(home / "music"), (std::vector<std::string>{"pack.zip", "song.nsf"}));
}

TEST_F(SafeRecording, AFailedOrStoppedRecordingKeepsTheOldFileAndLeavesNothingBehind) {
    const auto wav = home / "music" / "old.wav";
    WriteText(wav, "precious");
    {
        RecordRequest request{wav.string(), 10, false};
        int frames = 0;
        // Answers yes on the thirtieth call, when the recording is under way but far from its 600
        // frames.
        request.stop = [&frames] { return ++frames == 30; };
        const RecordResult r = RecordWav(*player, request);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("stopped"), std::string::npos) << r.error;
    }
    {
        // A file size limit makes the writes fail part of the way, as a full disk does.
        std::signal(SIGXFSZ, SIG_IGN);
        // With its default action the signal ignored above would end the test process at the first
        // write past the limit. Ignored, it lets that write fail with EFBIG, the "File too large"
        // expected below.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // 65536 bytes are well short of the 882056 that ten seconds need. Only the soft limit is
        // lowered, so the process may raise it again.
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const RecordResult r = RecordWav(*player, {wav.string(), 10, false});
        // Put back before the checks, because the limit holds for the whole process and would
        // reach later tests too.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("cannot write '" + wav.string() + "': File too large"), std::string::npos)
            << r.error;
    }
    EXPECT_EQ(ReadText(wav), "precious");
    EXPECT_EQ(Names(home / "music"), (std::vector<std::string>{"old.wav", "song.nsf"}));
}

TEST_F(SafeRecording, ReplacesTheTargetOfALinkAndKeepsItsPermissions) {
    const auto wav = home / "music" / "real.wav";
    WriteText(wav, "old");
    // Read and write for the owner alone is narrower than what a new file usually gets, so a
    // replacement that did not take over the old permissions would show.
    std::filesystem::permissions(wav,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(wav, home / "link.wav");
    const RecordResult r = RecordWav(*player, {(home / "link.wav").string(), 1, false});
    ASSERT_TRUE(r.ok) << r.error;
    // The link must still be a link, and the file it points to must have grown to the new size.
    // Replacing the link's own name would have left the old text in real.wav.
    EXPECT_TRUE(std::filesystem::is_symlink(home / "link.wav"));
    EXPECT_EQ(std::filesystem::file_size(wav), 56u + 88200u);
    EXPECT_EQ(std::filesystem::status(wav).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Names(home / "music"), (std::vector<std::string>{"real.wav", "song.nsf"}));
}

TEST_F(SafeRecording, WritesDevicesDirectlyAndNamesAFullDisk) {
    EXPECT_TRUE(RecordWav(*player, {"/dev/null", 1, false}).ok);
    // On Linux, /dev/full opens normally and answers every write with ENOSPC, which gives a full
    // disk without filling one.
    const RecordResult full = RecordWav(*player, {"/dev/full", 1, false});
    EXPECT_FALSE(full.ok);
    EXPECT_NE(full.error.find("'/dev/full': No space left on device"), std::string::npos) << full.error;
    EXPECT_EQ(full.systemError, ENOSPC);  // for front ends that say it in their own words
}

TEST_F(SafeRecording, RefusesMoreThanADay) {
    // One second over the limit is refused before the target is created.
    const RecordResult r = RecordWav(*player, {(home / "long.wav").string(), kMaxRecordSeconds + 1, false});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("at most 86400"), std::string::npos) << r.error;
    EXPECT_FALSE(std::filesystem::exists(home / "long.wav"));
}

// ---- Past 4 GiB: RF64 ---------------------------------------------------

std::uint64_t U64(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The low half comes first. The high half is widened to 64 bits before the shift, since
    // shifting a 32-bit value by 32 is undefined.
    return U32(b, at) | (std::uint64_t{U32(b, at + 4)} << 32);
}

TEST_F(SafeRecording, ALengthPastThePlainLimitIsWrittenAsRf64WithTheTrueSizes) {
    RecordRequest request{(home / "big.wav").string(), 1, false};
    // Lowering the limit takes a one-second file down the path that otherwise needs gigabytes.
    request.maxPlainDataBytes = 88199;  // one byte short of a second
    ASSERT_TRUE(RecordWav(*player, request).ok);
    const auto b = ReadBytes(home / "big.wav");
    // The header grows from 56 to 92 bytes by the ds64 chunk: 8 bytes of name and size, and 28 of
    // content.
    ASSERT_EQ(b.size(), 92u + 88200u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RF64");
    // In RF64 a 32-bit size of all ones says that the true one is in the ds64 chunk; the data size
    // at 88 is marked the same way.
    EXPECT_EQ(U32(b, 4), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEds64");
    EXPECT_EQ(U32(b, 16), 28u);
    EXPECT_EQ(U64(b, 20), 92u + 88200u - 8u);  // RIFF size
    EXPECT_EQ(U64(b, 28), 88200u);             // data size
    EXPECT_EQ(U64(b, 36), 44100u);             // sample frames
    EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 52), "fmt ");
    EXPECT_EQ(U32(b, 72 + 8), 0u);  // the fact value
    EXPECT_EQ(std::string(b.begin() + 84, b.begin() + 88), "data");
    EXPECT_EQ(U32(b, 88), 0xFFFFFFFFu);

    request.maxPlainDataBytes = 88200;  // exactly a second still fits a plain file
    ASSERT_TRUE(RecordWav(*player, request).ok);
    EXPECT_EQ(ReadBytes(home / "big.wav").size(), 56u + 88200u);
}

TEST(WaveFile, APlainFileRefusesToGrowPastItsLimit) {
    TempDir dir;
    // With a limit of 4 data bytes, the first write fills the file exactly and is accepted, and
    // the next is turned down with EFBIG.
    CWAVEFILE wav(4);
    ASSERT_TRUE(wav.Open(dir / "x.wav", WaveFormat::Pcm16Mono(44100)));
    std::size_t written = 0;
    const std::uint8_t bytes[4] = {};
    EXPECT_TRUE(wav.Write(bytes, 4, written));
    EXPECT_FALSE(wav.Write(bytes, 2, written));
    EXPECT_EQ(wav.Error(), EFBIG);
    // After Abandon the folder must be empty, with neither the target nor a partly written file in
    // it.
    wav.Abandon();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
