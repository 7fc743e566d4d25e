/*
 * Builds an NsfFile from NSFe bytes. ReadNsfeFile checks the magic and size, has the chunks split
 * by WalkNsfeChunks, and then handles them in file order, filling the header, the program data and
 * the metadata. Checks that need the whole file, and values that pass from metadata to header,
 * wait until the loop is done. Any failure returns a result with an error and without the partly
 * filled file.
 */
#include "core/nsfe_file.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "core/nsfe_chunks.h"

namespace {
// Three 16-bit addresses, the PAL flags, the chip flags and the song count: 6 + 1 + 1 + 1.
constexpr std::size_t kMinInfoBytes = 9;  // everything up to the song count

NsfReadResult Malformed(std::string reason) {
    NsfReadResult result;
    result.error = NsfReadResult::Error::Malformed;
    result.reason = std::move(reason);
    return result;
}

std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void ReadInfo(std::span<const std::uint8_t> d, NsfHeader& h) {
    h.loadAddress = Le16(d, 0);
    h.initAddress = Le16(d, 2);
    h.playAddress = Le16(d, 4);
    h.palFlags = d[6];
    // The caller has checked for kMinInfoBytes; only the tenth byte, the starting song, is
    // optional.
    h.chipFlags = d[7];
    h.songCount = d[8];
    // The starting song is 0-based here and 1-based in an NSF header.
    h.firstSong = d.size() > kMinInfoBytes ? static_cast<std::uint8_t>(std::min(d[9] + 1, 255)) : 1;
}
}  // namespace

NsfReadResult ReadNsfeFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "NSFE", 4) != 0) {
        NsfReadResult result;
        result.error = NsfReadResult::Error::NotNsf;
        return result;
    }
    if (bytes.size() > kMaxNsfFileBytes) return Malformed("the file is larger than 4 MiB");
    const NsfeChunkList list = WalkNsfeChunks(bytes.subspan(4));
    if (!list.error.empty()) return Malformed(list.error);

    NsfFile file;
    file.metadata.format = NsfMetadata::Format::Nsfe;
    std::set<std::string> seen;
    std::optional<std::size_t> infoAt;
    std::optional<std::size_t> dataAt;
    for (std::size_t i = 0; i < list.chunks.size(); ++i) {
        const NsfeChunk& chunk = list.chunks[i];
        // Only ids with a capital first letter must be unique; other chunks may repeat, and the
        // last one read wins.
        if (IsMandatoryChunk(chunk.id) && !seen.insert(chunk.id).second) {
            return Malformed("the file has more than one " + chunk.id + " chunk");
        }
        if (chunk.id == "INFO") {
            if (chunk.data.size() < kMinInfoBytes) return Malformed("the INFO chunk is shorter than 9 bytes");
            ReadInfo(chunk.data, file.header);
            infoAt = i;
        } else if (chunk.id == "DATA") {
            // Program data beyond kMaxNsfDataBytes is cut off, not refused.
            const auto data = chunk.data.first(std::min(chunk.data.size(), kMaxNsfDataBytes));
            file.data.assign(data.begin(), data.end());
            dataAt = i;
        } else if (chunk.id == "BANK") {
            // Fewer than eight bytes leave the remaining banks at the header's initial values.
            std::copy_n(chunk.data.begin(), std::min<std::size_t>(chunk.data.size(), 8),
                        file.header.bankInit.begin());
            file.banked = true;
        } else if (!ReadMetadataChunk(chunk, file.metadata) && IsMandatoryChunk(chunk.id)) {
            // RATE and NSF2 begin with a capital too, but ReadMetadataChunk has accepted them by
            // now. Unknown ids without a capital are skipped.
            return Malformed("the file needs a " + chunk.id + " chunk, which this player does not know");
        }
    }
    if (!infoAt) return Malformed("the file has no INFO chunk");
    if (!dataAt) return Malformed("the file has no DATA chunk");
    if (*dataAt < *infoAt) return Malformed("the INFO chunk comes after the DATA chunk");

    NsfMetadata& m = file.metadata;
    if (m.playSpeeds) {
        // The speeds were read as 16-bit values, so the casts lose nothing. Without a RATE chunk
        // the header keeps its own speeds.
        file.header.ntscSpeed = static_cast<std::uint16_t>(m.playSpeeds->ntsc);
        file.header.palSpeed = static_cast<std::uint16_t>(m.playSpeeds->pal);
    }
    file.header.nsf2Flags = m.nsf2Flags;
    // Done after the loop because a play list may stand before INFO, when the song count is not
    // yet known.
    DropMissingTracks(m, file.header.songCount);

    NsfReadResult result;
    result.file = std::move(file);
    return result;
}
