/*
 * Unpacks matching archive members into a private folder while the object is being constructed;
 * afterwards the results and errors are only read. Both constructors end in ReadMembers, one
 * coming from a file descriptor and the other from bytes in memory, and it passes each readable
 * header to ExtractMember. Failures do not throw here but are added as text to errors_, so a
 * caller may find extracted files and errors side by side. The library table, the folder and the
 * count of written bytes are shared by all members of the archive.
 */
#include "platform/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/libarchive_functions.h"
#include "playlist/file_type.h"
#include "playlist/wildcard.h"

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
// Headers that fail one after another: past this the archive is taken as broken.
constexpr int kMaxHeaderFailures = 16;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// libarchive may report a failure without any text.
std::string ReasonOf(const LibArchiveFunctions& lib, archive* reader) {
    const char* text = lib.error_string(reader);
    return text != nullptr && *text != '\0' ? text : "unreadable archive data";
}

std::string SystemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The member's base name, or empty when it has none that can be a file name.
std::string MemberBaseName(const LibArchiveFunctions& lib, archive_entry* entry) {
    // The UTF-8 form is preferred; the raw name is the fallback when libarchive cannot convert it.
    const char* name = lib.entry_pathname_utf8(entry);
    if (name == nullptr) name = lib.entry_pathname(entry);
    if (name == nullptr) return {};
    const std::string_view base = BaseName(name);
    // Joined to the private folder, these would name the folder itself or its parent.
    if (base == "." || base == "..") return {};
    return std::string(base);
}

