/*
 * Builds NSFe and NSF2 byte images in memory from a plain NSF. Both wrappers first check the
 * header, then put their output together from chunks made by one shared function, and both take
 * their metadata from the same builder. The NSFe form rearranges header fields into chunks of
 * their own, while the NSF2 form keeps the header and data in place, patches a few header bytes
 * and appends the chunks.
 */
#include "support/nsfe_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {
constexpr std::size_t kHeader = 128;

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void Le16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Low half first, so the bytes come out in little-endian order: 0x01020304 is written as 04 03 02
// 01.
void Le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Le16(out, value & 0xFFFF);
    Le16(out, value >> 16);
}

// Each text ends with its own zero byte, the last one too, so an empty text still takes one byte
// and keeps its place in the list.
std::vector<std::uint8_t> Strings(const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> out;
    for (const std::string& text : texts) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> Int32s(const std::vector<int>& values) {
    std::vector<std::uint8_t> out;
    // The cast keeps the two's complement pattern, so -1 becomes four FF bytes.
    for (int value : values) Le32(out, static_cast<std::uint32_t>(value));
    return out;
}

// The field is 32 bytes wide; a text that fills it has no terminator, and then all 32 bytes are
// taken.
std::string HeaderText(std::span<const std::uint8_t> nsf, std::size_t at) {
    const auto field = nsf.subspan(at, 32);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

void CheckNsf(std::span<const std::uint8_t> nsf) {
    // The size is tested first, so the comparison never reads past a short input, and every fixed
    // header offset used after this check lies inside the span.
    if (nsf.size() < kHeader || !std::equal(nsf.begin(), nsf.begin() + 4, "NESM")) {
        throw std::invalid_argument("not an NSF file");
    }
}

unsigned Word(std::span<const std::uint8_t> nsf, std::size_t at) {
    return nsf[at] | (nsf[at + 1] << 8);
}
}  // namespace

std::vector<std::uint8_t> NsfeChunkBytes(std::string_view id, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    // The length counts the data only, not itself or the id: an empty chunk with a four-letter id
    // is 8 bytes, starting with a length of 0.
    Le32(out, static_cast<std::uint32_t>(data.size()));
    for (const char c : id)
        out.push_back(static_cast<std::uint8_t>(c));  // insert() trips a false GCC overread warning
    Append(out, data);
    return out;
}

std::vector<std::uint8_t> NsfeChunkBytes(std::string_view id, std::string_view data) {
    return NsfeChunkBytes(id, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

NsfeExtras SampleExtras(std::span<const std::uint8_t> nsf) {
    CheckNsf(nsf);
    const int songs = nsf[6];
    NsfeExtras e;
    e.auth = {HeaderText(nsf, 0x0E), HeaderText(nsf, 0x2E), HeaderText(nsf, 0x4E), "Sorvel fixture writer"};
    for (int k = 0; k < songs; ++k) {
        e.titles.push_back("Track " + std::to_string(k + 1) + " \u266A");
        e.lengths.push_back((k + 2) * 1000);
        e.fades.push_back((k + 1) * 250);
    }
    if (songs >= 3) e.lengths.back() = -1;
    // Five songs give 4, 2, 0 and four give 3, 1, so the list differs from the file's own order
    // and leaves songs out as soon as there are two.
    for (int k = songs - 1; k >= 0; k -= 2) e.order.push_back(static_cast<std::uint8_t>(k));
    e.rate = {static_cast<std::uint16_t>(Word(nsf, 0x6E)), static_cast<std::uint16_t>(Word(nsf, 0x78))};
    return e;
}

std::vector<std::uint8_t> MetadataChunks(const NsfeExtras& e) {
    std::vector<std::uint8_t> out;
    const auto add = [&out](std::string_view id, const std::vector<std::uint8_t>& data) {
        Append(out, NsfeChunkBytes(id, data));
    };
    // An empty list writes no chunk at all, rather than a chunk of length 0.
    if (!e.auth.empty()) add("auth", Strings(e.auth));
    if (!e.titles.empty()) add("tlbl", Strings(e.titles));
    if (!e.lengths.empty()) add("time", Int32s(e.lengths));
    if (!e.fades.empty()) add("fade", Int32s(e.fades));
    if (!e.order.empty()) add("plst", e.order);
    if (!e.rate.empty()) {
        std::vector<std::uint8_t> rate;
        for (std::uint16_t r : e.rate) Le16(rate, r);
        add("RATE", rate);
    }
    // Presence decides here, not the value: flags of 0 still give a one-byte chunk.
    if (e.nsf2Flags) add("NSF2", {*e.nsf2Flags});
    return out;
}

std::vector<std::uint8_t> WrapAsNsfe(std::span<const std::uint8_t> nsf, const NsfeExtras& extras) {
    CheckNsf(nsf);
    std::vector<std::uint8_t> info;
    Le16(info, Word(nsf, 0x08));
    Le16(info, Word(nsf, 0x0A));
    Le16(info, Word(nsf, 0x0C));
    info.push_back(nsf[0x7A]);
    info.push_back(nsf[0x7B]);
    info.push_back(nsf[0x06]);
    // The header counts songs from 1 and this field from 0, so 1 becomes 0; a header value of 0
    // gives -1 as an int and is held at 0 instead of wrapping to 255.
    info.push_back(static_cast<std::uint8_t>(std::max(nsf[0x07] - 1, 0)));
    const auto banks = nsf.subspan(0x70, 8);

    std::vector<std::uint8_t> out = {'N', 'S', 'F', 'E'};
    Append(out, NsfeChunkBytes("INFO", info));
    // One nonzero bank byte is enough to count as banked, and then all eight are written, zeros
    // included.
    if (std::any_of(banks.begin(), banks.end(), [](std::uint8_t b) { return b != 0; })) {
        Append(out, NsfeChunkBytes("BANK", banks));
    }
    Append(out, MetadataChunks(extras));
    Append(out, NsfeChunkBytes("DATA", nsf.subspan(kHeader)));
    Append(out, NsfeChunkBytes("NEND", std::string_view()));
    return out;
}

std::vector<std::uint8_t> WrapAsNsf2(std::span<const std::uint8_t> nsf, const NsfeExtras& extras,
                                     std::uint8_t flags) {
    CheckNsf(nsf);
    std::vector<std::uint8_t> out(nsf.begin(), nsf.end());
    const std::size_t data = nsf.size() - kHeader;
    out[0x05] = 2;
    out[0x7C] = flags;
    // The data length goes in as 24 bits, low byte first: 0x012345 is stored as 45 23 01.
    out[0x7D] = static_cast<std::uint8_t>(data & 0xFF);
    out[0x7E] = static_cast<std::uint8_t>((data >> 8) & 0xFF);
    out[0x7F] = static_cast<std::uint8_t>((data >> 16) & 0xFF);
    NsfeExtras appended = extras;
    appended.rate.clear();  // the header holds the speeds
    Append(out, MetadataChunks(appended));
    Append(out, NsfeChunkBytes("NEND", std::string_view()));
    return out;
}
