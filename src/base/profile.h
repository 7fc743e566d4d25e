#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One key's new value, for writing many keys at once.
struct ProfileWrite {
    std::string section;
    std::string key;
    std::string value;
};

// An INI file read and written the way the classic profile functions do:
// section and key names match case-insensitively, a missing file or key
// gives the default, and a write changes only the one line it needs (the
// key's value in place, a new key at the end of its section, or a new
// section at the end of the file), keeping every other line as it was.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path path);

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Leading digits with an optional sign; a missing key or any other text gives the fallback.
    int GetInt(std::string_view section, std::string_view key, int fallback) const;

    // Returns false when the file could not be written; the old file is then untouched.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // The writes in order, as that many WriteString calls would make them,
    // with the file replaced once.
    bool WriteAll(std::span<const ProfileWrite> writes);

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The integer rule on its own: "  -12abc" gives -12, "abc" gives nothing.
std::optional<int> ParseProfileInt(std::string_view text);
