/*
 * Picks the settings folder from the first environment variable that is set and not empty, and
 * uses ".sorvel" under the current directory when none of the three is.
 */
#include "core/settings_folder.h"

#include <cstdlib>

namespace {
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}
}  // namespace

std::filesystem::path SettingsFolder() {
    if (const char* home = NonEmptyEnv("SORVEL_HOME")) return home;
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME")) return std::filesystem::path(xdg) / "sorvel";
    if (const char* user = NonEmptyEnv("HOME")) return std::filesystem::path(user) / ".config" / "sorvel";
    return std::filesystem::current_path() / ".sorvel";
}