// Owns one descriptor and closes it on every return path; a negative value means there is nothing
// to close.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, reporting the error a late write may only show here.
    int Close() {
        const int result = ::close(fd_);
        // Cleared even when close fails, so that the destructor cannot close a number that may
        // since have been given to another file.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// write may take only part of the data, so the rest is offered again until nothing is left. On
// false, errno still holds the reason for the caller.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

CARC::CARC(std::string pattern, const std::filesystem::path& archivePath, const Options& options)
    : pattern_(std::move(pattern)) {
    Extract(archivePath, options);
}

CARC::CARC(std::string pattern, std::span<const std::uint8_t> bytes, const std::string& name,
           const Options& options)
    : pattern_(std::move(pattern)) {
    ExtractFromMemory(bytes, name, options);
}

// Defined here, where LibArchiveFunctions is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
CARC::~CARC() = default;

const std::filesystem::path& CARC::Folder() const {
    static const std::filesystem::path kNone;
    return folder_ ? folder_->Path() : kNone;
}

bool CARC::FindExtracted(std::string& path) {
    if (next_ >= extracted_.size()) return false;
    path = extracted_[next_++].string();
    return true;
}

// The deleter is a function from `lib`, so the table must outlive the reader. Here the table is a
// member and the readers are locals.
Reader NewReader(const LibArchiveFunctions& lib) {
    Reader reader(lib.read_new(), lib.read_free);
    if (!reader) return reader;
    lib.read_support_filter_all(reader.get());
    lib.read_support_format_all(reader.get());
    // Archives made on Japanese Windows carry CP932 names. A reader without
    // one of these modules or converters still reads everything else.
    lib.read_set_options(reader.get(), "lha:hdrcharset=CP932,zip:hdrcharset=CP932");
    return reader;
}

void CARC::Extract(const std::filesystem::path& archivePath, const Options& options) {
    const std::string name = archivePath.filename().string();
    // Only a regular file: a FIFO or device would be waited on or read for ever.
    FileDescriptor file(::open(archivePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The open descriptor is examined, not the path, so the file checked is the file read.
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and is cleared again once
    // the file is known to be regular.
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
        errors_.push_back(name + ": " + SystemReason(errno));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        errors_.push_back(name + ": not a regular file");
        return;
    }
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    if (!LoadLibrary(name)) return;
    // Declared after `file`, so the reader is freed before the descriptor it reads from is closed.
    Reader reader = NewReader(*lib_);
    if (!reader) {
        errors_.push_back(name + ": out of memory");
        return;
    }
    // libarchive's codes fall with severity, so below ARCHIVE_WARN means failed or fatal; a mere
    // warning still lets the archive be read.
    if (lib_->read_open_fd(reader.get(), file.Get(), kReadBlock) < ARCHIVE_WARN) {
        errors_.push_back(name + ": " + ReasonOf(*lib_, reader.get()));
        return;
    }
    ReadMembers(reader.get(), name, options);
}

void CARC::ExtractFromMemory(std::span<const std::uint8_t> bytes, const std::string& name,
                             const Options& options) {
    if (!LoadLibrary(name)) return;
    Reader reader = NewReader(*lib_);
    if (!reader) {
        errors_.push_back(name + ": out of memory");
        return;
    }
    // libarchive reads the caller's bytes in place; the reader is gone on return, so they need to
    // last no longer than this call.
    if (lib_->read_open_memory(reader.get(), bytes.data(), bytes.size()) < ARCHIVE_WARN) {
        errors_.push_back(name + ": " + ReasonOf(*lib_, reader.get()));
        return;
    }
    ReadMembers(reader.get(), name, options);
}

void CARC::ReadMembers(archive* reader, const std::string& name, const Options& options) {
    int failures = 0;
    // Only members actually extracted count towards the limit; skipped and failed ones do not.
    while (extracted_.size() < options.maxMembers) {
        archive_entry* entry = nullptr;
        const int result = lib_->read_next_header(reader, &entry);
        if (result == ARCHIVE_EOF) break;
        if (result == ARCHIVE_OK || result == ARCHIVE_WARN) {
            failures = 0;
            if (!ExtractMember(reader, entry, options)) break;
            continue;
        }
        errors_.push_back(name + ": " + ReasonOf(*lib_, reader));
        // Only failures in a row add up, since a good header resets the count: 16 are tolerated
        // and the 17th ends the reading.
        if (result == ARCHIVE_FATAL || ++failures > kMaxHeaderFailures) break;
    }
}

// True means go on to the next header, whether this member was extracted, skipped or failed on its
// own. False ends the archive: no folder, a fatal read error or the total cap reached.
bool CARC::ExtractMember(archive* reader, archive_entry* entry, const Options& options) {
    const std::string name = MemberBaseName(*lib_, entry);
    if (name.empty() || !MatchesWildcard(pattern_, name)) return true;
    if (lib_->entry_filetype(entry) != AE_IFREG || lib_->entry_hardlink(entry) != nullptr) {
        errors_.push_back(name + ": skipped, not a regular file");
        return true;
    }
    if (lib_->entry_is_encrypted(entry)) {
        errors_.push_back(name + ": skipped, encrypted");
        return true;
    }
    const std::string tooLarge =
        name + ": skipped, larger than " + std::to_string(options.maxMemberBytes) + " bytes";
    // The declared size allows an early refusal, but it may be absent or untrue, so the loop below
    // counts the real bytes as well. Testing for > 0 first keeps a negative size from turning huge
    // in the cast.
    if (lib_->entry_size_is_set(entry) && lib_->entry_size(entry) > 0 &&
        static_cast<std::uint64_t>(lib_->entry_size(entry)) > options.maxMemberBytes) {
        errors_.push_back(tooLarge);
        return true;
    }
    // Made only now, so an archive without a usable match creates no folder.
    if (!MakeFolder(options)) return false;

    // O_EXCL and O_NOFOLLOW: a second member of the same name, or anything
    // already there, is never written through or over.
    const std::filesystem::path target = folder_->Path() / name;
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
        // An existing name is a duplicate member and is passed over without an error.
        if (errno != EEXIST) errors_.push_back(name + ": " + SystemReason(errno));
        return true;
    }
    std::vector<char> block(kReadBlock);
    std::uint64_t total = 0;
    std::string failure;
    bool readable = true;
    while (true) {
        const la_ssize_t got = lib_->read_data(reader, block.data(), block.size());
        if (got == 0) break;
        if (got < 0) {
            failure = name + ": " + ReasonOf(*lib_, reader);
            readable = got != ARCHIVE_FATAL;
            break;
        }
        // Checked before writing. With a limit of 100000, a first block of 65536 is written; a
        // second brings the total to 131072 and is refused, and the partial file is removed below.
        total += static_cast<std::uint64_t>(got);
        if (total > options.maxMemberBytes) {
            failure = tooLarge;
            break;
        }
        // Runs on across members and is never lowered, so data of members that fail later still
        // uses up the cap.
        bytesWritten_ += static_cast<std::uint64_t>(got);
        if (bytesWritten_ > options.maxTotalBytes) {
            failure = name + ": stopped, the archive's members come to more than " +
                      std::to_string(options.maxTotalBytes) + " bytes";
            readable = false;
            break;
        }
        if (!WriteAll(file.Get(), block.data(), static_cast<std::size_t>(got))) {
            failure = name + ": " + SystemReason(errno);
            break;
        }
    }
    // Closed explicitly only after a complete copy; after a failure the destructor does it, as the
    // file is removed anyway.
    if (failure.empty() && file.Close() != 0) failure = name + ": " + SystemReason(errno);
    if (!failure.empty()) {
        errors_.push_back(failure);
        ::unlink(target.c_str());
        return readable;
    }
    extracted_.push_back(target);
    return true;
}

bool CARC::LoadLibrary(const std::string& name) {
    if (lib_) return true;
    std::string why;
    lib_ = LibArchiveFunctions::Load(why);
    if (!lib_) errors_.push_back(name + ": libarchive could not be loaded: " + why);
    return lib_ != nullptr;
}

bool CARC::MakeFolder(const Options& options) {
    if (folder_) return true;
    auto folder = std::make_unique<TempFolder>("sorvel-arc", options.tempParent);
    if (!folder->Ok()) {
        errors_.push_back(folder->Error());
        return false;
    }
    // Stored only when usable, so a non-null folder_ always means a folder that was made.
    folder_ = std::move(folder);
    return true;
}
