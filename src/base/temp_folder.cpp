/*
 * Creates a uniquely named folder and deletes it with its contents in the destructor; an empty
 * path_ marks a failed creation, and then nothing is removed.
 */
#include "base/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

TempFolder::TempFolder(const std::string& prefix, const std::filesystem::path& parent) {
    std::error_code ec;
    std::filesystem::path where = parent.empty() ? std::filesystem::temp_directory_path(ec) : parent;
    if (where.empty()) where = "/tmp";
    std::string pattern = (where / prefix).string() + "-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder in " + where.string() + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
