#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/temp_folder.h"

struct archive;
struct archive_entry;

// Extracts the members of an archive whose base names match a pattern such
// as "*.NSF" (case-insensitive) into a private folder of its own, hands out
// their paths, and removes the folder and everything in it when destroyed.
// Any archive libarchive reads will do: zip, lzh/lha, rar, cab, 7z, tar.*, ...
// Only regular files are written, each under its base name alone and only
// once (the first of equal names wins); links, devices, encrypted members and
// members larger than the limit are skipped.
class CARC {
public:
    static constexpr std::uint64_t kMaxMemberBytes = std::uint64_t{64} << 20;

    struct Options {
        std::filesystem::path tempParent;  // where the private folder goes; empty: the system's
        std::uint64_t maxMemberBytes = kMaxMemberBytes;
    };

    CARC(std::string pattern, const std::filesystem::path& archivePath)
        : CARC(std::move(pattern), archivePath, Options{}) {}
    CARC(std::string pattern, const std::filesystem::path& archivePath, const Options& options);
    virtual ~CARC();
    CARC(const CARC&) = delete;
    CARC& operator=(const CARC&) = delete;

    // The next extracted file, in archive order; false after the last one.
    bool FindExtracted(std::string& path);

    // Every extracted file, in archive order; they live as long as this object.
    const std::vector<std::filesystem::path>& Extracted() const { return extracted_; }
    // The private folder (empty when none could be made).
    const std::filesystem::path& Folder() const;
    // What went wrong, one message per problem (unreadable archive, skipped
    // members, ...); empty when everything matching was extracted.
    const std::vector<std::string>& Errors() const { return errors_; }

private:
    void Extract(const std::filesystem::path& archivePath, const Options& options);
    // False when the archive cannot be read any further.
    bool ExtractMember(archive* reader, archive_entry* entry, const Options& options);
    bool MakeFolder(const Options& options);

    std::string pattern_;
    std::unique_ptr<TempFolder> folder_;  // made when the first member is written
    std::vector<std::filesystem::path> extracted_;
    std::size_t next_ = 0;
    std::vector<std::string> errors_;
};
