/*
 * Reads a regular file into memory, up to a limit, with plain POSIX calls. The type is checked on
 * the open descriptor rather than the path, so the file checked is the one read. Each return after
 * a successful open closes the descriptor first.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr const char* kNotRegular = "not a regular file";
}  // namespace

FileBytes ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    FileBytes result;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : kNotRegular;
        ::close(fd);
        return result;
    }
    const std::size_t expected = static_cast<std::size_t>(info.st_size);
    result.bytes.resize(std::min(maxBytes, expected));
    std::size_t got = 0;
    while (true) {
        // The size from fstat is only a first guess. A full buffer below the limit is enlarged and
        // read again, and a read of 0 bytes marks the real end, even when the guess was right.
        if (got == result.bytes.size()) {
            if (got >= maxBytes) break;
            result.bytes.resize(std::min(maxBytes, got + 64 * 1024));  // the file grew meanwhile
        }
        const ssize_t n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = std::strerror(errno);
            ::close(fd);
            result.bytes.clear();
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    result.bytes.resize(got);
    // One more byte tells a file of exactly maxBytes from a longer one.
    if (got == maxBytes) {
        char extra = 0;
        result.cut = ::read(fd, &extra, 1) > 0;
    }
    ::close(fd);
    result.ok = true;
    return result;
}
