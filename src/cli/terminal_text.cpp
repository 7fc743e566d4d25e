#include "cli/terminal_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0) {
        return std::atoi(columns);
    }
    return 80;
}

namespace {

// Columns a character takes on a terminal: two for the wide East Asian
// ranges, none for combining marks, one for the rest. Our own table rather
// than wcwidth, which answers only in a UTF-8 locale.
int Columns(char32_t c) {
    if (c >= 0x0300 && c <= 0x036F) return 0;
    constexpr std::pair<char32_t, char32_t> kWide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},  {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},  {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD}};
    for (const auto& [first, last] : kWide) {
        if (c >= first && c <= last) return 2;
    }
    return 1;
}

// The code point that starts at `at` and its length in bytes; a broken
// sequence counts as one byte of width one.
std::pair<char32_t, std::size_t> Decode(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    return {c, length};
}

}  // namespace

int TextColumns(const std::string& text) {
    int used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = Decode(text, at);
        used += Columns(c);
        at += length;
    }
    return used;
}

std::string FitColumns(const std::string& text, int columns) {
    int used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [c, length] = Decode(text, at);
        if (used + Columns(c) > columns) break;
        used += Columns(c);
        at += length;
    }
    return text.substr(0, at);
}

std::string ClockText(int milliseconds) {
    const int seconds = std::max(milliseconds, 0) / 1000;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    }
    return text;
}
