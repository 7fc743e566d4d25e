// What the terminal program shows: redrawn lines that fit on a terminal,
// plain lines without escape codes elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/test_support.h"

namespace {

// Runs the command on a pseudo-terminal `columns` wide; what the terminal showed.
std::string OnTerminal(const std::string& command, int columns) {
    const std::string inner =
        "stty cols " + std::to_string(columns) + "; '" + SORVEL_CLI_PATH + "' " + command;
    return RunSorvelCli("", "script -qec " + Quoted(inner) + " /dev/null </dev/null; true #").out;
}

// The lines a terminal shows one after another in place.
std::vector<std::string> Redrawn(const std::string& shown) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; (at = shown.find("\r\x1b[K", at)) != std::string::npos;) {
        at += 4;
        lines.push_back(shown.substr(at, shown.find_first_of("\r\n", at) - at));
    }
    return lines;
}

// Columns on screen of ASCII and of the three-byte (kana, kanji) characters used here.
int Columns(const std::string& line) {
    int columns = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte >= 0xE0) columns += 2;
        if (byte < 0x80) columns += 1;
    }
    return columns;
}

TEST(CliTerminal, PlayWritesPlainLinesWhenPiped) {
    const CliRun run = RunSorvelCli("play demo --seconds 2 </dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Sorvel Demo  song 1/1  3:05  fade 0:05\n");  // the song's whole time and its fade
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

TEST(CliTerminal, PlayRedrawsALineThatFitsTheWidth) {
    const TempDir dir;
    NsfBuilder b;
    // Twelve wide characters (テストテスト... in CP932): 24 columns.
    b.title =
        "\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58\x83\x67";
    WriteBytes(dir / "wide.nsf", b.Bytes());
    for (const int columns : {20, 120}) {
        const auto lines =
            Redrawn(OnTerminal("play " + Quoted((dir / "wide.nsf").string()) + " --seconds 1", columns));
        ASSERT_FALSE(lines.empty()) << columns;
        for (const auto& line : lines) EXPECT_LT(Columns(line), columns) << line;
        if (columns == 120) {
            EXPECT_NE(lines.back().find("song 1/1  0:0"), std::string::npos) << lines.back();
            EXPECT_NE(lines.back().find(" / 3:05  -3:0"), std::string::npos) << lines.back();
            EXPECT_NE(lines.back().find("fade 0:05  [Left/Right song"), std::string::npos) << lines.back();
        }
    }
}

TEST(CliTerminal, RenderShowsProgressOnlyOnATerminal) {
    const TempDir dir;
    const std::string render = "render demo -o " + Quoted((dir / "x.wav").string()) + " --seconds 30";
    const auto lines = Redrawn(OnTerminal(render, 80));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("% "), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find(" elapsed, "), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find(" left  "), std::string::npos) << lines.front();
    const CliRun piped = RunSorvelCli(render);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
}

}  // namespace
