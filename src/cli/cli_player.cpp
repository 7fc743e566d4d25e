#include "cli/cli_player.h"

#include "core/settings_folder.h"

CliPlayer::CliPlayer() : log(SettingsFolder()) {
    PlayerServices services{clock, log, SettingsFolder()};
    services.saveSettings = false;
    player = std::make_unique<CNSF>(std::move(services));
}
