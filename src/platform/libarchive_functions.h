#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "platform/shared_library.h"

// The functions of libarchive that the extractor calls, looked up when an
// archive is first opened (a program that opens none never loads it).
struct LibArchiveFunctions {
    // nullptr, with the reason in `error`, when libarchive cannot be loaded.
    static std::unique_ptr<LibArchiveFunctions> Load(std::string& error);

    std::unique_ptr<SharedLibrary> library;
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_support_filter_all) read_support_filter_all = nullptr;
    decltype(&archive_read_support_format_all) read_support_format_all = nullptr;
    decltype(&archive_read_set_options) read_set_options = nullptr;
    decltype(&archive_read_open_fd) read_open_fd = nullptr;
    decltype(&archive_read_open_memory) read_open_memory = nullptr;
    decltype(&archive_read_next_header) read_next_header = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&archive_entry_is_encrypted) entry_is_encrypted = nullptr;
    decltype(&archive_entry_size_is_set) entry_size_is_set = nullptr;
    decltype(&archive_entry_size) entry_size = nullptr;
};
