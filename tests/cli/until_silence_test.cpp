// --until-silence: a song that stops is not followed by minutes of nothing.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_run.h"
#include "support/test_support.h"

namespace {

const std::string kStops = std::string(SORVEL_DEMO_DIR) + "/stopping/demo-stops.nsf";  // quiet after 4 s

TEST(CliUntilSilence, RenderEndsAfterTheSilenceWithoutAFade) {
    const TempDir dir;
    const auto wav = dir / "x.wav";
    const auto full = dir / "full.wav";
    const CliRun run = RunSorvelCli("render " + Quoted(kStops) + " -o " + Quoted(wav.string()) +
                                    " --seconds 60 --fade --until-silence 2");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("6.0 s at 44100 Hz, ended by silence"), std::string::npos) << run.out;
    ASSERT_EQ(
        RunSorvelCli("render " + Quoted(kStops) + " -o " + Quoted(full.string()) + " --seconds 6").exitCode,
        0);
    // The same samples as a plain render of that length: no fade, nothing cut.
    EXPECT_EQ(ReadBytes(wav), ReadBytes(full));

    // A tune that never falls silent plays its whole time.
    const CliRun demo =
        RunSorvelCli("render demo -o " + Quoted(wav.string()) + " --seconds 3 --until-silence 2");
    EXPECT_NE(demo.out.find("3 s at 44100 Hz, "), std::string::npos) << demo.out;
    EXPECT_EQ(ReadBytes(wav).size(), 56u + 3u * 88200u);
}

TEST(CliUntilSilence, PlayGoesOnToTheNextSong) {
    // Every song of this fixture is silent: each is ended after a second.
    const CliRun run = RunSorvelCli("play " + Quoted(FixturePath("song_select.nsf")) +
                                    " --seconds 4 --until-silence 1 </dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("song 2/5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("song 3/5"), std::string::npos) << run.out;
}

TEST(CliUntilSilence, PlayJudgesOnlyTheSoftwareEngine) {
    // The hardware engine sounds through its own buffers and streams silence:
    // that silence must not end its songs.
    const CliRun run = RunSorvelCli("play " + Quoted(FixturePath("song_select.nsf")) +
                                    " --engine hardware --seconds 3 --until-silence 1 </dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("song 2/5"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("song 3/5"), std::string::npos) << run.out;
}

TEST(CliUntilSilence, WantsSecondsAboveZero) {
    for (const char* value : {"0", "-1", "soon", "1e9"}) {
        const CliRun run = RunSorvelCli("render demo -o /dev/null --until-silence " + std::string(value));
        EXPECT_EQ(run.exitCode, 2) << value;
        EXPECT_NE(run.err.find("--until-silence wants a number of seconds"), std::string::npos) << run.err;
    }
}

}  // namespace
