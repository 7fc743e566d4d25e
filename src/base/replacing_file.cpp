/*
 * Writes a file under a temporary name and renames it over the target. Open chooses between that
 * and writing directly, the caller fills Stream(), and Commit finishes the job. Commit, the
 * destructor and a repeated Open all end in Abandon, which removes whatever temp_ still names, so
 * temp_ must be empty once the rename has succeeded.
 */
#include "base/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {
// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
// 0644.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}
}  // namespace

std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(at, ec)) break;
        const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec) break;
        // A relative link counts from the folder holding the link: /a/link pointing to b/c leads
        // to /a/b/c.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
}

ReplacingFile::~ReplacingFile() {
    Abandon();
}

bool ReplacingFile::Open(const std::filesystem::path& target) {
    Abandon();
    error_ = 0;
    target_ = ResolveLinks(target);
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    direct_ = exists && !S_ISREG(existing.st_mode);
    if (direct_) {
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr) error_ = errno;
        return file_ != nullptr;
    }
    if (target_.filename().empty()) {
        error_ = EISDIR;
        return false;
    }
    // The temporary file sits in the target's own folder because rename cannot move a file across
    // file systems.
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about "." + string.
    std::string hidden = ".";
    hidden += target_.filename().string();
    hidden += ".XXXXXX";
    std::string name = (folder / hidden).string();
    // mkstemp fills in the X's in `name` and creates the file with mode 0600, which is why the
    // mode is set afterwards.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    temp_ = name;
    // The replacement keeps the old file's permissions; a new file gets the usual ones.
    ::fchmod(fd, exists ? (existing.st_mode & 07777) : NewFileMode());
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
        error_ = errno;
        ::close(fd);
        Abandon();
        return false;
    }
    return true;
}

bool ReplacingFile::Commit() {
    if (file_ == nullptr) return false;
    bool ok = std::fflush(file_) == 0;
    // A full disk may show itself only when the data reaches it.
    if (ok && !direct_ && ::fsync(::fileno(file_)) != 0) ok = false;
    // Saved before fclose, which may change errno.
    if (!ok) error_ = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        error_ = errno;
    }
    // fclose ends the stream even when it fails, so the pointer is dropped either way; otherwise
    // Abandon would close it a second time.
    file_ = nullptr;
    if (ok && !direct_ && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        error_ = errno;
    }
    if (ok) temp_.clear();
    Abandon();
    return ok;
}

void ReplacingFile::Abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}
