/*
 * Checks three helpers that work on names alone, so none of the paths has to exist: one tells the
 * kind of file from its extension, one swaps an archive's extension for an entry's type, and one
 * builds the pattern for the members to extract.
 */
#include "playlist/file_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FileType, ComesFromTheFileNamesOwnExtensionInAnyCase) {
    struct Case {
        std::string path;
        FileType type;
    };
    // A name that is nothing but a dot and letters, like .m3u, has no extension. A .gz counts as
    // an archive only behind .tar, so song.gz is a single file.
    const std::vector<Case> cases = {
        {"/home/u/my.music/list.m3u", FileType::M3u},  // a dot in a folder name does not count
        {"/home/u/List.M3u", FileType::M3u},
        {"LIST.M3U", FileType::M3u},
        {"C:\\my.music\\list.m3u", FileType::M3u},
        {"/a/b/radio.PlS", FileType::Pls},
        {"/a/b/song.nsf", FileType::Single},
        {"/a/my.m3u/song.nsf", FileType::Single},
        {"/a/b/song", FileType::Single},
        {"/a/b/.m3u", FileType::Single},
        {"/a/b/list.m3u.bak", FileType::Single},
        {"pack.zip", FileType::Archive},
        {"PACK.ZIP", FileType::Archive},
        {"/x/Pack.Lzh", FileType::Archive},
        {"/x/pack.lha", FileType::Archive},
        {"/x/pack.rar", FileType::Archive},
        {"/x/pack.cab", FileType::Archive},
        {"/x/pack.7z", FileType::Archive},
        {"/x/pack.tar", FileType::Archive},
        {"/x/pack.tar.gz", FileType::Archive},
        {"/x/pack.TAR.XZ", FileType::Archive},
        {"/x/pack.tgz", FileType::Archive},
        {"/x/song.gz", FileType::Single},
        {"/my.zip/song.nsf", FileType::Single},
    };
    for (const Case& c : cases) EXPECT_EQ(TypeOfPath(c.path), c.type) << c.path;
}

TEST(FileType, AMissingArchiveIsLookedForUnderTheEntrysType) {
    // A double extension such as .tar.gz goes as a whole, while my.pack.lzh loses only its last
    // part.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/m/pack.zip", "/m/pack.NSF"},        {"/m/PACK.ZIP", "/m/PACK.NSF"},
        {"/m/my.pack.lzh", "/m/my.pack.NSF"},  {"/m.d/pack.tar.gz", "/m.d/pack.NSF"},
        {"music\\pack.7z", "music\\pack.NSF"},
    };
    for (const auto& [archive, expected] : cases)
        EXPECT_EQ(ReplaceArchiveExtension(archive, "NSF"), expected);
}

TEST(FileType, NsfArchiveMembersIncludeNsfe) {
    EXPECT_EQ(MemberPattern("NSF"), "*.NSF;*.NSFE");
    // The added letter is a capital E whatever the case of the type, so nsf gives nsfE.
    EXPECT_EQ(MemberPattern("nsf"), "*.nsf;*.nsfE");
    EXPECT_EQ(MemberPattern("NSFE"), "*.NSFE");
    EXPECT_EQ(MemberPattern("TXT"), "*.TXT");
}

}  // namespace
