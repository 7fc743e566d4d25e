/*
 * Packs small archives into one temporary folder, lets CARC extract the members that match a
 * pattern into a folder of its own below a second one, and compares names, contents and errors
 * with what was packed. The constructor does the extracting, so results are checked right after
 * it. The extractor's folder goes away with the object, which is why many tests keep it in an
 * inner scope and look for leftovers once that scope has closed.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive_maker.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Sorted because a directory is walked in no fixed order. A folder that cannot be opened gives an
// empty list instead of an exception, so an empty result does not prove that the folder exists.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        names.push_back(fs::relative(e.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the order it is given, so comparing its result also checks the order in which members were
// extracted.
std::vector<std::string> BaseNames(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(p.filename().string());
    return names;
}

// Extraction happens inside `temp` so a test can see everything it writes.
class Archive : public ::testing::Test {
protected:
    // Every matching member, to see which ones an archive yields.
    CARC::Options Options() const { return {temp.Path(), CARC::kMaxMemberBytes, 100}; }

    TempDir dir;   // the archives
    TempDir temp;  // the extractor's parent folder
};

TEST_F(Archive, ExtractsMatchingMembersOfEveryFormatByBaseName) {
    // Two members match "*.nsf", one of them only without regard to case, and both lie in folders
    // that must not show up in the result.
    const std::vector<Member> members = {
        {"docs/readme.txt", "text"},
        {"music/deep/Song.NSF", "NESM song"},
        {"other.nsf", "NESM other"},
        {"music/", "", Member::Directory},
    };
    struct Case {
        std::string file;
        ArchiveKind kind;
    };
    const std::vector<Case> cases = {{"pack.zip", ArchiveKind::Zip},
                                     {"pack.7z", ArchiveKind::SevenZip},
                                     {"pack.tar", ArchiveKind::Tar},
                                     {"pack.tar.gz", ArchiveKind::TarGz}};
    for (const Case& c : cases) {
        WriteArchive(dir / c.file, c.kind, members);
        fs::path folder;
        {
            CARC arc("*.nsf", dir / c.file, Options());
            EXPECT_TRUE(arc.Errors().empty())
                << c.file << ": " << (arc.Errors().empty() ? "" : arc.Errors()[0]);
            EXPECT_EQ(BaseNames(arc.Extracted()), (std::vector<std::string>{"Song.NSF", "other.nsf"}))
                << c.file;
            folder = arc.Folder();
            EXPECT_EQ(folder.parent_path(), temp.Path());
            // The sorted listing equals the archive's order here only because a capital S sorts
            // before a small o.
            EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"Song.NSF", "other.nsf"})) << c.file;
            std::string path;
            ASSERT_TRUE(arc.FindExtracted(path)) << c.file;
            EXPECT_EQ(ReadText(path), "NESM song") << c.file;
            // FindExtracted moves on with each call: the second call gives the second file, and
            // the third has nothing left and returns false.
            ASSERT_TRUE(arc.FindExtracted(path));
            EXPECT_EQ(ReadText(path), "NESM other");
            EXPECT_FALSE(arc.FindExtracted(path));
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "private";
        }
        // `folder` is a copy of the path, so it can still be asked about after the extractor is
        // gone.
        EXPECT_FALSE(fs::exists(folder)) << c.file;
        EXPECT_TRUE(NamesIn(temp.Path()).empty()) << c.file << ": nothing is left behind";
    }
}

TEST_F(Archive, ReadsHandMadeLhaArchives) {
    WriteBytes(dir / "pack.lzh", LhaStored({{"readme.txt", "text"}, {"SONG.NSF", "NESM lha"}}));
    CARC arc("*.nsf", dir / "pack.lzh", Options());
    // The count can be wrong without any error being reported, so the message looks before it
    // takes the first one.
    ASSERT_EQ(arc.Extracted().size(), 1u) << (arc.Errors().empty() ? "" : arc.Errors()[0]);
    EXPECT_EQ(arc.Extracted()[0].filename(), "SONG.NSF");
    EXPECT_EQ(ReadText(arc.Extracted()[0]), "NESM lha");
}

// Japanese Windows archivers write names in CP932; with a UTF-8 locale they
// come out as UTF-8 file names.
TEST_F(Archive, DecodesCp932MemberNames) {
    // Only the character type category is needed, as it decides the encoding that names are
    // converted to. The check for a null result comes before the thread's locale is touched, so
    // skipping leaves nothing to undo.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
    const locale_t previous = uselocale(utf8);
    // "曲.nsf" in CP932; 0x5C is the second byte of "ソ" and no folder separator.
    WriteBytes(dir / "jp.lzh", LhaStored({{"\x8B\xC8.nsf", "NESM kyoku"}, {"\x83\x5C.nsf", "NESM so"}}));
    {
        CARC arc("*.NSF", dir / "jp.lzh", Options());
        EXPECT_EQ(BaseNames(arc.Extracted()), (std::vector<std::string>{"曲.nsf", "ソ.nsf"}));
    }
    // The old locale goes back in before the new one is freed, since a locale must not be freed
    // while a thread uses it. uselocale changes the calling thread only.
    uselocale(previous);
    freelocale(utf8);
}

TEST_F(Archive, HostileMembersWriteNothingOutsideThePrivateFolder) {
    // Each name is cut down to its last part, with the backslash counting as a separator too.
    // "../evil.nsf" therefore becomes evil.nsf and takes that name before the last member, which
    // is really called so. The symbolic links match the pattern as well but must leave no file.
    const std::vector<Member> members = {
        {"../evil.nsf", "NESM dotdot"},
        {"/tmp/absolute.nsf", "NESM absolute"},
        {"a/../../deep.nsf", "NESM deep"},
        {"..\\windows.nsf", "NESM backslash"},
        {"link.nsf", "", Member::Symlink, "/etc/passwd"},
        {"up.nsf", "", Member::Symlink, ".."},
        {"..", "", Member::Directory},
        {"evil.nsf", "NESM second of the name"},
    };
    std::vector<std::pair<std::string, ArchiveKind>> cases = {{"evil.tar", ArchiveKind::Tar},
                                                              {"evil.zip", ArchiveKind::Zip}};
    for (const auto& [file, kind] : cases) {
        WriteArchive(dir / file, kind, members);
        fs::path folder;
        {
            CARC arc("*.nsf", dir / file, Options());
            folder = arc.Folder();
            // Lists the parent folder and not just the private one, so a file written beside the
            // private folder would show up as an extra name.
            EXPECT_EQ(NamesIn(temp.Path()), (std::vector<std::string>{
                                                folder.filename().string(),
                                                folder.filename().string() + "/absolute.nsf",
                                                folder.filename().string() + "/deep.nsf",
                                                folder.filename().string() + "/evil.nsf",
                                                folder.filename().string() + "/windows.nsf",
                                            }))
                << file;
            EXPECT_EQ(ReadText(folder / "evil.nsf"), "NESM dotdot") << "the first of equal names wins";
            // symlink_status looks at the entry itself; a status that follows links would take a
            // link to a regular file for a regular file.
            for (const auto& p : arc.Extracted()) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
        }
        EXPECT_TRUE(NamesIn(temp.Path()).empty()) << file;
    }
    // This is where "../evil.nsf" would land if it were resolved against the folder of the
    // archive.
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "evil.nsf"));
}

TEST_F(Archive, DevicesAndHardLinksAreNeverCreated) {
    WriteArchive(dir / "dev.tar", ArchiveKind::Tar,
                 {{"ok.nsf", "NESM"},
                  {"dev.nsf", "", Member::CharDevice},
                  {"hard.nsf", "", Member::Hardlink, "ok.nsf"}});
    CARC arc("*.nsf", dir / "dev.tar", Options());
    EXPECT_EQ(BaseNames(arc.Extracted()), (std::vector<std::string>{"ok.nsf"}));
    EXPECT_EQ(NamesIn(arc.Folder()), (std::vector<std::string>{"ok.nsf"}));
    // Both skipped names match the pattern, so there is one error for the device and one for the
    // hard link, although the link points to a member that was extracted.
    EXPECT_EQ(arc.Errors().size(), 2u) << "skipped members are reported";
}

TEST_F(Archive, RefusesMembersLargerThanTheLimit) {
    const std::string big(5000, 'x');
    // Only the limit for one member is set, the remaining options keep their defaults. The 5000
    // bytes of big.nsf are over 4096, the 4 bytes of fits.nsf are not.
    const CARC::Options small{temp.Path(), 4096};
    // A tar member declares its size up front.
    WriteArchive(dir / "big.tar", ArchiveKind::Tar, {{"big.nsf", big}, {"fits.nsf", "NESM"}});
    // A zip member streamed without a central directory only shows its size at its end.
    WriteArchive(dir / "stream.zip", ArchiveKind::Zip, {{"big.nsf", big, Member::File, "", false}});
    std::string zip = ReadText(dir / "stream.zip");
    // Cuts the file at the signature that opens the central directory, so only the local entry is
    // left, and its size comes after the data.
    zip.resize(zip.find("PK\x01\x02"));
    WriteText(dir / "stream.zip", zip);

    for (const char* file : {"big.tar", "stream.zip"}) {
        CARC arc("*.nsf", dir / file, small);
        // The tar may still yield fits.nsf, so the check is for the one name and not for an empty
        // list.
        for (const auto& p : arc.Extracted()) EXPECT_NE(p.filename(), "big.nsf") << file;
        EXPECT_FALSE(fs::exists(arc.Folder() / "big.nsf")) << file;
        ASSERT_FALSE(arc.Errors().empty()) << file;
        EXPECT_NE(arc.Errors()[0].find("larger than 4096"), std::string::npos) << arc.Errors()[0];
    }
    EXPECT_EQ(CARC::kMaxMemberBytes, kMaxNsfFileBytes) << "the largest NSF file the player reads";
}

TEST_F(Archive, WritesOnlyTheFirstMatchAndNeverMoreThanTheTotalCap) {
    std::vector<Member> members;
    for (int i = 0; i < 20; ++i)
        members.push_back({"song" + std::to_string(i) + ".nsf", std::string(3000, 'x')});
    WriteArchive(dir / "many.zip", ArchiveKind::Zip, members);
    {
        // With the default options one match is enough: the other 19 are left alone, and that is
        // not an error.
        CARC arc("*.nsf", dir / "many.zip", {temp.Path()});
        EXPECT_EQ(BaseNames(arc.Extracted()), (std::vector<std::string>{"song0.nsf"}));
        EXPECT_EQ(NamesIn(arc.Folder()), (std::vector<std::string>{"song0.nsf"}));
        EXPECT_TRUE(arc.Errors().empty());
    }
    {
        // Up to 100 files of 4096 bytes each are allowed, but only 10000 bytes in all. Three
        // members make 9000, a fourth would make 12000, so extraction ends there with a single
        // error and not one for each member left out.
        CARC arc("*.nsf", dir / "many.zip", {temp.Path(), 4096, 100, 10000});
        EXPECT_EQ(arc.Extracted().size(), 3u);
        EXPECT_EQ(NamesIn(arc.Folder()).size(), 3u);
        ASSERT_EQ(arc.Errors().size(), 1u);
        EXPECT_NE(arc.Errors()[0].find("more than 10000 bytes"), std::string::npos) << arc.Errors()[0];
    }
}

TEST_F(Archive, ReadsFromMemoryAsFromAFile) {
    // A 7z archive keeps its directory at the end, so the reader has to be able to jump within the
    // memory block and not just read it forwards.
    WriteArchive(dir / "pack.7z", ArchiveKind::SevenZip, {{"a.txt", "text"}, {"b.nsf", "NESM b"}});
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / "pack.7z");
    CARC arc("*.nsf", bytes, "pack.7z", Options());
    ASSERT_EQ(arc.Extracted().size(), 1u);
    EXPECT_EQ(ReadText(arc.Extracted()[0]), "NESM b");
}

TEST_F(Archive, BrokenOrMissingArchivesGiveAnErrorAndNoFiles) {
    WriteArchive(dir / "good.zip", ArchiveKind::Zip,
                 {{"a.nsf", std::string(3000, 'a')}, {"b.nsf", "NESM b"}});
    const std::string good = ReadText(dir / "good.zip");
    WriteText(dir / "cut.zip", good.substr(0, good.size() / 2));
    std::string flipped = good;
    // The first 40 bytes stay as they are, so the file still begins like a zip and the damage is
    // met further in. An XOR with a value other than 0 changes every byte it touches.
    for (std::size_t i = 40; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    WriteText(dir / "flipped.zip", flipped);
    WriteText(dir / "text.zip", "this is no archive at all\n");
    WriteBytes(dir / "lha.lzh", {0x16, 0x00, '-', 'l', 'h', '5', '-', 0xFF, 0xFF, 0xFF, 0x7F});
    fs::create_directory(dir / "folder.zip");
    ASSERT_EQ(mkfifo((dir / "fifo.zip").c_str(), 0600), 0);  // would be waited on for ever

    for (const char* file :
         {"cut.zip", "flipped.zip", "text.zip", "lha.lzh", "folder.zip", "missing.zip", "fifo.zip"}) {
        CARC arc("*.nsf", dir / file, Options());
        EXPECT_FALSE(arc.Errors().empty()) << file;
        for (const auto& e : arc.Errors()) EXPECT_FALSE(e.empty()) << file;
        // A damaged archive may give up a member before it fails, so the loop asks only that
        // whatever is handed out is a regular file.
        std::string path;
        while (arc.FindExtracted(path)) EXPECT_TRUE(fs::is_regular_file(path)) << file;
    }
    // Each extractor ended with its turn of the loop, so even the ones that failed must have
    // removed their folders.
    EXPECT_TRUE(NamesIn(temp.Path()).empty());
}

TEST_F(Archive, UsesTheSystemTemporaryFolderByDefault) {
    WriteArchive(dir / "pack.zip", ArchiveKind::Zip, {{"a.nsf", "NESM"}});
    fs::path folder;
    {
        CARC arc("*.NSF", dir / "pack.zip");
        // Both extractors are alive at once on the same archive, so a folder name derived from the
        // archive alone would collide.
        CARC other("*.NSF", dir / "pack.zip");
        ASSERT_EQ(arc.Extracted().size(), 1u);
        folder = arc.Folder();
        EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
        EXPECT_TRUE(folder.filename().string().starts_with("sorvel-arc-"));
        EXPECT_NE(other.Folder(), folder) << "every extractor has a fresh folder of its own";
    }
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
