// A single file's own metadata in the playlist: each song's length and
// fade, and the play order for one-song steps and the advance.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "playlist/fake_song_ctrl.h"
#include "playlist/playlist.h"
#include "support/test_support.h"

namespace {

class PlayOrder : public ::testing::Test {
protected:
    static constexpr std::uint32_t kStep = 10;

    void SetUp() override {
        WriteText(dir / "song.nsfe", FakeNsf("s"));
        player.songCount = 10;
    }
    void Run(std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += kStep) {
            clock.Advance(kStep);
            list.Idle();
        }
    }

    TempDir dir;
    FakeClock clock{5000};
    FakeSongCtrl player;
    CPLAYLIST list{player, clock};
};

TEST_F(PlayOrder, ASingleFilesSongsPlayForTheirOwnLengthAndFade) {
    player.metadata.trackLengths = {2000, -1, 4000};
    player.metadata.trackFades = {500, -1, 0};
    ASSERT_TRUE(list.Open((dir / "song.nsfe").string()));
    struct Case {
        int song;
        int time;
        int fade;
    };
    // Unknown or missing: the single file's defaults.
    const std::vector<Case> cases = {{1, 2000, 500}, {2, 180000, 5000}, {3, 4000, 0}, {4, 180000, 5000}};
    for (const Case& c : cases) {
        list.GoTo(c.song);
        EXPECT_EQ(list.Current().time, c.time) << c.song;
        EXPECT_EQ(list.Current().loop, 0) << c.song;
        EXPECT_EQ(list.Current().fade, c.fade) << c.song;
    }

    list.GoTo(1);
    Run(2000 + 500 - kStep);
    EXPECT_EQ(list.CurrentIndex(), 1);
    Run(5 * kStep);
    EXPECT_EQ(list.CurrentIndex(), 2) << "two seconds and half a second of fade";
    EXPECT_EQ(list.Current().time, 180000);
}

TEST_F(PlayOrder, OneSongStepsFollowThePlayOrderAndTensGoByNumber) {
    player.metadata.playOrder = {4, 1, 7, 1};  // songs 5, 2, 8, 2
    ASSERT_TRUE(list.Open((dir / "song.nsfe").string()));
    ASSERT_EQ(list.CurrentIndex(), 1);
    struct Case {
        int step;
        int song;
    };
    const std::vector<Case> cases = {
        {+1, 5},   {+1, 2},  {+1, 8}, {+1, 2},  // the repeated song keeps its own place
        {+1, 2},                                // the end of the order repeats its last entry
        {-1, 8},   {-1, 2},  {-1, 5}, {-1, 5},  // and its start stays
        {+10, 10}, {+1, 5},                     // by number out of the order, then back to its start
        {+1, 2},   {-10, 1}, {-1, 5},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(list.Step(cases[i].step), cases[i].song) << "step " << i;
        EXPECT_EQ(player.GetSong(), cases[i].song) << "step " << i;
    }

    // The advance after the fade is a step in the order too.
    list.Step(+1);  // song 2, the second entry
    Run(180000 + 5000 + 5 * kStep);
    EXPECT_EQ(list.CurrentIndex(), 8);
}

TEST_F(PlayOrder, ListEntriesKeepTheirOwnTimesAndStepByEntry) {
    player.metadata.trackLengths = {2000, 2000, 2000};
    player.metadata.playOrder = {2, 1, 0};
    WriteText(dir / "list.m3u", "song.nsfe::NSFE,1,,0:10,,1\nsong.nsfe::NSFE,3\n");
    ASSERT_TRUE(list.Open((dir / "list.m3u").string()));
    EXPECT_EQ(list.Current().time, 10000);
    EXPECT_EQ(list.Current().fade, 1000);
    EXPECT_EQ(list.Step(+1), 2);
    EXPECT_EQ(player.starts.back(), 3);
    EXPECT_EQ(list.Current().time, 300000);
}

}  // namespace
