/*
 * Builds file names from song titles: unwanted bytes are replaced, the length is cut, the ends are
 * trimmed, and a padded number goes in front.
 */
#include "cli/safe_file_name.h"

#include <algorithm>
#include <string_view>

namespace {
constexpr std::string_view kRefused = "/\\<>:\"|?*";

// Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control characters.
bool Unwanted(unsigned char c) {
    return c < 0x20 || c == 0x7F || kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}
}  // namespace

std::string SafeFileName(const std::string& title, std::size_t maxBytes) {
    std::string name;
    for (const char c : title) name += Unwanted(static_cast<unsigned char>(c)) ? '_' : c;
    if (name.size() > maxBytes) {
        std::size_t cut = maxBytes;
        // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    // Trimming follows the cut, which can itself leave a space or dot at the end.
    const auto end = name.find_last_not_of(" .");
    name.erase(end == std::string::npos ? 0 : end + 1);
    // The minimum covers a name that is already empty, where the search gives npos.
    name.erase(0, std::min(name.find_first_not_of(" ."), name.size()));
    return name;
}

std::string NumberedFileName(int number, int count, const std::string& title, const std::string& extension) {
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    std::string digits = std::to_string(number);
    // Song 7 of 120 has width 3 and gets two zeros; a number wider than that gets none.
    digits.insert(0, width - std::min(width, digits.size()), '0');
    const std::string safe = SafeFileName(title);
    return digits + (safe.empty() ? "" : " " + safe) + extension;
}
