/*
 * Clicks the controls of the sound settings dialog and checks what the player does, both by its
 * reported state and by whether its mixed output holds any sound. The dialogs of a test work on
 * the same player and the same channel checks, so one created later must show what an earlier one
 * changed. They are children of the main window, which deletes them. Levels and sound exist only
 * after frames have been run, so the tests run some before they look.
 */
#include "app/sound_settings_dialog.h"

#include <QCheckBox>
#include <QRadioButton>

#include "app/app_fixture.h"
#include "app/level_meter.h"

namespace {

class SoundSettings : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        window->OpenFile(QString::fromStdString(DemoPath()));
        // The array starts out all false, which would mean every channel is muted.
        checks.fill(true);
    }
    // Whether the mixed output of some frames is other than all zero.
    bool Audible() {
        bool any = false;
        // 30 frames of 735 samples are 22050 samples, half a second at 44100 Hz, so a short rest
        // at the start of the tune does not pass for silence.
        for (int f = 0; f < 30; ++f) {
            player().RunEmulationFrame();
            // Once a sample other than zero is found, the || stops reading further ones. The
            // remaining frames are still run and their blocks ended.
            for (int i = 0; i < 735; ++i) any = any || player().NextMixedSample() != 0;
            player().EndDeviceBlocks();
        }
        return any;
    }

    ChannelChecks checks{};
};

TEST_F(SoundSettings, DisabledSilencesAndNormalBringsTheSoundBack) {
    auto* dialog = new SoundSettingsDialog(player(), checks, window.get());
    EXPECT_TRUE(dialog->EngineButton(SoundSettingsDialog::kNormal)->isChecked());  // default engine 1
    ASSERT_TRUE(Audible());
    dialog->EngineButton(SoundSettingsDialog::kDisabled)->click();
    EXPECT_EQ(player().Engine(), 4);
    EXPECT_FALSE(Audible());
    dialog->EngineButton(SoundSettingsDialog::kNormal)->click();
    // Two engine numbers show as the normal button: the default 1 does, but a click on it selects
    // 0.
    EXPECT_EQ(player().Engine(), 0);
    EXPECT_TRUE(Audible());
}

TEST_F(SoundSettings, CleanOutputIsChosenBesideTheEngineForTheSoftwareEngine) {
    auto* dialog = new SoundSettingsDialog(player(), checks, window.get());
    QCheckBox* clean = dialog->CleanBox();
    EXPECT_EQ(clean->text(), QString::fromUtf8("クリーン出力"));
    EXPECT_FALSE(clean->isChecked());
    ASSERT_TRUE(clean->isEnabled());
    clean->click();
    // The chosen quality and the effective state are separate. OutputQuality() keeps the user's
    // choice, while CleanOutputOn() also depends on the engine.
    EXPECT_EQ(player().OutputQuality(), 1);
    EXPECT_TRUE(player().CleanOutputOn());
    EXPECT_TRUE(Audible());
    // Below the engines, inside their group, clear of every engine button.
    for (int engine = 0; engine < 4; ++engine) {
        const auto* button = dialog->EngineButton(static_cast<SoundSettingsDialog::Engine>(engine));
        EXPECT_FALSE(clean->geometry().intersects(button->geometry())) << engine;
        EXPECT_GT(clean->geometry().top(), button->geometry().bottom()) << engine;
    }
    // The hardware engine makes its own sound: the box is not offered there.
    dialog->EngineButton(SoundSettingsDialog::kHardware)->click();
    EXPECT_FALSE(clean->isEnabled());
    EXPECT_FALSE(player().CleanOutputOn());
    dialog->EngineButton(SoundSettingsDialog::kNormal)->click();
    EXPECT_TRUE(clean->isEnabled());
    // Coming back from the hardware engine restores clean output without another click, so the
    // choice must survive while the box is disabled.
    EXPECT_TRUE(player().CleanOutputOn());
    clean->click();
    EXPECT_EQ(player().OutputQuality(), 0);
    EXPECT_FALSE(player().CleanOutputOn());
    auto* second = new SoundSettingsDialog(player(), checks, window.get());
    EXPECT_FALSE(second->CleanBox()->isChecked());
}

