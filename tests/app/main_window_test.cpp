/*
 * Drives the main window through its menu commands, keys, drops and dialogs, and reads the result
 * back from its labels, its actions and the player. Most tests open a fixture file first, then run
 * a command and compare texts such as "3/5". Time comes from the fake clock, so elapsed time and
 * pacing can be checked without waiting. The tests at the end need no session: they check the file
 * filters, the key table, held Space and the command line on their own.
 */
#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "app/app_fixture.h"
#include "app/app_loop.h"
#include "app/command_line.h"
#include "app/memory_dump_window.h"
#include "app/record_dialog.h"
#include "app/sound_settings_dialog.h"
#include "app/texts.h"
#include "app/waveform_window.h"
#include "playlist/file_type.h"
#include "session/recording.h"

namespace {

using Main = AppTest;

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

TEST_F(Main, ShowsTheCaptionAndTheMenuItems) {
    EXPECT_EQ(window->windowTitle(), "Sorvel Ver 0.1");
    EXPECT_EQ(window->Action(cmd::kOpen)->text(), Utf8("NSFデータ読込"));
    EXPECT_EQ(window->Action(cmd::kRecord)->text(), Utf8("WAVファイル録音"));
    EXPECT_EQ(window->Action(cmd::kNextSong)->text(), Utf8("次の曲\u3000\u3000\u3000\u3000→"));
    EXPECT_EQ(window->Action(cmd::kTenBack)->text(), Utf8("10個前の曲\u3000↓"));
    EXPECT_EQ(window->Action(cmd::kSettings)->text(), Utf8("設定"));
    EXPECT_EQ(window->Action(cmd::kWaveform)->text(), Utf8("サウンド出力波形"));
    QStringList menus;
    for (QAction* action : window->menuBar()->actions()) menus << action->text();
    EXPECT_EQ(menus, QStringList({Utf8("ファイル"), Utf8("演奏"), Utf8("設定"), Utf8("オプション")}));
}

TEST_F(Main, OpeningAFileShowsItsHeaderAndStartsTheRefresh) {
    // The refresh timer must be idle until a file is open.
    EXPECT_FALSE(window->RefreshTimer().isActive());
    window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf")));
    EXPECT_EQ(window->Text(MainWindow::kSongCount), "5");
    EXPECT_EQ(window->Text(MainWindow::kSong), "2/5");  // its first song
    EXPECT_EQ(window->Text(MainWindow::kChip), Utf8("無し"));
    EXPECT_EQ(window->Text(MainWindow::kTime), "00:00");
    // 61234 ms is 61 whole seconds, shown as 01:01; RefreshDisplay() is called directly so the
    // test needn't wait for the timer.
    clock.Advance(61234);
    window->RefreshDisplay();
    EXPECT_EQ(window->Text(MainWindow::kTime), "01:01");
    EXPECT_TRUE(window->RefreshTimer().isActive());
    EXPECT_EQ(window->RefreshTimer().interval(), 500);
    EXPECT_EQ(window->RefreshTimer().timerType(), Qt::PreciseTimer);
}

TEST_F(Main, MenuCommandsAndArrowKeysStepTheSongs) {
    window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf")));
    window->RunCommand(cmd::kNextSong);  // from its first song, 2
    EXPECT_EQ(window->Text(MainWindow::kSong), "3/5");
    QTest::keyClick(window->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(window->Text(MainWindow::kSong), "4/5");
    EXPECT_EQ(player().GetSong(), 4);
    QTest::keyClick(window->windowHandle(), Qt::Key_Left);
    EXPECT_EQ(window->Text(MainWindow::kSong), "3/5");
    // Song 3 plus ten would be 13, which is held at 5; Down then takes 5 minus ten and is held at
    // 1.
    QTest::keyClick(window->windowHandle(), Qt::Key_Up);  // ten ahead, kept within the file
    EXPECT_EQ(window->Text(MainWindow::kSong), "5/5");
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(window->Text(MainWindow::kSong), "1/5");
    // The same limits hold for the menu's commands: 1 goes to 5 and back to 1.
    window->RunCommand(cmd::kTenAhead);
    window->RunCommand(cmd::kTenBack);
    EXPECT_EQ(window->Text(MainWindow::kSong), "1/5");
}

TEST_F(Main, AFileWithTrackTitlesShowsTheTrackAndStepsInItsOrder) {
    // Finds the title's label by the text it shows, so an empty result can also mean that no label
    // carries the title.
    const auto titleTip = [this] {
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text() == window->Text(MainWindow::kTitle)) return label->toolTip();
        }
        return QString();
    };
    window->OpenFile(QString::fromStdString(FixturePath("song_select.nsfe")));
    EXPECT_EQ(window->Text(MainWindow::kTitle), Utf8("Song Select — Track 2 ♪"));
    EXPECT_EQ(titleTip(), Utf8("Song Select — Track 2 ♪"));
    EXPECT_EQ(window->Text(MainWindow::kArtist), "Sorvel tests");
    // Song 2 isn't in the file's order, so the first step goes to the order's first entry, 5, and
    // the next one to 3.
    QTest::keyClick(window->windowHandle(), Qt::Key_Right);  // the order is 5, 3, 1
    EXPECT_EQ(window->Text(MainWindow::kSong), "5/5");
    EXPECT_EQ(window->Text(MainWindow::kTitle), Utf8("Song Select — Track 5 ♪"));
    QTest::keyClick(window->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(window->Text(MainWindow::kSong), "3/5");
    // From song 3, three minus ten is held at number 1, although the order puts 5 first.
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);  // ten back goes by number
    EXPECT_EQ(window->Text(MainWindow::kSong), "1/5");

