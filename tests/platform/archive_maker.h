/*
 * Builds archives for tests from a short list of members: one function drives libarchive's writer
 * for zip, 7z, tar and gzipped tar, the other puts an LHA archive together byte by byte. The first
 * writes to a path, the second returns the bytes and leaves storing them to the caller. Members go
 * out in list order and repeated names are kept, so a test can rely on which one comes first.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Test archives written with libarchive's writer.
enum class ArchiveKind { Zip, SevenZip, Tar, TarGz };

// The defaults describe an ordinary file, so a name and a content are enough. Content is written
// only for the kind File, and `target` is read only for the two kinds of link.
struct Member {
    std::string name = {};
    std::string content = {};
    enum Kind { File, Symlink, Hardlink, CharDevice, Directory } kind = File;
    std::string target = {};         // of a link
    bool declareSize = true;         // false: a zip member streamed without its size up front
    std::int64_t sizeOverride = -1;  // a declared size other than the content's (tar pads with zeros)
};

// The ASSERT macros need a void function and return from this one alone: after a failure the
// calling test runs on with an incomplete archive.
inline void WriteArchive(const std::filesystem::path& path, ArchiveKind kind,
                         const std::vector<Member>& members) {
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
    switch (kind) {
        case ArchiveKind::Zip:
            archive_write_set_format_zip(a.get());
            break;
        case ArchiveKind::SevenZip:
            archive_write_set_format_7zip(a.get());
            break;
        case ArchiveKind::Tar:
            archive_write_set_format_pax_restricted(a.get());
            break;
        case ArchiveKind::TarGz:
            archive_write_set_format_pax_restricted(a.get());
            archive_write_add_filter_gzip(a.get());
            break;
    }
    ASSERT_EQ(archive_write_open_filename(a.get(), path.c_str()), ARCHIVE_OK)
        << archive_error_string(a.get());
    for (const Member& m : members) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(),
                                                                        archive_entry_free);
        archive_entry_set_pathname(e.get(), m.name.c_str());
        archive_entry_set_perm(e.get(), 0644);
        switch (m.kind) {
            case Member::File:
                archive_entry_set_filetype(e.get(), AE_IFREG);
                break;
            case Member::Symlink:
                archive_entry_set_filetype(e.get(), AE_IFLNK);
                archive_entry_set_symlink(e.get(), m.target.c_str());
                break;
            case Member::Hardlink:
                archive_entry_set_filetype(e.get(), AE_IFREG);
                archive_entry_set_hardlink(e.get(), m.target.c_str());
                break;
            case Member::CharDevice:
                archive_entry_set_filetype(e.get(), AE_IFCHR);
                archive_entry_set_rdev(e.get(), 0x0103);
                break;
            case Member::Directory:
                archive_entry_set_filetype(e.get(), AE_IFDIR);
                break;
        }
        const bool hasData = m.kind == Member::File;
        // A file with `declareSize` off passes both branches and keeps its size unset, which is
        // not the same as a size of 0.
        if (hasData && m.declareSize) {
            archive_entry_set_size(
                e.get(), m.sizeOverride >= 0 ? m.sizeOverride : static_cast<std::int64_t>(m.content.size()));
        } else if (!hasData) {
            archive_entry_set_size(e.get(), 0);
        }
        // libarchive's codes grow more negative as they get worse, so this lets OK and warnings
        // through and stops at failed or fatal.
        ASSERT_GE(archive_write_header(a.get(), e.get()), ARCHIVE_WARN) << archive_error_string(a.get());
        if (hasData && !m.content.empty()) {
            ASSERT_EQ(archive_write_data(a.get(), m.content.data(), m.content.size()),
                      static_cast<la_ssize_t>(m.content.size()));
        }
        ASSERT_GE(archive_write_finish_entry(a.get()), ARCHIVE_WARN) << archive_error_string(a.get());
    }
    // Closing writes what is still pending, such as the central directory of a zip. It is done by
    // hand because the deleter would drop its error.
    ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK) << archive_error_string(a.get());
}

// A level-0 LHA archive of stored ("-lh0-") members, built by hand since
// libarchive cannot write LHA. Names are raw bytes (CP932 on Japanese Windows).
inline std::vector<std::uint8_t> LhaStored(const std::vector<std::pair<std::string, std::string>>& members) {
    // CRC-16 taken bit by bit, lowest bit first, from a start value of 0; a single byte 0x01 gives
    // 0xC0C1. The cast to an unsigned byte matters where char is signed: a byte from 0x80 up would
    // otherwise spread ones into the upper half.
    const auto crc16 = [](const std::string& data) {
        std::uint16_t crc = 0;
        for (const char c : data) {
            crc = static_cast<std::uint16_t>(crc ^ static_cast<std::uint8_t>(c));
            for (int bit = 0; bit < 8; ++bit) {
                crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
            }
        }
        return crc;
    };
    std::vector<std::uint8_t> out;
    for (const auto& [name, content] : members) {
        std::vector<std::uint8_t> h;
        // Lowest byte first, whatever the host's byte order: 5000 (0x1388) becomes 88 13 00 00.
        const auto put32 = [&h](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (const char c : std::string("-lh0-")) h.push_back(static_cast<std::uint8_t>(c));
        put32(static_cast<std::uint32_t>(content.size()));  // stored size
        put32(static_cast<std::uint32_t>(content.size()));  // original size
        // The upper half is the date, 45 years after 1980, month 1, day 1; the lower half is the
        // time, midnight.
        put32(0x5A210000);                                  // MS-DOS time stamp: 2025-01-01
        h.push_back(0x20);                                  // attribute: archive
        h.push_back(0);                                     // header level
        h.push_back(static_cast<std::uint8_t>(name.size()));
        for (const char c : name) h.push_back(static_cast<std::uint8_t>(c));
        const std::uint16_t crc = crc16(content);
        h.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        h.push_back(static_cast<std::uint8_t>(crc >> 8));
        // The checksum is the sum modulo 256 of all header bytes after the first two, so it has to
        // wait until the CRC is in place.
        std::uint8_t sum = 0;
        for (const std::uint8_t b : h) sum = static_cast<std::uint8_t>(sum + b);
        // The size byte leaves out itself and the checksum. The fixed fields take 22 bytes, so
        // "SONG.NSF" gives 30, and a name can have at most 233 bytes before the size no longer
        // fits.
        out.push_back(static_cast<std::uint8_t>(h.size()));
        out.push_back(sum);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), content.begin(), content.end());
    }
    // A header size of 0 stands where the next member would begin.
    out.push_back(0);  // end of archive
    return out;
}
