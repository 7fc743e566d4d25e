/*
 * Sorts paths by the extension of their base name and derives names from archive paths.
 * ExtensionDot finds the last dot, and ArchiveDot builds on it to find where a one- or two-part
 * archive extension starts. The archive test and the replacement both use ArchiveDot, so they
 * agree on what the extension is.
 */
#include "playlist/file_type.h"

#include <algorithm>
#include <array>

namespace {

// Only ASCII letters change, so the bytes of UTF-8 names pass through whatever the locale.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// Single extensions that name an archive (or a compressed tar) on their own.
constexpr std::array<std::string_view, 19> kArchiveExtensions = {
    "zip",  "lzh", "lha", "rar", "cab",  "7z",   "tar", "tgz", "taz", "tbz",
    "tbz2", "tb2", "txz", "tlz", "tzst", "cpio", "iso", "xar", "jar",
};

bool IsArchiveExtension(std::string_view ext) {
    return std::find(kArchiveExtensions.begin(), kArchiveExtensions.end(), ext) != kArchiveExtensions.end();
}

// Where the extension's dot sits in `path`, or npos.
std::size_t ExtensionDot(std::string_view path) {
    const std::string_view base = BaseName(path);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    // Turns the offset in the base name into one in the path: for "a/x.tar.gz" it is 10 - 8 + 5 =
    // 7.
    return path.size() - base.size() + dot;
}

// The dot that starts the whole archive extension: "x.tar.gz" has ".tar.gz".
std::size_t ArchiveDot(std::string_view path) {
    const std::size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos) return dot;
    if (IsArchiveExtension(ToLower(path.substr(dot + 1)))) return dot;
    const std::string_view stem = path.substr(0, dot);
    // "gz" is not in the table, so "x.tar.gz" counts through its stem "x.tar", giving dot 1, while
    // a plain "x.gz" is no archive.
    if (LowerExtension(stem) == "tar") return ExtensionDot(stem);
    return std::string_view::npos;
}

}  // namespace

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string LowerExtension(std::string_view path) {
    const std::size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? std::string() : ToLower(path.substr(dot + 1));
}

bool IsArchivePath(std::string_view path) {
    return ArchiveDot(path) != std::string_view::npos;
}

FileType TypeOfPath(std::string_view path) {
    const std::string ext = LowerExtension(path);
    // Lists are tested before archives, since "x.tar.m3u" would also pass as an archive.
    if (ext == "m3u") return FileType::M3u;
    if (ext == "pls") return FileType::Pls;
    if (IsArchivePath(path)) return FileType::Archive;
    return FileType::Single;
}

std::string ReplaceArchiveExtension(std::string_view path, std::string_view type) {
    const std::size_t dot = ArchiveDot(path);
    // Without an archive extension `dot` is npos and the whole path is kept, so "song" becomes
    // "song.NSF".
    std::string out(path.substr(0, dot));
    out += '.';
    out += type;
    return out;
}

std::string MemberPattern(std::string_view type) {
    std::string pattern = "*." + std::string(type);
    if (ToLower(type) == "nsf") pattern += ";*." + std::string(type) + "E";
    return pattern;
}
