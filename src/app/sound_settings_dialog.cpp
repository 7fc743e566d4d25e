/*
 * Lets the user switch channels, the sound engine and its output filter while the program runs.
 * The constructor lays the controls out from two tables and sets them from the shared checks and
 * the player's state, then starts the timer that feeds the meters. Clicks act on the player at
 * once, with no confirming step. The filter buttons depend on the clean box and that box on the
 * engine, so a handler settles the clean box before it calls EnableFilters.
 */
#include "app/sound_settings_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QRadioButton>

#include "app/dialog_units.h"
#include "app/fonts.h"
#include "app/level_meter.h"
#include "app/texts.h"
#include "app/window_flags.h"
#include "core/sound_controls.h"

namespace {

struct Row {
    const char* text;
    int y;
    int width;
    int height;
};

// A row's index is also the channel number passed to SetChannelEnabled and TakeLevel and the index
// into the shared checks, so reordering rows would switch the wrong channels.
constexpr std::array<Row, SoundSettingsDialog::kRows> kRowLayout{{
    {"矩形波1", 20, 40, 10},
    {"矩形波2", 35, 40, 10},
    {"三角波", 50, 37, 10},
    {"ノイズ", 65, 33, 10},
    {"PCM", 80, 30, 10},
    {"拡張サウンド1", 95, 55, 10},
    {"拡張サウンド2", 110, 54, 10},
    {"拡張サウンド3", 125, 52, 10},
    {"拡張サウンド4", 141, 52, 10},  // as high as the others, so its bottom is not cut
    {"拡張サウンド5", 155, 52, 10},
    {"拡張サウンド6", 170, 53, 10},
    {"拡張サウンド7", 185, 52, 10},
    {"拡張サウンド8", 200, 52, 10},
}};

// Meters follow the boxes' rows at 20, 35, ... 200.
constexpr int MeterY(int row) {
    // Row 8 gives 20 + 15 * 8 = 140, one unit above its box, which starts at 141.
    return 20 + 15 * row;
}

struct EngineRow {
    const char* text;
    int y;
    int width;
    int value;  // what CreateDevices is given
};

// The order must match the Engine enum, because engines_ is filled in table order and indexed by
// that enum. The value is a separate number: the second button, kHardware = 1, passes 2.
constexpr std::array<EngineRow, 4> kEngines{{
    {text::kEngineNormal, 20, 41, 0},
    {text::kEngineHardware, 40, 52, 2},
    {text::kEngineMidi, 60, 29, 3},
    {text::kEngineDisabled, 80, 30, 4},
}};

// Maps the player's engine number to a button. Numbers 0 and 1 share the normal button, and a
// number outside 0 to 3 counts as disabled.
SoundSettingsDialog::Engine ButtonFor(int engine) {
    switch (engine) {
        case 0:
        case 1:
            return SoundSettingsDialog::kNormal;
        case 2:
            return SoundSettingsDialog::kHardware;
        case 3:
            return SoundSettingsDialog::kMidi;
        default:
            return SoundSettingsDialog::kDisabled;
    }
}

}  // namespace

