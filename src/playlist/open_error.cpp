/*
 * Tests the file's type before trying to open it, since opening a pipe could block. Links are
 * followed, so a link to a folder counts as Folder.
 */
#include "playlist/open_error.h"

#include <fstream>
#include <system_error>

OpenError CheckReadableFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return OpenError::Missing;
    if (std::filesystem::is_directory(status)) return OpenError::Folder;
    if (!std::filesystem::is_regular_file(status)) return OpenError::NotRegularFile;
    if (!std::ifstream(path, std::ios::binary)) return OpenError::Unreadable;
    return OpenError::None;
}
