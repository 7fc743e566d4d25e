#pragma once

#include <filesystem>
#include <vector>

#include "playlist/open_error.h"
#include "playlist/playlist_entry.h"

// The NSF files of a folder as list entries: the regular files (or links to
// them) directly in it whose extension is .nsf or .nsfe in any case, in name
// order (see NameLess), each by its file name, song 1 with the list's
// times. Subfolders are not searched. `error` becomes None, Unreadable when
// the folder cannot be read, or NoNsfInFolder when it holds none (and the
// list is empty).
std::vector<PlaylistEntry> ReadFolderList(const std::filesystem::path& folder, OpenError* error);
