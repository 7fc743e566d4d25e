// sorvel-cli: the headless front end over the player core.
#include <array>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"

namespace {

constexpr std::array kCommands = {
    Command{"info", "FILE",
            "Prints the NSF header of FILE, one 'key: value' line per field:\n"
            "title, artist, maker, songs, first song, load, init, play, banked, pal, chip.",
            RunInfo},
    Command{"render", "FILE -o OUT.wav [--song N] [--seconds S] [--fade]",
            "Renders a song of FILE into a 16-bit mono WAV file, as fast as the machine allows.\n"
            "  -o OUT.wav     the file to write\n"
            "  --song N       the song to render (default: the file's first song)\n"
            "  --seconds S    how long (default: 60)\n"
            "  --fade         fade out over the last five seconds",
            RunRender},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "Usage: sorvel-cli COMMAND [ARGS]\n\nSorvel plays NSF music files (the NES Sound Format).\n\nCommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n", c.name, c.usage);
    std::fprintf(out, "\nRun 'sorvel-cli COMMAND --help' for the options of a command.\n");
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

void SetUtf8Locale() {
    if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

int Fail(const std::string& message) {
    std::fprintf(stderr, "sorvel-cli: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    SetUtf8Locale();
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        if (WantsHelp(args)) {
            std::printf("Usage: sorvel-cli %s %s\n\n%s\n", c.name, c.usage, c.help);
            return 0;
        }
        return c.run(args);
    }
    Fail("unknown command '" + name + "'");
    PrintUsage(stderr);
    return 2;
}