    // Opening a file without track titles must replace both the text and the tooltip left by the
    // previous file.
    window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf")));
    EXPECT_EQ(window->Text(MainWindow::kTitle), "Song Select");
    EXPECT_EQ(titleTip(), "Song Select");
}

// Whether a frame of output has any change in it.
bool Sounds(CNSF& player, int frames) {
    // Each sample is compared with the first of its frame rather than with zero, so a constant
    // level counts as silence. Every frame is run and closed with EndDeviceBlocks() even after a
    // change was found; only the sample reading stops early, through the short-circuit.
    bool changed = false;
    for (int f = 0; f < frames; ++f) {
        player.RunEmulationFrame();
        std::int16_t first = player.NextMixedSample();
        for (int i = 1; i < 735; ++i) changed = changed || player.NextMixedSample() != first;
        player.EndDeviceBlocks();
    }
    return changed;
}

TEST_F(Main, ShiftMutesTheDevicesAndFlipsTheMark) {
    window->OpenFile(QString::fromStdString(DemoPath()));
    ASSERT_TRUE(Sounds(player(), 30));
    // The press of Shift itself is sent with the Shift modifier, the combination that the key
    // table maps to mute.
    QTest::keyClick(window->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(window->Action(cmd::kMute)->isChecked());
    EXPECT_FALSE(Sounds(player(), 30));
    // Muting works apart from the channel flags, so unmuting has no channel choices to restore.
    EXPECT_TRUE(player().ChannelEnabled(0));  // the player's own flags stay
    window->RunCommand(cmd::kMute);
    EXPECT_FALSE(window->Action(cmd::kMute)->isChecked());
    EXPECT_TRUE(Sounds(player(), 30));
}

TEST_F(Main, MuteWithNothingLoadedOnlyFlipsTheMark) {
    window->RunCommand(cmd::kMute);
    EXPECT_TRUE(window->Action(cmd::kMute)->isChecked());
    // The mark set while nothing was loaded doesn't silence the file opened after it.
    window->OpenFile(QString::fromStdString(DemoPath()));
    EXPECT_TRUE(Sounds(player(), 30));
}

TEST_F(Main, AnOpenMenuPausesTheStream) {
    window->OpenFile(QString::fromStdString(DemoPath()));
    QMenu* menu = window->menuBar()->actions().front()->menu();
    ASSERT_NE(menu, nullptr);
    // The menu's signals are emitted directly: pausing hangs on aboutToShow and aboutToHide, so no
    // popup has to appear on screen.
    emit menu->aboutToShow();
    EXPECT_FALSE(player().Playing());
    emit menu->aboutToHide();
    EXPECT_TRUE(player().Playing());
}

TEST_F(Main, OnlyTheFirstDroppedFileOpens) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(FixturePath("song_select.nsf"))),
                  QUrl::fromLocalFile(QString::fromStdString(DemoPath()))});
    // A drop is offered first and delivered second; the window has to accept both events.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Two files were dropped, and the path and the count of five songs both belong to the first.
    EXPECT_EQ(player().Path(), FixturePath("song_select.nsf"));
    EXPECT_EQ(window->Text(MainWindow::kSongCount), "5");
}

