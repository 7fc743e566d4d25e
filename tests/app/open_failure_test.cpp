/*
 * Sends paths that cannot be opened through the window's open call, a synthetic drop and the file
 * dialog, and checks that one message box names the file and the reason. The fixture first brings
 * a song to a known number and time. After an attempt the boxes are read and closed, then path,
 * song number, displayed time and playing state are compared with that known point. The cases
 * share one window and one running song, so a case that disturbed it would also spoil those after
 * it.
 */
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>

#include "app/app_fixture.h"
#include "app/texts.h"

namespace {

namespace fs = std::filesystem;

class OpenFailure : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf"))));
        window->RunCommand(cmd::kNextSong);
        // 75000 ms is 75 s, shown as 01:15. A time other than zero matters here: a failed open
        // that restarted the song would bring the display back to 00:00.
        clock.Advance(75000);
        window->RefreshDisplay();
        ASSERT_EQ(window->Text(MainWindow::kTime), "01:15");
        WriteText(home / "notes.txt", "not a tune");
        std::vector<std::uint8_t> broken = ReadBytes(FixturePath("song_select.nsfe"));
        // Only the tail is cut, so the start of the file still identifies it. That is why the
        // expected reason is a damaged file and not "not an NSF file", as for notes.txt.
        broken.resize(broken.size() - 9);  // into the DATA chunk
        WriteBytes(home / "broken.nsfe", broken);
        fs::create_directories(home / "folder");
    }
    void Drop(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // Qt hands a drop to the widget that accepted the preceding enter event, so the enter has
        // to be sent first.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
    }
    void Choose(const QString& path) {
        // Queued before the command runs, because the dialog's modal loop holds RunCommand until
        // it is closed. The zero timer fires inside that loop.
        QTimer::singleShot(0, [path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(path);
            // accept() is a protected slot of QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window->RunCommand(cmd::kOpen);
    }
    // The message boxes shown, closed once read.
    QStringList TakeMessages() {
        QStringList texts;
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            if (!box->isVisible()) continue;
            EXPECT_FALSE(box->isModal()) << "the song must keep its frames";
            texts << box->text();
            box->close();
        }
        // Carries out pending deleteLater() calls now, since no event loop runs between the cases
        // to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }
};

TEST_F(OpenFailure, EachWayInSaysWhyAndTheSongPlaysOnWithItsTime) {
    using Open = std::function<void(const QString&)>;
    const Open opened = [this](const QString& path) { window->OpenFile(path); };
    const Open dropped = [this](const QString& path) { Drop(path); };
    const Open chosen = [this](const QString& path) { Choose(path); };
    const struct {
        const char* way;
        Open open;
        std::string file;
        const char* reason;
    } cases[] = {
        {"command line", opened, "missing.nsf", "ファイルが見つかりません"},
        {"command line", opened, "folder", "フォルダにNSFファイルがありません"},
        {"drop", dropped, "folder", "フォルダにNSFファイルがありません"},
        {"drop", dropped, "notes.txt", "NSFファイルではありません"},
        {"drop", dropped, "missing.m3u", "ファイルが見つかりません"},
        {"dialog", chosen, "notes.txt", "NSFファイルではありません"},
        {"drop", dropped, "broken.nsfe", "NSFファイルが壊れています"},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromStdString((home / c.file).string());
        c.open(path);
        const QStringList messages = TakeMessages();
        // Must stop the test on a mismatch, because messages[0] is read next.
        ASSERT_EQ(messages.size(), 1) << c.way << " " << c.file;
        EXPECT_TRUE(messages[0].contains(QString::fromStdString(c.file))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason))) << messages[0].toStdString();
        EXPECT_EQ(player().Path(), FixturePath("song_select.nsf")) << c.way;
        EXPECT_TRUE(player().IsLoaded()) << c.way;
        EXPECT_EQ(player().GetSong(), 3) << c.way;
        window->RefreshDisplay();
        EXPECT_EQ(window->Text(MainWindow::kTime), "01:15") << c.way;
        EXPECT_EQ(playlist().GetState(), CPLAYLIST::State::Playing) << c.way;
    }
}

}  // namespace
