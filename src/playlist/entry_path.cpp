/*
 * Backslashes are replaced before the path is built, because on Linux they would be ordinary
 * characters of a name.
 */
#include "playlist/entry_path.h"

#include <algorithm>
#include <string>

std::filesystem::path ResolveEntryPath(const std::filesystem::path& listFolder, std::string_view entryPath) {
    std::string path(entryPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::filesystem::path entry(path);
    return entry.is_absolute() ? entry : listFolder / entry;
}
