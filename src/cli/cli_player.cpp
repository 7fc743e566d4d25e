/*
 * Sets up the log, then the mixer and its device if sound is asked for, then the player that uses
 * them.
 */
#include "cli/cli_player.h"

#include <filesystem>

#include "core/settings_folder.h"
#include "platform/sdl_audio_sink.h"

CliPlayer::CliPlayer(Output output) : log(SettingsFolder()) {
    PlayerServices services{clock, log, SettingsFolder()};
    services.ownsSettings = false;
    if (output == Output::Device) {
        sound = std::make_unique<CDSOUND>(std::make_unique<SdlAudioSink>(), &log);
        // A failed Init returns before player is made, so Ready() is false and Error() tells why.
        if (!sound->Init()) {
            error = "cannot open the audio device: " + sound->Error();
            return;
        }
        // A borrowed pointer: sound is declared before player, so it is destroyed after it.
        services.sound = sound.get();
    }
    player = std::make_unique<CNSF>(std::move(services));
}

std::string ResolveDemo(const std::string& path) {
    std::error_code ec;
    if (path != "demo" || std::filesystem::is_regular_file(path, ec)) return path;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return path;
    return (exe.parent_path() / "demo" / "demo.nsf").string();
}
