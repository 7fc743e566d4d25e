/*
 * Looks up and changes single values in an INI file while keeping the text of the other lines,
 * comments and blank lines included. Nothing is cached: a lookup or a write reads the file afresh
 * with ReadLines and finds its place with Locate. A write then changes or inserts lines in that
 * copy and puts the whole file back through WriteLinesAtomically. The integer methods are thin
 * layers over the string ones.
 */
#include "core/profile.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

struct Lines {
    std::vector<std::string> text;  // without their line endings
    std::string ending = "\n";      // the file's own line ending, reused for new lines
    bool finalNewline = true;
};

Lines ReadLines(const std::filesystem::path& path) {
    Lines lines;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened counts as empty, so lookups give their fallback and a write can
    // start a new file.
    if (!in) return lines;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string all = buffer.str();
    std::size_t start = 0;
    bool endingChosen = false;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            lines.text.push_back(all.substr(start));
            // Remembered so that writing the lines back unchanged would not add a newline.
            // "a\r\nb" gives the lines "a" and "b", the ending "\r\n" and false here.
            lines.finalNewline = false;
            break;
        }
        std::size_t stop = end;
        if (stop > start && all[stop - 1] == '\r') --stop;
        // The first line decides the ending for the whole file; a file with mixed endings is
        // written back with this one.
        if (!endingChosen) {
            lines.ending = (stop != end) ? "\r\n" : "\n";
            endingChosen = true;
        }
        lines.text.push_back(all.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "[name]" gives name; anything else is not a section header.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after the bracket is ignored and spaces inside it are trimmed, so "[ Sound ] x" names
    // Sound.
    return Trim(line.substr(1, close - 1));
}

// Both views point into the parsed line and are valid only as long as it is.
struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
    std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = Trim(trimmed.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyLine{Trim(trimmed.substr(0, eq)), value};
}

// Where a key lives: the line of the key, or where a new one would go.
struct Location {
    std::optional<std::size_t> keyLine;
    std::optional<std::size_t> sectionEnd;  // one past the section's last non-blank line
};

// Finds the key in the first section with a matching name, ignoring case. Lines before that
// section's header are passed over. If the key is missing, sectionEnd tells where it belongs; if
// both fields are empty, the section does not exist.
Location Locate(const Lines& lines, std::string_view section, std::string_view key) {
    Location where;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.text.size(); ++i) {
        const std::string& line = lines.text[i];
        if (auto name = SectionName(line)) {
            if (inSection) break;  // the section ended; a later duplicate header is not searched
            inSection = SameName(*name, section);
            if (inSection) where.sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        // Blank lines do not move the end, so a new key goes above the gap before the next header.
        // With "[Sound]", "A=1", "" and "[Path]" the end is 2, right after "A=1".
        if (!Trim(line).empty()) where.sectionEnd = i + 1;
        if (auto entry = ParseKeyLine(line); entry && SameName(entry->key, key)) {
            where.keyLine = i;
            return where;
        }
    }
    return where;
}

bool WriteLinesAtomically(const std::filesystem::path& path, const Lines& lines) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // The temporary file lies in the same folder so that the rename stays within one file system
    // and replaces the old file in one step. The process id keeps two running programs from
    // sharing a temporary file.
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (std::size_t i = 0; i < lines.text.size(); ++i) {
            out << lines.text[i];
            if (i + 1 < lines.text.size() || lines.finalNewline) out << lines.ending;
        }
        // Flushed before the check, since an error such as a full disk may show only when the
        // buffered bytes are written out.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace

// Reads an optional sign and the digits after it and ignores what follows: "44100 Hz" gives 44100,
// while "abc" or a lone "-" gives nullopt. Values out of range are clamped to those of int.
std::optional<int> ParseProfileInt(std::string_view text) {
    text = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops at one above INT_MAX, so a long run of digits cannot overflow and the smallest int
        // can still be reached by negation.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> ProfileFile::Find(std::string_view section, std::string_view key) const {
    const Lines lines = ReadLines(path_);
    const Location where = Locate(lines, section, key);
    if (!where.keyLine) return std::nullopt;
    // Locate sets keyLine only where ParseKeyLine succeeded, so the dereference is valid. The copy
    // is needed because the view points into the local lines.
    return std::string(ParseKeyLine(lines.text[*where.keyLine])->value);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    if (auto value = Find(section, key)) return *value;
    return std::string(fallback);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    // A value without a leading number counts as missing and gives the fallback.
    if (auto value = Find(section, key)) return ParseProfileInt(*value).value_or(fallback);
    return fallback;
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Lines lines = ReadLines(path_);
    const Location where = Locate(lines, section, key);
    std::string entry(key);
    entry += '=';
    entry += value;
    if (where.keyLine) {
        // The whole line is replaced, so its old spacing, quotes and key spelling give way to
        // "key=value".
        lines.text[*where.keyLine] = std::move(entry);
    } else if (where.sectionEnd) {
        lines.text.insert(lines.text.begin() + static_cast<std::ptrdiff_t>(*where.sectionEnd),
                          std::move(entry));
    } else {
        std::string header = "[";
        header += section;
        header += ']';
        lines.text.push_back(std::move(header));
        lines.text.push_back(std::move(entry));
    }
    // Without it, an entry put at the end of a file that lacked a final newline would lack one as
    // well.
    lines.finalNewline = true;
    return WriteLinesAtomically(path_, lines);
}

bool ProfileFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}
