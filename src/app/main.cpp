#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <clocale>
#include <memory>

#include "app/app_loop.h"
#include "app/command_line.h"
#include "app/key_filter.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/texts.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/nsf.h"
#include "core/settings_folder.h"
#include "platform/sdl_audio_sink.h"

int main(int argc, char** argv) {
    // libarchive needs a UTF-8 character type for non-ASCII member names.
    if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    // The player moves to CURRENT_PATH at start: fix the file's place first.
    QString file = CommandLineFile(QApplication::arguments());
    if (!file.isEmpty()) file = QFileInfo(file).absoluteFilePath();

    SteadyClock clock;
    Log log(SettingsFolder());
    Session session(clock, log, SettingsFolder());

    auto window = std::make_unique<MainWindow>(session);
    window->show();
    window->activateWindow();
    KeyFilter keys(
        window.get(), [&window](int command) { window->RunCommand(command); },
        [&session](bool held) {
            if (CNSF* player = session.Player()) player->SetFastPlay(held);
        });
    app.installEventFilter(&keys);

    if (!session.Startup(std::make_unique<SdlAudioSink>())) {
        QMessageBox::critical(
            window.get(), QString::fromUtf8(text::kMainCaption),
            QStringLiteral("cannot open the audio device: %1").arg(QString::fromStdString(session.Error())));
        window.reset();
        return 0;
    }
    if (!file.isEmpty()) window->OpenFile(file);

    RunAppLoop(*session.Player(), *session.Playlist(), [&window] { return window->Closed(); });

    app.removeEventFilter(&keys);
    window.reset();  // its windows go first: they hold the player
    session.Shutdown();
    return 0;
}
