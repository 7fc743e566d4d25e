#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <map>

#include "app/sound_settings_dialog.h"
#include "playlist/open_error.h"

class QAction;
class ElidedLabel;
class QMenu;
class Session;

// Main window 105 with menu 102: the current file's title, composer, maker,
// song count, running song, elapsed time and expansion chip, and the
// commands of the program.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Display texts by their control numbers.
    enum TextId {
        kTitle = 1011,
        kArtist = 1012,
        kMaker = 1013,
        kSongCount = 1014,
        kTime = 1015,
        kSong = 1016,
        kChip = 1018
    };

    explicit MainWindow(Session& session, QWidget* parent = nullptr);

    // Ends the program from outside (a signal): open menus and modal
    // dialogs close first, so that the normal shutdown follows.
    void Quit();
    // Runs a command of the menu or the accelerators.
    void RunCommand(int command);
    // Opens a file, archive, list or folder through the playlist and shows
    // it; on success its folder (or the opened folder) becomes the remembered
    // folder, on failure a message says why and everything goes on as it was.
    bool OpenFile(const QString& path);
    // Also shows, once, what a device reported (a buffer the mixer refused).
    void RefreshDisplay();

    QString Text(TextId id) const;
    const ElidedLabel* TextField(TextId id) const { return texts_.at(id); }
    QAction* Action(int command) const;
    const QTimer& RefreshTimer() const { return refreshTimer_; }
    bool Closed() const { return closed_; }
    int OpenWaveformWindows() const { return waveformWindows_; }

protected:
    void ShowDeviceNotice();
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildDisplay();
    void BuildMenu();
    QMenu* AddMenu(const char* title);
    QAction* AddItem(QMenu* menu, const char* text, int command);
    void Execute(int command);
    void StepSong(int by);
    void Mute();
    void ChooseFile();
    void ShowOpenFailure(const QString& path, OpenError error);
    template <typename Window>
    void Open(Window* window);
    void Record();

    Session& session_;
    std::map<int, ElidedLabel*> texts_;
    std::map<int, QAction*> actions_;
    std::array<bool, 8> muteFlags_{true, true, true, true, true, true, true, true};
    ChannelChecks channelChecks_{true, true, true, true, true, true, true,
                                 true, true, true, true, true, true};
    int waveformWindows_ = 0;
    QTimer refreshTimer_;
    bool closed_ = false;
};
