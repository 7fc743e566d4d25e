#include <cstdio>
#include <vector>

#include "cli/command.h"
#include "cli/nsf_source.h"
#include "core/nsf_header.h"
#include "core/regular_file.h"
#include "playlist/file_type.h"
#include "playlist/playlist_parser.h"

namespace {

// One line per entry: number, path, type, song, title, then time, loop and
// fade in milliseconds, separated by tabs.
int PrintList(const std::string& path) {
    const auto entries = ReadPlaylist(path);
    if (!entries) return Fail("cannot read the list '" + path + "'");
    std::printf("entries: %zu\n", entries->size());
    int number = 0;
    for (const PlaylistEntry& e : *entries) {
        std::printf("%d\t%s\t%s\t%d\t%s\t%d\t%d\t%d\n", ++number, e.path.c_str(), e.type.c_str(), e.song,
                    e.title.c_str(), e.time, e.loop, e.fade);
    }
    return 0;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail("info needs exactly one FILE (see 'sorvel-cli info --help')");
    const FileType type = TypeOfPath(args[0]);
    if (type == FileType::M3u || type == FileType::Pls) return PrintList(args[0]);
    const NsfSource source(args[0]);
    if (source.Path().empty()) return Fail(source.Error());
    const std::string& path = source.Path();
    const FileBytes head = ReadRegularFile(path, NsfHeader::kSize);
    if (!head.ok) return Fail("cannot open '" + path + "': " + head.error);
    const auto header = ParseNsfHeader(head.bytes);
    if (!header) return Fail("'" + path + "' is not an NSF file");

    std::printf("title: %s\n", HeaderText(header->title).c_str());
    std::printf("artist: %s\n", HeaderText(header->artist).c_str());
    std::printf("maker: %s\n", HeaderText(header->maker).c_str());
    std::printf("songs: %d\n", header->songCount);
    std::printf("first song: %d\n", header->firstSong);
    std::printf("load: 0x%04X\n", header->loadAddress);
    std::printf("init: 0x%04X\n", header->initAddress);
    std::printf("play: 0x%04X\n", header->playAddress);
    std::printf("banked: %s\n", header->Banked() ? "yes" : "no");
    std::printf("pal: %s\n", header->Pal() ? "yes" : "no");
    std::printf("chip: %s\n", ChipName(header->chipFlags).c_str());
    return 0;
}
