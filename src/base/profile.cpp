/*
 * Reads and edits INI-style text by loading the whole file into a list of lines on each call, so
 * nothing is cached between calls. ReadLines splits the bytes and Locate finds a key's line or the
 * place for a new one. Lookups parse the line found; writes let Apply change the list, which
 * WriteLinesAtomically joins and puts in place through ReplacingFile. The Lines value carries the
 * line ending, byte order mark and readable flag from the read to the write, so the list written
 * has to be the one that was read.
 */
#include "base/profile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>
#include <vector>

#include "base/regular_file.h"
#include "base/replacing_file.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Far beyond any settings file; a larger one is not ours to rewrite.
constexpr std::size_t kMaxFileBytes = 16 << 20;

struct Lines {
    std::vector<std::string> text;  // without their line endings
    std::string ending = "\n";      // the file's own line ending, reused for new lines
    bool finalNewline = true;
    bool byteOrderMark = false;  // kept when the file is written again
    bool readable = true;        // false: the file is there but must not be replaced
};

// CR, LF and CRLF all end a line; the first one met is the file's own.
Lines ReadLines(const std::filesystem::path& path) {
    Lines lines;
    const FileBytes file = ReadRegularFile(path, kMaxFileBytes);
    if (!file.ok || file.cut) {
        std::error_code ec;
        // With nothing at the path the list is empty but readable, so a first write creates the
        // file. A file over the size limit, or one that exists but could not be read, is marked
        // unreadable: writing back an empty or partial list would destroy its contents.
        lines.readable = !file.cut && !std::filesystem::exists(path, ec);
        return lines;
    }
    std::string_view all(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    // The mark has to come off before parsing: Trim does not remove it, and a "[section]" header
    // on the first line would then not start with '['.
    if (all.starts_with(kByteOrderMark)) {
        lines.byteOrderMark = true;
        all.remove_prefix(kByteOrderMark.size());
    }
    bool endingChosen = false;
    while (!all.empty()) {
        const std::size_t end = all.find_first_of("\r\n");
        // Text after the last line ending is a line of its own: "a\r\nb" gives "a" and "b" with
        // finalNewline false, while "a\r\n" gives just "a" and no empty line after it.
        if (end == std::string_view::npos) {
            lines.text.emplace_back(all);
            lines.finalNewline = false;
            break;
        }
        const std::size_t endLength = all.substr(end).starts_with("\r\n") ? 2 : 1;
        if (!endingChosen) {
            lines.ending = std::string(all.substr(end, endLength));
            endingChosen = true;
        }
        lines.text.emplace_back(all.substr(0, end));
        all.remove_prefix(end + endLength);
    }
    return lines;
}

// The casts to unsigned char here and in SameName are needed because the <cctype> functions are
// undefined for negative values, which bytes from 0x80 up can be in a plain char.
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
    // The first ']' closes the name and the rest of the line is ignored, so "[ a ] note" gives
    // "a".
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The views in the result point into `line`, so they are valid only as long as that text is.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
    std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = Trim(trimmed.substr(eq + 1));
    // One matching pair of quotes comes off after trimming, so blanks inside the quotes survive.
    // The size test keeps a lone quote character from being taken for both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyLine{Trim(trimmed.substr(0, eq)), value};
}

// Where a key lives: the line of the key, or where a new one would go.
struct Location {
    std::optional<std::size_t> keyLine;
    std::optional<std::size_t> sectionEnd;  // one past the section's last non-blank line
};

// Walks the lines once and stops at the first matching key, so a duplicate further down has no
// effect. For "[a]", "x=1", "", "[b]" and a key "y" in "a", sectionEnd goes from 1 to 2, the blank
// line leaves it there and "[b]" ends the search: the new line goes in at index 2, before the
// blank one.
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
        if (!Trim(line).empty()) where.sectionEnd = i + 1;
        if (auto entry = ParseKeyLine(line); entry && SameName(entry->key, key)) {
            where.keyLine = i;
            return where;
        }
    }
    return where;
}

// The new file replaces the old one only once it is complete; a symlinked
// file is written through to the link's target.
bool WriteLinesAtomically(const std::filesystem::path& path, const Lines& lines) {
    if (!lines.readable) return false;
    std::error_code ec;
    // The error is not looked at here: if the folder is still missing, Open fails below and the
    // write reports false.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::string all = lines.byteOrderMark ? std::string(kByteOrderMark) : std::string();
    for (std::size_t i = 0; i < lines.text.size(); ++i) {
        all += lines.text[i];
        if (i + 1 < lines.text.size() || lines.finalNewline) all += lines.ending;
    }
    ReplacingFile file;
    if (!file.Open(path)) return false;
    // On an early return the destructor of `file` discards the unfinished temporary file.
    if (std::fwrite(all.data(), 1, all.size(), file.Stream()) != all.size()) return false;
    return file.Commit();
}

}  // namespace

std::optional<int> ParseProfileInt(std::string_view text) {
    text = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    // The sign counts only when a digit follows directly: "- 5" gives nothing.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps `value` from overflowing however long the number is. The
        // limit is one past INT_MAX so that "-2147483648" still reaches INT_MIN with a 32-bit int;
        // a positive value is brought down to INT_MAX after the loop, so "99999999999" gives
        // 2147483647.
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
    // The dereference relies on Locate, which sets keyLine only for a line that ParseKeyLine
    // accepted. The value is copied because its view points into `lines`, which ends with this
    // call.
    return std::string(ParseKeyLine(lines.text[*where.keyLine])->value);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    if (auto value = Find(section, key)) return *value;
    return std::string(fallback);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    if (auto value = Find(section, key)) return ParseProfileInt(*value).value_or(fallback);
    return fallback;
}

namespace {
// One key's write into the lines read: in place, at the end of its section, or in a new section.
void Apply(Lines& lines, std::string_view section, std::string_view key, std::string_view value) {
    const Location where = Locate(lines, section, key);
    std::string entry(key);
    entry += '=';
    entry += value;
    if (where.keyLine) {
        // The whole line is rebuilt, so the key takes the caller's spelling, and blanks or quotes
        // around the old value are not kept.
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
}
}  // namespace

bool ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const ProfileWrite write{std::string(section), std::string(key), std::string(value)};
    return WriteAll({&write, 1});
}

bool ProfileFile::WriteAll(std::span<const ProfileWrite> writes) {
    Lines lines = ReadLines(path_);
    // Each write is located afresh, since an insert shifts the lines after it. A later write also
    // finds what an earlier one added: two keys for a new section end up under one header.
    for (const ProfileWrite& write : writes) Apply(lines, write.section, write.key, write.value);
    // The last line is given an ending even if the file read had none.
    lines.finalNewline = true;
    return WriteLinesAtomically(path_, lines);
}

bool ProfileFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}
