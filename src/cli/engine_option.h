#pragma once

#include <optional>
#include <string>

// The sound engines a command can be told to use with --engine NAME, as the
// SOUND_ENGINE values the player takes.
std::optional<int> EngineNamed(const std::string& name);
// "software|hardware|midi": the names EngineNamed knows, for messages and help.
std::string EngineNames();
