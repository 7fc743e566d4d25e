#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What reading a file gave: its bytes, or why there are none.
struct FileBytes {
    bool ok = false;
    bool cut = false;  // the file goes on past the bytes read
    std::vector<std::uint8_t> bytes;
    std::string error;  // the reason, for the user: "No such file or directory", "not a regular file", ...
};

// Reads up to `maxBytes` of a regular file. Anything else (a FIFO, a device,
// a folder) is refused at once instead of being waited on or read forever.
FileBytes ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);
