/*
 * Runs CPLAYLIST against a fake clock, a fake player and fake archives, so minutes of play take no
 * real time. Opening a list or file loads and starts a song at once; after that, nothing moves
 * until a test advances the clock and calls Idle. Idle takes the song through its playing, looping
 * and fading phases and then on to the next one. The fake player records loads, starts and
 * volumes, and the tests read these records to see what the playlist asked for.
 */
#include "playlist/playlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "playlist/fake_song_ctrl.h"
#include "support/fake_archives.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

class Playlist : public ::testing::Test {
protected:
    // A phase can end up to this many milliseconds late, because its end is noticed only at an
    // Idle.
    static constexpr std::uint32_t kStep = 10;

    // Runs the main loop's Idle every kStep ms until the player has seen
    // `count` loads; returns how long that took.
    std::uint32_t RunUntilLoads(std::size_t count, std::uint32_t limit = 1000000) {
        std::uint32_t elapsed = 0;
        // The limit ends the loop when no load ever comes. The time returned is then far above
        // what callers allow, so their checks fail instead of hanging.
        while (player.loads.size() < count && elapsed < limit) {
            clock.Advance(kStep);
            elapsed += kStep;
            list.Idle();
        }
        return elapsed;
    }
    void Run(std::uint32_t ms) {
        // Rounds up to whole steps: a time that isn't a multiple of kStep runs slightly longer.
        for (std::uint32_t t = 0; t < ms; t += kStep) {
            clock.Advance(kStep);
            list.Idle();
        }
    }
    // The mark goes into the file's content, which lets a test tell which file was loaded whatever
    // path it came by.
    void Nsf(const fs::path& path, const std::string& mark) {
        fs::create_directories(path.parent_path());
        WriteText(path, FakeNsf(mark));
    }
    std::string LastLoaded() const { return player.loads.empty() ? "" : player.loads.back().content; }

    TempDir dir;
    // Starts away from zero, so a time counted from the clock's zero instead of the song's start
    // would be 5000 ms off.
    FakeClock clock{5000};
    FakeSongCtrl player;
    FakeArchives archives;
    // Declared last because it is built from the members above it. Members are destroyed in
    // reverse order, so it also goes before them.
    CPLAYLIST list{player, clock, nullptr, &archives};
};

