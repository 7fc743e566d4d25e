/*
 * Loads libarchive at run time and fills a table with its functions, all or nothing: a caller gets
 * either a table with every pointer set or nullptr. The table also owns the library the pointers
 * come from, so it has to be kept for as long as any of them is called.
 */
#include "platform/libarchive_functions.h"

std::unique_ptr<LibArchiveFunctions> LibArchiveFunctions::Load(std::string& error) {
    auto f = std::make_unique<LibArchiveFunctions>();
    f->library = SharedLibrary::Open("libarchive.so.13", error);
    if (!f->library) return nullptr;
    const SharedLibrary& l = *f->library;
    // The && chain stops at the first symbol that cannot be bound. Each string must name the same
    // function as its field's decltype.
    const bool all = l.Bind(f->read_new, "archive_read_new", error) &&
                     l.Bind(f->read_free, "archive_read_free", error) &&
                     l.Bind(f->read_support_filter_all, "archive_read_support_filter_all", error) &&
                     l.Bind(f->read_support_format_all, "archive_read_support_format_all", error) &&
                     l.Bind(f->read_set_options, "archive_read_set_options", error) &&
                     l.Bind(f->read_open_fd, "archive_read_open_fd", error) &&
                     l.Bind(f->read_open_memory, "archive_read_open_memory", error) &&
                     l.Bind(f->read_next_header, "archive_read_next_header", error) &&
                     l.Bind(f->read_data, "archive_read_data", error) &&
                     l.Bind(f->error_string, "archive_error_string", error) &&
                     l.Bind(f->entry_pathname_utf8, "archive_entry_pathname_utf8", error) &&
                     l.Bind(f->entry_pathname, "archive_entry_pathname", error) &&
                     l.Bind(f->entry_filetype, "archive_entry_filetype", error) &&
                     l.Bind(f->entry_hardlink, "archive_entry_hardlink", error) &&
                     l.Bind(f->entry_is_encrypted, "archive_entry_is_encrypted", error) &&
                     l.Bind(f->entry_size_is_set, "archive_entry_size_is_set", error) &&
                     l.Bind(f->entry_size, "archive_entry_size", error);
    // On failure the half-filled table is dropped here, together with its library.
    return all ? std::move(f) : nullptr;
}
