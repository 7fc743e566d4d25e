/*
 * Checks the command line program from the outside: a test builds its input files in a temporary
 * directory, runs the program through the shell, and compares the exit code, the captured text and
 * the files left behind. RunCli does that for most cases, and two thin wrappers choose what
 * happens to stderr; the signal test writes its own shell script because it needs the process id.
 * SORVEL_HOME points the program at a temporary settings and log folder, and SDL_AUDIODRIVER
 * selects an audio driver that needs no sound card. Arguments are pasted into a shell command, so
 * callers quote their paths themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/archive_maker.h"
#include "support/smf_reader.h"
#include "support/test_support.h"

namespace {

// One finished run.
struct Result {
    // -1 when the process that popen started was ended by a signal instead of exiting.
    int exitCode;
    // Whatever the redirections leave on stdout: stderr is mixed in with "2>&1", and can be all
    // there is.
    std::string out;
};

// Runs sorvel-cli with the arguments (already shell-quoted) and stdout captured.
Result RunCli(const std::string& args, const std::string& environment = "",
              const char* errors = "2>/dev/null") {
    // The order matters: assignments (or a `cd ... &&`) must stand before the program name to
    // apply to it, and `errors` comes last so that its redirections take effect after those in
    // `args`.
    const std::string command = environment + " '" + SORVEL_CLI_PATH + "' " + args + " " + errors;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    // fgets takes at most 511 characters at a time; a longer line arrives in pieces that the loop
    // joins again.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    // Waits for the command to end, so files it wrote can be read as soon as RunCli returns. The
    // pipe has been read to its end by then, which keeps a talkative command from blocking on a
    // full pipe.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CliInfo, PrintsEveryHeaderField) {
    const Result r = RunCli("info '" + FixturePath("banked.nsf") + "'");
    EXPECT_EQ(r.exitCode, 0);
    // The whole text is compared, so a new, missing or moved line fails here. The last two lines
    // are the songs, tab-separated: a plain NSF has no track titles or times, hence the empty
    // field and the dashes.
    EXPECT_EQ(r.out,
              "title: Banked\nartist: Sorvel tests\nmaker: 2026 Sorvel\nsongs: 2\nfirst song: 1\n"
              "load: 0x8000\ninit: 0x8000\nplay: 0x8026\nbanked: yes\npal: no\nchip: none\n"
              "1\t\t-\t-\n2\t\t-\t-\n");
}

TEST(CliInfo, DecodesJapaneseTextsAndNamesTheChip) {
    TempDir dir;
    NsfBuilder b;
    // Six bytes, two for each of the three characters that info must print as UTF-8 below.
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
    // Three kinds of failure follow: a file with the wrong contents, a file that does not exist,
    // and a wrong command line. Only a nonzero exit is asked for here; the messages are compared
    // in the CliErrors tests.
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

TEST(CliRender, WritesTheRequestedSecondsOfTheSong) {
    TempDir dir;
    const auto out = (dir / "out.wav").string();
    const Result r = RunCli("render demo -o '" + out + "' --seconds 2 --fade");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("wrote " + out), std::string::npos) << r.out;
    // 56 bytes come before the samples, then 2 s of 44100 frames at 2 bytes: 56 + 176400 = 176456.
    // The fade therefore lies within the requested time and does not lengthen the file.
    EXPECT_EQ(ReadBytes(out).size(), 56u + 2u * 44100u * 2u);

    // Zero seconds is a valid length for render. It writes to the same path as before, so the size
    // of 56 also shows that the longer old file was replaced, with none of its samples left at the
    // end.
    const Result zero =
        RunCli("render '" + FixturePath("song_select.nsf") + "' -o '" + out + "' --seconds 0 --song 3");
    EXPECT_EQ(zero.exitCode, 0);
    EXPECT_NE(zero.out.find("song 3 of 5"), std::string::npos) << zero.out;
    EXPECT_EQ(ReadBytes(out).size(), 56u);
}

TEST(CliRender, FailsClearlyOnBadArguments) {
    TempDir dir;
    const std::string nsf = "'" + FixturePath("idle.nsf") + "'";
    // The relative x.wav would land in the directory the tests run in if one of these were
    // accepted. The play case reads from /dev/null so that it cannot wait for keys.
    const std::vector<std::string> bad = {
        "render " + nsf,                                                     // no -o
        "render " + nsf + " -o '" + (dir / "no/such/x.wav").string() + "'",  // cannot create
        "render " + nsf + " -o x.wav --seconds soon",
        "render " + nsf + " -o x.wav --bogus",
        "render '" + (dir / "missing.nsf").string() + "' -o x.wav",
        "render " + nsf + " -o x.wav --engine fm",
        "play " + nsf + " --engine fm --seconds 1 </dev/null",
    };
    for (const auto& args : bad) EXPECT_NE(RunCli(args).exitCode, 0) << args;
}

TEST(CliRender, TheMidiEngineWritesAStandardMidiFileWhateverItsName) {
    TempDir dir;
    const auto out = (dir / "notes.wav").string();
    const Result r =
        RunCli("render '" + FixturePath("midi_notes.nsf") + "' --engine midi -o '" + out + "' --seconds 2");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Standard MIDI File"), std::string::npos) << r.out;
    // The name ends in .wav, yet the contents must parse as MIDI: the engine decides the format,
    // not the extension.
    const Smf smf = ReadSmf(ReadBytes(out));
    EXPECT_EQ(smf.error, "");
    // An ASSERT, because the next line indexes the tracks and would read out of bounds with fewer
    // than two.
    ASSERT_EQ(smf.tracks.size(), 3u);
    // The track's last event lies at tick 2 * 60 * 16 = 1920, which is 960 ticks for each of the 2
    // seconds asked for.
    EXPECT_EQ(smf.tracks[1].back().tick, 2u * 60u * 16u);

    const std::string nsf = "'" + FixturePath("idle.nsf") + "'";
    // The MIDI engine refuses --fade, and an unknown engine is refused by render and play alike.
    for (const std::string& args :
         {"render " + nsf + " --engine midi --fade -o x.mid", "render " + nsf + " --engine organ -o x.wav",
          "play " + nsf + " --engine organ"}) {
        EXPECT_NE(RunCli(args).exitCode, 0) << args;
    }
}

TEST(CliRender, HardwareEngineMixesItsBuffersAt44100HzTheSameEveryTime) {
    TempDir dir;
    // A rate other than 44100 in the settings, so that the two engines can be told apart by the
    // rate they report.
    WriteText(dir / "sorvel.ini", "[Sound]\nSAMPLING_RATE=22050\n");
    const std::string home = "SORVEL_HOME='" + dir.Path().string() + "'";
    const auto out = (dir / "hw.wav").string();
    const Result r = RunCli("render demo -o '" + out + "' --seconds 2 --engine hardware", home);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("2 s at 44100 Hz"), std::string::npos) << r.out;
    // Kept in memory because the second run writes to the same file. Comparing the two byte for
    // byte catches any output that depends on timing.
    const auto first = ReadBytes(out);
    EXPECT_EQ(first.size(), 56u + 2u * 2u * 44100u);
    EXPECT_EQ(RunCli("render demo -o '" + out + "' --seconds 2 --engine hardware", home).exitCode, 0);
    EXPECT_EQ(ReadBytes(out), first);
    // Without --engine, a render stays in the software engine at SAMPLING_RATE.
    const Result software = RunCli("render demo -o '" + out + "' --seconds 2", home);
    EXPECT_NE(software.out.find("2 s at 22050 Hz"), std::string::npos) << software.out;
}

TEST(CliRender, QualityChoosesExactOrCleanOutputAndFollowsTheSettingsWithoutIt) {
    TempDir dir;
    const std::string home = "SORVEL_HOME='" + dir.Path().string() + "'";
    // Renders one second of the demo with the given options and returns the file's bytes. The runs
    // share one output path and one SORVEL_HOME, so the sorvel.ini written further down affects
    // only the calls after it.
    const auto render = [&](const std::string& options) {
        const auto out = (dir / "q.wav").string();
        EXPECT_EQ(RunCli("render demo -o '" + out + "' --seconds 1 " + options, home).exitCode, 0) << options;
        return ReadBytes(out);
    };
    const auto byDefault = render("");
    const auto exact = render("--quality exact");
    const auto clean = render("--quality clean");
    // With no settings file, leaving out --quality means exact.
    EXPECT_EQ(byDefault, exact);
    EXPECT_NE(clean, exact);
    // Quality changes the sample values but not how many there are.
    EXPECT_EQ(clean.size(), exact.size());
    // From here the settings ask for clean output: a run without the option must follow them,
    // while an explicit --quality still wins.
    WriteText(dir / "sorvel.ini", "[Sound]\nOUTPUT_QUALITY=1\n");
    EXPECT_EQ(render(""), clean);
    EXPECT_EQ(render("--quality exact"), exact);
    const Result help = RunCli("render --help");
    EXPECT_NE(help.out.find("--quality Q"), std::string::npos) << help.out;
    EXPECT_NE(RunCli("play --help").out.find("--quality Q"), std::string::npos);
}

// The same with what it says on stderr, which every failure must explain.
Result RunCliWithErrors(const std::string& args) {
    // stderr joins stdout in the pipe, so Result::out holds both and a test can look for messages
    // of either kind.
    return RunCli(args, "", "2>&1");
}

TEST(CliRender, NeverOverwritesItsInput) {
    TempDir dir;
    const auto nsf = dir / "same.nsf";
    std::filesystem::copy_file(FixturePath("idle.nsf"), nsf);
    // The output can name the input in ways that comparing strings would miss: through this link,
    // or through a "/./" in the path as in the third case below.
    std::filesystem::create_symlink(nsf, dir / "link.wav");
    // For an archive, the file to protect is the archive itself, not the member that is played
    // from it.
    WriteArchive(dir / "same.7z", ArchiveKind::SevenZip, {{"same.nsf", ReadText(nsf)}});
    // Read before the runs, since a refusal that came after the output was opened could already
    // have emptied the file.
    const std::string original = ReadText(nsf);
    const std::string archive = ReadText(dir / "same.7z");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {nsf.string(), nsf.string()},
        {nsf.string(), (dir / "link.wav").string()},
        {nsf.string(), (dir / "." / "same.nsf").string()},
        {(dir / "same.7z").string(), (dir / "same.7z").string()},
    };
    for (const auto& [input, output] : cases) {
        const Result r = RunCliWithErrors("render '" + input + "' -o '" + output + "' --seconds 1");
        EXPECT_NE(r.exitCode, 0) << output;
        EXPECT_NE(r.out.find("will not overwrite the input file"), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadText(nsf), original);
    EXPECT_EQ(ReadText(dir / "same.7z"), archive);
}

TEST(CliRender, WritesDevicesDirectlyAndNamesAFullDisk) {
    const std::string nsf = "'" + FixturePath("idle.nsf") + "'";
    // A device such as /dev/null must be written in place: it is not a file that a finished
    // temporary could be renamed over.
    const Result null = RunCliWithErrors("render " + nsf + " -o /dev/null --seconds 1");
    EXPECT_EQ(null.exitCode, 0);
    EXPECT_NE(null.out.find("wrote /dev/null: song 1 of 1, 1 s at 44100 Hz\n"), std::string::npos)
        << null.out;
    // Linux fails every write to /dev/full with "no space left", which stands in for a full disk.
    // Comparing the whole output also shows that no "wrote" line is printed before the failure is
    // noticed.
    const Result full = RunCliWithErrors("render " + nsf + " -o /dev/full --seconds 1");
    EXPECT_NE(full.exitCode, 0);
    EXPECT_EQ(full.out, "sorvel-cli: cannot write '/dev/full': No space left on device\n");
}

// Only what it says on stderr.
Result RunCliErrors(const std::string& args) {
    // The shell applies redirections from left to right: 2>&1 first sends stderr to the pipe, then
    // stdout alone goes to /dev/null. Swapped, both would be thrown away. The dummy driver and the
    // empty stdin let play cases run without a sound card or a terminal.
    return RunCli(args, "SDL_AUDIODRIVER=dummy", "</dev/null 2>&1 >/dev/null");
}

TEST(CliErrors, NameTheFileAndTheReasonInOneLine) {
    TempDir dir;
    const std::string d = dir.Path().string() + "/";
    // Opening a FIFO for reading blocks until someone writes to it, so a command that does not
    // check the file type first would hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo.nsf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "fifo.m3u").c_str(), 0600), 0);
    WriteText(dir / "text.nsf", "hello");
    WriteText(dir / "garbage.zip", "PK\x03\x04 and then nothing an archive has");
    // 5 << 20 is 5242880 bytes, above the limit of 4194304 that the expected message names.
    WriteArchive(dir / "big.zip", ArchiveKind::Zip, {{"big.nsf", std::string(5 << 20, 'N')}});
    // The member has an NSF name but is a symbolic link; it must be skipped with a reason, not
    // followed.
    WriteArchive(dir / "links.tar", ArchiveKind::Tar, {{"a.nsf", "", Member::Symlink, "/etc/passwd"}});
    // This member passes the search by name and fails only when it is loaded, so the message has
    // to name both the archive and the member.
    WriteArchive(dir / "bad.zip", ArchiveKind::Zip, {{"song.nsf", "not really"}});
    std::filesystem::create_directories(dir / "docs" / "sub");  // a folder of no NSF file
    WriteText(dir / "docs" / "sub" / "deeper.nsf", "");
    WriteText(dir / "docs" / "readme.txt", "no tune here");
    struct Case {
        std::string args;
        std::string said;  // the start of the one line on stderr
    };
    // The wording depends on the command and on how far it got. A folder shows it best: info and
    // play look into it and say it has no NSF file, though its subfolder has one, while render
    // takes no folder and reports "Is a directory".
    const std::vector<Case> cases = {
        {"info '" + d + "missing.nsf'", "cannot open '" + d + "missing.nsf': No such file or directory\n"},
        {"render '" + d + "missing.nsf' -o x.wav",
         "cannot play '" + d + "missing.nsf': No such file or directory\n"},
        {"play '" + d + "missing.nsf'", "cannot play '" + d + "missing.nsf': No such file or directory\n"},
        {"info '" + d + "fifo.nsf'", "cannot open '" + d + "fifo.nsf': not a regular file\n"},
        {"render '" + d + "fifo.nsf' -o x.wav", "cannot play '" + d + "fifo.nsf': not a regular file\n"},
        {"play '" + d + "fifo.nsf'", "cannot play '" + d + "fifo.nsf': not a regular file\n"},
        {"play '" + d + "fifo.m3u'", "cannot play '" + d + "fifo.m3u': not a regular file\n"},
        {"info '" + d + "fifo.m3u'", "cannot read the list '" + d + "fifo.m3u': not a regular file\n"},
        {"info '" + d + "text.nsf'", "cannot read '" + d + "text.nsf': not an NSF file\n"},
        {"render '" + d + "text.nsf' -o x.wav", "cannot play '" + d + "text.nsf': not an NSF file\n"},
        {"play '" + d + "text.nsf'", "cannot play '" + d + "text.nsf': not an NSF file\n"},
        {"info '" + d + "missing.zip'", "cannot open '" + d + "missing.zip': No such file or directory\n"},
        {"info '" + d + "garbage.zip'",
         "cannot open '" + d + "garbage.zip': it holds no NSF file (garbage.zip: "},
        {"play '" + d + "garbage.zip'",
         "cannot play '" + d + "garbage.zip': it holds no NSF file (garbage.zip: "},
        {"info '" + d + "big.zip'",
         "cannot open '" + d +
             "big.zip': it holds no NSF file (big.nsf: skipped, larger than 4194304 bytes)\n"},
        {"render '" + d + "links.tar' -o x.wav",
         "cannot open '" + d + "links.tar': it holds no NSF file (a.nsf: skipped, not a regular file)\n"},
        {"info '" + d + "docs'",
         "cannot open the folder '" + d + "docs': the folder holds no NSF file (.nsf, .nsfe)\n"},
        {"play '" + d + "docs'", "cannot play '" + d + "docs': the folder holds no NSF file (.nsf, .nsfe)\n"},
        {"render '" + d + "docs' -o x.wav", "cannot play '" + d + "docs': Is a directory\n"},
        {"render '" + d + "bad.zip' -o x.wav",
         "cannot play '" + d + "bad.zip' (its member song.nsf): not an NSF file\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunCliErrors(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        // Only the start is compared, which leaves room for the archive reader's own words after
        // "garbage.zip: ". Where `said` ends in a newline, the count of one newline below makes it
        // the whole text.
        EXPECT_TRUE(r.out.starts_with("sorvel-cli: " + c.said)) << c.args << "\n" << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    // The failed renders named a relative x.wav, and none of them may leave one behind.
    EXPECT_FALSE(std::filesystem::exists("x.wav"));
}

TEST(CliErrors, ReachTheLogToo) {
    TempDir home;
    const std::string missing = (home / "missing.nsf").string();
    EXPECT_NE(RunCli("info '" + missing + "'", "SORVEL_HOME='" + home.Path().string() + "'").exitCode, 0);
    // The log must hold the same line that goes to stderr, prefix included. RunCli discards stderr
    // here, so the text can only come from log.txt in SORVEL_HOME.
    EXPECT_NE(ReadText(home / "log.txt")
                  .find("sorvel-cli: cannot open '" + missing + "': No such file or directory\n"),
              std::string::npos);
}

TEST(CliPlay, PlaysAListPastTheEntriesThatFailAndNamesThem) {
    TempDir dir;
    // The first entry is missing and the second asks for song 4 under its own title, so the status
    // line shows whether play moved on and used the entry's fields.
    WriteText(dir / "list.m3u", "missing.nsf\n" + FixturePath("song_select.nsf") + "::NSF,4,Fourth\n");
    const std::string list = (dir / "list.m3u").string();
    const Result r = RunCli("play '" + list + "' --seconds 1 </dev/null", "SDL_AUDIODRIVER=dummy", "2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The failure is reported with the list and the entry number, but does not change the exit
    // code as long as another entry plays.
    EXPECT_NE(r.out.find("sorvel-cli: " + list +
                         ", entry 1: cannot play 'missing.nsf': No such file or directory\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Fourth  song 4/5  entry 2/2"), std::string::npos) << r.out;

    // When every entry fails, the run fails too; a closing message says so after the entries have
    // been named.
    WriteText(dir / "none.m3u", "missing.nsf\nother.nsf\n");
    const Result none = RunCliErrors("play '" + (dir / "none.m3u").string() + "' --seconds 1");
    EXPECT_NE(none.exitCode, 0);
    EXPECT_NE(none.out.find("entry 2: cannot play 'other.nsf'"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("no entry of the list can be played"), std::string::npos) << none.out;
}

TEST(CliPlay, PlaysAFolderAsAListFromItsFirstFileInNameOrder) {
    TempDir dir;
    // The numbers are compared as numbers: 9 comes before 10, whereas plain character order would
    // start with "10 select.nsf".
    std::filesystem::copy_file(FixturePath("song_select.nsf"), dir / "10 select.nsf");
    std::filesystem::copy_file(FixturePath("banked.nsfe"), dir / "9 banked.nsfe");
    const Result r =
        RunCli("play '" + dir.Path().string() + "' --seconds 1 </dev/null", "SDL_AUDIODRIVER=dummy", "2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Banked — Track 1 ♪  song 1/2  entry 1/2"), std::string::npos) << r.out;
}

TEST(CliSignals, AnInterruptedCommandRemovesWhatItExtractedAndWrote) {
    TempDir dir;
    std::filesystem::create_directory(dir / "tmp");
    WriteArchive(dir / "pack.zip", ArchiveKind::Zip,
                 {{"song.nsf", ReadText(FixturePath("endless_play.nsf"))}});
    // An older file at the output path. An interrupted render must leave it as it was, so the new
    // data may not go into it before the render is complete.
    WriteText(dir / "out.wav", "precious");
    const std::string cli = std::string("'") + SORVEL_CLI_PATH + "'";
    const std::string zip = "'" + (dir / "pack.zip").string() + "'";
    for (const std::string signal : {"TERM", "INT", "HUP"}) {
        for (const std::string& command :
             {"render " + zip + " -o '" + (dir / "out.wav").string() + "' --seconds 86400", "play " + zip}) {
            // Sends the signal once the archive is extracted: once its folder is there
            // (render keeps it) or the player shows its status (play removes it at once).
            const std::string tmp = "'" + (dir / "tmp").string() + "'";
            // Resolves to a file beside tmp, not in it: the script takes anything inside tmp as
            // the sign that extraction has begun.
            const std::string status = "'" + (dir / "tmp" / "..").string() + "/status.txt'";
            // Starts the command in the background and polls up to 2000 times 0.01 s, about 20 s,
            // before sending the signal. `wait` then yields the exit status, and echo puts it
            // alone on the pipe, as the command's own output goes to the status file. A shell
            // without job control starts background commands with SIGINT ignored, so the INT
            // rounds work only if the program installs its own handler.
            const std::string script = "TMPDIR=" + tmp + " SDL_AUDIODRIVER=dummy " + cli + " " + command +
                                       " </dev/null >" + status +
                                       " 2>&1 & pid=$!; "
                                       "for i in $(seq 1 2000); do { [ -n \"$(ls " +
                                       tmp + ")\" ] || [ -s " + status +
                                       " ]; } && break; sleep 0.01; done; "
                                       "kill -" +
                                       signal + " $pid; wait $pid; echo $?; rm " + status;
            FILE* pipe = popen(script.c_str(), "r");
            char buffer[64] = {};
            ASSERT_NE(std::fgets(buffer, sizeof buffer, pipe), nullptr);
            pclose(pipe);
            // Ctrl-C is how one ends play; an unfinished render is a failure.
            if (command.starts_with("render")) {
                EXPECT_NE(std::string(buffer), "0\n") << signal;
            }
            EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << signal << " " << command;
            EXPECT_EQ(ReadText(dir / "out.wav"), "precious") << signal << " " << command;
            // The three are tmp, pack.zip and out.wav; the script has removed status.txt. An
            // unfinished output left under a temporary name would make four.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3)
                << "nothing left beside";
        }
    }
}

TEST(CliPlay, PlaysThroughTheAudioDevice) {
    TempDir dir;
    const auto raw = (dir / "out.raw").string();
    // SDL's disk driver writes the samples to a file instead of a sound card, so the test can
    // measure what was played.
    const Result r =
        RunCli("play demo --seconds 1 </dev/null", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Sorvel Demo  song 1/1"), std::string::npos);
    EXPECT_GT(ReadBytes(raw).size(), 44100u * 4u / 2u);  // most of a second of stereo 16-bit frames

    // A driver that does not exist must end in an error, not in silent success.
    EXPECT_NE(RunCli("play demo --seconds 1 </dev/null", "SDL_AUDIODRIVER=nonexistent").exitCode, 0);

    // The hardware engine sounds through the same device.
    const auto hwRaw = (dir / "hw.raw").string();
    const Result hw = RunCli("play demo --seconds 1 --engine hardware </dev/null",
                             "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + hwRaw + "'");
    EXPECT_EQ(hw.exitCode, 0);
    const auto bytes = ReadBytes(hwRaw);
    // 44100 * 4 / 2 is 88200 bytes. A lower bound, since the exact amount depends on how much the
    // device took before the stop.
    EXPECT_GT(bytes.size(), 44100u * 4u / 2u);
    // At least one byte differs from zero, so the engine delivered sound and not just silence of
    // the right length.
    EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), static_cast<std::ptrdiff_t>(bytes.size()));
}

TEST(CliPlay, TheMidiEngineWithoutAnyMidiSystemPlaysSilentlyAndSaysSo) {
    TempDir home;
    // The JACK variables name a server that is not running and forbid starting one, so that the
    // machine's own JACK setup does not offer a port.
    const Result r = RunCli("play demo --engine midi --seconds 1 </dev/null",
                            "SDL_AUDIODRIVER=dummy SORVEL_HOME='" + home.Path().string() +
                                "' JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=sorvel-none",
                            "2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The missing port is only noted in the log, and the run still counts as a success.
    EXPECT_NE(ReadText(home / "log.txt").find("MIDI出力ポートが見つかりません"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home / "default.mdf"));
}

TEST(CliInfo, PrintsTheEntriesOfAList) {
    TempDir dir;
    // The list has a byte order mark, CRLF line ends, a comment and an extension in mixed case,
    // none of which may show in the output. Times come out in milliseconds: 2:30 is 150 s, so
    // 150000, the empty field gives 0 and 10 gives 10000. The second entry has no fields and gets
    // song 1, 300000, 0 and 5000.
    WriteText(dir / "List.M3u", "\xEF\xBB\xBFsong.nsf::NSF,3,Title,2:30,,10\r\n# comment\r\nother.nsf\r\n");
    const Result r = RunCli("info '" + (dir / "List.M3u").string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "entries: "
              "2\n1\tsong.nsf\tNSF\t3\tTitle\t150000\t0\t10000\n2\tother.nsf\tNSF\t1\t\t300000\t0\t5000\n");
}

TEST(CliInfo, PrintsTheNsfFilesOfAFolderAsTheEntriesOfAList) {
    TempDir dir;
    // The three files have the same contents, so their names alone decide the result: 2 sorts
    // before 10, .NSFE counts despite its capitals, and the file in the subfolder is left out.
    for (const char* name : {"10 End.nsf", "2 Stage.NSFE", "sub/1 Deeper.nsf"}) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::filesystem::copy_file(FixturePath("idle.nsf"), dir / name);
    }
    WriteText(dir / "1 notes.txt", "not a tune");
    const Result r = RunCli("info '" + dir.Path().string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "entries: 2\n1\t2 Stage.NSFE\tNSF\t1\t\t300000\t0\t5000\n"
              "2\t10 End.nsf\tNSF\t1\t\t300000\t0\t5000\n");
}

TEST(CliInfo, DecodesCp932InLists) {
    TempDir dir;
    // The file name and the title are both in CP932, and info must print both as UTF-8.
    WriteText(dir / "jp.m3u", "\x8B\xC8.nsf::NSF,1,\x83\x65\x83\x58\x83\x67\n");
    const Result r = RunCli("info '" + (dir / "jp.m3u").string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "entries: 1\n1\t曲.nsf\tNSF\t1\tテスト\t300000\t0\t5000\n");
}

TEST(CliInfo, ListsTheTracksOfNsfeAndNsf2Files) {
    // Number, title, length and fade. Track 5 has no length and shows a dash, but keeps its fade.
    const std::string tracks =
        "1\tTrack 1 ♪\t0:02.000\t0:00.250\n2\tTrack 2 ♪\t0:03.000\t0:00.500\n"
        "3\tTrack 3 ♪\t0:04.000\t0:00.750\n4\tTrack 4 ♪\t0:05.000\t0:01.000\n5\tTrack 5 ♪\t-\t0:01.250\n";
    const std::string header =
        "title: Song Select\nartist: Sorvel tests\nmaker: 2026 Sorvel\nsongs: 5\nfirst song: 2\n"
        "load: 0x8000\ninit: 0x8000\nplay: 0x8007\nbanked: no\npal: no\nchip: none\n";
    // The two fixtures share the header and track lines; they differ in the format name and in the
    // play speed line, which only the NSFe output has.
    const Result nsfe = RunCli("info '" + FixturePath("song_select.nsfe") + "'");
    EXPECT_EQ(nsfe.exitCode, 0);
    EXPECT_EQ(nsfe.out, header +
                            "format: NSFe\nripper: Sorvel fixture writer\n"
                            "play speed: NTSC 16666 us, PAL 20000 us (played at 60 frames a second)\n"
                            "order: 5 3 1\n" +
                            tracks);
    const Result nsf2 = RunCli("info '" + FixturePath("song_select_nsf2.nsf") + "'");
    EXPECT_EQ(nsf2.out, header + "format: NSF2\nripper: Sorvel fixture writer\norder: 5 3 1\n" + tracks);

    TempDir dir;
    std::vector<std::uint8_t> irq = ReadBytes(FixturePath("song_select_nsf2.nsf"));
    // 0x50 sets two bits, 0x40 and 0x10, and info must name two unsupported features while still
    // reading the file.
    irq[0x7C] = 0x50;
    WriteBytes(dir / "irq.nsf", irq);
    EXPECT_NE(RunCli("info '" + (dir / "irq.nsf").string() + "'")
                  .out.find("not supported: IRQ, no PLAY (played as a plain NSF)\n"),
              std::string::npos);

    std::vector<std::uint8_t> cut = ReadBytes(FixturePath("song_select.nsfe"));
    // Nine bytes reach past an empty closing NEND chunk, which takes eight, into the chunk before
    // it. The header of DATA then promises more than the file holds, and info, render and play
    // must all give that reason.
    cut.resize(cut.size() - 9);
    WriteBytes(dir / "cut.nsfe", cut);
    const Result bad = RunCli("info '" + (dir / "cut.nsfe").string() + "'", "", "2>&1");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.out.find("cut.nsfe': the DATA chunk runs past the end of the file"), std::string::npos)
        << bad.out;
    const Result render = RunCli(
        "render '" + (dir / "cut.nsfe").string() + "' -o '" + (dir / "out.wav").string() + "'", "", "2>&1");
    EXPECT_NE(render.exitCode, 0);
    EXPECT_NE(render.out.find("cut.nsfe': the DATA chunk runs past the end of the file"), std::string::npos)
        << render.out;
    const Result play = RunCli("play '" + (dir / "cut.nsfe").string() + "' --seconds 1 </dev/null",
                               "SDL_AUDIODRIVER=dummy", "2>&1");
    EXPECT_NE(play.exitCode, 0);
    EXPECT_NE(play.out.find("cut.nsfe': the DATA chunk runs past the end of the file"), std::string::npos)
        << play.out;
}

TEST(CliArchives, StandForTheirFirstNsfMember) {
    TempDir dir;
    const std::string nsf = ReadText(FixturePath("banked.nsf"));
    for (const auto& [name, kind] :
         {std::pair{"set.zip", ArchiveKind::Zip}, {"set.7z", ArchiveKind::SevenZip}}) {
        // The NSF member is not the first one, lies in a folder and has a capital extension, so
        // the search has to cope with all three.
        WriteArchive(dir / name, kind, {{"readme.txt", "hello"}, {"music/Banked.NSF", nsf}});
        const Result info = RunCli("info '" + (dir / name).string() + "'");
        EXPECT_EQ(info.exitCode, 0) << name;
        EXPECT_NE(info.out.find("title: Banked\n"), std::string::npos) << name;
        const auto out = (dir / "out.wav").string();
        EXPECT_EQ(RunCli("render '" + (dir / name).string() + "' -o '" + out + "' --seconds 1").exitCode, 0)
            << name;
        // One second: 44100 frames of 2 bytes after the 56 bytes at the start.
        EXPECT_EQ(ReadBytes(out).size(), 56u + 88200u) << name;
    }
    const Result play =
        RunCli("play '" + (dir / "set.zip").string() + "' --seconds 1 </dev/null", "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(play.exitCode, 0);
    EXPECT_NE(play.out.find("Banked  song"), std::string::npos) << play.out;
    WriteArchive(dir / "nsfe.zip", ArchiveKind::Zip,
                 {{"readme.txt", "hello"}, {"Select.nsfe", ReadText(FixturePath("song_select.nsfe"))}});
    EXPECT_NE(RunCli("info '" + (dir / "nsfe.zip").string() + "'").out.find("format: NSFe\n"),
              std::string::npos);
    // An archive without an NSF member is an error, even though it can be read.
    WriteArchive(dir / "empty.zip", ArchiveKind::Zip, {{"readme.txt", "hello"}});
    EXPECT_NE(RunCli("info '" + (dir / "empty.zip").string() + "'").exitCode, 0);
}

TEST(CliPlay, PlaysAListThroughTheAudioDevice) {
    TempDir dir;
    WriteText(dir / "list.m3u", FixturePath("song_select.nsf") + "::NSF,4,Fourth,0:01,,0\n");
    const Result r =
        RunCli("play '" + (dir / "list.m3u").string() + "' --seconds 1 </dev/null", "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Fourth  song 4/5  entry 1/1"), std::string::npos) << r.out;
}

TEST(CliRender, NeitherMovesNorRecordsTheUser) {
    TempDir home;
    TempDir music;
    // CURRENT_PATH points away from the folder that holds the input. If render moved there, it
    // would not find idle.nsf.
    const std::string ini = "[Path]\nCURRENT_PATH=" + home.Path().string() + "\n";
    WriteText(home / "sorvel.ini", ini);
    std::filesystem::copy_file(FixturePath("idle.nsf"), music / "idle.nsf");
    const Result r =
        RunCli("render idle.nsf -o out.wav --seconds 1",
               "cd '" + music.Path().string() + "' && SORVEL_HOME='" + home.Path().string() + "'");
    EXPECT_EQ(r.exitCode, 0);  // the relative names are the shell's, not CURRENT_PATH's
    EXPECT_TRUE(std::filesystem::exists(music / "out.wav"));
    // Unchanged to the byte: a render must not store the folder it used or rewrite the settings in
    // passing.
    EXPECT_EQ(ReadText(home / "sorvel.ini"), ini);
}

}  // namespace
