/*
 * Turns the text of .m3u and .pls lists into playlist entries. ReadPlaylist loads the whole file
 * into memory, within a size limit, and hands it as a stream to ParseM3u or ParsePls; both split
 * it with ForEachLine, pick the lines that count and pass them to ParseEntryLine, which cuts out
 * the fields with Tokenizer and copies them into an entry. Malformed fields are no errors, as
 * numbers are read as far as their digits go. Only a file that cannot be read whole, or a path of
 * another type, yields nothing.
 */
#include "playlist/playlist_parser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <system_error>

#include "base/regular_file.h"
#include "playlist/file_type.h"

namespace {

constexpr std::size_t kMaxTimeToken = 31;
// Lines of at most 255 characters: a list this large is no list.
constexpr std::size_t kMaxListBytes = 16 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Hands out the pieces of one line in turn: each request returns the text up
// to the given separator and moves past it; without one it returns the rest.
class Tokenizer {
public:
    // Tokens are views into this line, so its text must outlive them.
    explicit Tokenizer(std::string_view line) : rest_(line) {}
    // Once the line is used up, further requests return empty tokens, so a missing field reads the
    // same as an empty one.
    std::string_view Next(std::string_view separator) {
        const std::size_t at = rest_.find(separator);
        const std::string_view token = rest_.substr(0, at);
        rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + separator.size());
        return token;
    }

private:
    std::string_view rest_;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The value of the leading digits in `base`, saturated so no input overflows.
std::int64_t LeadingNumber(std::string_view text, int base) {
    constexpr std::int64_t kCap = INT_MAX;
    std::int64_t value = 0;
    for (const char c : SkipBlanks(text)) {
        const int digit = base == 16 ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) break;
        // Capping after every digit bounds the next step by INT_MAX * 16 + 15, well within 64
        // bits: "99999999999" stays at INT_MAX instead of wrapping.
        value = std::min(value * base + digit, kCap);
    }
    return value;
}

int ToInt(std::int64_t value) {
    return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string Cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // text[end] is the first byte to go. While it continues a UTF-8 character, the cut moves back
    // to that character's start: with a limit of 255, a two-byte character at offsets 254 and 255
    // goes whole and 254 bytes remain.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

// An empty field takes the fallback, but text without leading digits, such as "x", reads as 0 ms.
int TimeField(std::string_view token, int fallback) {
    if (token.empty() || token.front() == ',') return fallback;
    return ParseTime(token.substr(0, kMaxTimeToken));
}

// Lines of the stream without their line ends (LF, CRLF or CR alone, as old
// Mac lists have), a leading byte-order mark dropped. A CRLF gives an empty
// line after its CR, which carries no entry.
template <typename OnLine>
void ForEachLine(std::istream& in, OnLine onLine) {
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        // Left in place, the mark would become part of the first path, since IsEntryLine lets
        // non-ASCII bytes through.
        if (first && rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
        first = false;
        while (true) {
            const std::size_t cr = rest.find('\r');
            // The view points into `line`, which the next getline overwrites, so the callback must
            // copy what it keeps.
            onLine(rest.substr(0, cr));
            if (cr == std::string_view::npos) break;
            rest.remove_prefix(cr + 1);
            // For "a\r\n" getline leaves "a\r"; nothing follows the CR, so the loop ends here
            // after handing over "a" alone.
            if (rest.empty()) break;
        }
    }
}

// Empty lines, comments and lines starting with a control character carry no entry.
bool IsEntryLine(std::string_view line) {
    if (line.empty()) return false;
    const auto c = static_cast<unsigned char>(line.front());
    return c != '#' && c >= 0x20 && c != 0x7F;
}

}  // namespace

