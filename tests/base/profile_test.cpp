/*
 * Drives ProfileFile against real files in a temporary folder and compares the text left on disk
 * byte for byte. Reads name a section, a key and a default that comes back when no usable value is
 * found; writes change the lines they need and report success as a bool. The later tests put
 * something unusual at the path: mixed line endings, a link, a FIFO or a folder.
 */
#include "base/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace {

TEST(ProfileInt, ReadsLeadingDigitsWithSign) {
    // Blanks before the number are skipped and parsing stops at the first non-digit, so "  -12abc"
    // gives -12. Text without digits gives nullopt, distinct from a real 0, and 99999999999 clamps
    // to the largest 32-bit int instead of wrapping.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"44100", 44100},      {"  -12abc", -12},  {"+7", 7},           {"0", 0},
        {"abc", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"99999999999", 2147483647},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseProfileInt(text), expected) << text;
}

TEST(Profile, MissingFileOrKeyGivesTheDefault) {
    TempDir dir;
    ProfileFile ini(dir / "none.ini");
    EXPECT_EQ(ini.GetString("Path", "CURRENT_PATH", "x"), "x");
    EXPECT_EQ(ini.GetInt("Sound", "BLOCK_SIZE", 2205), 2205);
    WriteText(dir / "none.ini", "[Sound]\nBLOCK_SIZE=fast\n");
    // The key exists now, but "fast" has no leading digits, so the default comes back as for a
    // missing key.
    EXPECT_EQ(ini.GetInt("Sound", "BLOCK_SIZE", 2205), 2205);
    EXPECT_EQ(ini.GetInt("Sound", "SAMPLING_RATE", 1), 1);
}

TEST(Profile, NamesMatchCaseInsensitivelyAndValuesAreTrimmed) {
    TempDir dir;
    // SOUND_ENGINE stands in two sections, so reading 3 and 9 shows that a lookup stays inside the
    // section asked for.
    WriteText(
        dir / "a.ini",
        "; comment\n[ sound ]\r\n  sound_engine = 3 \r\nName=\"quoted\"\r\n[Other]\r\nSOUND_ENGINE=9\r\n");
    ProfileFile ini(dir / "a.ini");
    EXPECT_EQ(ini.GetInt("Sound", "SOUND_ENGINE", 1), 3);
    EXPECT_EQ(ini.GetString("SOUND", "name", ""), "quoted");
    EXPECT_EQ(ini.GetInt("other", "sound_engine", 1), 9);
}

TEST(Profile, WritesChangeOnlyTheLineTheyNeed) {
    TempDir dir;
    const std::string before =
        "; my notes\n[Sound]\nSOUND_ENGINE=2\n\n[CHANNEL]\nSQUARE-CH1=5\nodd line without equals\n";
    WriteText(dir / "a.ini", before);
    ProfileFile ini(dir / "a.ini");

    // The whole line is rewritten, so the key takes the caller's spelling, sound_engine.
    ASSERT_TRUE(
        ini.WriteInt("sound", "sound_engine", 4));  // in place, keeping the file's spelling of the section
    // The new line goes before the blank line that closes [Sound], not after it.
    ASSERT_TRUE(ini.WriteInt("Sound", "BLOCK_SIZE", 1000));          // at the end of its section
    ASSERT_TRUE(ini.WriteString("Path", "CURRENT_PATH", "/music"));  // a new section at the end
    EXPECT_EQ(ReadText(dir / "a.ini"),
              "; my notes\n[Sound]\nsound_engine=4\nBLOCK_SIZE=1000\n\n[CHANNEL]\nSQUARE-CH1=5\n"
              "odd line without equals\n[Path]\nCURRENT_PATH=/music\n");
    EXPECT_EQ(ini.GetString("path", "current_path", ""), "/music");
}

TEST(Profile, ManyWritesAtOnceGiveWhatSingleWritesGive) {
    TempDir dir;
    const std::string before = "; my notes\n[Sound]\nSOUND_ENGINE=2\n\n[CHANNEL]\nSQUARE-CH1=5\n";
    // Order matters within the batch: BLOCK_SIZE appears twice and the later 2000 must win, and
    // "path" must find the section that "Path" has just added.
    const std::vector<ProfileWrite> writes = {
        {"sound", "sound_engine", "4"}, {"Sound", "BLOCK_SIZE", "1000"}, {"Path", "CURRENT_PATH", "/music"},
        {"path", "OTHER", "x"},         {"Sound", "BLOCK_SIZE", "2000"},
    };
    WriteText(dir / "one.ini", before);
    ProfileFile one(dir / "one.ini");
    for (const auto& w : writes) ASSERT_TRUE(one.WriteString(w.section, w.key, w.value));
    WriteText(dir / "all.ini", before);
    ASSERT_TRUE(ProfileFile(dir / "all.ini").WriteAll(writes));
    EXPECT_EQ(ReadText(dir / "all.ini"), ReadText(dir / "one.ini"));
}