TEST_F(Main, EachMenuCommandOpensAnotherWindow) {
    window->RunCommand(cmd::kSettings);
    // Repeating the command doesn't raise the existing window but makes a second one, and both are
    // children of the main window.
    window->RunCommand(cmd::kSettings);
    window->RunCommand(cmd::kMemoryDump);
    EXPECT_EQ(window->findChildren<SoundSettingsDialog*>().size(), 2);
    EXPECT_EQ(window->findChildren<MemoryDumpWindow*>().size(), 1);
}

TEST_F(Main, TheRingIsOnWhileAnyWaveformWindowIsOpen) {
    window->RunCommand(cmd::kWaveform);
    window->RunCommand(cmd::kWaveform);
    const auto windows = window->findChildren<WaveformWindow*>();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(player().Stream().RingEnabled());
    EXPECT_FALSE(windows[0]->frameGeometry().intersects(window->frameGeometry())) << "beside the main window";
    EXPECT_EQ(windows[0]->size(), QSize(256, 128));
    // The ring is shared by the open waveform windows: closing one of two must leave it on, and
    // closing the last turns it off.
    delete windows[0];
    EXPECT_TRUE(player().Stream().RingEnabled());
    delete windows[1];
    EXPECT_FALSE(player().Stream().RingEnabled());
    EXPECT_EQ(window->OpenWaveformWindows(), 0);
}

TEST_F(Main, TheRecordCommandRendersTheRequestedLength) {
    // A dialog here would block the test, since nothing has been set up yet to answer it.
    window->RunCommand(cmd::kRecord);  // nothing loaded: no dialog
    window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf")));
    const auto wav = home / "one.wav";
    bool seen = false;
    // RunCommand() below doesn't return while the dialog is open, so this is queued beforehand and
    // runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<RecordDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A failed ASSERT leaves just this lambda, so the flag tells the test whether the dialog
        // really came up.
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), Utf8("WAVファイル保存"));
        EXPECT_EQ(dialog->FileNameBox()->text().toStdString(),
                  DefaultRecordingName(FixturePath("song_select.nsf")));
        EXPECT_EQ(dialog->SecondsBox()->text(), "0");
        EXPECT_FALSE(dialog->FadeOutBox()->isChecked());
        dialog->FileNameBox()->setText(QString::fromStdString(wav.string()));
        dialog->UpButton()->click();
        EXPECT_EQ(dialog->SecondsBox()->text(), "1");
        dialog->DownButton()->click();
        dialog->DownButton()->click();
        EXPECT_EQ(dialog->SecondsBox()->text(), "0");  // never below 0
        // The trailing letter is ignored, and the text counts as one second.
        dialog->SecondsBox()->setText("1s");
        dialog->OkButton()->click();
    });
    window->RunCommand(cmd::kRecord);
    EXPECT_TRUE(seen);
    // One second is 60 frames of 735 samples at two bytes each, 88200 bytes, and 56 more bytes of
    // file around them.
    EXPECT_EQ(std::filesystem::file_size(wav), 56u + 60u * 735u * 2u);
}

TEST_F(Main, TheLoopWaitsWhileNothingIsLoadedAndRunsFramesOnceLoaded) {
    bool done = false;
    // The flag is set by a Qt timer, so the first loop can end only if it keeps handling events
    // while nothing is loaded.
    QTimer::singleShot(0, [&] { done = true; });
    RunAppLoop(player(), playlist(), [&] { return done; });
    EXPECT_EQ(clock.TotalSlept(), 0u);

    window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf")));
    int rounds = 0;
    // The condition turns true on its seventh call, which gives the loop a few rounds to run
    // frames.
    RunAppLoop(player(), playlist(), [&] { return ++rounds > 6; });
    EXPECT_GT(clock.TotalSlept(), 0u);  // frames ran, paced by the clock
}

TEST_F(Main, EscapeClosesTheProgram) {
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(window->Closed());
}

// The patterns of one entry of a dialog filter list, by the entry's name.
QStringList FilterPatterns(const QString& filters, const QString& name) {
    // Entries look like "All Files (*.*)". The name must be followed directly by " (", and then
    // the part after the bracket loses its closing ")" and is split at spaces. An unknown name
    // gives an empty list.
    for (const QString& filter : filters.split(";;")) {
        if (!filter.startsWith(name + " (")) continue;
        return filter.section('(', 1).chopped(1).split(' ');
    }
    return {};
}