// The two filter buttons can be used only while clean output is in effect, so they follow both the
// box and the engine: ticking the box enables them and the hardware engine disables them again.
TEST_F(SoundSettings, TheCleanOutputsFilterIsChosenUnderItsBox) {
    auto* dialog = new SoundSettingsDialog(player(), checks, window.get());
    QRadioButton* famicom = dialog->FamicomFilterButton();
    QRadioButton* nes = dialog->NesFilterButton();
    EXPECT_EQ(famicom->text(), QString::fromUtf8("ファミコン"));
    EXPECT_EQ(nes->text(), QString::fromUtf8("NES"));
    EXPECT_TRUE(famicom->isChecked());
    // Only with clean output on: the exact output has no filter.
    EXPECT_FALSE(famicom->isEnabled());
    EXPECT_FALSE(nes->isEnabled());
    dialog->CleanBox()->click();
    ASSERT_TRUE(nes->isEnabled());
    nes->click();
    EXPECT_EQ(player().OutputFilter(), 1);
    EXPECT_TRUE(player().CleanOutputOn());
    EXPECT_TRUE(Audible());
    // A group of their own: choosing a filter leaves the engine chosen.
    EXPECT_TRUE(dialog->EngineButton(SoundSettingsDialog::kNormal)->isChecked());
    EXPECT_FALSE(famicom->isChecked());
    const QRect filters(nes->mapTo(dialog, QPoint(0, 0)), nes->size());
    EXPECT_GT(filters.top(), dialog->CleanBox()->geometry().bottom());
    dialog->EngineButton(SoundSettingsDialog::kHardware)->click();
    EXPECT_FALSE(nes->isEnabled());
    dialog->EngineButton(SoundSettingsDialog::kNormal)->click();
    famicom->click();
    EXPECT_EQ(player().OutputFilter(), 0);
    auto* second = new SoundSettingsDialog(player(), checks, window.get());
    EXPECT_TRUE(second->FamicomFilterButton()->isChecked());
    // Clean output is still on from the first dialog, so a new one has to offer the filters at
    // once.
    EXPECT_TRUE(second->FamicomFilterButton()->isEnabled());
}

TEST_F(SoundSettings, ABoxMutesItsChannelAndEveryDialogShowsIt) {
    auto* first = new SoundSettingsDialog(player(), checks, window.get());
    EXPECT_EQ(first->windowTitle(), QString::fromUtf8("サウンド設定"));
    EXPECT_EQ(first->ChannelBox(0)->text(), QString::fromUtf8("矩形波1"));
    // Row 12 carries expansion number 8: five rows, 0 to 4, come before the expansion rows, and 12
    // - 5 + 1 = 8.
    EXPECT_EQ(first->ChannelBox(12)->text(), QString::fromUtf8("拡張サウンド8"));
    first->ChannelBox(0)->click();
    EXPECT_FALSE(player().ChannelEnabled(0));
    // A click has to change both the player and the shared array.
    EXPECT_FALSE(checks[0]);
    auto* second = new SoundSettingsDialog(player(), checks, window.get());
    EXPECT_FALSE(second->ChannelBox(0)->isChecked());
    EXPECT_TRUE(second->ChannelBox(1)->isChecked());
}

TEST_F(SoundSettings, MetersShowTheLevelsAndMutedChannelsReadZero) {
    auto* dialog = new SoundSettingsDialog(player(), checks, window.get());
    // Called for its effect, not its result: it runs the frames whose levels PollLevels() then
    // reads.
    Audible();
    dialog->PollLevels();
    int total = 0;
    for (int k = 0; k < SoundSettingsDialog::kRows; ++k) total += dialog->Meter(k)->Value();
    EXPECT_GT(total, 0);
    for (int k = 0; k < 5; ++k) dialog->ChannelBox(k)->click();
    // New frames must run after the muting, so that the poll sees levels made with the channels
    // off.
    Audible();
    dialog->PollLevels();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(dialog->Meter(k)->Value(), 0) << k;
}

}  // namespace
