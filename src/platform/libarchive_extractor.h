#pragma once

#include "playlist/archive_extractor.h"

// Archives read by libarchive, one member at most each (see CARC).
class LibArchiveExtractor final : public ArchiveExtractor {
public:
    std::unique_ptr<ExtractedMembers> Extract(const std::string& pattern,
                                              const std::filesystem::path& archive) override;
};
