/*
 * Prints what a path holds as plain text: the entries of a list or folder, or the header, extra
 * metadata and songs of one NSF file. The kind of path is settled first, since lists and folders
 * return early and only a single file, perhaps unpacked from an archive, is read and parsed.
 * Problems go through Fail or UsageError, whose result becomes the exit code, before anything is
 * printed to stdout.
 */
#include <cstdio>
#include <vector>

#include "base/text_encoding.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/error_text.h"
#include "cli/nsf_source.h"
#include "core/nsf_file.h"
#include "playlist/file_type.h"
#include "playlist/folder_list.h"
#include "playlist/playlist_parser.h"

namespace {

// One line per entry: number, path, type, song, title, then time, loop and
// fade in milliseconds, separated by tabs.
void PrintEntries(const std::vector<PlaylistEntry>& entries) {
    std::printf("entries: %zu\n", entries.size());
    int number = 0;
    for (const PlaylistEntry& e : entries) {
        // Numbers run from 1. The converted strings are temporaries that live until printf
        // returns, so c_str() is valid here.
        std::printf("%d\t%s\t%s\t%d\t%s\t%d\t%d\t%d\n", ++number, TextToUtf8(e.path).c_str(), e.type.c_str(),
                    e.song, TextToUtf8(e.title).c_str(), e.time, e.loop, e.fade);
    }
}

int PrintList(const std::string& path) {
    std::string why;
    const auto entries = ReadPlaylist(path, &why);
    if (!entries) return Fail("cannot read the list '" + path + "': " + why);
    PrintEntries(*entries);
    return 0;
}

// A folder's NSF files, as the player lists them.
int PrintFolder(const std::string& path) {
    OpenError error = OpenError::None;
    const auto entries = ReadFolderList(path, &error);
    if (error != OpenError::None) return Fail("cannot open the folder '" + path + "': " + ReasonText(error));
    PrintEntries(entries);
    return 0;
}

// "m:ss.mmm", or "-" when the file does not say.
std::string Duration(std::optional<int> ms) {
    if (!ms) return "-";
    char text[32];
    // 125034 ms gives 2 minutes, 125 % 60 = 5 seconds and 34 ms: 2:05.034. Minutes are not capped,
    // so an hour is 60:00.000.
    std::snprintf(text, sizeof text, "%d:%02d.%03d", *ms / 60000, *ms / 1000 % 60, *ms % 1000);
    return text;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    // The comma goes in front of a name once out holds something, so none trails.
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// What NSFe and NSF2 files add to the header: the format, the ripper, the
// play speeds (shown only: every tune plays at 60 frames a second), the play
// order and the features that are not played.
void PrintExtras(const NsfFile& file) {
    const NsfMetadata& m = file.metadata;
    // A plain NSF prints none of the lines below, so its songs follow straight after the chip.
    if (m.format == NsfMetadata::Format::Nsf) return;
    std::printf("format: %s\n", FormatName(m.format));
    if (!m.ripper.empty()) std::printf("ripper: %s\n", m.ripper.c_str());
    if (m.playSpeeds) {
        std::printf("play speed: NTSC %d us, PAL %d us", m.playSpeeds->ntsc, m.playSpeeds->pal);
        if (m.playSpeeds->dendy != 0) std::printf(", Dendy %d us", m.playSpeeds->dendy);
        std::printf(" (played at 60 frames a second)\n");
    }
    if (!m.playOrder.empty()) {
        std::printf("order:");
        // Tracks are stored from 0 and shown from 1, like the song numbers below: 0 4 2 prints as
        // 1 5 3.
        for (int track : m.playOrder) std::printf(" %d", track + 1);
        std::printf("\n");
    }
    if (const auto features = m.UnsupportedFeatures(); !features.empty()) {
        std::printf("not supported: %s (played as a plain NSF)\n", Joined(features).c_str());
    }
    if (!file.metadataProblem.empty()) std::printf("metadata left out: %s\n", file.metadataProblem.c_str());
}

// One line per song: number, title, length and fade, separated by tabs.
void PrintTracks(const NsfFile& file) {
    const NsfMetadata& m = file.metadata;
    for (int song = 1; song <= file.header.songCount; ++song) {
        std::printf("%d\t%s\t%s\t%s\n", song, m.TrackTitle(song).c_str(),
                    Duration(m.TrackLength(song)).c_str(), Duration(m.TrackFade(song)).c_str());
    }
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    const Arguments parsed(args, {}, {});
    if (!parsed.Error().empty()) return UsageError(parsed.Error());
    if (parsed.Positional().size() != 1)
        return UsageError("info needs exactly one FILE (see 'sorvel-cli info --help')");
    const std::string& given = parsed.Positional()[0];
    const FileType type = TypeOfPath(given);
    if (type == FileType::M3u || type == FileType::Pls) return PrintList(given);
    // Only the folder answer matters here; other errors are left to the reading below, which words
    // them. This comes before NsfSource, so a folder named demo is listed and not replaced by the
    // bundled tune.
    if (CheckReadableFile(given) == OpenError::Folder) return PrintFolder(given);
    // Must live to the end of the reading, as an archive's extracted member exists only as long as
    // this object, and path refers into it.
    const NsfSource source(given);
    if (source.Path().empty()) return Fail(source.Error());
    const std::string& path = source.Path();
    std::string why;
    const auto bytes = ReadNsfFileBytes(path, &why);
    if (!bytes) return Fail("cannot open " + source.Describe() + ": " + why);
    const NsfReadResult read = ReadNsfFile(*bytes);
    // A malformed file brings its own reason; any other result without a file is reported as not
    // being an NSF file.
    if (read.error == NsfReadResult::Error::Malformed) {
        return Fail("cannot read " + source.Describe() + ": " + read.reason);
    }
    if (!read.file) return Fail("cannot read " + source.Describe() + ": not an NSF file");
    const NsfFile& file = *read.file;
    const NsfHeader& header = file.header;

    std::printf("title: %s\n", file.metadata.title.c_str());
    std::printf("artist: %s\n", file.metadata.artist.c_str());
    std::printf("maker: %s\n", file.metadata.copyright.c_str());
    std::printf("songs: %d\n", header.songCount);
    std::printf("first song: %d\n", header.firstSong);
    std::printf("load: 0x%04X\n", header.loadAddress);
    std::printf("init: 0x%04X\n", header.initAddress);
    std::printf("play: 0x%04X\n", header.playAddress);
    std::printf("banked: %s\n", file.banked ? "yes" : "no");
    std::printf("pal: %s\n", header.Pal() ? "yes" : "no");
    // Every chip the header sets; only the first of several plays.
    const auto chips = SetChipNames(header.chipFlags);
    std::string chip = chips.empty() ? "none" : Joined(chips);
    // With A and B set the line reads 'A, B (A plays)'; a single chip gets no remark.
    if (chips.size() > 1) chip += " (" + chips.front() + " plays)";
    std::printf("chip: %s\n", chip.c_str());
    PrintExtras(file);
    PrintTracks(file);
    return 0;
}