TEST_F(Playlist, AdvancesEntryByEntryAfterTimeLoopAndFadeAndRepeatsTheLast) {
    Nsf(dir / "a.nsf", "a");
    Nsf(dir / "b.nsf", "b");
    Nsf(dir / "c.nsf", "c");
    // The times are in seconds: a lasts 2 + 1 + 1 = 4 s, b 1 s with its empty loop counting as 0,
    // and c 1 + 0 + 1 = 2 s.
    WriteText(dir / "list.m3u",
              "a.nsf::NSF,2,A,2,1,1\n"
              "b.nsf::NSF,3,B,1,,0\n"
              "c.nsf::NSF,4,C,1,0,1\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));
    ASSERT_EQ(LastLoaded(), FakeNsf("a"));
    EXPECT_EQ(player.starts.back(), 2);

    struct Step {
        std::uint32_t playedMs;  // time + loop + fade of the entry that ends
        std::string next;
        int song;
        int index;
    };
    const std::vector<Step> steps = {
        {4000, "b", 3, 2},
        {1000, "c", 4, 3},
        {2000, "c", 4, 3},  // the last entry starts again
        {2000, "c", 4, 3},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Open has already made the first load, so the end of step 0 shows as load 2.
        const std::uint32_t took = RunUntilLoads(i + 2);
        // Each of the three phases ends at the first Idle past its time.
        EXPECT_GT(took, steps[i].playedMs) << i;
        // With three phases, each at most one step late, the 4000 ms entry may take up to 4030 ms.
        EXPECT_LE(took, steps[i].playedMs + 3 * kStep) << i;
        EXPECT_EQ(LastLoaded(), FakeNsf(steps[i].next)) << i;
        EXPECT_EQ(player.starts.back(), steps[i].song) << i;
        EXPECT_EQ(list.CurrentIndex(), steps[i].index) << i;
    }
}

TEST_F(Playlist, FadeLowersTheVolumeLinearlyToSilenceThenTheNextSongStarts) {
    Nsf(dir / "a.nsf", "a");
    WriteText(dir / "list.m3u", "a.nsf::NSF,1,,1,0,1\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));
    EXPECT_TRUE(player.volumes.empty()) << "full volume while playing";
    // One millisecond past the 1000 ms of play, as a phase still holds at its exact end. The loop
    // lasts 0 ms but is a phase of its own and needs another Idle to end.
    clock.Advance(1001);
    list.Idle();
    ASSERT_EQ(list.GetState(), CPLAYLIST::State::Looping);
    clock.Advance(1);
    list.Idle();
    ASSERT_EQ(list.GetState(), CPLAYLIST::State::Fading);
    EXPECT_EQ(player.volumes.back(), 255);

    // Volume falls as 255 * (1 - t / 1000): after 250 ms that is 191.25, after 500 ms 127.5. The
    // check allows 1 either way for rounding.
    const std::vector<std::pair<std::uint32_t, int>> ramp = {{250, 191}, {500, 127}, {750, 63}, {1000, 0}};
    std::uint32_t into = 0;
    for (const auto& [at, volume] : ramp) {
        // The ramp's times count from the start of the fade, so the clock moves only by the
        // difference from the previous point.
        clock.Advance(at - into);
        into = at;
        list.Idle();
        EXPECT_NEAR(player.volumes.back(), volume, 1) << at;
    }
    // Counted before the song changes, so any volume set by the playlist at the change would show
    // as an extra one.
    const std::size_t volumesSet = player.volumes.size();
    clock.Advance(1);
    list.Idle();
    EXPECT_EQ(list.GetState(), CPLAYLIST::State::Playing);
    EXPECT_EQ(player.loads.size(), 2u);
    EXPECT_EQ(player.volumes.size(), volumesSet) << "StartSong restores the volume, not the playlist";
}

TEST_F(Playlist, AZeroFadeNeverTouchesTheVolume) {
    Nsf(dir / "a.nsf", "a");
    WriteText(dir / "list.m3u", "a.nsf::NSF,1,,1,1,0\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));
    // The only entry is also the last and repeats, so three loads cover two complete runs through
    // its phases.
    RunUntilLoads(3);
    EXPECT_EQ(player.loads.size(), 3u);
    EXPECT_TRUE(player.volumes.empty());
}

TEST_F(Playlist, ASingleFileStepsBetweenItsSongsWithinBounds) {
    Nsf(dir / "song.nsf", "s");
    // This is the upper bound that GoTo keeps to: from song 10, a step of +1 stays at 10.
    player.songCount = 10;
    ASSERT_TRUE(list.Open((dir / "song.nsf").string()));
    EXPECT_FALSE(list.IsList());
    EXPECT_EQ(list.CurrentIndex(), 1);
    // A single file plays for 180 s, unlike a list entry without a time, which gets 300 s.
    EXPECT_EQ(list.Current().time, 180000);

    struct Case {
        int from;
        int step;
        int expected;
    };
    const std::vector<Case> cases = {{9, +1, 10}, {10, +1, 10}, {3, -10, 1}, {1, -1, 1}, {5, +10, 10}};
    for (const Case& c : cases) {
        list.GoTo(c.from);
        EXPECT_EQ(list.GoTo(list.CurrentIndex() + c.step), c.expected) << c.from << " " << c.step;
        EXPECT_GE(player.starts.back(), 1) << "numbers below 1 become 1";
    }
    EXPECT_EQ(player.loads.size(), 1u) << "songs of a single file never reload it";

    list.GoTo(4);
    // The 50 ms on top cover the late ends of the three phases, at most 30 ms together, and are
    // far too short for song 5 to end as well.
    Run(185000 + 5 * kStep);
    EXPECT_EQ(list.CurrentIndex(), 5) << "3 minutes of play and 5 s of fade";
    EXPECT_EQ(player.starts.back(), 5);
}

TEST_F(Playlist, AListIsKnownByItsFileNamesOwnExtensionInAnyCase) {
    Nsf(dir / "a.nsf", "a");
    // The first list sits in a folder with a dot in its name, and its entry climbs out of that
    // folder, so both the extension and the base folder must come from the list's full path.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"my.music/list.m3u", "../a.nsf::NSF,2\n"},
        {"List.M3u", "a.nsf::NSF,2\n"},
        {"radio.PLS", "[playlist]\nFile1=a.nsf::NSF,2\n"},
    };
    for (const auto& [name, text] : lists) {
        fs::create_directories((dir / name).parent_path());
        WriteText(dir / name, text);
        ASSERT_TRUE(list.Open((dir / name).string())) << name;
        EXPECT_TRUE(list.IsList()) << name;
        EXPECT_EQ(list.CurrentIndex(), 1) << name;
        EXPECT_EQ(LastLoaded(), FakeNsf("a")) << name;
        EXPECT_EQ(player.starts.back(), 2) << name;
    }
    // The reverse case: the folder is named like a list, but the file in it is a plain NSF file.
    Nsf(dir / "my.m3u" / "song.nsf", "s");
    ASSERT_TRUE(list.Open((dir / "my.m3u" / "song.nsf").string()));
    EXPECT_FALSE(list.IsList());
    EXPECT_EQ(LastLoaded(), FakeNsf("s"));
}

TEST_F(Playlist, EntryPathsResolveFromTheListsFolderWithEitherSeparator) {
    Nsf(dir / "music" / "a.nsf", "a");
    Nsf(dir / "music" / "b.nsf", "b");
    Nsf(dir / "lists" / "sub" / "c.nsf", "c");
    Nsf(dir / "d.nsf", "d");
    Nsf(dir / "lists" / "曲.nsf", "utf8");
    // Covers backslashes, forward slashes, a subfolder, an absolute path that must not be joined
    // to the list's folder, and a UTF-8 name.
    WriteText(dir / "lists" / "list.m3u",
              "..\\music\\a.nsf::NSF,2\r\n"
              "../music/b.nsf\r\n"
              "sub\\c.nsf::NSF,3\r\n" +
                  (dir / "d.nsf").string() +
                  "\r\n"
                  "曲.nsf::NSF,5\r\n");
    ASSERT_TRUE(list.Open((dir / "lists" / "list.m3u").string()));
    const std::vector<std::pair<std::string, int>> expected = {
        {"a", 2}, {"b", 1}, {"c", 3}, {"d", 1}, {"utf8", 5}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.GoTo(static_cast<int>(i + 1)), static_cast<int>(i + 1));
        EXPECT_EQ(LastLoaded(), FakeNsf(expected[i].first)) << i;
        EXPECT_EQ(player.starts.back(), expected[i].second) << i;
    }
}

TEST_F(Playlist, MissingAndUnloadableEntriesLeaveThePreviousSongPlaying) {
    Nsf(dir / "a.nsf", "a");
    WriteText(dir / "bad.nsf", "not an NSF file");
    // Stands in for gone.zip, which doesn't exist: the archive's extension is replaced by the
    // entry's type, giving gone.NSF.
    Nsf(dir / "gone.NSF", "unpacked");
    WriteText(dir / "list.m3u", "a.nsf::NSF,2\nmissing.nsf::NSF,3\nbad.nsf::NSF,4\ngone.zip::NSF,5\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));

    EXPECT_EQ(list.GoTo(2), 2) << "the index moves even though nothing loads";
    // A missing file never reaches the player, so the count stays at 1. The bad file below does
    // reach it and is counted, but is not started.
    EXPECT_EQ(player.loads.size(), 1u);
    EXPECT_EQ(player.starts, (std::vector<int>{2}));

    EXPECT_EQ(list.GoTo(3), 3);
    EXPECT_EQ(player.loads.size(), 2u);
    EXPECT_EQ(player.starts, (std::vector<int>{2})) << "no restart of the previous file after a failed load";

    EXPECT_EQ(list.GoTo(4), 4);
    EXPECT_EQ(LastLoaded(), FakeNsf("unpacked")) << "a missing archive is looked for as NAME.TYPE";
    EXPECT_EQ(player.starts.back(), 5);
}

TEST_F(Playlist, ListsThatYieldNothingPlayNothing) {
    EXPECT_FALSE(list.Open((dir / "missing.m3u").string()));
    EXPECT_FALSE(list.Loaded());
    // Longer than the 305 s that an entry with default times lasts, so a playlist that was wrongly
    // running would have loaded something by now.
    Run(400000);
    EXPECT_TRUE(player.loads.empty());

    WriteText(dir / "empty.pls", "[playlist]\nNumberOfEntries=0\n");
    // A readable list without entries opens successfully, with 0 as its index wherever GoTo is
    // sent.
    EXPECT_TRUE(list.Open((dir / "empty.pls").string()));
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(list.GoTo(3), 0);
    Run(400000);
    EXPECT_TRUE(player.loads.empty());
    EXPECT_TRUE(player.starts.empty());
    EXPECT_EQ(list.Elapsed(0), 0);
}

TEST_F(Playlist, ElapsedCountsThroughThePhasesAndRemainingCountsDown) {
    Nsf(dir / "a.nsf", "a");
    WriteText(dir / "list.m3u", "a.nsf::NSF,1,,1,2,3\n");
    EXPECT_EQ(list.Elapsed(0), 0) << "nothing opened";
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));

    struct Check {
        std::uint32_t advance;
        CPLAYLIST::State state;
        int elapsed;
    };
    // The entry lasts 1 + 2 + 3 = 6 s. When a phase ends late, the excess is dropped: 400 + 601 ms
    // have passed at the second check, yet the elapsed time is 1000, the exact start of the loop.
    // Mode 0 gives the time elapsed, mode 1 the time left, and the other modes tried give 0.
    const std::vector<Check> checks = {
        {400, CPLAYLIST::State::Playing, 400},   {601, CPLAYLIST::State::Looping, 1000},
        {1500, CPLAYLIST::State::Looping, 2500}, {501, CPLAYLIST::State::Fading, 3000},
        {2000, CPLAYLIST::State::Fading, 5000},
    };
    for (const Check& c : checks) {
        clock.Advance(c.advance);
        list.Idle();
        EXPECT_EQ(list.GetState(), c.state) << c.elapsed;
        EXPECT_EQ(list.Elapsed(0), c.elapsed);
        EXPECT_EQ(list.Elapsed(1), 6000 - c.elapsed);
        EXPECT_EQ(list.Elapsed(2), 0);
        EXPECT_EQ(list.Elapsed(-1), 0);
    }
}

