#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/temp_folder.h"
#include "playlist/archive_extractor.h"
#include "playlist/file_type.h"
#include "playlist/wildcard.h"
#include "support/test_support.h"

// A member of a fake archive: its path inside the archive and its bytes.
struct FakeMember {
    std::string name;
    std::string content;
};

// Archives without an archive library, for the core's tests: Write puts a
// stand-in file where the archive goes and keeps its members; Extract writes
// the first member whose base name matches into a folder of its own, as the
// real extractor does.
class FakeArchives final : public ArchiveExtractor {
public:
    void Write(const std::filesystem::path& archive, std::vector<FakeMember> members) {
        WriteText(archive, "a stand-in for an archive");
        archives_[Key(archive)] = std::move(members);
    }

    std::unique_ptr<ExtractedMembers> Extract(const std::string& pattern,
                                              const std::filesystem::path& archive) override {
        auto out = std::make_unique<Extraction>();
        const auto found = archives_.find(Key(archive));
        if (found == archives_.end()) {
            out->errors.push_back(archive.filename().string() + ": unreadable archive data");
            return out;
        }
        for (const FakeMember& member : found->second) {
            const std::string base(BaseName(member.name));
            if (!MatchesWildcard(pattern, base)) continue;
            out->files.push_back(out->folder.Path() / base);
            WriteText(out->files.back(), member.content);
            break;
        }
        return out;
    }

private:
    struct Extraction final : ExtractedMembers {
        const std::vector<std::filesystem::path>& Extracted() const override { return files; }
        const std::vector<std::string>& Errors() const override { return errors; }
        TempFolder folder{"sorvel-fake-arc"};
        std::vector<std::filesystem::path> files;
        std::vector<std::string> errors;
    };

    static std::string Key(const std::filesystem::path& path) {
        return std::filesystem::weakly_canonical(path).string();
    }

    std::map<std::string, std::vector<FakeMember>> archives_;
};
