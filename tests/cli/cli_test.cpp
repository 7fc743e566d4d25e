#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/archive_maker.h"
#include "support/test_support.h"

namespace {

struct Result {
    int exitCode;
    std::string out;
};

// Runs sorvel-cli with the arguments (already shell-quoted) and stdout captured.
Result RunCli(const std::string& args, const std::string& environment = "",
              const char* errors = "2>/dev/null") {
    const std::string command = environment + " '" + SORVEL_CLI_PATH + "' " + args + " " + errors;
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
              "load: 0x8000\ninit: 0x8000\nplay: 0x8026\nbanked: yes\npal: no\nchip: none\n"
              "1\t\t-\t-\n2\t\t-\t-\n");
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

TEST(CliRender, WritesTheRequestedSecondsOfTheSong) {
    TempDir dir;
    const auto out = (dir / "out.wav").string();
    const Result r = RunCli("render demo -o '" + out + "' --seconds 2 --fade");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("wrote " + out), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(out).size(), 56u + 2u * 44100u * 2u);

    const Result zero =
        RunCli("render '" + FixturePath("song_select.nsf") + "' -o '" + out + "' --seconds 0 --song 3");
    EXPECT_EQ(zero.exitCode, 0);
    EXPECT_NE(zero.out.find("song 3 of 5"), std::string::npos) << zero.out;
    EXPECT_EQ(ReadBytes(out).size(), 56u);
}

TEST(CliRender, FailsClearlyOnBadArguments) {
    TempDir dir;
    const std::string nsf = "'" + FixturePath("idle.nsf") + "'";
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

TEST(CliRender, HardwareEngineMixesItsBuffersAt44100HzTheSameEveryTime) {
    TempDir dir;
    WriteText(dir / "sorvel.ini", "[Sound]\nSAMPLING_RATE=22050\n");
    const std::string home = "SORVEL_HOME='" + dir.Path().string() + "'";
    const auto out = (dir / "hw.wav").string();
    const Result r = RunCli("render demo -o '" + out + "' --seconds 2 --engine hardware", home);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("2 s at 44100 Hz"), std::string::npos) << r.out;
    const auto first = ReadBytes(out);
    EXPECT_EQ(first.size(), 56u + 2u * 2u * 44100u);
    EXPECT_EQ(RunCli("render demo -o '" + out + "' --seconds 2 --engine hardware", home).exitCode, 0);
    EXPECT_EQ(ReadBytes(out), first);
    // Without --engine, a render stays in the software engine at SAMPLING_RATE.
    const Result software = RunCli("render demo -o '" + out + "' --seconds 2", home);
    EXPECT_NE(software.out.find("2 s at 22050 Hz"), std::string::npos) << software.out;
}

// The same with what it says on stderr, which every failure must explain.
Result RunCliWithErrors(const std::string& args) {
    return RunCli(args, "", "2>&1");
}

TEST(CliRender, NeverOverwritesItsInput) {
    TempDir dir;
    const auto nsf = dir / "same.nsf";
    std::filesystem::copy_file(FixturePath("idle.nsf"), nsf);
    std::filesystem::create_symlink(nsf, dir / "link.wav");
    WriteArchive(dir / "same.7z", ArchiveKind::SevenZip, {{"same.nsf", ReadText(nsf)}});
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
    const Result null = RunCliWithErrors("render " + nsf + " -o /dev/null --seconds 1");
    EXPECT_EQ(null.exitCode, 0);
    EXPECT_NE(null.out.find("wrote /dev/null: song 1 of 1, 1 s at 44100 Hz\n"), std::string::npos)
        << null.out;
    const Result full = RunCliWithErrors("render " + nsf + " -o /dev/full --seconds 1");
    EXPECT_NE(full.exitCode, 0);
    EXPECT_EQ(full.out, "sorvel-cli: cannot write '/dev/full': No space left on device\n");
}

