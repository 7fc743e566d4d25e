/*
 * Feeds the playlist readers fixed input and compares the results with complete expected values.
 * The cases climb from a single time text, through one entry line, to whole M3U and PLS streams,
 * and end with real files in a temporary folder. Text that makes no sense yields defaults or no
 * entry, while a file that can't be read yields an empty optional, so the two outcomes are checked
 * separately.
 */
#include "playlist/playlist_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Reduces entries to their paths, so one comparison checks which lines became entries, how many,
// and in what order.
std::vector<std::string> Paths(const std::vector<PlaylistEntry>& entries) {
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(e.path);
    return paths;
}

TEST(ParseTime, ReadsSecondsMinutesAndHours) {
    // Fields count from the right: "1:2:3" is 3600 + 120 + 3 = 3723 s. A fourth field changes
    // nothing, and reading stops at the first character that doesn't fit, so "2:30x" is 150 s.
    // Results too large for an int stick at INT_MAX: 9999 hours would be 35,996,400,000 ms.
    const std::vector<std::pair<std::string, int>> cases = {
        {"90", 90000},         {"1:30", 90000},   {"0:1:30", 90000}, {"1:2:3", 3723000},
        {"1:2:3:4", 3723000},  {"2:30x", 150000}, {"", 0},           {"abc", 0},
        {"1:", 60000},         {":5", 5000},      {" 7", 7000},      {"99999999999", INT_MAX},
        {"9999:0:0", INT_MAX},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(ParseTime(text), ms) << text;
}

TEST(ParseEntryLine, ReadsEveryFieldWithDefaultsForTheMissingOnes) {
    struct Case {
        std::string line;
        PlaylistEntry entry;
    };
    const auto entry = [](std::string path, std::string type, int song, std::string title, int time, int loop,
                          int fade) {
        PlaylistEntry e;
        e.path = std::move(path);
        e.type = std::move(type);
        e.song = song;
        e.title = std::move(title);
        e.time = time;
        e.loop = loop;
        e.fade = fade;
        return e;
    };
    // The first "::" ends the path, so commas before it belong to the file name. A missing or
    // empty time means 300000 ms and a missing or empty fade 5000 ms, but a written 0 stays 0. A
    // song number may be hexadecimal after "$". Without "::" the song is 1, while an empty or
    // unreadable number after it gives 0.
    const std::vector<Case> cases = {
        {"song.nsf::NSF,3,Title,2:30,,10", entry("song.nsf", "NSF", 3, "Title", 150000, 0, 10000)},
        {"song.nsf::NSF,$0A", entry("song.nsf", "NSF", 10, "", 300000, 0, 5000)},
        {"song.nsf::NSF,$ff,T,1,2,3", entry("song.nsf", "NSF", 255, "T", 1000, 2000, 3000)},
        {"song.nsf", entry("song.nsf", "NSF", 1, "", 300000, 0, 5000)},
        {"dir\\with,comma.nsf", entry("dir\\with,comma.nsf", "NSF", 1, "", 300000, 0, 5000)},
        {"曲.nsf::NSF,2,題名", entry("曲.nsf", "NSF", 2, "題名", 300000, 0, 5000)},
        {"pack.zip::BIN,4,,1:00,0:30,0", entry("pack.zip", "BIN", 4, "", 60000, 30000, 0)},
        {"song.nsf::", entry("song.nsf", "NSF", 0, "", 300000, 0, 5000)},
        {"song.nsf::NSF,x,,,,", entry("song.nsf", "NSF", 0, "", 300000, 0, 5000)},
        {"song.nsf::NSF,2,T,1,2,3,extra", entry("song.nsf", "NSF", 2, "T", 1000, 2000, 3000)},
        {"a::b.nsf::NSF,2", entry("a", "b.nsf::NSF", 2, "", 300000, 0, 5000)},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseEntryLine(c.line), c.entry) << c.line;
}

TEST(ParseEntryLine, CutsOverlongTitleAndTypeAtCharacterBoundaries) {
    std::string title;
    for (int i = 0; i < 100; ++i) title += "曲";  // 300 bytes
    const PlaylistEntry e = ParseEntryLine("s.nsf::ABCDEFGHIJKLMNOPQRST,1," + title);
    // The type keeps 15 of its 20 letters.
    EXPECT_EQ(e.type, "ABCDEFGHIJKLMNO");
    // 255 bytes hold exactly 85 of the three-byte characters, so none is split.
    EXPECT_EQ(e.title.size(), 255u);
    EXPECT_EQ(e.title, title.substr(0, 255));
}

TEST(ParseM3u, SkipsCommentsBlankAndControlLinesButKeepsUtf8Names) {
    // The byte order mark must not end up in the first path. The literals are split after "\xBF"
    // and "\x7F" because a hex escape takes in every hex digit that follows, such as the "f" of
    // "first" or the "de" of "del". The last line has no line end and still counts.
    std::istringstream in(
        "\xEF\xBB\xBF"
        "first.nsf::NSF,2\r\n"
        "#EXTM3U\r\n"
        "\r\n"
        "\tindented.nsf\n"
        "\x7F"
        "del.nsf\n"
        "曲.nsf::NSF,3\r\n"
        "Ünïcode.nsf\n"
        "plain.nsf\n"
        "last.nsf::NSF,4,Title,1:00");
    const auto entries = ParseM3u(in);
    EXPECT_EQ(Paths(entries),
              (std::vector<std::string>{"first.nsf", "曲.nsf", "Ünïcode.nsf", "plain.nsf", "last.nsf"}));
    // Stops here on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].song, 2);
    EXPECT_EQ(entries[1].song, 3);
    EXPECT_EQ(entries[3].song, 1);
    EXPECT_EQ(entries[4].time, 60000);
    EXPECT_EQ(entries[4].title, "Title");
}

TEST(ParsePls, ReadsOnlyFileLinesAfterTheirEqualsSign) {
    // The key is case-sensitive, so "file2" is passed over, and "FileNoEquals" has no value to
    // read.
    std::istringstream in(
        "\xEF\xBB\xBF[playlist]\r\n"
        "File1=song.nsf::NSF,2\r\n"
        "Title1=Song\r\n"
        "Length1=120\r\n"
        "file2=lower.nsf::NSF,2\r\n"
        "File2=music\\b.nsf\r\n"
        "FileNoEquals\r\n"
        "NumberOfEntries=2\r\n");
    const auto entries = ParsePls(in);
    EXPECT_EQ(Paths(entries), (std::vector<std::string>{"song.nsf", "music\\b.nsf"}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].song, 2);
    EXPECT_EQ(entries[1].song, 1);
}

TEST(ParseLists, TreatCrLfAndCrlfAlike) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string e = end;
        // The doubled line end after the comment makes a blank line in each style.
        std::istringstream m3u(
            "\xEF\xBB\xBF"
            "a.nsf::NSF,2,First" +
            e + "#comment" + e + e + "b.nsf::NSF,3,Second,0:10" + e);
        const auto entries = ParseM3u(m3u);
        // Prints the last byte of the line end: 10 for LF and CRLF, 13 for a lone CR.
        ASSERT_EQ(entries.size(), 2u) << "end " << int(e.back());
        EXPECT_EQ(entries[0].path, "a.nsf");
        EXPECT_EQ(entries[0].title, "First");
        EXPECT_EQ(entries[1].path, "b.nsf");
        EXPECT_EQ(entries[1].time, 10000);
        std::istringstream pls("[playlist]" + e + "File1=a.nsf" + e + "File2=b.nsf::NSF,3" + e);
        EXPECT_EQ(Paths(ParsePls(pls)), (std::vector<std::string>{"a.nsf", "b.nsf"})) << int(e.back());
    }
}

