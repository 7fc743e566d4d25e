// Extracts arbitrary bytes as an archive of any format libarchive reads:
// nothing may crash or hang, nothing is written outside the extractor's own
// folder, no member beyond the cap is kept, and the folder goes with it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "base/temp_folder.h"
#include "platform/archive.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempFolder parent("sorvel-fuzz");
    CARC::Options options{parent.Path()};
    options.maxMembers = 4;
    options.maxMemberBytes = 1 << 16;
    options.maxTotalBytes = 1 << 18;
    std::filesystem::path folder;
    {
        CARC archive("*.nsf", std::span(data, size), "fuzz.zip", options);
        folder = archive.Folder();
        Check(archive.Extracted().size() <= options.maxMembers);
        for (const auto& file : archive.Extracted()) {
            Check(file.parent_path() == folder);
            Check(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
            Check(std::filesystem::file_size(file) <= options.maxMemberBytes);
        }
    }
    Check(folder.empty() || !std::filesystem::exists(folder));
    Check(std::filesystem::is_empty(parent.Path()));
    return 0;
}