TEST(CliPlay, PlaysThroughTheAudioDevice) {
    TempDir dir;
    const auto raw = (dir / "out.raw").string();
    const Result r =
        RunCli("play demo --seconds 1 </dev/null", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Sorvel Demo  song 1/1"), std::string::npos);
    EXPECT_GT(ReadBytes(raw).size(), 44100u * 4u / 2u);  // most of a second of stereo 16-bit frames

    EXPECT_NE(RunCli("play demo --seconds 1 </dev/null", "SDL_AUDIODRIVER=nonexistent").exitCode, 0);

    // The hardware engine sounds through the same device.
    const auto hwRaw = (dir / "hw.raw").string();
    const Result hw = RunCli("play demo --seconds 1 --engine hardware </dev/null",
                             "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + hwRaw + "'");
    EXPECT_EQ(hw.exitCode, 0);
    const auto bytes = ReadBytes(hwRaw);
    EXPECT_GT(bytes.size(), 44100u * 4u / 2u);
    EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), static_cast<std::ptrdiff_t>(bytes.size()));
}

TEST(CliInfo, PrintsTheEntriesOfAList) {
    TempDir dir;
    WriteText(dir / "List.M3u", "\xEF\xBB\xBFsong.nsf::NSF,3,Title,2:30,,10\r\n# comment\r\nother.nsf\r\n");
    const Result r = RunCli("info '" + (dir / "List.M3u").string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "entries: "
              "2\n1\tsong.nsf\tNSF\t3\tTitle\t150000\t0\t10000\n2\tother.nsf\tNSF\t1\t\t300000\t0\t5000\n");
}

TEST(CliInfo, ListsTheTracksOfNsfeAndNsf2Files) {
    const std::string tracks =
        "1\tTrack 1 ♪\t0:02.000\t0:00.250\n2\tTrack 2 ♪\t0:03.000\t0:00.500\n"
        "3\tTrack 3 ♪\t0:04.000\t0:00.750\n4\tTrack 4 ♪\t0:05.000\t0:01.000\n5\tTrack 5 ♪\t-\t0:01.250\n";
    const std::string header =
        "title: Song Select\nartist: Sorvel tests\nmaker: 2026 Sorvel\nsongs: 5\nfirst song: 2\n"
        "load: 0x8000\ninit: 0x8000\nplay: 0x8007\nbanked: no\npal: no\nchip: none\n";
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
    irq[0x7C] = 0x50;
    WriteBytes(dir / "irq.nsf", irq);
    EXPECT_NE(RunCli("info '" + (dir / "irq.nsf").string() + "'")
                  .out.find("not supported: IRQ, no PLAY (played as a plain NSF)\n"),
              std::string::npos);

    std::vector<std::uint8_t> cut = ReadBytes(FixturePath("song_select.nsfe"));
    cut.resize(cut.size() - 9);
    WriteBytes(dir / "cut.nsfe", cut);
    const Result bad = RunCli("info '" + (dir / "cut.nsfe").string() + "'", "", "2>&1");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.out.find("cut.nsfe' cannot be played: the DATA chunk runs past the end of the file"),
              std::string::npos)
        << bad.out;
}

TEST(CliArchives, StandForTheirFirstNsfMember) {
    TempDir dir;
    const std::string nsf = ReadText(FixturePath("banked.nsf"));
    for (const auto& [name, kind] :
         {std::pair{"set.zip", ArchiveKind::Zip}, {"set.7z", ArchiveKind::SevenZip}}) {
        WriteArchive(dir / name, kind, {{"readme.txt", "hello"}, {"music/Banked.NSF", nsf}});
        const Result info = RunCli("info '" + (dir / name).string() + "'");
        EXPECT_EQ(info.exitCode, 0) << name;
        EXPECT_NE(info.out.find("title: Banked\n"), std::string::npos) << name;
        const auto out = (dir / "out.wav").string();
        EXPECT_EQ(RunCli("render '" + (dir / name).string() + "' -o '" + out + "' --seconds 1").exitCode, 0)
            << name;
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
    const std::string ini = "[Path]\nCURRENT_PATH=" + home.Path().string() + "\n";
    WriteText(home / "sorvel.ini", ini);
    std::filesystem::copy_file(FixturePath("idle.nsf"), music / "idle.nsf");
    const Result r =
        RunCli("render idle.nsf -o out.wav --seconds 1",
               "cd '" + music.Path().string() + "' && SORVEL_HOME='" + home.Path().string() + "'");
    EXPECT_EQ(r.exitCode, 0);  // the relative names are the shell's, not CURRENT_PATH's
    EXPECT_TRUE(std::filesystem::exists(music / "out.wav"));
    EXPECT_EQ(ReadText(home / "sorvel.ini"), ini);
}

}  // namespace
