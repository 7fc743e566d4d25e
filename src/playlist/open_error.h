#pragma once

#include <filesystem>

// Why a file or list the user named could not be opened. The front ends
// turn these into texts of their own language.
enum class OpenError {
    None,
    Missing,         // nothing by that name
    Folder,          // a folder where a file is wanted (a list entry, a file to render)
    NoNsfInFolder,   // an opened folder without an NSF file in it
    NotRegularFile,  // a device, pipe or socket: never read, it could block
    Unreadable,      // there, but it cannot be read (permissions)
    NotNsf,          // read, but not an NSF file
    Malformed,       // an NSF, NSF2 or NSFe file whose content does not add up
    NoNsfInArchive,  // an archive without a member of the type asked for
    UnreadableList,  // a list file that could not be read
};

// Whether `path` is a regular file that can be read, or why not.
OpenError CheckReadableFile(const std::filesystem::path& path);