SoundSettingsDialog::SoundSettingsDialog(SoundControls& player, ChannelChecks& checks, QWidget* parent)
    : QDialog(parent), player_(player), checks_(checks) {
    // Closing deletes the object, so it must be created with new. The timer is a member and stops
    // with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(kFixedDialogFlags);
    setWindowTitle(QString::fromUtf8(text::kSoundSettings));
    setFont(PGothicFont());
    // The units are taken from the dialog's font, so the font has to be set before this.
    const DialogUnits du(font());
    setFixedSize(du.Size(283, 225));

    auto* channels = new QGroupBox(QString::fromUtf8(text::kChannelOutput), this);
    channels->setGeometry(du.Rect(5, 5, 170, 215));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(du.Rect(70, 15, 1, 200));
    for (int k = 0; k < kRows; ++k) {
        const Row& row = kRowLayout[static_cast<std::size_t>(k)];
        auto* box = new QCheckBox(QString::fromUtf8(row.text), this);
        // Mouse only: Space and the arrows are the program's (fast play, songs)
        // and must not also flip a box or switch the engine.
        box->setFocusPolicy(Qt::NoFocus);
        box->setGeometry(du.Rect(15, row.y, row.width, row.height));
        box->setChecked(checks_[static_cast<std::size_t>(k)]);
        // QCheckBox emits clicked for a user's click but not for setChecked, so filling in the
        // boxes above does not call the player. Storing the state in checks_ lets the next dialog
        // show it; the array must outlive this one.
        connect(box, &QCheckBox::clicked, this, [this, k](bool on) {
            checks_[static_cast<std::size_t>(k)] = on;
            player_.SetChannelEnabled(k, on);
        });
        boxes_[static_cast<std::size_t>(k)] = box;
        auto* meter = new LevelMeter(this);
        meter->setGeometry(du.Rect(75, MeterY(k), 90, 10));
        meters_[static_cast<std::size_t>(k)] = meter;
    }

    auto* engines = new QGroupBox(QString::fromUtf8(text::kSoundEngine), this);
    engines->setGeometry(du.Rect(180, 5, 100, 215));
    for (std::size_t i = 0; i < kEngines.size(); ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kEngines[i].text), this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(du.Rect(185, kEngines[i].y, kEngines[i].width, 10));
        // Clicking the selected engine again re-creates the devices too.
        connect(button, &QRadioButton::clicked, this, &SoundSettingsDialog::EngineClicked);
        engines_[i] = button;
    }
    // Radio buttons with the same parent are exclusive by default, so checking one is enough.
    engines_[ButtonFor(player_.Engine())]->setChecked(true);

    // Beside the engines, in the room below them.
    clean_ = new QCheckBox(QString::fromUtf8(text::kCleanOutput), this);
    clean_->setFocusPolicy(Qt::NoFocus);
    clean_->setGeometry(du.Rect(185, 105, 60, 10));
    clean_->setChecked(player_.OutputQuality() == 1);
    // Only enabling depends on the engine; the check mark keeps showing the player's quality
    // setting under the others too.
    clean_->setEnabled(ButtonFor(player_.Engine()) == kNormal);
    connect(clean_, &QCheckBox::clicked, this, &SoundSettingsDialog::CleanClicked);

    // Under the clean box, in a widget of their own so that they are not
    // exclusive with the engine buttons.
    auto* filters = new QWidget(this);
    // Positions inside this widget count from its own corner: the second button at (0, 14) appears
    // at (193, 132) in the dialog.
    filters->setGeometry(du.Rect(193, 118, 80, 25));
    famicom_ = new QRadioButton(QString::fromUtf8(text::kFilterFamicom), filters);
    famicom_->setGeometry(du.Rect(0, 0, 50, 10));
    nes_ = new QRadioButton(QString::fromUtf8(text::kFilterNes), filters);
    nes_->setGeometry(du.Rect(0, 14, 30, 10));
    for (QRadioButton* button : {famicom_, nes_}) {
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QRadioButton::clicked, this, &SoundSettingsDialog::FilterClicked);
    }
    (player_.OutputFilter() == 1 ? nes_ : famicom_)->setChecked(true);
    EnableFilters();

    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SoundSettingsDialog::PollLevels);
    timer_.start(50);
}

void SoundSettingsDialog::PollLevels() {
    for (int k = 0; k < kRows; ++k) meters_[static_cast<std::size_t>(k)]->SetValue(player_.TakeLevel(k));
}

void SoundSettingsDialog::EngineClicked() {
    // If no button is checked, 6 is passed on, and ButtonFor treats it as disabled, which greys
    // out the clean box and the filters.
    int engine = 6;  // none checked
    for (std::size_t i = 0; i < kEngines.size(); ++i) {
        if (engines_[i]->isChecked()) {
            engine = kEngines[i].value;
            break;
        }
    }
    player_.CreateDevices(engine);
    clean_->setEnabled(ButtonFor(engine) == kNormal);
    EnableFilters();
}

void SoundSettingsDialog::CleanClicked(bool on) {
    // Quality and filter are set in one call, so the one that is not changing is read back from
    // the player.
    player_.SetOutputQuality(on ? 1 : 0, player_.OutputFilter());
    EnableFilters();
}

void SoundSettingsDialog::FilterClicked() {
    player_.SetOutputQuality(player_.OutputQuality(), nes_->isChecked() ? 1 : 0);
}

void SoundSettingsDialog::EnableFilters() {
    // Both tests are needed: a clean box left checked while the hardware engine is chosen is
    // disabled, and the filters must be too.
    const bool usable = clean_->isEnabled() && clean_->isChecked();
    famicom_->setEnabled(usable);
    nes_->setEnabled(usable);
}
