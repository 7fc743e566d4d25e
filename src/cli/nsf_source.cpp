#include "cli/nsf_source.h"

#include <filesystem>

#include "platform/libarchive_extractor.h"
#include "playlist/file_type.h"

NsfSource::NsfSource(const std::string& argument) : given_(ResolveDemo(argument)), path_(given_) {
    if (TypeOfPath(path_) != FileType::Archive) return;
    const std::string archive = path_;
    archive_ = LibArchiveExtractor().Extract(MemberPattern("NSF"), archive);
    path_.clear();
    if (archive_->Extracted().empty()) {
        error_ = "'" + archive + "' holds no NSF or NSFe file";
    } else {
        path_ = archive_->Extracted().front().string();
    }
}

NsfSource::~NsfSource() = default;

std::string ResolveDemo(const std::string& path) {
    std::error_code ec;
    if (path != "demo" || std::filesystem::is_regular_file(path, ec)) return path;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return path;
    return (exe.parent_path() / "demo" / "demo.nsf").string();
}
