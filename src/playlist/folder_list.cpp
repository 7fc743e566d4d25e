/*
 * Collects the matching names, sorts them and wraps each in an entry. Entries hold bare file
 * names, so the caller has to resolve them against the same folder.
 */
#include "playlist/folder_list.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "playlist/file_type.h"
#include "playlist/name_order.h"

namespace {

bool IsNsfName(const std::string& name) {
    const std::string ext = LowerExtension(name);
    return ext == "nsf" || ext == "nsfe";
}

}  // namespace

std::vector<PlaylistEntry> ReadFolderList(const std::filesystem::path& folder, OpenError* error) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from `ec`, so a file whose type cannot be read is skipped instead of ending
        // the whole listing.
        std::error_code ignored;
        if (IsNsfName(name) && it->is_regular_file(ignored)) names.push_back(name);
    }
    // Set by a failed open or a failed step; names gathered so far are dropped rather than passed
    // off as the full folder.
    if (ec) {
        *error = OpenError::Unreadable;
        return {};
    }
    std::sort(names.begin(), names.end(), NameLess);
    std::vector<PlaylistEntry> entries;
    entries.reserve(names.size());
    for (std::string& name : names) {
        PlaylistEntry entry;
        entry.path = std::move(name);
        entries.push_back(std::move(entry));
    }
    *error = entries.empty() ? OpenError::NoNsfInFolder : OpenError::None;
    return entries;
}
