#pragma once

#include <string>
#include <string_view>

// What a path names, judged by its file name's own extension (the last dot
// of the base name), compared case-insensitively. Folder names never count.
enum class FileType {
    Single,  // anything else: opened as an NSF file
    M3u,
    Pls,
    Archive,  // any archive libarchive reads: zip, lzh/lha, rar, cab, 7z, tar.*, ...
};

FileType TypeOfPath(std::string_view path);
bool IsArchivePath(std::string_view path);

// The base name: the text after the last "/" or "\".
std::string_view BaseName(std::string_view path);

// The extension of the base name without its dot, in lower case; empty when
// there is none (a leading dot, as in ".m3u", starts a name, not an extension).
std::string LowerExtension(std::string_view path);

// The pattern of archive members that stand for a file of `type`: "*." +
// type, where the type NSF also takes NSFe members ("*.NSF;*.NSFE"), since
// the loader tells the formats apart by their content.
std::string MemberPattern(std::string_view type);

// An archive path with its archive extension (".zip", ".tar.gz", ...)
// replaced by "." + type: pack.zip becomes pack.NSF for the type NSF.
std::string ReplaceArchiveExtension(std::string_view path, std::string_view type);
