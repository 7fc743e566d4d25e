/*
 * Checks how settings travel between sorvel.ini and the player: they are read when a player is
 * made, unusable numbers are replaced by defaults and logged, and the file is saved when the
 * player is destroyed. A test therefore writes the file, makes a player, inspects it, and resets
 * it before reading the file again. The table tests repeat that cycle for each row.
 */
#include <gtest/gtest.h>

#include "base/profile.h"
#include "output/dsound.h"
#include "output/mixer_buffer.h"
#include "output/offline_sink.h"
#include "output/stream_output.h"
#include "support/player_fixture.h"

namespace {

class Settings : public PlayerTest {
protected:
    void SetUp() override {}  // each test makes its player after writing the file
    std::filesystem::path Ini() const { return home / "sorvel.ini"; }
};

TEST_F(Settings, MissingFileGivesDefaultsAndIsCreatedAtExit) {
    MakePlayer();
    EXPECT_EQ(player->Engine(), 1);
    EXPECT_EQ(player->Settings().samplingRate, 44100);
    // 2205 samples at 44100 Hz are 50 ms.
    EXPECT_EQ(player->Settings().blockSize, 2205);
    player.reset();
    ProfileFile ini(Ini());
    EXPECT_EQ(ini.GetString("Path", "CURRENT_PATH", "?"), std::filesystem::current_path().string());
    // The fallback -9 is no valid setting, so a key missing from the file cannot pass for a saved
    // one.
    EXPECT_EQ(ini.GetInt("Sound", "SOUND_ENGINE", -9), 1);
    EXPECT_EQ(ini.GetInt("Sound", "SAMPLING_RATE", -9), 44100);
    EXPECT_EQ(ini.GetInt("Sound", "BLOCK_SIZE", -9), 2205);
    const std::string text = ReadText(Ini());
    // A missing [Path] fails here too, because npos is larger than any position.
    EXPECT_LT(text.find("[Path]"), text.find("[Sound]"));
}

TEST_F(Settings, OtherSectionsAndLinesSurviveASave) {
    const std::string channel = "[CHANNEL]\nSQUARE-CH1=12\n; keep me\nTRIANGLE-CH=3\n";
    WriteText(Ini(), "[Sound]\nSOUND_ENGINE=3\n" + channel);
    MakePlayer();
    EXPECT_EQ(player->Engine(), 3);
    // The engine chosen last is the one saved, so the 3 read from the file must come back as 4.
    player->CreateDevices(4);  // the settings dialog's "disabled"
    player.reset();
    const std::string text = ReadText(Ini());
    // The section is searched for as one string, so its order, its comment line and its line
    // breaks must all be intact.
    EXPECT_NE(text.find(channel), std::string::npos);
    EXPECT_EQ(ProfileFile(Ini()).GetInt("Sound", "SOUND_ENGINE", 0), 4);
}

TEST_F(Settings, UnusableRatesFallBackWithALogLineAndAreWrittenBackAsRead) {
    WriteText(Ini(), "[Sound]\nSAMPLING_RATE=59\nBLOCK_SIZE=0\n");
    MakePlayer();
    EXPECT_EQ(player->Settings().samplingRate, 44100);
    EXPECT_EQ(player->Settings().blockSize, 2205);
    EXPECT_NE(LogText().find("SAMPLING_RATE=59"), std::string::npos);
    EXPECT_NE(LogText().find("BLOCK_SIZE=0"), std::string::npos);
    player.reset();
    ProfileFile ini(Ini());
    // The file keeps the numbers it had, 59 and 0, not the 44100 and 2205 in use. The fallbacks
    // passed here differ from the expected values, so a dropped key would show.
    EXPECT_EQ(ini.GetInt("Sound", "SAMPLING_RATE", 0), 59);
    EXPECT_EQ(ini.GetInt("Sound", "BLOCK_SIZE", 1), 0);
}

// Rates from 100 to 100000 are kept, and blocks from 1 up to a size whose ten-block buffer the
// mixer can hold. For 13421773 that buffer would take 13421773 * 2 * 10 = 268435460 bytes.
TEST_F(Settings, RatesAndBlocksOutsideWhatTheMixerTakesFallBackAndTheRestMakeAStream) {
    struct Case {
        const char* key;
        int value;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"SAMPLING_RATE", 100, true},
        {"SAMPLING_RATE", 100000, true},
        {"SAMPLING_RATE", 99, false},
        {"SAMPLING_RATE", 100001, false},
        {"SAMPLING_RATE", 2147483647, false},  // overflowed the APU sequencer
        {"BLOCK_SIZE", 1, true},
        {"BLOCK_SIZE", 4096, true},
        {"BLOCK_SIZE", 13421773, false},  // ten blocks past the largest buffer
        {"BLOCK_SIZE", 2147483647, false},
    };
    for (const auto& c : cases) {
        WriteText(Ini(), std::string("[Sound]\n") + c.key + "=" + std::to_string(c.value) + "\n");
        // A line logged for an earlier row must not count for this one.
        std::filesystem::remove(home / "log.txt");
        CDSOUND mixer(std::make_unique<OfflineSink>(1024), &log);
        ASSERT_TRUE(mixer.Init());
        MakePlayer(false, &mixer);
        const PlayerSettings& s = player->Settings();
        const int used = std::string(c.key) == "BLOCK_SIZE" ? s.blockSize : s.samplingRate;
        const int fallback = std::string(c.key) == "BLOCK_SIZE" ? 2205 : 44100;
        EXPECT_EQ(used, c.kept ? c.value : fallback) << c.key << "=" << c.value;
        // The value is logged exactly when it was rejected.
        EXPECT_EQ(LogText().find(std::string(c.key) + "=" + std::to_string(c.value)) != std::string::npos,
                  !c.kept)
            << c.key << "=" << c.value;
        // A rejected value must still end in a working stream, made from the fallback.
        EXPECT_NE(player->Stream().Buffer(), nullptr) << c.key << "=" << c.value;
        EXPECT_EQ(player->Stream().Error(), "");
        // The player was given the address of this row's mixer, so it has to go before the mixer
        // leaves scope.
        player.reset();
    }
    // The product is computed in size_t so that it cannot overflow int; the 2 is the bytes per
    // sample.
    EXPECT_LE(std::size_t{PlayerSettings::kMaxBlockSize} * 2 * StreamOutput::kBlockCount,
              MixerBuffer::kMaxBytes);
}

