#pragma once

#include <filesystem>

// Where "sorvel.ini", "default.mdf" and "log.txt" live: $SORVEL_HOME, else
// $XDG_CONFIG_HOME/sorvel, else ~/.config/sorvel. Not created here.
std::filesystem::path SettingsFolder();
