#pragma once

#include <cstdio>
#include <filesystem>

// A file that replaces its target only once it is complete. It is written
// under a hidden temporary name beside the target (symlinks resolved, so the
// link stays and its target is replaced) and moved over the target by
// Commit(); a file given up, or never committed, is removed and the old
// target stays as it was. A target that exists and is not a regular file (a
// device such as /dev/null, a FIFO) cannot be replaced: it is written directly.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False with Error() set when the file cannot be made.
    bool Open(const std::filesystem::path& target);
    // Flushes the data to the disk and puts the file in place. False with
    // Error() set when that fails; the temporary file is then removed.
    bool Commit();
    // Closes and removes the temporary file; the target is left alone.
    void Abandon();

    std::FILE* Stream() const { return file_; }
    bool IsOpen() const { return file_ != nullptr; }
    // Written straight into the target (a device or FIFO) rather than beside it.
    bool Direct() const { return direct_; }
    // The errno of the last failure (0 when none was given).
    int Error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool direct_ = false;
    int error_ = 0;
};

// Follows a chain of symlinks to the path it ends at, which need not exist.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);