TEST_F(Playlist, AnArchiveEntryPlaysItsFirstMemberOfTheEntrysType) {
    // The wanted member is neither first nor at the top level, and its extension differs in case
    // from the usual one. The second NSF file must lose to it.
    archives.Write(dir / "Pack.ZIP", {{"docs/readme.txt", "hello"},
                                      {"music/First.NSF", FakeNsf("first")},
                                      {"second.nsf", FakeNsf("second")},
                                      {"data.bin", FakeNsf("bin")}});
    WriteText(dir / "list.m3u", "Pack.ZIP::NSF,4\nPack.ZIP::BIN,2\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));
    EXPECT_EQ(LastLoaded(), FakeNsf("first"));
    EXPECT_EQ(player.starts.back(), 4);
    const fs::path extracted = player.loads.back().path;
    EXPECT_FALSE(fs::exists(extracted)) << "extracted files go once loaded";
    EXPECT_FALSE(fs::exists(extracted.parent_path())) << "and so does their folder";

    list.GoTo(2);
    EXPECT_EQ(LastLoaded(), FakeNsf("bin"));
    EXPECT_EQ(player.starts.back(), 2);
}

TEST_F(Playlist, OpeningAnArchivePlaysItsFirstNsfAsASingleFile) {
    TempDir home;
    Log log(home.Path());
    // Shares the fixture's player and clock, so player.loads records what this playlist does.
    CPLAYLIST logged(player, clock, &log, &archives);
    archives.Write(dir / "tunes.7z", {{"readme.txt", "hi"}, {"Tune.Nsf", FakeNsf("tune")}});
    ASSERT_TRUE(logged.Open((dir / "tunes.7z").string()));
    EXPECT_FALSE(logged.IsList());
    EXPECT_EQ(LastLoaded(), FakeNsf("tune"));
    EXPECT_EQ(logged.GoTo(3), 3);
    // Another song of the same file needs no reload.
    EXPECT_EQ(player.loads.size(), 1u);

    archives.Write(dir / "docs.zip", {{"readme.txt", "hi"}});
    EXPECT_FALSE(logged.Open((dir / "docs.zip").string()));
    EXPECT_EQ(player.loads.back().path, (dir / "docs.zip").string())
        << "the player rejects the archive itself";
    EXPECT_NE(ReadText(log.FilePath()).find("*.NSF"), std::string::npos);
}

TEST_F(Playlist, AFailedOpenChangesNothingAndSaysWhy) {
    Nsf(dir / "a.nsf", "a");
    Nsf(dir / "b.nsf", "b");
    WriteText(dir / "list.m3u", "a.nsf::NSF,2,,0:10,,0\nb.nsf::NSF,3\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));
    Run(4000);
    WriteText(dir / "notes.txt", "not an NSF file");
    WriteText(dir / "broken.nsfe", "NSFE and chunks that do not add up");
    archives.Write(dir / "broken.zip", {{"broken.nsfe", "NSFE and chunks that do not add up"}});
    fs::create_directories(dir / "folder");
    // A folder whose NSF files are all out of reach holds none.
    WriteText(dir / "docs" / "readme.txt", "hi");
    Nsf(dir / "docs" / "deeper" / "a.nsf", "deep");
    // Called for its side effect of creating the docs folder if needed; the file itself makes way
    // for a link to a folder under the same name.
    Nsf(dir / "docs" / "link.nsf", "hidden");
    fs::remove(dir / "docs" / "link.nsf");
    fs::create_directory_symlink(dir / "docs" / "deeper", dir / "docs" / "link.nsf");
    ASSERT_EQ(mkfifo((dir / "pipe.nsf").c_str(), 0600), 0);
    archives.Write(dir / "docs.zip", {{"readme.txt", "hi"}});
    // A copy to compare with, since player.starts would grow if a failed open started anything.
    const std::vector<int> starts = player.starts;
    const struct {
        const char* name;
        OpenError error;
    } cases[] = {
        {"missing.nsf", OpenError::Missing},     {"missing.m3u", OpenError::Missing},
        {"folder", OpenError::NoNsfInFolder},    {"pipe.nsf", OpenError::NotRegularFile},
        {"docs", OpenError::NoNsfInFolder},      {"notes.txt", OpenError::NotNsf},
        {"docs.zip", OpenError::NoNsfInArchive}, {"broken.nsfe", OpenError::Malformed},
        {"broken.zip", OpenError::Malformed},
    };
    // The clock stands still in this loop, so the elapsed time must stay at exactly 4000 ms. The
    // starts are compared and not the loads, because a rejected file may still have been handed to
    // the player.
    for (const auto& c : cases) {
        EXPECT_FALSE(list.Open((dir / c.name).string())) << c.name;
        EXPECT_EQ(list.LastOpenError(), c.error) << c.name;
        EXPECT_TRUE(list.IsList()) << c.name;
        EXPECT_EQ(list.Entries().size(), 2u) << c.name;
        EXPECT_EQ(list.CurrentIndex(), 1) << c.name;
        EXPECT_EQ(list.Elapsed(0), 4000) << c.name;
        EXPECT_EQ(player.starts, starts) << c.name;
    }
    // Entry a lasts 10 s without a fade and 4 s are gone, which leaves 6 s. The target builds on
    // the current number of loads, whatever the failed opens added.
    EXPECT_LE(RunUntilLoads(player.loads.size() + 1), 6000u + 3 * kStep) << "the advance still comes on time";
    EXPECT_EQ(list.CurrentIndex(), 2);
    EXPECT_TRUE(list.Open((dir / "a.nsf").string()));
    EXPECT_EQ(list.LastOpenError(), OpenError::None);
}

TEST_F(Playlist, AFolderPlaysItsNsfFilesAsAListInNameOrder) {
    const fs::path folder = dir / "music";
    // Numbers in names compare by value, so 2 and 5 come before 10, where plain text order would
    // put 10 ahead of 2. The files to be left out mostly start with 0 and would take the first
    // place if let in.
    Nsf(folder / "10 End.nsf", "end");
    Nsf(folder / "2 Stage.NSF", "stage");
    Nsf(folder / "1 Title.nsfe", "title");
    Nsf(folder / "sub" / "0 Deeper.nsf", "deeper");  // subfolders are not searched
    fs::create_directories(folder / "3 Folder.nsf");
    WriteText(folder / "0 notes.txt", "not a tune");
    Nsf(folder / "0 tune.nsf.bak", "backup");
    Nsf(folder / "0 list.m3u", "a list is no NSF file");
    // A link to a regular file counts as a tune, unlike the folder and the FIFO with the same
    // extension.
    fs::create_symlink(folder / "2 Stage.NSF", folder / "5 Link.nsf");
    ASSERT_EQ(mkfifo((folder / "4 pipe.nsf").c_str(), 0600), 0);

    ASSERT_TRUE(list.Open(folder.string()));
    EXPECT_EQ(list.LastOpenError(), OpenError::None);
    EXPECT_TRUE(list.IsList());
    EXPECT_EQ(list.Folder(), folder);
    std::vector<std::string> paths;
    for (const PlaylistEntry& e : list.Entries()) {
        paths.push_back(e.path);
        // Comparing with a default entry that has only its path set checks all the other fields at
        // once.
        PlaylistEntry defaults;
        defaults.path = e.path;
        EXPECT_EQ(e, defaults) << e.path << ": song 1 with the list's times";
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"1 Title.nsfe", "2 Stage.NSF", "5 Link.nsf", "10 End.nsf"}));
    EXPECT_EQ(LastLoaded(), FakeNsf("title"));
    EXPECT_EQ(player.starts.back(), 1);
    EXPECT_EQ(list.CurrentIndex(), 1);
    EXPECT_EQ(list.CurrentFile(), folder / "1 Title.nsfe");

    // It advances as a list does, and steps by entries.
    RunUntilLoads(2);
    EXPECT_EQ(LastLoaded(), FakeNsf("stage"));
    EXPECT_EQ(list.Step(2), 4);
    EXPECT_EQ(LastLoaded(), FakeNsf("end"));
}

