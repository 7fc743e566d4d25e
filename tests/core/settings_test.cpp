#include <gtest/gtest.h>

#include "base/profile.h"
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
    EXPECT_EQ(player->Settings().blockSize, 2205);
    player.reset();
    ProfileFile ini(Ini());
    EXPECT_EQ(ini.GetString("Path", "CURRENT_PATH", "?"), std::filesystem::current_path().string());
    EXPECT_EQ(ini.GetInt("Sound", "SOUND_ENGINE", -9), 1);
    EXPECT_EQ(ini.GetInt("Sound", "SAMPLING_RATE", -9), 44100);
    EXPECT_EQ(ini.GetInt("Sound", "BLOCK_SIZE", -9), 2205);
    const std::string text = ReadText(Ini());
    EXPECT_LT(text.find("[Path]"), text.find("[Sound]"));
}

TEST_F(Settings, OtherSectionsAndLinesSurviveASave) {
    const std::string channel = "[CHANNEL]\nSQUARE-CH1=12\n; keep me\nTRIANGLE-CH=3\n";
    WriteText(Ini(), "[Sound]\nSOUND_ENGINE=3\n" + channel);
    MakePlayer();
    EXPECT_EQ(player->Engine(), 3);
    player->CreateDevices(4);  // the settings dialog's "disabled"
    player.reset();
    const std::string text = ReadText(Ini());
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
    EXPECT_EQ(ini.GetInt("Sound", "SAMPLING_RATE", 0), 59);
    EXPECT_EQ(ini.GetInt("Sound", "BLOCK_SIZE", 1), 0);
}

TEST_F(Settings, CurrentPathBecomesTheWorkingDirectory) {
    const auto original = std::filesystem::current_path();
    std::filesystem::create_directories(home / "music");
    WriteText(Ini(), "[Path]\nCURRENT_PATH=" + (home / "music").string() + "\n");
    MakePlayer();
    EXPECT_EQ(std::filesystem::current_path(), home / "music");
    player.reset();
    std::filesystem::current_path(original);
}

}  // namespace