TEST(ReadPlaylist, FailsOnlyWhenTheListCannotBeRead) {
    TempDir dir;
    WriteText(dir / "list.m3u", "a.nsf\n");
    WriteText(dir / "empty.m3u", "");
    // Both lines of this file start with a control byte, so it reads as an empty list and not as a
    // failure.
    WriteBytes(dir / "binary.m3u", {0x00, 0xFF, 0x0A, 0x01, 0x02, 0x00});
    std::filesystem::create_directory(dir / "folder.m3u");
    // Opening a FIFO for reading normally blocks until a writer appears, so the reader has to turn
    // it down without waiting.
    ASSERT_EQ(mkfifo((dir / "fifo.m3u").c_str(), 0600), 0);

    EXPECT_EQ(ReadPlaylist(dir / "list.m3u", ListFormat::M3u)->size(), 1u);
    EXPECT_TRUE(ReadPlaylist(dir / "empty.m3u", ListFormat::M3u)->empty());
    EXPECT_TRUE(ReadPlaylist(dir / "binary.m3u", ListFormat::M3u)->empty());
    EXPECT_FALSE(ReadPlaylist(dir / "missing.m3u", ListFormat::M3u).has_value());
    EXPECT_FALSE(ReadPlaylist(dir / "folder.m3u", ListFormat::Pls).has_value());
    std::string why;
    EXPECT_FALSE(ReadPlaylist(dir / "fifo.m3u", &why).has_value()) << "never waited on";
    EXPECT_EQ(why, "not a regular file");

    WriteText(dir / "Radio.PLS", "File1=a.nsf\n");
    EXPECT_EQ(ReadPlaylist(dir / "Radio.PLS")->size(), 1u) << "the format comes from the extension";
    EXPECT_FALSE(ReadPlaylist(dir / "list.txt").has_value());
}

}  // namespace
