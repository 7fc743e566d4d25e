// sorvel-cli: the headless front end over the player core.
#include <array>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "core/settings_folder.h"

namespace {

// Each row gives name, usage, help and function in the order of Command's fields. PrintUsage walks
// the table to list the commands and main walks it to find one, so a new command needs only a row
// here and its Run function. The array's size is deduced from the rows. The help texts state
// defaults and limits that the commands hold themselves, so a change there has to be made here
// too.
constexpr std::array kCommands = {
    Command{"info", "FILE|LIST|DIR",
            "Prints the NSF header of FILE, one 'key: value' line per field:\n"
            "title, artist, maker, songs, first song, load, init, play, banked, pal, chip\n"
            "(every chip the header sets, 'none' for none; of several, the first plays).\n"
            "An archive stands for its first NSF file. For a .m3u or .pls LIST, or a DIR\n"
            "(its .nsf and .nsfe files in name order, numbers by value), prints\n"
            "'entries: N', then one tab-separated line per entry: number, path, type,\n"
            "song, title, and time, loop and fade in milliseconds.",
            RunInfo},
    Command{"render",
            "FILE|LIST|DIR (-o OUT.wav | --all FOLDER | --stems FOLDER) [--song N] [--seconds S] [--fade] "
            "[--until-silence S] "
            "[--engine E] [--quality Q]",
            "Renders a song of FILE into a 16-bit mono WAV file, as fast as the machine allows,\n"
            "or every song of FILE (every entry of LIST or DIR) into a FOLDER. An archive stands for\n"
            "its first NSF file; 'demo' is the bundled demo tune.\n"
            "  -o OUT.wav     the file to write (this or --all is required)\n"
            "  --all FOLDER   every song into FOLDER as 'NN Title.wav' (made if missing), each\n"
            "                 with the length and fade its file or list gives (default: off)\n"
            "  --stems FOLDER the song's channels apart, one WAV each as it enters the mix\n"
            "                 (pulse1, pulse2, triangle, noise, dpcm, the chip's: vrc6-pulse1,\n"
            "                 ...), those the song uses, aligned with the mix (default: off)\n"
            "  --song N       the song to render (default: the file's first song)\n"
            "  --seconds S    how long, 0 for an empty file; with --all, for the songs whose\n"
            "                 file gives no length (default: 60)\n"
            "  --fade         fade out over the last five seconds (default: no fade)\n"
            "  --until-silence S  end early, without a fade, once the song has stayed at one\n"
            "                 level for S seconds (default: off)\n"
            "  --engine E     software (default: 16-bit mono at SAMPLING_RATE), hardware\n"
            "                 (the channel buffers mixed offline, 16-bit mono at 44100 Hz)\n"
            "                 or midi (every MIDI message, as a type-1 Standard MIDI File\n"
            "                 whatever OUT's name; no --fade)\n"
            "  --quality Q    exact (each sample the chips' levels at that instant) or clean\n"
            "                 (band-limited, through the console's output filter); the\n"
            "                 software engine only (default: OUTPUT_QUALITY of sorvel.ini)",
            RunRender},
    Command{"play", "FILE|LIST|DIR [--song N] [--seconds S] [--until-silence S] [--engine E] [--quality Q]",
            "Plays FILE, an archive's first NSF file, a .m3u/.pls LIST or a DIR's NSF files\n"
            "(as a list, in name order) through the audio\n"
            "device (SDL; SDL_AUDIODRIVER picks the driver), each song or entry for its time,\n"
            "then fading out into the next. 'demo' is the bundled demo tune.\n"
            "  --song N       the song (or list entry) to start with (default: the file's first\n"
            "                 song, or the list's first entry)\n"
            "  --seconds S    stop after S seconds, at least 1 (default: play until q or Ctrl-C)\n"
            "  --until-silence S  go on to the next song once this one has stayed at one level\n"
            "                 for S seconds, as at the end of its time (default: off)\n"
            "  --engine E     software, hardware or midi (the MIDI ports; sorvel.ini's\n"
            "                 [MIDI] APU_PORT and VRC6_PORT choose them by name)\n"
            "                 (default: SOUND_ENGINE of sorvel.ini)\n"
            "  --quality Q    exact or clean, as for render (default: OUTPUT_QUALITY of sorvel.ini)\n"
            "Keys: Right/Left next/previous song, Up/Down ten songs on or back,\n"
            "      Space held plays four times as fast, q quits.",
            RunPlay},
};

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong, which keeps the text out of piped output.
void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sorvel-cli COMMAND [ARGS]\n\nSorvel plays NSF music files (the NES Sound "
                 "Format).\n\nCommands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n", c.name, c.usage);
    // This text is itself the printf format, so a percent sign in it would have to be doubled; a
    // command's own help is passed through %s and needs no such care.
    std::fprintf(out,
                 "\nOptions:\n"
                 "  --help, -h     show this help (after a command: the command's options)\n"
                 "  --version      show the version\n"
                 "\nAn option's value follows it or an '=' (--song 2, --song=2); an option may be\n"
                 "given once. Exit codes: 0 done, 1 the operation failed, 2 the command line is\n"
                 "wrong, 130 stopped by Ctrl-C (128 + the signal).\n"
                 "\nRun 'sorvel-cli COMMAND --help' for the options of a command.\n");
}

