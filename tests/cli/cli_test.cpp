#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

#include "support/test_support.h"

namespace {

struct Result {
    int exitCode;
    std::string out;
};

// Runs sorvel-cli with the arguments (already shell-quoted) and stdout captured.
Result RunCli(const std::string& args) {
    const std::string command = std::string("'") + SORVEL_CLI_PATH + "' " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CliInfo, PrintsEveryHeaderField) {
    const Result r = RunCli("info '" + FixturePath("banked.nsf") + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "title: Banked\nartist: Sorvel tests\nmaker: 2026 Sorvel\nsongs: 2\nfirst song: 1\n"
              "load: 0x8000\ninit: 0x8000\nplay: 0x8026\nbanked: yes\npal: no\nchip: 無し\n");
}

TEST(CliInfo, DecodesJapaneseTextsAndNamesTheChip) {
    TempDir dir;
    NsfBuilder b;
    b.title = "\x83\x65\x83\x58\x83\x67";
    b.pal = 1;
    b.chips = 0x10;
    WriteBytes(dir / "jp.nsf", b.Bytes());
    const Result r = RunCli("info '" + (dir / "jp.nsf").string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("title: テスト\n"), std::string::npos);
    EXPECT_NE(r.out.find("pal: yes\n"), std::string::npos);
    EXPECT_NE(r.out.find("chip: NAMCO106\n"), std::string::npos);
}

TEST(CliInfo, FailsClearlyOnBadInput) {
    TempDir dir;
    WriteText(dir / "text.nsf", "hello");
    EXPECT_NE(RunCli("info '" + (dir / "text.nsf").string() + "'").exitCode, 0);
    EXPECT_NE(RunCli("info '" + (dir / "missing.nsf").string() + "'").exitCode, 0);
    EXPECT_NE(RunCli("info").exitCode, 0);
    EXPECT_NE(RunCli("bogus").exitCode, 0);
}

TEST(CliHelp, DescribesTheCommands) {
    const Result top = RunCli("--help");
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("info"), std::string::npos);
    const Result info = RunCli("info --help");
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.out.find("Usage: sorvel-cli info FILE"), std::string::npos);
}

}  // namespace