// The number of parts decides the unit of the first: "90" is 90000 ms, "1:30" is also 90000 and
// "1:02:03" is 3723000. Minutes and seconds may exceed 59, and a part without digits counts as 0.
int ParseTime(std::string_view text) {
    std::int64_t parts[3] = {0, 0, 0};
    int count = 0;
    for (std::string_view rest = text; count < 3;) {
        const std::size_t colon = rest.find(':');
        parts[count++] = LeadingNumber(rest.substr(0, colon), 10);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // Each part is at most INT_MAX, so even the hours product fits in 64 bits, and ToInt caps the
    // total afterwards.
    std::int64_t ms = 0;
    switch (count) {
        case 1:
            ms = parts[0] * 1000;
            break;
        case 2:
            ms = parts[0] * 60000 + parts[1] * 1000;
            break;
        default:
            ms = parts[0] * 3600000 + parts[1] * 60000 + parts[2] * 1000;
            break;
    }
    return ToInt(ms);
}

int ParseSongNumber(std::string_view text) {
    text = SkipBlanks(text);
    // The prefix alone selects the base: "$1F" is 31, while "1F" stops at the letter and gives 1.
    if (text.starts_with('$')) return ToInt(LeadingNumber(text.substr(1), 16));
    return ToInt(LeadingNumber(text, 10));
}

// The fields must be requested in the order they stand in the line. "a.nsf::NSF,$0A,Intro,1:30,,5"
// gives song 10, title "Intro", time 90000, loop 0 (empty field) and fade 5000.
PlaylistEntry ParseEntryLine(std::string_view line) {
    PlaylistEntry entry;
    if (line.find("::") == std::string_view::npos) {
        entry.path = std::string(line);
        return entry;
    }
    Tokenizer tokens(line);
    entry.path = std::string(tokens.Next("::"));
    const std::string_view type = tokens.Next(",");
    if (!type.empty()) entry.type = Cut(type, PlaylistEntry::kMaxType);
    // After a "::" an absent song number gives 0, not the entry's default of 1.
    entry.song = ParseSongNumber(tokens.Next(","));
    entry.title = Cut(tokens.Next(","), PlaylistEntry::kMaxTitle);
    entry.time = TimeField(tokens.Next(","), PlaylistEntry::kListTime);
    entry.loop = TimeField(tokens.Next(","), 0);
    entry.fade = TimeField(tokens.Next(","), PlaylistEntry::kListFade);
    return entry;
}

std::vector<PlaylistEntry> ParseM3u(std::istream& in) {
    std::vector<PlaylistEntry> entries;
    ForEachLine(in, [&entries](std::string_view line) {
        if (IsEntryLine(line)) entries.push_back(ParseEntryLine(line));
    });
    return entries;
}

std::vector<PlaylistEntry> ParsePls(std::istream& in) {
    std::vector<PlaylistEntry> entries;
    ForEachLine(in, [&entries](std::string_view line) {
        const std::size_t equals = line.find('=');
        // The first "=" ends the key, so a path may itself contain "=". Entries keep the order of
        // their lines; the number in a key such as "File2" is not looked at.
        if (!line.starts_with("File") || equals == std::string_view::npos) return;
        entries.push_back(ParseEntryLine(line.substr(equals + 1)));
    });
    return entries;
}

std::optional<std::vector<PlaylistEntry>> ReadPlaylist(const std::filesystem::path& path, ListFormat format,
                                                       std::string* error) {
    const FileBytes file = ReadRegularFile(path, kMaxListBytes);
    // A list over the limit is refused whole rather than played up to the cut. `error` is written
    // only on failure.
    if (!file.ok || file.cut) {
        if (error != nullptr)
            *error = file.ok ? "larger than " + std::to_string(kMaxListBytes) + " bytes" : file.error;
        return std::nullopt;
    }
    // A readable file without entries gives an empty vector, which differs from the nullopt of a
    // failed read.
    std::istringstream in(std::string(file.bytes.begin(), file.bytes.end()));
    return format == ListFormat::M3u ? ParseM3u(in) : ParsePls(in);
}

std::optional<std::vector<PlaylistEntry>> ReadPlaylist(const std::filesystem::path& path,
                                                       std::string* error) {
    switch (TypeOfPath(path.string())) {
        case FileType::M3u:
            return ReadPlaylist(path, ListFormat::M3u, error);
        case FileType::Pls:
            return ReadPlaylist(path, ListFormat::Pls, error);
        default:
            if (error != nullptr) *error = "not a .m3u or .pls list";
            return std::nullopt;
    }
}