TEST(Profile, KeepsCrlfLineEndingsAndAFinalLineWithoutBreak) {
    TempDir dir;
    WriteText(dir / "a.ini", "[Sound]\r\nA=1\r\n[X]\r\nB=2");
    ProfileFile ini(dir / "a.ini");
    ASSERT_TRUE(ini.WriteInt("Sound", "A", 7));
    // B=2 had no line end and gains a CRLF, like the file's other lines.
    EXPECT_EQ(ReadText(dir / "a.ini"), "[Sound]\r\nA=7\r\n[X]\r\nB=2\r\n");
}

TEST(Profile, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    ProfileFile ini(dir / "missing-folder" / "a.ini");
    std::filesystem::create_directories(dir / "missing-folder" /
                                        "a.ini");  // a folder where the file would go
    EXPECT_FALSE(ini.WriteInt("Sound", "A", 1));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "missing-folder" / "a.ini"));
}

TEST(Profile, AByteOrderMarkIsNothingAndEveryLineEndCounts) {
    struct Case {
        const char* before;
        const char* after;  // once SOUND_ENGINE=2 is written
    };
    // The byte order mark must neither hide [Sound] nor be lost on writing. In the last case the
    // lone CR after the CRLF is an empty line; writing turns every ending into LF, the file's
    // first one, and ends B=1 too.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF[Sound]\nSOUND_ENGINE=3\n[X]\nB=1\n",
         "\xEF\xBB\xBF[Sound]\nSOUND_ENGINE=2\n[X]\nB=1\n"},
        {"\xEF\xBB\xBF[Sound]\r\nSOUND_ENGINE=3\r\n[X]\r\nB=1\r\n",
         "\xEF\xBB\xBF[Sound]\r\nSOUND_ENGINE=2\r\n[X]\r\nB=1\r\n"},
        {"[Sound]\rSOUND_ENGINE=3\r[X]\rB=1\r", "[Sound]\rSOUND_ENGINE=2\r[X]\rB=1\r"},
        {"[Sound]\nSOUND_ENGINE=3\r\n\r[X]\rB=1", "[Sound]\nSOUND_ENGINE=2\n\n[X]\nB=1\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteText(dir / "a.ini", c.before);
        ProfileFile ini(dir / "a.ini");
        EXPECT_EQ(ini.GetInt("Sound", "SOUND_ENGINE", 1), 3) << c.before;
        EXPECT_EQ(ini.GetInt("X", "B", 0), 1) << c.before;
        ASSERT_TRUE(ini.WriteInt("Sound", "SOUND_ENGINE", 2));
        EXPECT_EQ(ReadText(dir / "a.ini"), c.after) << c.before;
    }
}

TEST(Profile, WritesThroughALinkToItsTarget) {
    TempDir dir;
    WriteText(dir / "real.ini", "[Sound]\nSOUND_ENGINE=3\n");
    // The target is relative, so it resolves from the link's own folder, not the working
    // directory.
    std::filesystem::create_symlink("real.ini", dir / "a.ini");
    ProfileFile ini(dir / "a.ini");
    ASSERT_TRUE(ini.WriteInt("Sound", "SOUND_ENGINE", 2));
    // Renaming a new file over the link's path would replace the link and leave 3 in real.ini.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "a.ini"));
    EXPECT_EQ(ReadText(dir / "real.ini"), "[Sound]\nSOUND_ENGINE=2\n");
}

TEST(Profile, AFifoIsNeitherWaitedOnNorReplaced) {
    TempDir dir;
    // A plain blocking open for reading would wait here forever, as nothing opens the FIFO for
    // writing.
    ASSERT_EQ(mkfifo((dir / "a.ini").c_str(), 0600), 0);
    ProfileFile ini(dir / "a.ini");
    EXPECT_EQ(ini.GetInt("Sound", "SOUND_ENGINE", 1), 1);
    EXPECT_FALSE(ini.WriteInt("Sound", "SOUND_ENGINE", 2));
    EXPECT_EQ(std::filesystem::status(dir / "a.ini").type(), std::filesystem::file_type::fifo);
}

}  // namespace
