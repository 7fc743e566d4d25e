#pragma once

#include <memory>
#include <string>

class ExtractedMembers;

// The NSF file a command-line argument stands for: the file itself, the
// bundled demo tune for "demo", or an archive's first NSF member, extracted
// for as long as this object lives.
class NsfSource {
public:
    explicit NsfSource(const std::string& argument);
    ~NsfSource();
    NsfSource(const NsfSource&) = delete;
    NsfSource& operator=(const NsfSource&) = delete;

    // Empty when an archive holds no NSF file.
    const std::string& Path() const { return path_; }
    // The file the argument names (the archive itself for a member).
    const std::string& Given() const { return given_; }
    const std::string& Error() const { return error_; }
    // The file in the user's words, for messages: never the temporary copy.
    std::string Describe() const;

private:
    std::unique_ptr<ExtractedMembers> archive_;
    std::string given_;
    std::string path_;
    std::string error_;
};

// "demo" names the bundled demo tune when no such file exists.
std::string ResolveDemo(const std::string& path);
