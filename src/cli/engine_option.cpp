/*
 * Turns --engine names into player values and lists them for messages, both from one table, so a
 * new row reaches both.
 */
#include "cli/engine_option.h"

#include <array>
#include <utility>

#include "core/device_factory.h"

namespace {
constexpr std::array<std::pair<const char*, SoundEngine>, 3> kEngines{{
    {"software", SoundEngine::Software0},
    {"hardware", SoundEngine::Hardware},
    {"midi", SoundEngine::Midi},
}};
}  // namespace

std::optional<int> EngineNamed(const std::string& name) {
    for (const auto& [engineName, engine] : kEngines) {
        // Compares the whole text with its case, so MIDI is not midi and gives nullopt.
        if (name == engineName) return static_cast<int>(engine);
    }
    return std::nullopt;
}

std::string EngineNames() {
    std::string names;
    for (const auto& [engineName, engine] : kEngines) {
        if (!names.empty()) names += '|';
        names += engineName;
    }
    return names;
}
