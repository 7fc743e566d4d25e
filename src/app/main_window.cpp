/*
 * Builds the player's main window and turns menu items, key commands, dropped files and outside
 * requests into calls on the session's player and playlist. Commands run through RunCommand to a
 * menu action or straight to Execute, and paths from the dialog, a drop or main all end in
 * OpenFile. RefreshDisplay copies the player's state into the labels and keeps itself going with a
 * timer. The window is created before the session starts, so player and playlist are fetched at
 * each use and tested for null.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <vector>

#include "app/dialog_units.h"
#include "app/elided_label.h"
#include "app/error_texts.h"
#include "app/file_dialogs.h"
#include "app/fonts.h"
#include "app/memory_dump_window.h"
#include "app/record_dialog.h"
#include "app/texts.h"
#include "app/waveform_window.h"
#include "app/window_placement.h"
#include "core/nsf.h"
#include "core/nsf_header.h"
#include "playlist/playlist.h"
#include "session/session.h"

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      session_(session) {
    setWindowTitle(QString::fromUtf8(text::kMainCaption));
    // Must come before BuildDisplay, which derives its dialog units, and so the size of the whole
    // page, from this font.
    setFont(PGothicFont());
    setAcceptDrops(true);
    BuildDisplay();
    BuildMenu();
    // Its content does not grow, so neither does the window.
    setFixedSize(sizeHint());
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    // The timer is connected but not started here; RefreshDisplay starts it once a song is loaded.
    connect(&refreshTimer_, &QTimer::timeout, this, &MainWindow::RefreshDisplay);
}

// The new window may itself be among this window's children by now, so both searches leave it out.
// Hidden windows count neither as a step nor as occupied room.
template <typename Window>
void MainWindow::Open(Window* window) {
    // Beside this window and clear of the other windows already open; where
    // no room is left, a step further for each of its kind already open.
    int open = 0;
    for (const Window* other : findChildren<Window*>(Qt::FindDirectChildrenOnly)) {
        if (other != window && other->isVisible()) ++open;
    }
    std::vector<QRect> occupied;
    // The direct children also include parts of this window such as the menu bar and the page;
    // isWindow() drops them and leaves the separate windows.
    for (const QWidget* other : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != window && other->isWindow() && other->isVisible())
            occupied.push_back(other->frameGeometry());
    }
    ShowBeside(*window, *this, open, occupied);
}

void MainWindow::BuildDisplay() {
    const DialogUnits du(font());
    auto* page = new QWidget(this);
    page->setFixedSize(du.Size(245, 80));
    struct Label {
        const char* text;
        int x, y, w, h;
    };
    for (const Label& l : {Label{text::kPlayingTime, 5, 5, 28, 8}, Label{text::kSongPlaying, 5, 20, 35, 8},
                           Label{text::kTitle, 80, 5, 23, 8}, Label{text::kComposer, 80, 21, 22, 8},
                           Label{text::kMaker, 80, 35, 25, 10}, Label{text::kSongCount, 80, 50, 22, 8},
                           Label{text::kExpansion, 80, 65, 28, 8}}) {
        (new QLabel(QString::fromUtf8(l.text), page))->setGeometry(du.Rect(l.x, l.y, l.w, l.h));
    }
    struct Field {
        TextId id;
        int x, y, w, h;
    };
    for (const Field& f :
         {Field{kTime, 45, 5, 25, 10}, Field{kSong, 45, 20, 28, 10}, Field{kTitle, 110, 5, 125, 10},
          Field{kArtist, 110, 20, 125, 10}, Field{kMaker, 110, 35, 125, 10},
          Field{kSongCount, 110, 50, 85, 10}, Field{kChip, 110, 65, 85, 10}}) {
        auto* label = new ElidedLabel(page);
        label->setGeometry(du.Rect(f.x, f.y, f.w, f.h));
        // The page owns the labels and this table only points to them. An id that RefreshDisplay
        // writes to must be entered here, as it uses the pointer without a test.
        texts_[f.id] = label;
    }
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(du.Rect(75, 5, 1, 70));
    auto* border = new QFrame(page);
    border->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    border->setGeometry(du.Rect(0, 0, 245, 80));
    // The border covers the whole page and is created last, so it would lie on top of the labels;
    // this puts it behind them.
    border->lower();
    setCentralWidget(page);
}

QMenu* MainWindow::AddMenu(const char* title) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title));
    // An open menu pauses the stream, as the original menu loop did.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // The player is looked up when the menu opens, not captured when it is built, because the
        // menus exist before the session has a player.
        if (CNSF* player = session_.Player()) player->SetPlaying(false);
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (CNSF* player = session_.Player()) player->SetPlaying(true);
    });
    return menu;
}

// With a null menu the item goes directly on the menu bar, as the settings item does. The action
// is entered under its command number, so a second item with the same number would take the first
// one's place in Action and RunCommand.
QAction* MainWindow::AddItem(QMenu* menu, const char* text, int command) {
    QAction* action = menu != nullptr ? menu->addAction(QString::fromUtf8(text))
                                      : menuBar()->addAction(QString::fromUtf8(text));
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
    actions_[command] = action;
    return action;
}

void MainWindow::BuildMenu() {
    QMenu* file = AddMenu(text::kFileMenu);
    AddItem(file, text::kLoadNsf, cmd::kOpen);
    AddItem(file, text::kRecordWav, cmd::kRecord);
    AddItem(file, text::kExit, cmd::kExit);
    QMenu* play = AddMenu(text::kPlayMenu);
    AddItem(play, text::kMute, cmd::kMute)->setCheckable(true);
    AddItem(play, text::kNextSong, cmd::kNextSong);
    AddItem(play, text::kPreviousSong, cmd::kPreviousSong);
    AddItem(play, text::kTenAhead, cmd::kTenAhead);
    AddItem(play, text::kTenBack, cmd::kTenBack);
    AddItem(nullptr, text::kSettings, cmd::kSettings);
    QMenu* options = AddMenu(text::kOptionsMenu);
    AddItem(options, text::kMemoryDump, cmd::kMemoryDump);
    AddItem(options, text::kWaveform, cmd::kWaveform);
}

// Gives the full text, even where the label draws an elided one.
QString MainWindow::Text(TextId id) const {
    return texts_.at(id)->text();
}

QAction* MainWindow::Action(int command) const {
    const auto it = actions_.find(command);
    return it != actions_.end() ? it->second : nullptr;
}

// Ends the program from outside, even while a menu or a modal dialog is open. A dialog in exec()
// runs its own event loop, and the main loop can't see that the window has closed until that
// returns, so open dialogs are rejected before the window closes.
void MainWindow::Quit() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isModal() && dialog->isVisible()) dialog->reject();
    }
    close();
}

void MainWindow::RunCommand(int command) {
    // Menu items go through their action, so the mute item's check flips.
    if (QAction* action = Action(command)) {
        action->trigger();
    } else {
        // Commands without a menu item come here, such as kTenBackKey, which Execute treats like
        // kTenBack.
        Execute(command);
    }
}

void MainWindow::Execute(int command) {
    CNSF* player = session_.Player();
    switch (command) {
        case cmd::kExit:
            close();
            break;
        case cmd::kOpen:
            ChooseFile();
            break;
        case cmd::kNextSong:
            StepSong(1);
            break;
        case cmd::kPreviousSong:
            StepSong(-1);
            break;
        case cmd::kTenAhead:
            StepSong(10);
            break;
        case cmd::kTenBack:
        case cmd::kTenBackKey:
            StepSong(-10);
            break;
        case cmd::kMute:
            Mute();
            break;
        case cmd::kSettings:
            if (player) Open<SoundSettingsDialog>(new SoundSettingsDialog(*player, channelChecks_, this));
            break;
        case cmd::kMemoryDump:
            if (player) Open<MemoryDumpWindow>(new MemoryDumpWindow(*player, this));
            break;
        case cmd::kRecord:
            Record();
            break;
        case cmd::kWaveform:
            if (player) Open<WaveformWindow>(new WaveformWindow(player->Stream(), waveformWindows_, this));
            break;
        default:
            break;
    }
}

void MainWindow::StepSong(int by) {
    CPLAYLIST* playlist = session_.Playlist();
    if (!playlist) return;
    playlist->Step(by);
    // Shows the new song at once instead of at the next timer tick.
    RefreshDisplay();
}

void MainWindow::Mute() {
    // The check mark has already flipped with the action; only a loaded
    // player's devices hear of it, so mark and sound can disagree.
    CNSF* player = session_.Player();
    if (!player || !player->IsLoaded()) return;
    for (int i = 0; i < 8; ++i) {
        bool& flag = muteFlags_[static_cast<std::size_t>(i)];
        // True means the channel is enabled. The command inverts each flag rather than setting it,
        // so running it twice brings all eight back to where they were.
        flag = !flag;
        player->SetDeviceChannelEnabled(i, flag);
    }
}

// Returns false without a playlist or when opening fails. A failure is reported to the user here,
// so callers needn't do it, and the working directory stays as it was.
bool MainWindow::OpenFile(const QString& path) {
    CPLAYLIST* playlist = session_.Playlist();
    if (playlist == nullptr) return false;
    if (!playlist->Open(path.left(256).toStdString())) {
        ShowOpenFailure(path, playlist->LastOpenError());
        return false;
    }
    // The folder of what the user opened (an archive's own, never where it
    // was unpacked; an opened folder itself) is where the next open dialog
    // and the next start begin: the working directory, saved as CURRENT_PATH
    // at exit.
    const QFileInfo opened(path);
    // Opening /music/a.nsf makes /music the working directory, and so does opening the folder
    // /music itself.
    QDir::setCurrent(opened.isDir() ? opened.absoluteFilePath() : opened.absolutePath());
    RefreshDisplay();
    return true;
}

void MainWindow::ShowOpenFailure(const QString& path, OpenError error) {
    // Modeless, so the song that goes on playing keeps getting its frames;
    // beside the window and with the focus, so that Esc dismisses it.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(text::kMainCaption),
                                OpenFailureMessage(path, error), QMessageBox::Ok, this);
    // No pointer to the box is kept, so it has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Settles the box's size before it is placed beside the window.
    box->adjustSize();
    ShowBeside(*box, *this, 0);
}

void MainWindow::ChooseFile() {
    // Starts in the working directory, which OpenFile moves to the folder of the last file opened.
    // exec() runs its own event loop, so RunAppLoop runs no frames until the dialog closes.
    QFileDialog dialog(this, QString(), QDir::currentPath(), QString::fromUtf8(text::kOpenFilters));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("nsf"));
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    OpenFile(dialog.selectedFiles().front());
}

void MainWindow::Record() {
    CNSF* player = session_.Player();
    // The dialog takes references to the player and the playlist, so both must exist, and without
    // a loaded song nothing opens.
    if (!player || !player->IsLoaded() || !session_.Playlist()) return;
    // Our file dialogs leave the working directory alone, so a recording
    // keeps the remembered folder as it was.
    RecordDialog dialog(*player, *session_.Playlist(), this);
    MoveBeside(dialog, *this, 0);
    dialog.exec();
}

void MainWindow::ShowDeviceNotice() {
    CNSF* player = session_.Player();
    const std::string notice = player ? player->TakeDeviceNotice() : std::string();
    if (notice.empty()) return;
    // Not modal: the song goes on without the channel while the message shows.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(text::kMainCaption),
                                QString::fromStdString(notice), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// Runs from the timer and directly after a step or an opened file. Until a song is loaded it
// returns before the timer is started, so the first successful call sets the regular refresh
// going.
void MainWindow::RefreshDisplay() {
    // Comes before the test for a loaded song, so a notice shows even when there is nothing to
    // display.
    ShowDeviceNotice();
    const CNSF* player = session_.Player();
    const CPLAYLIST* playlist = session_.Playlist();
    if (!player || !player->IsLoaded() || !playlist) return;
    const NsfHeader& header = player->Header();
    const NsfMetadata& metadata = player->Metadata();
    const std::string title = metadata.DisplayTitle(player->GetSong());
    // Texts too long for their field end in "…", the whole text in the tooltip.
    texts_[kTitle]->SetFullText(QString::fromStdString(title));
    texts_[kArtist]->SetFullText(QString::fromStdString(metadata.artist));
    texts_[kMaker]->SetFullText(QString::fromStdString(metadata.copyright));
    texts_[kSongCount]->SetFullText(QString::number(header.songCount));
    texts_[kSong]->SetFullText(QStringLiteral("%1/%2").arg(playlist->CurrentIndex()).arg(header.songCount));
    texts_[kChip]->SetFullText(QString::fromStdString(ChipName(header.chipFlags)));
    // Elapsed counts milliseconds: 125000 gives 125 seconds, shown as "02:05". Minutes aren't
    // wrapped into hours, so 6000 seconds show as "100:00".
    const int seconds = playlist->Elapsed(0) / 1000;
    texts_[kTime]->SetFullText(QString::asprintf("%02d:%02d", seconds / 60, seconds % 60));
    // Starting a running timer restarts its interval, so after a direct call the next refresh
    // comes a full 500 ms later.
    refreshTimer_.start(500);
}

// Closing doesn't delete the window: main still owns it, leaves its loop once the window reports
// itself closed, and then takes things down in its own order.
void MainWindow::closeEvent(QCloseEvent* event) {
    refreshTimer_.stop();
    closed_ = true;
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is let in here; whether it is a local file is tested on the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // Only the first dropped file (or folder) opens.
    const QList<QUrl> urls = event->mimeData()->urls();
    // The first URL decides: if it isn't a local file nothing opens, even when local files follow
    // it.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    OpenFile(urls.front().toLocalFile());
}