// Looks at every argument, also one that stands as an option's value: 'play --song -h' shows the
// help and plays nothing. A file really called -h has to be given as ./-h.
bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

// A C++ program starts in the plain C locale. The empty name asks for the one set in the
// environment; if the system lacks it, setlocale returns null and leaves the locale as it was, so
// C.UTF-8 is tried next.
void SetUtf8Locale() {
    if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

// The common way out for errors: the message goes to stderr and to the log, and the return value
// lets a command end with 'return Fail(...)'. UsageError and Interrupted use it for the output
// only and return codes of their own.
int Fail(const std::string& message) {
    std::fprintf(stderr, "sorvel-cli: %s\n", message.c_str());
    // The log keeps the reason for whoever reads it later.
    Log(SettingsFolder()).Write("sorvel-cli: " + message + "\n");
    return kExitFailure;
}

// The range starts at 1 and ends at count, in the unit the caller names: song 9, path a.m3u, count
// 4 and unit entries give "--song 9 is out of range: 'a.m3u' has entries 1 to 4".
std::string SongOutOfRange(int song, const std::string& path, int count, const char* unit) {
    return "--song " + std::to_string(song) + " is out of range: '" + path + "' has " + unit + " 1 to " +
           std::to_string(count);
}

int UsageError(const std::string& message) {
    Fail(message);
    return kExitUsage;
}

// The code depends on the signal that came: SIGTERM, number 15, gives 143 and SIGINT, number 2,
// gives 130.
int Interrupted(const std::string& message) {
    Fail(message);
    return InterruptExitCode();
}

int main(int argc, char** argv) {
    SetUtf8Locale();
    // Before any command opens an archive: an interrupted one still removes what it extracted.
    InstallInterruptHandlers();
    // Has to come before argv[1] and argv + 2 are used below.
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitSuccess;
    }
    if (name == "--version") {
        std::printf("sorvel-cli %s\n", SORVEL_VERSION);
        return kExitSuccess;
    }
    // Everything after the command's name; empty when nothing follows it, which the command has to
    // judge itself.
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        // Tested before the command runs, so help is shown even if the other arguments are wrong,
        // and no tune or device is opened.
        if (WantsHelp(args)) {
            std::printf("Usage: sorvel-cli %s %s\n\n%s\n", c.name, c.usage, c.help);
            return kExitSuccess;
        }
        return c.run(args);
    }
    // The message comes first, then the whole usage, both on stderr.
    UsageError("unknown command '" + name + "'");
    PrintUsage(stderr);
    return kExitUsage;
}
