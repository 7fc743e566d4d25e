/*
 * Starts a Session with different sinks and settings uses, and checks what it then offers and what
 * it leaves behind. Startup takes the sink and the archives. With no sink there is a player but no
 * mixer, and with one that fails to open there is neither player nor playlist, only an error text.
 * The working folder belongs to the whole process, so the fixture remembers it and restores it
 * after each test.
 */
#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "output/dsound.h"
#include "output/offline_sink.h"
#include "playlist/playlist.h"
#include "support/fake_archives.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

class SessionTest : public ::testing::Test {
protected:
    void TearDown() override { fs::current_path(startFolder); }

    fs::path startFolder = fs::current_path();
    TempDir home;
    TempDir music;
    FakeClock clock{0};
    Log log{home.Path()};
};

TEST_F(SessionTest, OnlyAnOwnerMovesToCurrentPathAndWritesTheSettingsBack) {
    const std::string ini =
        "[Path]\nCURRENT_PATH=" + music.Path().string() + "\n[Sound]\nSAMPLING_RATE=22050\n";
    for (const SettingsUse use : {SettingsUse::ReadOnly, SettingsUse::Own}) {
        const bool owns = use == SettingsUse::Own;
        SCOPED_TRACE(owns ? "owned" : "read only");
        fs::current_path(startFolder);
        // Written afresh for each pass, so that both start from the same text.
        WriteText(home.Path() / "sorvel.ini", ini);
        {
            // The session lives in this inner block, so it is gone, and has written back whatever
            // it would, before the file is read again.
            Session session(clock, log, home.Path(), use);
            ASSERT_TRUE(session.Startup(nullptr, nullptr));
            EXPECT_EQ(session.Player()->SamplingRate(), 22050) << "both read the settings";
            EXPECT_EQ(fs::equivalent(fs::current_path(), music.Path()), owns);
            fs::current_path(startFolder);
        }
        // The text must be unchanged for the read-only use and different for the owner.
        EXPECT_EQ(ReadText(home.Path() / "sorvel.ini") == ini, !owns);
    }
}

TEST_F(SessionTest, WithoutASinkThereIsNoMixerYetSongsPlayAndArchivesOpen) {
    auto archives = std::make_unique<FakeArchives>();
    archives->Write(music.Path() / "pack.zip",
                    {{"readme.txt", "hi"}, {"tune.nsf", ReadText(FixturePath("song_select.nsf"))}});
    Session session(clock, log, home.Path(), SettingsUse::ReadOnly);
    ASSERT_TRUE(session.Startup(nullptr, std::move(archives)));
    EXPECT_EQ(session.Sound(), nullptr);
    ASSERT_TRUE(session.Playlist()->Open((music.Path() / "pack.zip").string()));
    EXPECT_TRUE(session.Player()->IsLoaded());
    session.Player()->RunFrame();
    // A frame was run all the same; having no buffer to stream into must not stop the song.
    EXPECT_EQ(session.Player()->Stream().Buffer(), nullptr);
}

class ClosedSink final : public AudioSink {
public:
    // Fails on purpose, leaving the text that the session must pass on through Error.
    bool Open(CDSOUND&, std::string& error) override {
        error = "no device here";
        return false;
    }
    void Close() override {}
    std::size_t PeriodFrames() const override { return 1024; }
};

TEST_F(SessionTest, ASinkThatDoesNotOpenLeavesNoPlayerAndSaysWhy) {
    Session session(clock, log, home.Path());
    EXPECT_FALSE(session.Startup(std::make_unique<ClosedSink>(), std::make_unique<FakeArchives>()));
    EXPECT_EQ(session.Error(), "no device here");
    EXPECT_EQ(session.Player(), nullptr);
    EXPECT_EQ(session.Playlist(), nullptr);

    // The same session is used again, to show that the failed start left nothing in the way and
    // that its error is cleared.
    ASSERT_TRUE(session.Startup(std::make_unique<OfflineSink>(), nullptr)) << "a second start may succeed";
    EXPECT_TRUE(session.Error().empty());
    ASSERT_NE(session.Sound(), nullptr);
    EXPECT_NE(session.Player()->Stream().Buffer(), nullptr) << "the player streams through the mixer";
}

}  // namespace
