/*
 * Loads NSF images into a player and reads the memory back through Ram() to see what loading and
 * starting a song did. The tunes are fixture files or small NsfBuilder images; several have INIT
 * or PLAY store what they see at $0200 and up, where the tests look for it. A successful load
 * already runs INIT of the first song, so many checks need neither StartSong nor RunFrame. The
 * later tests separate a failed load that leaves the playing song alone from one that unloads it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/player_fixture.h"

namespace {

using NsfLoad = PlayerTest;

// GetSong counts from 1 and the A register from 0, so starting at song 2 leaves 1 at $0200.
TEST_F(NsfLoad, StartsTheFirstSongWithItsIndexInAAndThePalBitInX) {
    ASSERT_TRUE(player->Load(FixturePath("song_select.nsf")));
    EXPECT_TRUE(player->IsLoaded());
    EXPECT_EQ(player->GetSong(), 2);
    EXPECT_EQ(Ram(0x0200), 1);  // A = song index
    EXPECT_EQ(Ram(0x0201), 0);  // X = NTSC

    ASSERT_TRUE(player->Load(FixturePath("pal.nsf")));
    EXPECT_EQ(Ram(0x0201), 1);
}

TEST_F(NsfLoad, SongNumbersClampWithoutWrapping) {
    ASSERT_TRUE(player->Load(FixturePath("song_select.nsf")));  // 5 songs
    // Pairs of the number asked for and the song started. With 5 songs, 10 ends at 5, and both 0
    // and -3 end at 1.
    const std::vector<std::pair<int, int>> cases = {{4, 4}, {10, 5}, {5, 5}, {1, 1}, {0, 1}, {-3, 1}};
    for (const auto& [asked, started] : cases) {
        EXPECT_EQ(player->StartSong(asked), started) << asked;
        EXPECT_EQ(Ram(0x0200), started - 1) << asked;
        EXPECT_EQ(Ram(0x0202), 0) << "RAM is cleared before INIT";
    }
}

TEST_F(NsfLoad, ZeroSongsAndFirstSongZeroFollowTheClamp) {
    NsfBuilder zero;
    zero.songs = 0;
    zero.data = {0x8D, 0x00, 0x02, 0x60};  // STA $0200; RTS
    ASSERT_TRUE(player->LoadBytes(zero.Bytes(), "zero.nsf"));
    // With no songs the upper limit is 0 and wins over the lower limit of 1. Song 0 gives index 0
    // - 1, which is 0xFF in the eight-bit A register.
    EXPECT_EQ(Ram(0x0200), 0xFF);
    EXPECT_EQ(player->GetSong(), 0);

    NsfBuilder firstZero = zero;
    firstZero.songs = 3;
    firstZero.first = 0;
    ASSERT_TRUE(player->LoadBytes(firstZero.Bytes(), "first0.nsf"));
    // With three songs the first song 0 is raised to 1, so A is 0 again.
    EXPECT_EQ(player->GetSong(), 1);
    EXPECT_EQ(Ram(0x0200), 0);
}

TEST_F(NsfLoad, WritesTheDriverStub) {
    ASSERT_TRUE(player->Load(FixturePath("song_select.nsf")));
    const auto& h = player->Header();
    // Five three-byte instructions from $4100: JMP $4100, JSR init, JMP $4100, JSR play, JMP
    // $4100. The first jumps to itself as an idle loop, and the jump after each JSR sends a
    // routine that returns back to that loop.
    const std::vector<std::uint8_t> stub = {0x4C,
                                            0x00,
                                            0x41,
                                            0x20,
                                            static_cast<std::uint8_t>(h.initAddress & 0xFF),
                                            static_cast<std::uint8_t>(h.initAddress >> 8),
                                            0x4C,
                                            0x00,
                                            0x41,
                                            0x20,
                                            static_cast<std::uint8_t>(h.playAddress & 0xFF),
                                            static_cast<std::uint8_t>(h.playAddress >> 8),
                                            0x4C,
                                            0x00,
                                            0x41};
    for (std::size_t i = 0; i < stub.size(); ++i)
        EXPECT_EQ(Ram(static_cast<std::uint16_t>(0x4100 + i)), stub[i]) << i;
}

TEST_F(NsfLoad, BankSwitchingInstallsBanksAndSongStartUndoesIt) {
    ASSERT_TRUE(player->Load(FixturePath("banked.nsf")));
    // Each bank carries 0xB0 plus its own number, so a single read tells which bank sits in a 4
    // KiB window.
    EXPECT_EQ(Ram(0x0200), 0xB2);  // 2 written to $5FF9
    EXPECT_EQ(Ram(0x0201), 0xB0);  // bank 200 is past the data: bank 0
    EXPECT_EQ(Ram(0x0202), 0xB1);  // $5FF6 fills $6000
    EXPECT_EQ(Ram(0xAFFF), 0xB0);
    EXPECT_EQ(Ram(0xBFFF), 0xB3);
    EXPECT_EQ(Ram(0x8FFF), 0xB0);

    player->RunFrame();  // PLAY puts bank 3 at $9000
    EXPECT_EQ(Ram(0x9FFF), 0xB3);
    // Starting a song puts the header's banks back: $9000 returns from bank 3 to bank 1 and $A000
    // from bank 0 to bank 2. As this INIT switches nothing, the reads below show that initial
    // state.
    player->StartSong(2);  // INIT of song 2 switches nothing
    EXPECT_EQ(Ram(0x9FFF), 0xB1);
    EXPECT_EQ(Ram(0xAFFF), 0xB2);
    // $6000 held bank 1 after the first INIT; the song start clears it.
    EXPECT_EQ(Ram(0x6FFF), 0x00);
}

TEST_F(NsfLoad, BankedDataStartsAtTheLoadAddressOffsetWithinItsBank) {
    NsfBuilder b;
    b.load = 0x8400;
    b.init = 0x8400;
    b.banks = {0, 1, 0, 0, 0, 0, 0, 0};
    b.data.assign(0x1000, 0xEA);
    b.data[0] = 0x60;       // RTS at $8400
    // $8400 lies 0x400 bytes into its bank, so bank 0 begins with 0x400 zeros and has room for
    // 0x1000 - 0x400 = 0xC00 bytes of data. The byte at index 0xC00 is therefore the first of bank
    // 1, seen at $9000.
    b.data[0x0C00] = 0x77;  // first byte of bank 1
    ASSERT_TRUE(player->LoadBytes(b.Bytes(), "b.nsf"));
    EXPECT_EQ(Ram(0x8000), 0x00);
    EXPECT_EQ(Ram(0x83FF), 0x00);
    EXPECT_EQ(Ram(0x8400), 0x60);
    EXPECT_EQ(Ram(0x9000), 0x77);
}

TEST_F(NsfLoad, FdsFilesGetBanksAtSixAndSevenThousand) {
    NsfBuilder b;
    b.chips = 0x04;
    b.load = 0x8000;
    b.init = 0x8000;
    // For FDS the last two bank bytes serve twice: 1 and 2 select the banks at $E000 and $F000 and
    // also those at $6000 and $7000. That is why 0x11 shows up at both $6000 and $E000.
    b.banks = {0, 0, 0, 0, 0, 0, 1, 2};
    b.data.assign(0x3000, 0);
    b.data[0] = 0x60;
    b.data[0x1000] = 0x11;
    b.data[0x2000] = 0x22;
    ASSERT_TRUE(player->LoadBytes(b.Bytes(), "fds.nsf"));
    EXPECT_EQ(Ram(0x6000), 0x11);
    EXPECT_EQ(Ram(0x7000), 0x22);
    EXPECT_EQ(Ram(0xE000), 0x11);
}

TEST_F(NsfLoad, UnbankedDataPastTheEndOfTheAddressSpaceIsCut) {
    NsfBuilder b;
    b.load = 0xFFF0;
    b.init = 0xFFF0;
    b.play = 0xFFF0;
    // Only 16 of the 300 bytes fit between $FFF0 and $FFFF; the other 284 have to be dropped.
    b.data.assign(300, 0x60);
    ASSERT_TRUE(player->LoadBytes(b.Bytes(), "edge.nsf"));
    EXPECT_EQ(Ram(0xFFFF), 0x60);
    EXPECT_EQ(Ram(0x0000), 0x00);  // nothing wrapped round into RAM
    for (int i = 0; i < 5; ++i) player->RunFrame();

    // The store holds a single byte while the header asks for bank 1, which lies past it. Loading
    // and running a frame only have to get through.
    b.banks = {1, 0, 0, 0, 0, 0, 0, 0};  // banked, with a tiny store
    b.load = 0x0000;
    b.data = {0x60};
    EXPECT_TRUE(player->LoadBytes(b.Bytes(), "tiny.nsf"));
    player->RunFrame();
}

TEST_F(NsfLoad, LowLoadsLoseBatteryRamAtSongStartAndLaterFilesKeepOldBytes) {
    NsfBuilder low;
    low.load = 0x7FF0;
    low.init = 0x8000;
    // The 0x20 bytes straddle $8000: 16 go to $7FF0-$7FFF, which the song start clears, and 16 to
    // $8000-$800F, which stay.
    low.data.assign(0x20, 0x60);
    ASSERT_TRUE(player->LoadBytes(low.Bytes(), "low.nsf"));
    EXPECT_EQ(Ram(0x7FF0), 0x00);  // cleared before INIT
    EXPECT_EQ(Ram(0x8005), 0x60);

    NsfBuilder shorter;
    shorter.data = {0x60};
    ASSERT_TRUE(player->LoadBytes(shorter.Bytes(), "short.nsf"));
    EXPECT_EQ(Ram(0x8005), 0x60);  // left over from the first file
}

TEST_F(NsfLoad, AForeignFileLeavesThePlayingSongAlone) {
    ASSERT_TRUE(player->Load(FixturePath("song_select.nsf")));
    player->StartSong(4);
    // Long enough for a header, so the missing magic refuses it; short.nsf has the magic but ends
    // after five bytes.
    WriteText(home / "notnsf.nsf",
              "RIFF and more than enough bytes to be a header........................"
              "............................................................");
    WriteText(home / "short.nsf", "NESM\x1a");
    EXPECT_FALSE(player->Load((home / "notnsf.nsf").string()));
    EXPECT_FALSE(player->Load((home / "short.nsf").string()));
    EXPECT_TRUE(player->IsLoaded());
    EXPECT_EQ(player->GetSong(), 4);
    EXPECT_EQ(player->Path(), FixturePath("song_select.nsf"));
    // The message has no newline of its own, so the two refusals stand back to back in the log.
    EXPECT_NE(LogText().find("NSFファイルではありませんNSFファイルではありません"), std::string::npos);
}

// Unlike a foreign file, one that cannot be opened unloads the current song, and StartSong then
// returns 0.
TEST_F(NsfLoad, AnUnopenableFileSilencesThePlayer) {
    ASSERT_TRUE(player->Load(FixturePath("song_select.nsf")));
    EXPECT_FALSE(player->Load((home / "missing.nsf").string()));
    EXPECT_FALSE(player->IsLoaded());
    EXPECT_EQ(player->StartSong(1), 0);
    EXPECT_NE(LogText().find("NSFファイルのオープンに失敗しました"), std::string::npos);
}

TEST_F(NsfLoad, SaysWhyAFileCannotBeLoadedAndNeverWaitsOnAFifo) {
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that just
    // opened the path would hang here.
    ASSERT_EQ(mkfifo((home / "fifo.nsf").c_str(), 0600), 0);
    std::filesystem::create_directory(home / "folder.nsf");
    WriteText(home / "text.nsf", "hello");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing.nsf", "No such file or directory"},
        {"fifo.nsf", "not a regular file"},
        {"folder.nsf", "Is a directory"},
        {"text.nsf", "not an NSF file"},
    };
    for (const auto& [name, reason] : cases) {
        EXPECT_FALSE(player->Load((home / name).string())) << name;
        EXPECT_EQ(player->LoadError(), reason) << name;
    }
    EXPECT_NE(LogText().find("NSFファイルのオープンに失敗しました: '" + (home / "fifo.nsf").string() +
                             "': not a regular file\n"),
              std::string::npos);
    // A load that succeeds also clears the reason left by the failures before it.
    ASSERT_TRUE(player->Load(FixturePath("idle.nsf")));
    EXPECT_EQ(player->LoadError(), "");
}

}  // namespace