// Without a SOUND_ENGINE line the engine is 1, so the short rows test the software engine. An
// unusable filter falls back to 0 without switching the quality off.
TEST_F(Settings, OutputQualityChoosesCleanOutputForTheSoftwareEngineAlone) {
    struct Case {
        const char* lines;
        bool clean;
        int filter;
        bool logged;  // an unusable value, said in the log
    };
    const std::vector<Case> cases = {
        {"", false, 0, false},
        {"OUTPUT_QUALITY=1\n", true, 0, false},
        {"OUTPUT_QUALITY=1\nOUTPUT_FILTER=1\n", true, 1, false},
        {"OUTPUT_QUALITY=1\nSOUND_ENGINE=0\n", true, 0, false},
        {"OUTPUT_QUALITY=1\nSOUND_ENGINE=2\n", false, 0, false},  // the hardware engine makes its own
        {"OUTPUT_QUALITY=2\n", false, 0, true},
        {"OUTPUT_QUALITY=1\nOUTPUT_FILTER=-1\n", true, 0, true},
    };
    for (const auto& c : cases) {
        WriteText(Ini(), std::string("[Sound]\n") + c.lines);
        std::filesystem::remove(home / "log.txt");
        MakePlayer();
        ASSERT_TRUE(player->Load(std::string(SORVEL_DEMO_DIR) + "/demo.nsf"));
        EXPECT_EQ(player->CleanOutputOn(), c.clean) << c.lines;
        EXPECT_EQ(player->OutputFilter(), c.filter) << c.lines;
        // The common prefix finds a log line about either key.
        EXPECT_EQ(LogText().find("OUTPUT_") != std::string::npos, c.logged) << c.lines;
        player.reset();
    }
    // A choice made in the program is kept for the next start; a file whose choice was never
    // touched gets no new lines.
    WriteText(Ini(), "[Sound]\nOUTPUT_FILTER=1\n");
    MakePlayer();
    player.reset();
    // Equal first and last positions mean that the prefix occurs at most once, so no
    // OUTPUT_QUALITY line was added.
    EXPECT_EQ(ReadText(Ini()).find("OUTPUT_"), ReadText(Ini()).rfind("OUTPUT_"));  // OUTPUT_FILTER alone
    MakePlayer();
    player->SetOutputQuality(1, 1);
    player.reset();
    EXPECT_EQ(ProfileFile(Ini()).GetInt("Sound", "OUTPUT_QUALITY", -9), 1);
    EXPECT_EQ(ProfileFile(Ini()).GetInt("Sound", "OUTPUT_FILTER", -9), 1);
    MakePlayer();
    // The file now holds 1 and 1, so a choice equal to the defaults must still be written over
    // them.
    player->SetOutputQuality(0, 0);
    player.reset();
    EXPECT_EQ(ProfileFile(Ini()).GetInt("Sound", "OUTPUT_QUALITY", -9), 0);
    EXPECT_EQ(ProfileFile(Ini()).GetInt("Sound", "OUTPUT_FILTER", -9), 0);
}

TEST_F(Settings, CurrentPathBecomesTheWorkingDirectory) {
    // The working directory belongs to the whole process. It is put back at the end, or later
    // tests would run from this test's directory.
    const auto original = std::filesystem::current_path();
    std::filesystem::create_directories(home / "music");
    WriteText(Ini(), "[Path]\nCURRENT_PATH=" + (home / "music").string() + "\n");
    MakePlayer();
    EXPECT_EQ(std::filesystem::current_path(), home / "music");
    player.reset();
    std::filesystem::current_path(original);
}

}  // namespace
