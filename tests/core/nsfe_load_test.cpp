// The player with NSFe and NSF2 files: the fixtures our writer makes from
// the demo tunes play exactly as the NSFs they came from, and files that
// cannot be played leave the playing song alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "support/nsfe_writer.h"
#include "support/player_fixture.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A player with its own home folder and log, so that a test can run several side by side. Render
// steps the frames by hand, and two players are comparable only if they have gone through the same
// calls.
struct Player : StandalonePlayer {
    // The mixed samples of `frames` frames, a frame's worth (735) each.
    std::vector<std::int16_t> Render(int frames) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 735);
        for (int frame = 0; frame < frames; ++frame) {
            nsf->RunEmulationFrame();
            // Each frame's samples go right behind those of the frame before, so 120 frames fill
            // 120 * 735 = 88200 samples without a gap.
            nsf->NextMixedSamples(samples.data() + frame * 735, 735);
            nsf->EndDeviceBlocks();
        }
        return samples;
    }
    std::string LogText() const { return ReadText(home / "log.txt"); }
};

// Two of the tunes are test fixtures; the others are the demo tunes in the folder that the build
// passes in as SORVEL_DEMO_DIR.
std::string SourcePath(const std::string& name) {
    if (name == "song_select" || name == "banked") return FixturePath(name + ".nsf");
    return std::string(SORVEL_DEMO_DIR) + "/" + name + ".nsf";
}

bool SameImage(const CNSF& a, const CNSF& b) {
    // This form of std::equal takes no end for the second range, so b's image must have at least
    // kSize bytes too.
    return std::equal(a.Memory().data(), a.Memory().data() + MemoryImage::kSize, b.Memory().data());
}

class WrappedFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(WrappedFixture, PlaysSampleForSampleAsTheNsfItCameFrom) {
    const std::string name = GetParam();
    Player nsf;
    Player nsfe;
    Player nsf2;
    ASSERT_TRUE(nsf.nsf->Load(SourcePath(name)));
    ASSERT_TRUE(nsfe.nsf->Load(FixturePath(name + ".nsfe"))) << nsfe.LogText();
    ASSERT_TRUE(nsf2.nsf->Load(FixturePath(name + "_nsf2.nsf"))) << nsf2.LogText();
    const int songs = nsf.nsf->Header().songCount;
    // Plays up to three songs from the first one on, going from the last back to 1: five songs
    // starting at 2 give 2, 3, 4. The limit of songs keeps a tune with a single song from being
    // played three times.
    for (int song = nsf.nsf->GetSong(), step = 0; step < std::min(songs, 3);
         ++step, song = song % songs + 1) {
        // Starting the song on all three players before each comparison lets them begin from the
        // same point.
        for (Player* p : {&nsf, &nsfe, &nsf2}) EXPECT_EQ(p->nsf->StartSong(song), song);
        // Comparing memory before any sound is made tells a loading fault from a difference in
        // playing.
        ASSERT_TRUE(SameImage(*nsf.nsf, *nsfe.nsf)) << name << " song " << song;
        ASSERT_TRUE(SameImage(*nsf.nsf, *nsf2.nsf)) << name << " song " << song;
        const auto expected = nsf.Render(120);
        ASSERT_EQ(nsfe.Render(120), expected) << name << " song " << song;
        ASSERT_EQ(nsf2.Render(120), expected) << name << " song " << song;
    }
    // The plain NSF has no place for track titles and lengths; these come from the chunks in the
    // wrapped files.
    EXPECT_EQ(nsfe.nsf->Metadata().TrackTitle(1), "Track 1 \u266A");
    EXPECT_EQ(nsf2.nsf->Metadata().TrackLength(1), 2000);
}

// Every name needs its .nsfe and _nsf2.nsf fixture, and a source that SourcePath can find.
INSTANTIATE_TEST_SUITE_P(Demos, WrappedFixture,
                         ::testing::Values("demo", "vrc6", "vrc7", "fds", "mmc5", "n106", "fme7",
                                           "song_select", "banked"));

