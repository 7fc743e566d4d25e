#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/playlist_entry.h"

// ".m3u" and ".pls" lists. Lines end in LF, CRLF or CR; a UTF-8 byte-order mark
// at the start is skipped. An M3U entry line reads
//   path::type,song,title,time,loop,fade
// with every field after the path optional; a line without "::" names song 1
// of the file with the default times. Empty lines, lines starting with "#"
// and lines starting with a control character are skipped; lines starting
// with non-ASCII bytes (UTF-8 names) are entries. A PLS list takes only the
// lines starting with "File" and reads what follows their first "=" as above.
std::vector<PlaylistEntry> ParseM3u(std::istream& in);
std::vector<PlaylistEntry> ParsePls(std::istream& in);

// Reads a list file as M3U or PLS; nothing when it cannot be read (missing,
// not a regular file, absurdly large), with the reason in `error` if given.
enum class ListFormat { M3u, Pls };
std::optional<std::vector<PlaylistEntry>> ReadPlaylist(const std::filesystem::path& path, ListFormat format,
                                                       std::string* error = nullptr);
// The same with the format told by the file name's extension; nothing for a
// path that names no list.
std::optional<std::vector<PlaylistEntry>> ReadPlaylist(const std::filesystem::path& path,
                                                       std::string* error = nullptr);

// One M3U entry line (without its line ending).
PlaylistEntry ParseEntryLine(std::string_view line);

// Up to three numbers separated by ":", each read by its leading digits:
// "s", "m:s" or "h:m:s", in milliseconds. Anything after a third ":" is
// ignored; results beyond the int range stop at its maximum.
int ParseTime(std::string_view text);

// A song number: "$" and hexadecimal digits, or decimal digits; none gives 0.
int ParseSongNumber(std::string_view text);
