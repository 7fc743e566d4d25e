// Real key presses (XTest, through xdotool) on a real X server, with or
// without a window manager: what a user's keyboard does, menus and focus
// included.
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/app_fixture.h"
#include "app/memory_dump_window.h"
#include "app/sound_settings_dialog.h"
#include "app/texts.h"
#include "app/waveform_window.h"
#include "base/profile.h"
#include "xvfb/x_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPatience = 5000;  // ms for the X server and Qt to pass an event on

class RealWindow : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf"))));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    static void Key(const char* key) { ASSERT_TRUE(XdoTool(std::string("key ") + key)); }
    static void ClickAt(QPoint global) {
        ASSERT_TRUE(XdoTool("mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) +
                            " click 1"));
    }
    // Opens a menu of the menu bar with a real click.
    QMenu* OpenMenu(int index) {
        QAction* action = window->menuBar()->actions().at(index);
        ClickAt(window->menuBar()->mapToGlobal(window->menuBar()->actionGeometry(action).center()));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activePopupWidget() == action->menu(); }, kPatience));
        return action->menu();
    }
    QString Song() const { return window->Text(MainWindow::kSong); }

    ChannelChecks channels{};
    int waveforms = 0;
};

TEST_F(RealWindow, EscAndArrowsInAnOpenMenuNeitherQuitNorStepTheSong) {
    QMenu* play = OpenMenu(1);  // 演奏
    ASSERT_NE(play, nullptr);
    Key("Down");
    EXPECT_TRUE(QTest::qWaitFor([&] { return play->activeAction() != nullptr; }, kPatience));
    Key("Up");
    Key("Escape");
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, kPatience));
    EXPECT_FALSE(window->Closed());
    EXPECT_EQ(Song(), "2/5");

    // Right moves on to the next menu of the bar, Left back, Esc closes the menu.
    play = OpenMenu(1);
    Key("Right");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != play; }, kPatience));
    Key("Left");
    Key("Escape");
    Key("Escape");  // the menu bar, still in keyboard mode, lets go
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QApplication::activePopupWidget() == nullptr &&
                   window->menuBar()->activeAction() == nullptr;
        },
        kPatience));
    EXPECT_FALSE(window->Closed());
    EXPECT_EQ(Song(), "2/5");

    // With every menu gone the keys are the program's again.
    Key("Right");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Song() == "3/5"; }, kPatience));
    Key("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Closed(); }, kPatience));
}

TEST_F(RealWindow, EscInEachModelessWindowClosesOnlyThatWindow) {
    for (const int command : {cmd::kSettings, cmd::kMemoryDump, cmd::kWaveform}) {
        window->RunCommand(command);
        QPointer<QWidget> opened = QApplication::activeWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                opened = QApplication::activeWindow();
                return opened != nullptr && opened != window.get();
            },
            kPatience))
            << command;
        Key("Escape");
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull() || !opened->isVisible(); }, kPatience))
            << command;
        EXPECT_FALSE(window->Closed()) << command;
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
}

TEST_F(RealWindow, TypingIntoTheAddressBoxNeverTogglesMute) {
    window->RunCommand(cmd::kMemoryDump);
    auto* dump = window->findChild<MemoryDumpWindow*>();
    ASSERT_NE(dump, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dump));
    QLineEdit* box = dump->AddressBox();
    ClickAt(box->mapToGlobal(box->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box; }, kPatience));
    ASSERT_TRUE(XdoTool("type --delay 20 C000"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() == "C000"; }, kPatience))
        << box->text().toStdString();
    EXPECT_FALSE(window->Action(cmd::kMute)->isChecked());
    EXPECT_EQ(dump->Lines().value(1).left(7), "[C000]:");
    Key("Escape");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->findChild<MemoryDumpWindow*>() == nullptr; }, kPatience));
    EXPECT_FALSE(window->Closed());
}

// The program itself, started with a file on its command line.
class RealProgram : public ::testing::Test {
protected:
    void Start(const fs::path& file) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SORVEL_HOME", QString::fromStdString(home.Path().string()));
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");  // Qt's and fontconfig's, not ours
        sorvel.setProcessEnvironment(env);
        sorvel.setWorkingDirectory("/");
        sorvel.start(SORVEL_APP_PATH, {QString::fromStdString(file.string())});
        ASSERT_TRUE(sorvel.waitForStarted());
    }
    // How many of its windows are up with the main window's caption (a
    // message box carries it too).
    int CaptionedWindows() const {
        const std::string ids =
            XdoToolOutput("search --onlyvisible --pid " + std::to_string(sorvel.processId()) +
                          " --name '^Sorvel Ver 0.1$'");
        return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
    }
    // Its window may still be on its way (mapped, remapped): focus it once it stays.
    void FocusMainWindow() {
        bool focused = false;
        for (int attempt = 0; attempt < 50 && !focused; ++attempt) {
            focused = XdoTool("search --sync --onlyvisible --pid " + std::to_string(sorvel.processId()) +
                              " --name '^Sorvel Ver 0.1$' windowfocus --sync");
            if (!focused) QTest::qWait(100);
        }
        ASSERT_TRUE(focused);
    }
    void ExpectNormalExit() {
        ASSERT_TRUE(sorvel.waitForFinished(20000)) << "Esc did not end the program";
        EXPECT_EQ(sorvel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sorvel.exitCode(), 0);
    }
    std::string CurrentPath() const {
        return ProfileFile(home / "sorvel.ini").GetString("Path", "CURRENT_PATH", "");
    }

    TempDir home;
    QProcess sorvel;
};

TEST_F(RealProgram, EscQuitsAndTheFolderOfTheCommandLineFileIsRemembered) {
    fs::create_directories(home / "A");
    fs::copy_file(FixturePath("song_select.nsf"), home / "A" / "tune.nsf");
    Start(home / "A" / "tune.nsf");
    FocusMainWindow();
    ASSERT_TRUE(XdoTool("key Escape"));
    ExpectNormalExit();
    EXPECT_EQ(CurrentPath(), (home / "A").string());
}

TEST_F(RealProgram, AnUnopenableCommandLineFileIsToldInABoxThatEscDismisses) {
    fs::create_directories(home / "B");
    Start(home / "B" / "missing.nsf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CaptionedWindows() == 2; }, kPatience)) << "no message box";
    ASSERT_TRUE(XdoTool("key Escape"));  // the box has the focus
    EXPECT_TRUE(QTest::qWaitFor([&] { return CaptionedWindows() == 1; }, kPatience));
    EXPECT_EQ(sorvel.state(), QProcess::Running) << "Esc in the box ended the program";
    FocusMainWindow();
    ASSERT_TRUE(XdoTool("key Escape"));
    ExpectNormalExit();
    EXPECT_NE(CurrentPath(), (home / "B").string()) << "a failed open moves nothing";
}

}  // namespace
