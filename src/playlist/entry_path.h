#pragma once

#include <filesystem>
#include <string_view>

// Where a list entry's file is: "\" and "/" both separate folders (lists made
// on Windows use "\"), and a relative path is taken from the list's folder.
std::filesystem::path ResolveEntryPath(const std::filesystem::path& listFolder, std::string_view entryPath);
