#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes NSFe and NSF2 files around a plain NSF, for the fixtures made at
// build time and for tests that need well-formed or broken files. It reads
// the NSF header by its own offsets, not through the player's reader.

// One chunk: 32-bit length, id, data.
std::vector<std::uint8_t> NsfeChunkBytes(std::string_view id, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> NsfeChunkBytes(std::string_view id, std::string_view data);

// What the writer adds to a tune.
struct NsfeExtras {
    std::vector<std::string> auth;  // title, artist, copyright, ripper
    std::vector<std::string> titles;
    std::vector<int> lengths;  // ms, -1 unknown
    std::vector<int> fades;    // ms, -1 default
    std::vector<std::uint8_t> order;
    std::vector<std::uint16_t> rate;  // NTSC, PAL[, Dendy] in microseconds; empty: no RATE
    std::optional<std::uint8_t> nsf2Flags;
};

// Extras for a tune of `songCount` songs: the header texts and a ripper;
// titles "Track N ♪"; lengths of N + 1 seconds, the last unknown when there
// are three or more; fades of N × 250 ms; the order from the last song down,
// every other one; the header's play speeds.
NsfeExtras SampleExtras(std::span<const std::uint8_t> nsf);

// The metadata chunks (auth, tlbl, time, fade, plst; RATE and NSF2 when set).
std::vector<std::uint8_t> MetadataChunks(const NsfeExtras& extras);

// The NSF as an NSFe file: INFO, BANK when banked, the metadata, DATA, NEND.
std::vector<std::uint8_t> WrapAsNsfe(std::span<const std::uint8_t> nsf, const NsfeExtras& extras);

// The NSF as version 2 with the given feature flags ($7C), its data length
// in $7D-$7F and the metadata chunks and NEND after the data.
std::vector<std::uint8_t> WrapAsNsf2(std::span<const std::uint8_t> nsf, const NsfeExtras& extras,
                                     std::uint8_t flags = 0);
