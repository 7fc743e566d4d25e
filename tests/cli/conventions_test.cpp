// The command line's conventions: what scripts rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/test_support.h"

namespace {

// A command line and what it must lead to. `says` is searched for anywhere in stderr, so it can be
// a fragment, but an empty one would match any output.
struct Case {
    std::string args;
    int exitCode;
    std::string says;  // part of stderr
};

// Two codes are told apart: 2 when the command line itself is wrong, 1 when a well-formed command
// fails at its work, as with the missing file and the full device at the end of the table.
TEST(CliConventions, ExitCodesSayWhatWentWrong) {
    const TempDir dir;
    const std::string five = Quoted(FixturePath("song_select.nsf"));
    const std::string wav = Quoted((dir / "x.wav").string());
    const std::string list = Quoted((dir / "list.m3u").string());
    // Two entries, so that --song 3 is out of range: for a list, play counts entries where it
    // counts songs for a single file.
    WriteText(dir / "list.m3u", FixturePath("song_select.nsf") + "\n" + FixturePath("idle.nsf") + "\n");
    // A song number is checked in two steps with two messages: 0 is refused as a number, while 6
    // is refused only against the file's five songs. The repeated --seconds mixes both spellings,
    // which must count as the same option.
    const std::vector<Case> cases = {
        {"", 2, "Usage: sorvel-cli COMMAND"},
        {"bogus", 2, "unknown command 'bogus'"},
        {"info", 2, "info needs exactly one FILE"},
        {"info --bogus " + five, 2, "unknown option --bogus"},
        {"render " + five, 2, "render needs -o OUT.wav"},
        {"render " + five + " -o " + wav + " --bogus", 2, "unknown option --bogus"},
        {"render " + five + " -o " + wav + " --seconds soon", 2, "--seconds wants a whole number"},
        {"render " + five + " -o " + wav + " --song 6", 2,
         "--song 6 is out of range: '" + FixturePath("song_select.nsf") + "' has songs 1 to 5"},
        {"render " + five + " -o " + wav + " --song=0", 2, "--song wants a whole number from 1"},
        {"render " + five + " -o " + wav + " --seconds 1 --seconds=2", 2, "--seconds is given twice"},
        {"render " + five + " -o " + wav + " --fade --fade", 2, "--fade is given twice"},
        {"render " + five + " -o " + wav + " --fade=yes", 2, "--fade takes no value"},
        {"render " + five + " -o", 2, "-o needs a value"},
        {"render " + five + " -o " + wav + " --engine=fm", 2, "unknown engine 'fm'"},
        {"render " + five + " -o " + wav + " --quality=fine", 2, "unknown quality 'fine' (use exact|clean)"},
        {"play " + five + " --seconds 1 --quality fine </dev/null", 2, "unknown quality 'fine'"},
        {"play " + five + " --seconds 0 </dev/null", 2, "--seconds wants a whole number from 1"},
        {"play " + five + " --seconds 1 --song 6 </dev/null", 2, "has songs 1 to 5"},
        {"play " + list + " --seconds 1 --song 3 </dev/null", 2, "has entries 1 to 2"},
        {"info " + Quoted((dir / "missing.nsf").string()), 1, "missing.nsf"},
        {"render " + five + " -o /dev/full --seconds 1", 1, "No space left on device"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunSorvelCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << "\n" << run.err;
    }
}

TEST(CliConventions, AValueMayFollowAnEqualsSign) {
    const TempDir dir;
    const auto wav = dir / "x.wav";
    const CliRun run = RunSorvelCli("render " + Quoted(FixturePath("song_select.nsf")) + " -o " +
                                    Quoted(wav.string()) + " --seconds=1 --song=3");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("song 3 of 5, 1 s"), std::string::npos) << run.out;
    // One second at 44100 frames of 2 bytes, after 56 bytes at the start: 88256.
    EXPECT_EQ(ReadBytes(wav).size(), 56u + 88200u);
}

TEST(CliConventions, InfoSpeaksEnglishAndNamesEveryChip) {
    const TempDir dir;
    // The chip byte is a set of bits: 0x05 is 0x01 and 0x04 together, so two chips are named,
    // along with the one that plays.
    const std::vector<std::pair<int, std::string>> cases = {
        {0x00, "chip: none\n"}, {0x10, "chip: NAMCO106\n"}, {0x05, "chip: VRC6, FDS (VRC6 plays)\n"}};
    for (const auto& [chips, line] : cases) {
        NsfBuilder b;
        b.chips = static_cast<std::uint8_t>(chips);
        WriteBytes(dir / "chips.nsf", b.Bytes());
        const CliRun run = RunSorvelCli("info " + Quoted((dir / "chips.nsf").string()));
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    }
}

TEST(CliConventions, HelpAndVersion) {
    EXPECT_EQ(RunSorvelCli("--version").out, "sorvel-cli 0.1\n");
    const CliRun top = RunSorvelCli("--help");
    EXPECT_EQ(top.exitCode, 0);
    for (const char* command : {"info", "render", "play"}) {
        // The two spaces before and the one after match the command's own line in the list, not
        // the word inside a sentence.
        EXPECT_NE(top.out.find(std::string("  ") + command + " "), std::string::npos) << command;
        // Every option the usage line names is explained, with its default (or as required).
        const CliRun help = RunSorvelCli(std::string(command) + " --help");
        EXPECT_EQ(help.exitCode, 0) << command;
        const std::string usage = help.out.substr(0, help.out.find('\n'));
        for (std::size_t at = usage.find(" -"); at != std::string::npos; at = usage.find(" -", at + 1)) {
            // Cuts the option out from its dash up to the next space or bracket. With " -o OUT"
            // found at 10, the next space is at 13 and the length is 13 - 10 - 1 = 2, giving "-o".
            // An option at the end of the line runs to the end, as substr clips the length.
            const std::string option = usage.substr(at + 1, usage.find_first_of(" ]", at + 1) - at - 1);
            const auto line = help.out.find("\n  " + option + " ");
            // An ASSERT, because substr below throws when `line` is npos.
            ASSERT_NE(line, std::string::npos) << command << " " << option;
            // The text runs up to the next option's line, so a description over several lines is
            // searched whole. For the last option this is npos, and the rest of the help is taken.
            const auto next = help.out.find("\n  -", line + 1);
            const std::string text = help.out.substr(line, next - line);
            EXPECT_TRUE(text.find("default") != std::string::npos ||
                        text.find("required") != std::string::npos)
                << command << " " << option << ":" << text;
        }
    }
}

// Ctrl-C (or a TERM) stops a long command the normal way, and the exit code
// tells the shell which signal it was.
TEST(CliConventions, AnInterruptionEndsWith128PlusTheSignal) {
    const TempDir dir;
    const std::string idle = Quoted(FixturePath("idle.nsf"));
    // Both run far longer than the half second before the signal: one renders a whole day, the
    // other has no --seconds. Play's status goes to /dev/null because `out` below must hold
    // nothing but the exit code.
    const std::vector<std::string> commands = {
        "render " + idle + " -o " + Quoted((dir / "x.wav").string()) + " --seconds 86400",
        "play " + idle + " </dev/null >/dev/null",
    };
    for (const std::string& command : commands) {
        // SIGINT is 2 and SIGTERM is 15, hence 128 + 2 = 130 and 128 + 15 = 143.
        for (const auto& [signal, expected] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
            // The shell starts a background command with SIGINT ignored, so the INT rounds also
            // need the program to set its own handler; without one, `wait` would last as long as
            // the command.
            const std::string shell = "'" + std::string(SORVEL_CLI_PATH) + "' " + command +
                                      " 2>/dev/null & pid=$!; sleep 0.5; kill -" + signal +
                                      " $pid; wait $pid; echo $?";
            FILE* pipe = popen(shell.c_str(), "r");
            std::string out;
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
            pclose(pipe);
            EXPECT_EQ(out, std::to_string(expected) + "\n") << command << " " << signal;
        }
    }
    // The interrupted render must not leave a partial file under the requested name.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

}  // namespace
