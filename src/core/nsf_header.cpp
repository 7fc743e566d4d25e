/*
 * Turns the first 128 bytes of an NSF file into an NsfHeader and answers questions about it.
 * ParseNsfHeader checks only length and magic, so addresses, song numbers and flags reach callers
 * unjudged. Texts stay raw CP932 bytes until HeaderText decodes them.
 */
#include "core/nsf_header.h"

#include <algorithm>
#include <cstring>

#include "base/text_encoding.h"

namespace {
// Little-endian: bytes 00 80 give 0x8000. There is no bounds check here; the size test in
// ParseNsfHeader covers the offsets it passes.
std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void CopyText(std::span<const std::uint8_t> b, std::size_t at, std::array<char, 32>& out) {
    std::memcpy(out.data(), b.data() + at, out.size());
}

// Indexed by chip bit, so the order must follow the bits of chipFlags.
constexpr std::array<const char*, NsfHeader::kChipCount> kChipNames = {"VRC6",  "VRC7",     "FDS",
                                                                       "MMC-5", "NAMCO106", "FME-7"};
}  // namespace

bool NsfHeader::Banked() const {
    return std::any_of(bankInit.begin(), bankInit.end(), [](std::uint8_t b) { return b != 0; });
}

// The lowest set bit wins: flags 0x14 have bits 2 and 4 set and give 2, FDS.
std::optional<int> NsfHeader::FirstChip() const {
    for (int bit = 0; bit < kChipCount; ++bit) {
        if (chipFlags & (1u << bit)) return bit;
    }
    return std::nullopt;
}

std::optional<NsfHeader> ParseNsfHeader(std::span<const std::uint8_t> b) {
    if (b.size() < NsfHeader::kSize || std::memcmp(b.data(), "NESM", 4) != 0) return std::nullopt;
    NsfHeader h;
    h.version = b[0x05];
    h.songCount = b[0x06];
    h.firstSong = b[0x07];
    h.loadAddress = Word(b, 0x08);
    h.initAddress = Word(b, 0x0A);
    h.playAddress = Word(b, 0x0C);
    CopyText(b, 0x0E, h.title);
    CopyText(b, 0x2E, h.artist);
    CopyText(b, 0x4E, h.maker);
    h.ntscSpeed = Word(b, 0x6E);
    std::copy_n(b.begin() + 0x70, 8, h.bankInit.begin());
    h.palSpeed = Word(b, 0x78);
    h.palFlags = b[0x7A];
    h.chipFlags = b[0x7B];
    h.nsf2Flags = b[0x7C];
    // 24 bits, low byte first: 00 10 00 gives 0x1000, or 4096 bytes.
    h.dataLength = static_cast<std::uint32_t>(b[0x7D] | (b[0x7E] << 8) | (b[0x7F] << 16));
    return h;
}

std::string ChipName(std::uint8_t chipFlags) {
    NsfHeader h;
    h.chipFlags = chipFlags;
    if (auto chip = h.FirstChip()) return kChipNames[static_cast<std::size_t>(*chip)];
    return "無し";
}

std::vector<std::string> SetChipNames(std::uint8_t chipFlags) {
    std::vector<std::string> names;
    for (int bit = 0; bit < NsfHeader::kChipCount; ++bit) {
        if (chipFlags & (1u << bit)) names.emplace_back(kChipNames[static_cast<std::size_t>(bit)]);
    }
    return names;
}

std::string HeaderText(const std::array<char, 32>& field) {
    // A text that fills all 32 bytes has no NUL; find then returns end() and the whole field is
    // used.
    const auto end = std::find(field.begin(), field.end(), '\0');
    return Cp932ToUtf8(std::string_view(field.data(), static_cast<std::size_t>(end - field.begin())));
}
