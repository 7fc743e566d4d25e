#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "app/app_icon.h"
#include "app/app_loop.h"
#include "app/command_line.h"
#include "app/error_texts.h"
#include "app/key_filter.h"
#include "app/main_window.h"
#include "app/mpris.h"
#include "app/quit_signals.h"
#include "app/texts.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/profile.h"
#include "core/nsf.h"
#include "core/settings_folder.h"
#include "platform/libarchive_extractor.h"
#include "platform/live_midi.h"
#include "platform/sdl_audio_sink.h"
#include "session/session.h"
#include "session/silence_advance.h"

namespace {

// While the application connects to the display, Qt's complaints are held
// back: a failure becomes one line of ours instead of Qt's abort, and a
// success passes them on as they were. A message handler is a plain
// function, so what it holds has to live here, for the start-up only.
QtMessageHandler previousHandler = nullptr;
QList<std::tuple<QtMsgType, QString>> heldMessages;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages.append({type, message});
        return;
    }
    (void)context;
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr, "sorvel: %s\n",
                 QString::fromUtf8("画面に接続できません (DISPLAY=%1)")
                     .arg(display.isEmpty() ? QStringLiteral("未設定") : QString::fromLocal8Bit(display))
                     .toLocal8Bit()
                     .constData());
    std::_Exit(1);
}

void ReleaseStartupMessages() {
    qInstallMessageHandler(previousHandler);
    for (const auto& [type, message] : heldMessages) {
        const QMessageLogContext context;
        if (previousHandler != nullptr) previousHandler(type, context, message);
    }
    heldMessages.clear();
}

int Print(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QuitSignals quitSignals;
    // libarchive needs a UTF-8 character type for non-ASCII member names.
    if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
    switch (RequestOf(argc, argv)) {
        case CommandLineRequest::Help:
            return Print(UsageText());
        case CommandLineRequest::Version:
            return Print(VersionText());
        case CommandLineRequest::Run:
            break;
    }
    previousHandler = qInstallMessageHandler(HoldStartupMessage);
    QApplication app(argc, argv);
    ReleaseStartupMessages();
    // Qt's own file dialogs, buttons and progress windows speak the program's language.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    QApplication::setWindowIcon(SorvelIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.sorvel.Sorvel"));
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
    quitSignals.Watch([&window] { window->Quit(); });

    if (!session.Startup(std::make_unique<SdlAudioSink>(), std::make_unique<LibArchiveExtractor>(),
                         std::make_unique<LiveMidi>(SettingsFolder(), log))) {
        QMessageBox::critical(window.get(), QString::fromUtf8(text::kMainCaption),
                              QString::fromUtf8("オーディオデバイスを開けません。\n%1")
                                  .arg(AudioDeviceErrorText(session.Error())));
        window.reset();
        return 1;
    }
    // The player still runs without its stream, silently: say so.
    if (const std::string& streamError = session.Player()->Stream().Error(); !streamError.empty()) {
        QMessageBox::warning(
            window.get(), QString::fromUtf8(text::kMainCaption),
            QString::fromUtf8("出力ストリームを作れません。\n%1").arg(QString::fromStdString(streamError)));
    }
    if (!file.isEmpty()) window->OpenFile(file);
    // Media keys and desktop widgets, where there is a session bus.
    auto mpris =
        std::make_unique<Mpris>(*session.Player(), *session.Playlist(), QDBusConnection::sessionBus(),
                                Mpris::Actions{[&window] {
                                                   window->raise();
                                                   window->activateWindow();
                                               },
                                               [&window] { window->Quit(); },
                                               [&window](const QString& path) { window->OpenFile(path); }});

    // [Play] UNTIL_SILENCE=S (seconds, 0 off) ends a single file's song that
    // has fallen silent; a list's entries keep their own times.
    std::unique_ptr<SilenceAdvance> silence;
    QTimer silenceWatch;
    if (const int seconds = ProfileFile(SettingsFolder() / "sorvel.ini").GetInt("Play", "UNTIL_SILENCE", 0);
        seconds > 0) {
        silence = std::make_unique<SilenceAdvance>(*session.Player(), *session.Playlist(), seconds,
                                                   SilenceAdvance::Scope::SingleFiles);
        QObject::connect(&silenceWatch, &QTimer::timeout, [&silence] { silence->Idle(); });
        silenceWatch.start(100);
    }

    RunAppLoop(*session.Player(), *session.Playlist(), [&window] { return window->Closed(); });

    silenceWatch.stop();
    silence.reset();
    mpris.reset();  // it reaches the window and the player
    app.removeEventFilter(&keys);
    window.reset();  // its windows go first: they hold the player
    session.Shutdown();
    return 0;
}
