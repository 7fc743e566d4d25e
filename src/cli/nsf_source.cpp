#include "cli/nsf_source.h"

#include "cli/cli_player.h"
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