TEST(OpenFilters, ArchivesAreOfferedBesideTunesAndLists) {
    const QString filters = Utf8(text::kOpenFilters);
    const QStringList archives = FilterPatterns(filters, "Archive Files");
    ASSERT_GE(archives.size(), 7);
    for (const QString& pattern : archives) {
        // Dropping the star turns a pattern into a sample file name, so every archive type on
        // offer must also be one that IsArchivePath() recognises.
        EXPECT_TRUE(IsArchivePath(("tune" + pattern.mid(1)).toStdString())) << pattern.toStdString();
    }
    QStringList everything = {"*.nsf", "*.nsfe", "*.m3u", "*.pls"};
    everything += archives;
    // The lists are compared in order: tunes, playlists, then the archive patterns just as they
    // stand in their own entry.
    EXPECT_EQ(FilterPatterns(filters, "All Supported Files"), everything);
    EXPECT_EQ(FilterPatterns(filters, "All Files"), QStringList{"*.*"});
}

// Modifiers have to match exactly, so Alt+Shift+L is no command, and 0 stands for none. The keypad
// flag is the exception: an arrow on the number pad works like the plain one.
TEST(KeyTable, MatchesAcceleratorTable101) {
    EXPECT_EQ(KeyFilter::CommandFor(Qt::Key_Shift, Qt::ShiftModifier), cmd::kMute);
    EXPECT_EQ(KeyFilter::CommandFor(Qt::Key_L, Qt::AltModifier), cmd::kOpen);
    EXPECT_EQ(KeyFilter::CommandFor(Qt::Key_L, Qt::AltModifier | Qt::ShiftModifier), 0);
    EXPECT_EQ(KeyFilter::CommandFor(Qt::Key_L, Qt::NoModifier), 0);
    EXPECT_EQ(KeyFilter::CommandFor(Qt::Key_Down, Qt::KeypadModifier), cmd::kTenBackKey);
    EXPECT_EQ(KeyFilter::CommandFor(Qt::Key_Right, Qt::ControlModifier), 0);
    EXPECT_EQ(KeyFilter::CommandFor(Qt::Key_Escape, Qt::NoModifier), cmd::kExit);
}

TEST(KeyFilterSpace, HeldSpaceIsFastPlay) {
    std::vector<bool> fast;
    KeyFilter filter(
        nullptr, [](int) {}, [&](bool held) { fast.push_back(held); });
    QWidget widget;
    // Showing the widget creates the native window that windowHandle() returns and the keys are
    // sent to.
    widget.show();
    qApp->installEventFilter(&filter);
    QTest::keyPress(widget.windowHandle(), Qt::Key_Space);
    QTest::keyRelease(widget.windowHandle(), Qt::Key_Space);
    qApp->removeEventFilter(&filter);
    EXPECT_EQ(fast, std::vector<bool>({true, false}));
}

TEST(CommandLine, QuotesAreDroppedAndSpacesKept) {
    // The quotes are part of the argument itself here, as they are when a shell hasn't removed
    // them.
    EXPECT_EQ(CommandLineFile({"sorvel", "\"/a b/song.nsf\""}), "/a b/song.nsf");
    EXPECT_EQ(CommandLineFile({"sorvel"}), "");
}

TEST(CommandLine, TheWholeLineWhenItNamesAFileElseTheFirstArgument) {
    TempDir dir;
    // An empty file is enough, because the choice depends on whether the name exists and not on
    // the content.
    WriteText(dir / "a b.nsf", "");
    const QString folder = QString::fromStdString(dir.Path().string());
    // The arguments joined by a space name the file just written, so the whole line wins. "one.nsf
    // two.nsf" names nothing, so the first argument is taken; a single argument keeps its space
    // even when the file is missing.
    EXPECT_EQ(CommandLineFile({"sorvel", folder + "/a", "b.nsf"}), folder + "/a b.nsf");
    EXPECT_EQ(CommandLineFile({"sorvel", "one.nsf", "two.nsf"}), "one.nsf");
    EXPECT_EQ(CommandLineFile({"sorvel", "/missing one.nsf"}), "/missing one.nsf");
}

}  // namespace
