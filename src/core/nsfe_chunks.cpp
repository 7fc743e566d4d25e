/*
 * Splits NSFe data into chunks and turns the descriptive ones into metadata. WalkNsfeChunks comes
 * first; the spans it returns point into the caller's bytes, so those bytes must outlive the list.
 * The caller then passes chunks one by one to ReadMetadataChunk, where a later chunk with the same
 * id replaces what an earlier one stored. DropMissingTracks has to come after that, when both the
 * lists and the song count are known.
 */
#include "core/nsfe_chunks.h"

#include <algorithm>
#include <cstring>

#include "base/text_encoding.h"

namespace {
constexpr std::size_t kChunkHeader = 8;

// The caller makes sure four bytes are there. The top byte is widened before its shift, because
// shifting it as an int could reach the sign bit.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

int Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// Shows the id as text even when its bytes are not printable.
std::string PrintableId(std::span<const std::uint8_t> id) {
    std::string out;
    for (std::uint8_t c : id) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return out;
}

// NUL-terminated strings one after another; the last may end with the data.
std::vector<std::string> Strings(std::span<const std::uint8_t> data) {
    std::vector<std::string> out;
    auto begin = data.begin();
    while (begin != data.end()) {
        // Empty strings are kept so that later entries stay at their track's index: "A", NUL, NUL,
        // "B" gives "A", "" and "B". A NUL at the very end adds no further entry.
        const auto end = std::find(begin, data.end(), std::uint8_t{0});
        out.push_back(CleanUtf8(
            std::string_view(reinterpret_cast<const char*>(&*begin), static_cast<std::size_t>(end - begin))));
        begin = end == data.end() ? end : end + 1;
    }
    return out;
}

std::vector<int> Int32s(std::span<const std::uint8_t> data) {
    std::vector<int> out;
    // One to three bytes left over at the end are ignored. The signed cast below turns FF FF FF FF
    // into -1, which the metadata takes as unknown or default.
    for (std::size_t at = 0; at + 4 <= data.size(); at += 4)
        out.push_back(static_cast<std::int32_t>(Le32(data, at)));
    return out;
}

std::vector<int> Bytes(std::span<const std::uint8_t> data) {
    return std::vector<int>(data.begin(), data.end());
}

void ReadAuthors(std::span<const std::uint8_t> data, NsfMetadata& m) {
    std::vector<std::string> texts = Strings(data);
    // Makes all four moves below valid: missing texts become empty and surplus ones are dropped.
    texts.resize(4);
    m.title = std::move(texts[0]);
    m.artist = std::move(texts[1]);
    m.copyright = std::move(texts[2]);
    m.ripper = std::move(texts[3]);
}

void ReadPlaySpeeds(std::span<const std::uint8_t> data, NsfMetadata& m) {
    NsfMetadata::PlaySpeeds speeds;
    // A short chunk leaves the remaining speeds at 0, and even an empty one sets playSpeeds.
    if (data.size() >= 2) speeds.ntsc = Le16(data, 0);
    if (data.size() >= 4) speeds.pal = Le16(data, 2);
    if (data.size() >= 6) speeds.dendy = Le16(data, 4);
    m.playSpeeds = speeds;
}

void Keep(std::vector<int>& tracks, int songCount) {
    // No lower bound is needed, as the entries come from unsigned bytes.
    std::erase_if(tracks, [songCount](int track) { return track >= songCount; });
}
}  // namespace

NsfeChunkList WalkNsfeChunks(std::span<const std::uint8_t> bytes) {
    NsfeChunkList list;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < kChunkHeader) {
            list.error = "the file ends inside a chunk header";
            return list;
        }
        const std::uint32_t length = Le32(bytes, at);
        const auto id = bytes.subspan(at + 4, 4);
        const std::string name = PrintableId(id);
        at += kChunkHeader;
        // Tested before the length, so the length field of NEND does not matter and bytes after it
        // are not looked at.
        if (name == "NEND") return list;
        // Compared against what is left, so a huge length cannot overflow.
        if (length > bytes.size() - at) {
            list.error = "the " + name + " chunk runs past the end of the file";
            return list;
        }
        list.chunks.push_back({name, bytes.subspan(at, length)});
        at += length;
    }
    return list;
}

bool IsMandatoryChunk(std::string_view id) {
    return !id.empty() && id[0] >= 'A' && id[0] <= 'Z';
}

bool ReadMetadataChunk(const NsfeChunk& chunk, NsfMetadata& m) {
    const std::string& id = chunk.id;
    const auto data = chunk.data;
    if (id == "auth") {
        ReadAuthors(data, m);
    } else if (id == "tlbl") {
        m.trackTitles = Strings(data);
    } else if (id == "taut") {
        m.trackAuthors = Strings(data);
    } else if (id == "time") {
        m.trackLengths = Int32s(data);
    } else if (id == "fade") {
        m.trackFades = Int32s(data);
    } else if (id == "plst") {
        m.playOrder = Bytes(data);
    } else if (id == "psfx") {
        m.soundEffects = Bytes(data);
    } else if (id == "text") {
        const auto texts = Strings(data);
        // Only the first string is kept; anything after its NUL is dropped.
        m.text = texts.empty() ? std::string() : texts.front();
    } else if (id == "RATE") {
        ReadPlaySpeeds(data, m);
    } else if (id == "NSF2") {
        m.nsf2Flags = data.empty() ? 0 : data[0];
    } else {
        return false;
    }
    return true;
}

void DropMissingTracks(NsfMetadata& m, int songCount) {
    Keep(m.playOrder, songCount);
    Keep(m.soundEffects, songCount);
}
