/*
 * Adapts CARC to the ArchiveExtractor interface with default options; failures are found in the
 * returned object's Errors().
 */
#include "platform/libarchive_extractor.h"

#include "platform/archive.h"

std::unique_ptr<ExtractedMembers> LibArchiveExtractor::Extract(const std::string& pattern,
                                                               const std::filesystem::path& archive) {
    return std::make_unique<CARC>(pattern, archive);
}
