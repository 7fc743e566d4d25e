#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/temp_folder.h"
#include "core/nsf_file.h"
#include "playlist/archive_extractor.h"

struct archive;
struct archive_entry;
struct LibArchiveFunctions;

// Extracts the members of an archive whose base names match a pattern such
// as "*.NSF" (case-insensitive) into a private folder of its own, hands out
// their paths, and removes the folder and everything in it when destroyed.
// Any archive libarchive reads will do: zip, lzh/lha, rar, cab, 7z, tar.*, ...
// Only regular files are written, each under its base name alone and only
// once (the first of equal names wins); links, devices, encrypted members and
// members larger than the limit are skipped. Only what is used is written:
// by default the first matching member, and never more than a total cap, so
// that no archive can fill the disk.
class CARC final : public ExtractedMembers {
public:
    // The largest file any loader accepts: a member beyond it is no NSF file.
    static constexpr std::uint64_t kMaxMemberBytes = kMaxNsfFileBytes;
    // All that one archive may write, failed members included.
    static constexpr std::uint64_t kMaxTotalBytes = 4 * kMaxMemberBytes;

    struct Options {
        std::filesystem::path tempParent;  // where the private folder goes; empty: the system's
        std::uint64_t maxMemberBytes = kMaxMemberBytes;
        std::size_t maxMembers = 1;  // members extracted before reading stops
        std::uint64_t maxTotalBytes = kMaxTotalBytes;
    };

    CARC(std::string pattern, const std::filesystem::path& archivePath)
        : CARC(std::move(pattern), archivePath, Options{}) {}
    CARC(std::string pattern, const std::filesystem::path& archivePath, const Options& options);
    // Extracts from an archive held in memory; `name` stands for it in the errors.
    CARC(std::string pattern, std::span<const std::uint8_t> bytes, const std::string& name,
         const Options& options);
    ~CARC() override;
    CARC(const CARC&) = delete;
    CARC& operator=(const CARC&) = delete;

    // The next extracted file, in archive order; false after the last one.
    bool FindExtracted(std::string& path);

    // Every extracted file, in archive order; they live as long as this object.
    const std::vector<std::filesystem::path>& Extracted() const override { return extracted_; }
    // The private folder (empty when none could be made).
    const std::filesystem::path& Folder() const;
    const std::vector<std::string>& Errors() const override { return errors_; }

private:
    void Extract(const std::filesystem::path& archivePath, const Options& options);
    void ExtractFromMemory(std::span<const std::uint8_t> bytes, const std::string& name,
                           const Options& options);
    void ReadMembers(archive* reader, const std::string& name, const Options& options);
    // False when the archive cannot be read any further.
    bool ExtractMember(archive* reader, archive_entry* entry, const Options& options);
    bool MakeFolder(const Options& options);
    // Loads libarchive on first use; false, with the reason among the errors, when it cannot.
    bool LoadLibrary(const std::string& name);

    std::string pattern_;
    std::unique_ptr<LibArchiveFunctions> lib_;
    std::unique_ptr<TempFolder> folder_;  // made when the first member is written
    std::vector<std::filesystem::path> extracted_;
    std::size_t next_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::vector<std::string> errors_;
};
