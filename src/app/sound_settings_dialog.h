#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

class SoundControls;
class LevelMeter;
class QButtonGroup;
class QCheckBox;
class QRadioButton;

// What the channel boxes show, shared by every settings dialog for the life
// of the program; all on at start.
using ChannelChecks = std::array<bool, 13>;

// Dialog 101: a box and a level meter per player channel, and the sound
// engine. Modeless; each opening makes another one, deleted on closing.
class SoundSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRows = 13;
    enum Engine { kNormal = 0, kHardware = 1, kMidi = 2, kDisabled = 3 };

    SoundSettingsDialog(SoundControls& player, ChannelChecks& checks, QWidget* parent);

    QCheckBox* ChannelBox(int row) const { return boxes_.at(static_cast<std::size_t>(row)); }
    LevelMeter* Meter(int row) const { return meters_.at(static_cast<std::size_t>(row)); }
    QRadioButton* EngineButton(Engine engine) const { return engines_.at(engine); }
    // Clean output of the software engine (below the engines), usable while it is chosen.
    QCheckBox* CleanBox() const { return clean_; }
    // Which console's output filter the clean output ends with, usable while clean output is on.
    QRadioButton* FamicomFilterButton() const { return famicom_; }
    QRadioButton* NesFilterButton() const { return nes_; }
    // The 50 ms tick: every meter takes its channel's peak.
    void PollLevels();

private:
    void EngineClicked();
    void CleanClicked(bool on);
    void FilterClicked();
    // The filter buttons follow the engine and the clean box.
    void EnableFilters();

    SoundControls& player_;
    ChannelChecks& checks_;
    std::array<QCheckBox*, kRows> boxes_{};
    std::array<LevelMeter*, kRows> meters_{};
    std::array<QRadioButton*, 4> engines_{};
    QCheckBox* clean_ = nullptr;
    QRadioButton* famicom_ = nullptr;
    QRadioButton* nes_ = nullptr;
    QTimer timer_;
};
