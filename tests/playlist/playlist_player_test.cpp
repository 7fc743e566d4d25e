#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "playlist/playlist.h"
#include "support/fake_archives.h"
#include "support/player_fixture.h"

namespace {

namespace fs = std::filesystem;

// The playlist driving a real player: songs reach INIT (which stores A, the
// song index, at $0200) and the fade reaches the stream volume.
class PlaylistPlayer : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        list = std::make_unique<CPLAYLIST>(*player, clock, &log, &archives);
    }
    void Idle(std::uint32_t ms) {
        clock.Advance(ms);
        list->Idle();
    }

    TempDir dir;
    FakeArchives archives;
    std::unique_ptr<CPLAYLIST> list;
};

TEST_F(PlaylistPlayer, PlaysListEntriesFromFilesAndArchivesAndFadesBetweenThem) {
    fs::copy_file(FixturePath("song_select.nsf"), dir / "Tunes.nsf");
    archives.Write(dir / "pack.zip",
                   {{"readme.txt", "hi"}, {"sub/select.NSF", ReadText(FixturePath("song_select.nsf"))}});
    WriteText(dir / "list.m3u", "Tunes.nsf::NSF,3,,1,0,1\r\npack.zip::NSF,$04\r\n");

    ASSERT_TRUE(list->Open((dir / "list.m3u").string()));
    EXPECT_EQ(player->GetSong(), 3);
    EXPECT_EQ(Ram(0x0200), 2);

    Idle(1001);  // into the loop phase, which lasts 0 ms
    Idle(1);     // fading
    Idle(500);
    EXPECT_LT(player->Stream().Volume(), 0) << "half way through the fade";
    Idle(501);  // the fade is over: the archive's member plays
    EXPECT_EQ(list->CurrentIndex(), 2);
    EXPECT_EQ(player->GetSong(), 4);
    EXPECT_EQ(Ram(0x0200), 3);
    EXPECT_EQ(player->Stream().Volume(), 0) << "the new song plays at full volume";
}

TEST_F(PlaylistPlayer, OpensAnArchiveAndStepsThroughItsSongs) {
    archives.Write(dir / "pack.7z", {{"song_select.nsf", ReadText(FixturePath("song_select.nsf"))}});
    ASSERT_TRUE(list->Open((dir / "pack.7z").string()));
    EXPECT_EQ(list->CurrentIndex(), 2) << "the file's first song";
    EXPECT_EQ(list->GoTo(list->CurrentIndex() + 10), 5);
    EXPECT_EQ(Ram(0x0200), 4);
}

TEST_F(PlaylistPlayer, AnNsfeFilePlaysItsOwnTimesInItsOrderAndArchivesHoldIt) {
    // song_select.nsfe: songs 1-5 of 2, 3, 4, 5 s and unknown length, fades of 250 ms a song; order 5, 3, 1.
    ASSERT_TRUE(list->Open(FixturePath("song_select.nsfe")));
    EXPECT_EQ(list->CurrentIndex(), 2);
    EXPECT_EQ(list->Current().time, 3000);
    EXPECT_EQ(list->Current().fade, 500);
    Idle(3001);
    Idle(1);
    Idle(501);  // the starting song is not in the order: its start comes next
    EXPECT_EQ(player->GetSong(), 5);
    EXPECT_EQ(Ram(0x0200), 4);
    EXPECT_EQ(list->Current().time, 180000) << "an unknown length";
    EXPECT_EQ(list->Step(+1), 3);
    EXPECT_EQ(list->Step(-10), 1);

    // The content decides, not the name; an archive's NSF type takes .nsfe members.
    fs::copy_file(FixturePath("song_select.nsfe"), dir / "tune.nsf");
    ASSERT_TRUE(list->Open((dir / "tune.nsf").string()));
    EXPECT_EQ(player->Metadata().TrackTitle(2), "Track 2 \u266A");
    archives.Write(dir / "pack.zip",
                   {{"readme.txt", "hi"}, {"select.NSFE", ReadText(FixturePath("song_select.nsfe"))}});
    ASSERT_TRUE(list->Open((dir / "pack.zip").string()));
    EXPECT_EQ(list->Current().time, 3000);
    WriteText(dir / "list.m3u", "pack.zip::NSFE,4\n");
    ASSERT_TRUE(list->Open((dir / "list.m3u").string()));
    EXPECT_EQ(player->GetSong(), 4);
    EXPECT_EQ(player->Metadata().format, NsfMetadata::Format::Nsfe);
}

}  // namespace
