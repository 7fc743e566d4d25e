#include "cli/engine_option.h"

#include <array>
#include <utility>

#include "core/device_factory.h"

std::optional<int> EngineByName(const std::string& name) {
    static constexpr std::array<std::pair<const char*, SoundEngine>, 4> kNames = {{
        {"software", SoundEngine::Software},
        {"hardware", SoundEngine::Hardware},
        {"midi", SoundEngine::Midi},
        {"none", SoundEngine::Disabled},
    }};
    for (const auto& [text, engine] : kNames) {
        if (name == text) return static_cast<int>(engine);
    }
    return std::nullopt;
}
