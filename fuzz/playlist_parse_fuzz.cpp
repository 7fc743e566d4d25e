// Parses arbitrary bytes as M3U and PLS lists, and each line as an entry,
// with its times, song number and path: nothing may crash, hang or overflow,
// and every field stays within its bounds.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "playlist/entry_path.h"
#include "playlist/playlist_parser.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckEntry(const PlaylistEntry& e) {
    Check(e.song >= 0 && e.time >= 0 && e.loop >= 0 && e.fade >= 0);
    Check(e.title.size() <= PlaylistEntry::kMaxTitle && e.type.size() <= PlaylistEntry::kMaxType);
    (void)ResolveEntryPath("/music/lists", e.path);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream m3u(text);
    for (const PlaylistEntry& e : ParseM3u(m3u)) CheckEntry(e);
    std::istringstream pls(text);
    for (const PlaylistEntry& e : ParsePls(pls)) CheckEntry(e);
    CheckEntry(ParseEntryLine(text));
    Check(ParseTime(text) >= 0);
    Check(ParseSongNumber(text) >= 0);
    return 0;
}
