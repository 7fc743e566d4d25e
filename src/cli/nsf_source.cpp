#include "cli/nsf_source.h"

#include "cli/cli_player.h"
#include "playlist/archive.h"
#include "playlist/file_type.h"

NsfSource::NsfSource(const std::string& argument) : given_(ResolveDemo(argument)), path_(given_) {
    if (TypeOfPath(path_) != FileType::Archive) return;
    const std::string archive = path_;
    archive_ = std::make_unique<CARC>(MemberPattern("NSF"), archive);
    path_.clear();
    if (!archive_->FindExtracted(path_)) error_ = "'" + archive + "' holds no NSF or NSFe file";
}

NsfSource::~NsfSource() = default;
