// render --all: every song of a file or every entry of a list, one WAV each.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "cli/cli_run.h"
#include "support/test_support.h"

namespace {

// Expected file size: 56 bytes besides the samples, then 735 two-byte samples (44100 / 60) for
// each sixtieth of a second. Adding 0.5 rounds to the nearest whole frame: 2.25 s is 135 frames,
// so 56 + 135 * 1470 = 198506 bytes.
std::uintmax_t WavBytes(double seconds) {
    return 56 + static_cast<std::uintmax_t>(seconds * 60 + 0.5) * 735 * 2;
}

// Bare file names directly inside the folder, without descending. The iterator throws if the
// folder does not exist, which fails the calling test.
std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

TEST(CliRenderAll, EverySongOfAFileWithItsOwnLengthAndFade) {
    const TempDir dir;
    const auto out = dir / "songs";  // made by the command
    const CliRun run = RunSorvelCli("render " + Quoted(FixturePath("song_select.nsfe")) + " --all " +
                                    Quoted(out.string()) + " --seconds 1");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Songs 1-4 give a length and a fade (2 s + 0.25 s, ...); song 5 gives no length: --seconds.
    const std::pair<const char*, double> songs[] = {{"01 Track 1 ♪.wav", 2.25},
                                                    {"02 Track 2 ♪.wav", 3.5},
                                                    {"03 Track 3 ♪.wav", 4.75},
                                                    {"04 Track 4 ♪.wav", 6.0},
                                                    {"05 Track 5 ♪.wav", 1.0}};
    // The loop below looks up only the names it knows, so the count is what catches an extra file.
    EXPECT_EQ(Names(out).size(), 5u);
    for (const auto& [name, seconds] : songs) {
        // Stops here when the file is missing, since file_size would throw.
        ASSERT_TRUE(std::filesystem::exists(out / name)) << name;
        EXPECT_EQ(std::filesystem::file_size(out / name), WavBytes(seconds)) << name;
    }
}

TEST(CliRenderAll, EveryEntryOfAListUnderASafeNameAndFailuresSaid) {
    const TempDir dir;
    const std::string fixture = FixturePath("song_select.nsf");
    // Entry 1 has a time and a fade of 0, entry 2 a time but no fade, entry 3 names a file that is
    // not there, and entry 4's title is 99 + 3 + 4 bytes long.
    WriteText(dir / "list.m3u", fixture + "::NSF,4,../Four: the \"best\"?,0:01,,0\n" + fixture +
                                    "::NSF,2, .hidden. ,0:02\n" + "missing.nsf\n" + fixture + "::NSF,3," +
                                    std::string(99, 'x') + "\xE3\x81\x82tail,0:01,,0\n");
    const auto out = dir / "out";
    const CliRun run =
        RunSorvelCli("render " + Quoted((dir / "list.m3u").string()) + " --all " + Quoted(out.string()));
    EXPECT_EQ(run.exitCode, 1);  // one entry failed; the rest are written
    EXPECT_NE(run.err.find("entry 3 ('missing.nsf') cannot be played"), std::string::npos) << run.err;
    // No separators, no characters Windows refuses, no leading dots (hidden
    // files), and a multi-byte character that straddles the cut at 100 bytes goes whole.
    const std::set<std::string> expected = {"01 _Four_ the _best__.wav", "02 hidden.wav",
                                            "04 " + std::string(99, 'x') + ".wav"};
    EXPECT_EQ(Names(out), expected);
    EXPECT_EQ(std::filesystem::file_size(out / "02 hidden.wav"),
              WavBytes(2 + 5));  // its time, the list's fade
}

TEST(CliRenderAll, EveryNsfFileOfAFolderInNameOrderWithTheListsTimes) {
    const TempDir dir;
    const auto in = dir / "in";
    std::filesystem::create_directories(in / "sub");
    // As plain text "10 b" sorts before "2 a"; the expected 01 for the banked tune needs the
    // numbers compared by value.
    std::filesystem::copy_file(FixturePath("idle.nsf"), in / "10 b.nsf");
    std::filesystem::copy_file(FixturePath("banked.nsfe"), in / "2 a.nsfe");
    // Gets no WAV: subfolders are not searched.
    std::filesystem::copy_file(FixturePath("idle.nsf"), in / "sub" / "1 deeper.nsf");
    const auto out = dir / "out";
    const CliRun run = RunSorvelCli("render " + Quoted(in.string()) + " --all " + Quoted(out.string()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::set<std::string> expected = {"01 Banked — Track 1 ♪.wav", "02 Idle.wav"};
    EXPECT_EQ(Names(out), expected);
    // With no time given, a song lasts 300 s plus a 5 s fade.
    EXPECT_EQ(std::filesystem::file_size(out / "02 Idle.wav"), WavBytes(300 + 5));
}

TEST(CliRenderAll, RefusesWhatDoesNotGoWithIt) {
    const std::string five = Quoted(FixturePath("song_select.nsf"));
    for (const std::string& args :
         {"render " + five + " --all d --song 2", "render " + five + " --all d -o x.wav",
          "render " + five + " --all d --engine midi"}) {
        // Exit code 2 means refused options, unlike the 1 for an entry that failed.
        EXPECT_EQ(RunSorvelCli(args).exitCode, 2) << args;
    }
}

}  // namespace
