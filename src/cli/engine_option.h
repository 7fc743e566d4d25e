#pragma once

#include <optional>
#include <string>

// The sound engine named on the command line: "software", "hardware",
// "midi" or "none", as its SOUND_ENGINE value; nothing for any other name.
std::optional<int> EngineByName(const std::string& name);