TEST(NsfeLoad, AFileThatCannotBePlayedLeavesThePlayingSongAlone) {
    const Bytes nsf = ReadBytes(SourcePath("vrc6"));
    const Bytes good = WrapAsNsfe(nsf, SampleExtras(nsf));
    const auto chunk = [](std::string_view id, Bytes data) { return NsfeChunkBytes(id, data); };
    // Skips the 4 magic bytes and takes 8 of chunk header and 10 of data. This holds only while
    // WrapAsNsfe writes INFO first.
    const Bytes info(good.begin() + 4, good.begin() + 4 + 8 + 10);  // the whole INFO chunk
    const Bytes magic = {'N', 'S', 'F', 'E'};
    const auto nsfe = [&magic](std::initializer_list<Bytes> chunks) {
        Bytes out = magic;
        for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    Bytes huge = chunk("DATA", {0x60});
    std::fill_n(huge.begin(), 4, 0xFF);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"truncated", Bytes(good.begin(), good.end() - 20)},
        {"huge size", nsfe({info, huge})},
        {"duplicate INFO", nsfe({info, info, chunk("DATA", {0x60}), chunk("NEND", {})})},
        {"missing DATA", nsfe({info, chunk("NEND", {})})},
    };

    // The second player is the control: it gets the same song and the same ten frames but none of
    // the bad files. Being ten frames in, the first player would sound different if a failed load
    // had restarted its song.
    Player playing;
    Player untouched;
    for (Player* p : {&playing, &untouched}) {
        ASSERT_TRUE(p->nsf->Load(SourcePath("song_select")));
        p->nsf->StartSong(4);
        p->Render(10);
    }
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(playing.nsf->LoadBytes(bytes, "bad.nsfe")) << what;
        EXPECT_TRUE(playing.nsf->IsLoaded()) << what;
        EXPECT_EQ(playing.nsf->GetSong(), 4) << what;
        EXPECT_EQ(playing.nsf->Path(), SourcePath("song_select")) << what;
    }
    // The last case, the file without DATA, goes through the disk as well, since Load and
    // LoadBytes are separate ways in.
    WriteBytes(playing.home / "bad.nsfe", cases.back().second);
    EXPECT_FALSE(playing.nsf->Load((playing.home / "bad.nsfe").string()));
    EXPECT_EQ(playing.nsf->Metadata().title, "Song Select");
    EXPECT_TRUE(SameImage(*playing.nsf, *untouched.nsf));
    EXPECT_EQ(playing.Render(60), untouched.Render(60)) << "the song goes on as if nothing had happened";

    const std::string log = playing.LogText();
    EXPECT_NE(log.find("NSFファイルを読めません: the file has more than one INFO chunk\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("NSFファイルを読めません: the file has no DATA chunk\n"), std::string::npos) << log;
    EXPECT_NE(log.find("the DATA chunk runs past the end of the file"), std::string::npos) << log;
}

TEST(NsfeLoad, UnplayedNsf2FeaturesAreToldOncePerLoad) {
    const Bytes nsf = ReadBytes(SourcePath("demo"));
    Player player;
    ASSERT_TRUE(player.nsf->LoadBytes(WrapAsNsf2(nsf, SampleExtras(nsf), 0x30), "irq.nsf"));
    // The load has already started a song, so these are further starts, and they must not repeat
    // the note.
    player.nsf->StartSong(1);
    player.nsf->StartSong(1);
    const std::string log = player.LogText();
    const std::string note =
        "このNSF2の機能には対応していません (普通のNSFとして演奏します): IRQ, non-returning INIT\n";
    const auto first = log.find(note);
    EXPECT_NE(first, std::string::npos) << log;
    // Searching from first + 1 steps past the match already found; any hit would be a second note.
    EXPECT_EQ(log.find(note, first + 1), std::string::npos) << "only once";

    // Metadata that does not add up is left out, and the tune plays.
    Bytes broken = WrapAsNsf2(nsf, SampleExtras(nsf));
    // Cuts into the chunks at the end while the header stays as it was.
    broken.resize(broken.size() - 10);
    ASSERT_TRUE(player.nsf->LoadBytes(broken, "broken.nsf"));
    EXPECT_TRUE(player.nsf->Metadata().trackTitles.empty());
    // The expected text stops at "the ", so the test does not depend on which chunk the cut hits.
    EXPECT_NE(player.LogText().find("NSF2のメタデータを読めないので無視します: the "), std::string::npos);
}

}  // namespace
