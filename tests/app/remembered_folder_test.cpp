/*
 * Checks which folder counts as the current one after something is opened, and that it reaches the
 * settings. During a run the tests look at the process's working directory; after
 * session.Shutdown() they read CURRENT_PATH back from sorvel.ini, so the shutdown has to come
 * before the read. Files are opened through the window's open call or a synthetic drop, from
 * folders made under the test's temporary home.
 */
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "app/app_fixture.h"
#include "app/texts.h"
#include "base/profile.h"
#include "platform/archive_maker.h"

namespace {

namespace fs = std::filesystem;

class RememberedFolder : public AppTest {
protected:
    // Both events are delivered synchronously, so the mime data on the stack outlives them and
    // callers can check the player as soon as this returns.
    void Drop(const fs::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
    }
    // A folder of its own under the test's temporary folder, holding a copy of the fixture.
    fs::path Folder(const std::string& name) {
        const fs::path folder = home / name;
        fs::create_directories(folder);
        // copy_file() throws when the target exists, so a folder name can be used once per test.
        fs::copy_file(FixturePath("song_select.nsf"), folder / "tune.nsf");
        return folder;
    }
    // Compares the folders themselves and not their spelling, so a symbolic link in the temporary
    // path makes no difference.
    static bool Here(const fs::path& folder) { return fs::equivalent(fs::current_path(), folder); }
};

TEST_F(RememberedFolder, ADroppedFilesFolderIsWrittenAsCurrentPathAtExit) {
    const fs::path b = Folder("B");
    Drop(b / "tune.nsf");
    ASSERT_TRUE(player().IsLoaded());
    session.Shutdown();
    const ProfileFile ini(home / "sorvel.ini");
    EXPECT_TRUE(fs::equivalent(ini.GetString("Path", "CURRENT_PATH", ""), b));
}

TEST_F(RememberedFolder, AnArchiveOnTheCommandLineLeavesItsOwnFolderAtExit) {
    const fs::path c = Folder("C");
    WriteArchive(c / "pack.zip", ArchiveKind::Zip, {{"tune.nsf", ReadText(FixturePath("song_select.nsf"))}});
    ASSERT_TRUE(window->OpenFile(QString::fromStdString((c / "pack.zip").string())));  // as main() does
    ASSERT_TRUE(player().IsLoaded());
    session.Shutdown();
    const ProfileFile ini(home / "sorvel.ini");
    EXPECT_TRUE(fs::equivalent(ini.GetString("Path", "CURRENT_PATH", ""), c)) << "not the extraction folder";
}

// The steps build on each other: the folder goes from A to C to D, so a step that moved nothing
// would still show the folder of the step before.
TEST_F(RememberedFolder, EveryWayInMovesItToWhatOpenedAndAFailureMovesNothing) {
    const fs::path a = Folder("A");
    ASSERT_TRUE(window->OpenFile(QString::fromStdString((a / "tune.nsf").string())));
    EXPECT_TRUE(Here(a));

    // An archive: its own folder, not the one it was unpacked into.
    const fs::path c = Folder("C");
    WriteArchive(c / "pack.zip", ArchiveKind::Zip, {{"tune.nsf", ReadText(FixturePath("song_select.nsf"))}});
    Drop(c / "pack.zip");
    EXPECT_TRUE(Here(c));

    // A list naming an archive elsewhere: the list's folder.
    const fs::path d = Folder("D");
    // Three folders could be taken here: D with the list, C with the archive, and the one the tune
    // is unpacked into. D must win.
    WriteText(d / "list.m3u", (c / "pack.zip").string() + "::NSF,1\n");
    ASSERT_TRUE(window->OpenFile(QString::fromStdString((d / "list.m3u").string())));
    EXPECT_EQ(player().Path().find(c.string()), std::string::npos) << "played from the extraction folder";
    EXPECT_TRUE(Here(d));

    const fs::path e = Folder("E");
    WriteText(e / "notes.txt", "not a tune");
    // One file is missing and the other exists but is no tune. Both lie in E while the current
    // folder is D, so a move made before the load had succeeded would show.
    for (const fs::path& failing : {e / "missing.nsf", e / "notes.txt"}) {
        EXPECT_FALSE(window->OpenFile(QString::fromStdString(failing.string())));
        EXPECT_TRUE(Here(d)) << failing;
    }
}

// Two entries are expected out of four files: the text file is skipped, the subfolder is not
// searched, and the extension counts in capitals too. Numbers in names are ordered by value, so "2
// Banked" comes before "10 Select", which a plain text comparison would put first.
TEST_F(RememberedFolder, ADroppedFolderPlaysItsNsfFilesInNameOrderAndIsRememberedItself) {
    const fs::path music = home / "music";
    fs::create_directories(music / "sub");
    fs::copy_file(FixturePath("song_select.nsfe"), music / "10 Select.NSFE");
    fs::copy_file(FixturePath("banked.nsf"), music / "2 Banked.nsf");
    fs::copy_file(FixturePath("song_select.nsf"), music / "sub" / "1 Deeper.nsf");
    WriteText(music / "1 notes.txt", "not a tune");
    Drop(music);
    EXPECT_TRUE(playlist().IsList());
    ASSERT_EQ(playlist().Entries().size(), 2u);
    EXPECT_EQ(playlist().Entries()[1].path, "10 Select.NSFE");
    EXPECT_TRUE(player().IsLoaded());
    EXPECT_TRUE(fs::equivalent(player().Path(), music / "2 Banked.nsf"));
    EXPECT_EQ(player().GetSong(), 1);
    EXPECT_EQ(window->Text(MainWindow::kTitle), QString::fromStdString(player().Metadata().DisplayTitle(1)));
    window->RunCommand(cmd::kNextSong);
    EXPECT_TRUE(fs::equivalent(player().Path(), music / "10 Select.NSFE"));
    EXPECT_TRUE(Here(music)) << "the folder itself, not the one holding it";
    session.Shutdown();
    const ProfileFile ini(home / "sorvel.ini");
    EXPECT_TRUE(fs::equivalent(ini.GetString("Path", "CURRENT_PATH", ""), music));
}

// The start-up folder comes from the settings; a recording must not go back to it.
class RememberedFolderFromSettings : public RememberedFolder {
protected:
    void SetUp() override {
        fs::create_directories(home / "S");
        // The settings have to be in place before the base SetUp() starts the program on them, or
        // S would not be the start-up folder.
        WriteText(home / "sorvel.ini", "[Path]\nCURRENT_PATH=" + (home / "S").string() + "\n");
        RememberedFolder::SetUp();
    }
};

TEST_F(RememberedFolderFromSettings, ARecordingLeavesItWhereTheLastOpenPutIt) {
    EXPECT_TRUE(Here(home / "S"));
    const fs::path a = Folder("A");
    ASSERT_TRUE(window->OpenFile(QString::fromStdString((a / "tune.nsf").string())));
    // Closes the modal dialog that the command opens, so RunCommand returns. The folder must then
    // still be A and not the start-up folder S.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    window->RunCommand(cmd::kRecord);
    EXPECT_TRUE(Here(a));
}

}  // namespace
