/*
 * Opens archives through a playlist that was given the libarchive extractor, with a fake player
 * that records each load. The player reads the file while Open runs, and by the time Open returns
 * the extracted copy is gone, so the test compares the recorded content and not the file.
 */
#include "platform/libarchive_extractor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/clock.h"
#include "platform/archive_maker.h"
#include "playlist/fake_song_ctrl.h"
#include "playlist/playlist.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(LibArchiveExtractor, GivesThePlaylistTheFirstMatchingMemberForAsLongAsItLoads) {
    TempDir dir;
    WriteArchive(
        dir / "Pack.zip", ArchiveKind::Zip,
        {{"readme.txt", "hi"}, {"music/First.NSF", FakeNsf("first")}, {"second.nsf", FakeNsf("second")}});
    WriteArchive(dir / "docs.7z", ArchiveKind::SevenZip, {{"readme.txt", "hi"}});
    FakeClock clock{0};
    FakeSongCtrl player;
    LibArchiveExtractor archives;
    CPLAYLIST list(player, clock, nullptr, &archives);

    ASSERT_TRUE(list.Open((dir / "Pack.zip").string()));
    ASSERT_EQ(player.loads.size(), 1u);
    EXPECT_EQ(player.loads.back().content, FakeNsf("first"));
    EXPECT_EQ(fs::path(player.loads.back().path).filename(), "First.NSF");
    EXPECT_FALSE(fs::exists(fs::path(player.loads.back().path).parent_path())) << "removed once loaded";

    // The archive itself is sound but holds no matching member, which has an error of its own.
    EXPECT_FALSE(list.Open((dir / "docs.7z").string()));
    EXPECT_EQ(list.LastOpenError(), OpenError::NoNsfInArchive);
}

}  // namespace
