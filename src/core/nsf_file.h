#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/nsf_header.h"
#include "core/nsf_metadata.h"

// Bank numbers are bytes, so nothing past 256 banks (plus the offset of the
// first) can ever be reached; longer program data is kept only that far.
inline constexpr std::size_t kMaxNsfDataBytes = 257 * 0x1000;
// The largest file any loader reads: the longest program data, its header
// and room for NSFe or NSF2 metadata. Readers of archives and folders use it
// as their cap too.
inline constexpr std::size_t kMaxNsfFileBytes = std::size_t{4} << 20;

// A file read into what the player loads, whatever its format: the header
// fields (an NSFe file's INFO and BANK mapped onto them), the program data
// and the metadata.
struct NsfFile {
    NsfHeader header;
    bool banked = false;
    std::vector<std::uint8_t> data;  // at most kMaxNsfDataBytes
    NsfMetadata metadata;
    // NSF2 metadata that could not be read and was left out (the tune still
    // plays); empty when there was none or it was fine.
    std::string metadataProblem;
};

struct NsfReadResult {
    enum class Error { None, NotNsf, Malformed };

    std::optional<NsfFile> file;
    Error error = Error::None;
    std::string reason;  // what is wrong, for Malformed
};

// The bytes a loader reads of the file at `path`: all of it up to one byte
// past kMaxNsfFileBytes (so that a file too large is told from one that
// fits); nullopt, with the reason in `error` if given, when it cannot be
// opened or is not a regular file (a FIFO or device would hang the program).
std::optional<std::vector<std::uint8_t>> ReadNsfFileBytes(const std::string& path,
                                                          std::string* error = nullptr);

// Reads an NSF, NSF2 or NSFe file by its magic ("NESM" or "NSFE"), not by its
// name.
NsfReadResult ReadNsfFile(std::span<const std::uint8_t> bytes);
