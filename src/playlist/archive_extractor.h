#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The files one extraction wrote, in archive order. They, and the folder
// that holds them, are removed when this object goes.
class ExtractedMembers {
public:
    virtual ~ExtractedMembers() = default;
    virtual const std::vector<std::filesystem::path>& Extracted() const = 0;
    // What went wrong, one message per problem (unreadable archive, skipped
    // members, ...); empty when everything matching was extracted.
    virtual const std::vector<std::string>& Errors() const = 0;
};

// Reads archives (zip, lzh, 7z, ...) for the playlist: the first member whose
// base name matches `pattern` (such as "*.NSF", in any case) is written to a
// private folder. The programs hand in the real one; tests a fake.
class ArchiveExtractor {
public:
    virtual ~ArchiveExtractor() = default;
    virtual std::unique_ptr<ExtractedMembers> Extract(const std::string& pattern,
                                                      const std::filesystem::path& archive) = 0;
};
