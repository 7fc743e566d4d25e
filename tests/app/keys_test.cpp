/*
 * Sends real key events to the main window, its menus and its child windows, and checks which of
 * them the application-wide key filter takes as commands. The fixture opens a five-song file that
 * starts at song 2, so a stray arrow key shows up as a changed "2/5". Held Space is seen through
 * fastPlays, Shift through the mute mark, and Esc through Closed().
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "app/app_fixture.h"
#include "app/memory_dump_window.h"
#include "app/sound_settings_dialog.h"
#include "app/texts.h"
#include "app/waveform_window.h"

namespace {

class Keys : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf")));
        ASSERT_EQ(window->Text(MainWindow::kSong), "2/5");
    }
    // Keys go to a native window and on to its focus widget, so the window must be shown and
    // active before a test types in it.
    static void Activate(QWidget* widget) {
        widget->show();
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    }

    ChannelChecks channels{};
    int waveforms = 0;
};

TEST_F(Keys, AnOpenMenuKeepsEscAndTheArrowsToItself) {
    QMenu* play = window->menuBar()->actions().at(1)->menu();  // 演奏
    ASSERT_NE(play, nullptr);
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_Escape}) {
        // The menu is opened anew for each key, because a key such as Esc may have closed it.
        play->popup(window->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(play));
        ASSERT_EQ(QApplication::activePopupWidget(), play);
        // The key may come to the menu's own window or to the main window's.
        QTest::keyClick(window->windowHandle(), key);
        // The second send is skipped when the first already closed the menu; otherwise the key
        // would land on a hidden window.
        if (play->isVisible()) QTest::keyClick(play->windowHandle(), key);
        play->hide();
        EXPECT_FALSE(window->Closed()) << key;
        EXPECT_EQ(window->Text(MainWindow::kSong), "2/5") << key;
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_Right);  // with the menu gone the keys work again
    EXPECT_EQ(window->Text(MainWindow::kSong), "3/5");
}

TEST_F(Keys, EscClosesOnlyTheWindowItIsPressedIn) {
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
        {"settings", [&] { return new SoundSettingsDialog(player(), channels, window.get()); }},
        {"memory dump", [&] { return new MemoryDumpWindow(player(), window.get()); }},
        {"waveform", [&] { return new WaveformWindow(player().Stream(), waveforms, window.get()); }},
    };
    for (const auto& [name, make] : windows) {
        // QPointer turns null if the window deletes itself on closing, which makes both the check
        // and the final delete below valid in either case.
        QPointer<QWidget> other = make();
        Activate(other);
        QTest::keyClick(other->windowHandle(), Qt::Key_Escape);
        // No event loop runs here, so a deleteLater() from closing has to be carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(other.isNull() || !other->isVisible()) << name;
        EXPECT_FALSE(window->Closed()) << name;
        delete other;
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(window->Closed());
}

TEST_F(Keys, TypingInTheAddressBoxFiresNoSingleKey) {
    auto* dump = new MemoryDumpWindow(player(), window.get());
    Activate(dump);
    dump->AddressBox()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dump->AddressBox());
    QWindow* typed = dump->windowHandle();
    // Shift goes down, a letter is typed and Shift comes up, as in typing a capital; this must not
    // count as the lone Shift that mutes.
    QTest::keyPress(typed, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(typed, 'C', Qt::ShiftModifier);
    QTest::keyRelease(typed, Qt::Key_Shift, Qt::NoModifier);
    for (int i = 0; i < 3; ++i) QTest::keyClick(typed, '0');
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(typed, key);
    QTest::keyPress(typed, Qt::Key_Space);
    // Checked while Space is still down, since fast play would already have been reported on the
    // press.
    EXPECT_EQ(fastPlays, std::vector<bool>{});
    QTest::keyRelease(typed, Qt::Key_Space);
    // Left and Right cancel out, so the cursor is back at the end and the space lands after the
    // digits.
    EXPECT_EQ(dump->AddressBox()->text(), "C000 ");
    EXPECT_FALSE(window->Action(cmd::kMute)->isChecked());
    EXPECT_EQ(window->Text(MainWindow::kSong), "2/5");

    // Out of the box, in the same window, the keys are the program's again.
    dump->ScrollBar()->setFocus();
    QTest::keyClick(typed, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(window->Action(cmd::kMute)->isChecked());
}

TEST_F(Keys, SpaceAndArrowsInTheSettingsDialogFlipNoBoxAndSwitchNoEngine) {
    // Every box starts checked, so a single flip by Space would show as an unchecked one.
    channels.fill(true);
    auto* dialog = new SoundSettingsDialog(player(), channels, window.get());
    Activate(dialog);
    const int engine = player().Engine();
    QWindow* typed = dialog->windowHandle();
    QTest::keyPress(typed, Qt::Key_Space);
    QTest::keyRelease(typed, Qt::Key_Space);
    QTest::keyClick(typed, Qt::Key_Down);  // would move to the next box, or the next engine
    QTest::keyClick(typed, Qt::Key_Right);
    for (int row = 0; row < SoundSettingsDialog::kRows; ++row)
        EXPECT_TRUE(dialog->ChannelBox(row)->isChecked()) << row;
    EXPECT_EQ(player().Engine(), engine);
    // Space still reaches the filter from this dialog: one report for the press and one for the
    // release.
    EXPECT_EQ(fastPlays, (std::vector<bool>{true, false}));
    EXPECT_EQ(window->Text(MainWindow::kSong), "2/5") << "Down steps ten back (to 1), Right one ahead";
}

}  // namespace
