#include "cli/nsf_source.h"

#include <filesystem>

#include "cli/cli_player.h"
#include "cli/error_text.h"
#include "playlist/archive.h"
#include "playlist/file_type.h"
#include "playlist/open_error.h"

NsfSource::NsfSource(const std::string& argument) : given_(ResolveDemo(argument)), path_(given_) {
    if (TypeOfPath(path_) != FileType::Archive) return;
    path_.clear();
    if (const OpenError error = CheckReadableFile(given_); error != OpenError::None) {
        error_ = "cannot open '" + given_ + "': " + ReasonText(error);
        return;
    }
    archive_ = std::make_unique<CARC>(MemberPattern("NSF"), given_);
    if (!archive_->FindExtracted(path_)) {
        error_ = "cannot open '" + given_ + "': " + ReasonText(OpenError::NoNsfInArchive, archive_->Errors());
    }
}

NsfSource::~NsfSource() = default;

std::string NsfSource::Describe() const {
    if (!archive_ || path_.empty()) return "'" + given_ + "'";
    return "'" + given_ + "' (its member " + std::filesystem::path(path_).filename().string() + ")";
}
