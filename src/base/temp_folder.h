#pragma once

#include <filesystem>
#include <string>

// A fresh folder made with mkdtemp (only its owner can enter it, and its name
// cannot be guessed), removed with everything in it when the object goes.
class TempFolder {
public:
    // `parent` empty: the system's temporary folder. On failure Path() is
    // empty and Error() says why.
    explicit TempFolder(const std::string& prefix, const std::filesystem::path& parent = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    bool Ok() const { return !path_.empty(); }
    const std::string& Error() const { return error_; }

private:
    std::filesystem::path path_;
    std::string error_;
};
