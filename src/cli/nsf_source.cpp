/*
 * Turns a command-line argument into the path of an NSF file. The name demo is resolved first;
 * then an archive is unpacked and its first matching member becomes the path, while other
 * arguments keep their own path unchecked. A failure with an archive shows as an empty path with
 * the reason in the error text.
 */
#include "cli/nsf_source.h"

#include <filesystem>
#include <vector>

#include "cli/error_text.h"
#include "platform/libarchive_extractor.h"
#include "playlist/file_type.h"
#include "playlist/open_error.h"

NsfSource::NsfSource(const std::string& argument) : given_(ResolveDemo(argument)), path_(given_) {
    if (TypeOfPath(path_) != FileType::Archive) return;
    // Stays empty unless a member is found, which is how callers see a failure.
    path_.clear();
    if (const OpenError error = CheckReadableFile(given_); error != OpenError::None) {
        error_ = "cannot open '" + given_ + "': " + ReasonText(error);
        return;
    }
    archive_ = LibArchiveExtractor().Extract(MemberPattern("NSF"), given_);
    if (archive_->Extracted().empty()) {
        error_ = "cannot open '" + given_ + "': " + ReasonText(OpenError::NoNsfInArchive, archive_->Errors());
    } else {
        path_ = archive_->Extracted().front().string();
    }
}

// Defined here because unique_ptr needs the complete ExtractedMembers, which the header only
// declares.
NsfSource::~NsfSource() = default;

std::string NsfSource::Describe() const {
    if (!archive_ || path_.empty()) return "'" + given_ + "'";
    return "'" + given_ + "' (its member " + std::filesystem::path(path_).filename().string() + ")";
}

std::string ResolveDemo(const std::string& path) {
    std::error_code ec;
    if (path != "demo" || std::filesystem::is_regular_file(path, ec)) return path;
    // Beside the program in a build tree, in the data folder of wherever the
    // program is installed, else in the data folder it was built for.
    std::vector<std::filesystem::path> candidates;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path() / "demo");
        candidates.push_back((exe.parent_path() / SORVEL_DATA_FROM_BIN / "demo").lexically_normal());
    }
    candidates.emplace_back(std::filesystem::path(SORVEL_DATA_DIR) / "demo");
    for (const auto& folder : candidates) {
        if (std::filesystem::is_regular_file(folder / "demo.nsf", ec)) return (folder / "demo.nsf").string();
    }
    // Left as typed, so the failure to open it names demo.
    return path;
}