TEST_F(Playlist, AFailureKeepsTheReadersOwnDetails) {
    // One byte over 16 * 1024 * 1024 = 16777216. The content would read as a single comment line,
    // so only the size can make this fail.
    WriteText(dir / "huge.m3u", std::string((16 << 20) + 1, '#'));
    EXPECT_FALSE(list.Open((dir / "huge.m3u").string()));
    EXPECT_EQ(list.LastOpenError(), OpenError::UnreadableList);
    EXPECT_EQ(list.LastOpenDetails(), (std::vector<std::string>{"larger than 16777216 bytes"}));

    WriteText(dir / "list.m3u", "missing.nsf\n");
    // The list itself was read, so Open succeeds and has no details to give; the missing file is
    // reported as the current entry's error.
    EXPECT_TRUE(list.Open((dir / "list.m3u").string()));
    EXPECT_TRUE(list.LastOpenDetails().empty());
    EXPECT_EQ(list.CurrentEntryError(), OpenError::Missing);
}

TEST_F(Playlist, CurrentFileIsWhatTheSongComesFromForTheRecordingToProtect) {
    EXPECT_EQ(list.CurrentFile(), fs::path());
    Nsf(dir / "music" / "a.nsf", "a");
    WriteText(dir / "list.m3u", "music\\a.nsf::NSF,1\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));
    // Compares the files and not the path texts, since the entry is written with a backslash.
    EXPECT_TRUE(fs::equivalent(list.CurrentFile(), dir / "music" / "a.nsf"));
    archives.Write(dir / "pack.zip", {{"b.nsf", FakeNsf("b")}});
    ASSERT_TRUE(list.Open((dir / "pack.zip").string()));
    EXPECT_EQ(list.CurrentFile(), dir / "pack.zip") << "the archive, not its extracted copy";
}

}  // namespace
