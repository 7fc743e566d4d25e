#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The 128-byte header at the start of every NSF file.
struct NsfHeader {
    static constexpr std::size_t kSize = 128;
    static constexpr int kChipCount = 6;  // VRC6, VRC7, FDS, MMC5, Namco 106, FME-7
    static constexpr std::uint8_t kFdsBit = 0x04;

    std::uint8_t version = 0;
    std::uint8_t songCount = 0;
    std::uint8_t firstSong = 0;
    std::uint16_t loadAddress = 0;
    std::uint16_t initAddress = 0;
    std::uint16_t playAddress = 0;
    std::array<char, 32> title{};
    std::array<char, 32> artist{};
    std::array<char, 32> maker{};
    std::uint16_t ntscSpeed = 0;
    std::array<std::uint8_t, 8> bankInit{};
    std::uint16_t palSpeed = 0;
    std::uint8_t palFlags = 0;
    std::uint8_t chipFlags = 0;
    // NSF2: the feature flags (version 2 only) and the length of the program
    // data when metadata chunks follow it (0: the data runs to the end).
    std::uint8_t nsf2Flags = 0;
    std::uint32_t dataLength = 0;

    bool Banked() const;
    bool Pal() const { return (palFlags & 1) != 0; }
    // Index 0-5 of the first chip bit set (VRC6 first), or nullopt when none of bits 0-5 is.
    std::optional<int> FirstChip() const;
};

// Nullopt unless the bytes are at least a header long and start with "NESM".
std::optional<NsfHeader> ParseNsfHeader(std::span<const std::uint8_t> bytes);

// The chip name the main window shows: "VRC6", ..., or "無し" for none.
std::string ChipName(std::uint8_t chipFlags);
// The names of every chip the flags set, first the one that plays (VRC6 first).
std::vector<std::string> SetChipNames(std::uint8_t chipFlags);

// A 32-byte header text up to its first NUL, decoded from CP932 to UTF-8.
std::string HeaderText(const std::array<char, 32>& field);
