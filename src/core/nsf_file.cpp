#include "core/nsf_file.h"

#include <algorithm>

#include "base/regular_file.h"
#include "core/nsfe_chunks.h"
#include "core/nsfe_file.h"

namespace {
// Byte $7C bit 7: the appended metadata may hold a chunk a reader must know.
constexpr std::uint8_t kMandatoryMetadataFlag = 0x80;

// Metadata chunks after the program data of an NSF2 (or a version-1 file
// that points to them). A plain reader ignores them and still plays the
// tune, so chunks that do not add up are left out with a note rather than
// refusing the file; a mandatory chunk that the file marks as such and that
// is unknown here does refuse it.
std::optional<std::string> ReadAppendedMetadata(std::span<const std::uint8_t> bytes, NsfFile& file) {
    const NsfeChunkList list = WalkNsfeChunks(bytes);
    if (!list.error.empty()) {
        file.metadataProblem = list.error;
        return std::nullopt;
    }
    const bool mandatoryMarked = file.header.version == 2 && (file.header.nsf2Flags & kMandatoryMetadataFlag);
    NsfMetadata metadata = file.metadata;
    for (const NsfeChunk& chunk : list.chunks) {
        // The header already holds what these say.
        if (chunk.id == "INFO" || chunk.id == "DATA" || chunk.id == "BANK" || chunk.id == "NSF2") continue;
        if (!ReadMetadataChunk(chunk, metadata) && IsMandatoryChunk(chunk.id) && mandatoryMarked) {
            return "the file needs a " + chunk.id + " chunk, which this player does not know";
        }
    }
    file.metadata = std::move(metadata);
    return std::nullopt;
}
}  // namespace

NsfReadResult ReadNsfFile(std::span<const std::uint8_t> bytes) {
    NsfReadResult result;
    const auto header = ParseNsfHeader(bytes);
    if (!header) return ReadNsfeFile(bytes);
    NsfFile file;
    file.header = *header;
    file.banked = header->Banked();
    NsfMetadata& m = file.metadata;
    m.title = HeaderText(header->title);
    m.artist = HeaderText(header->artist);
    m.copyright = HeaderText(header->maker);
    if (header->version == 2) {
        m.format = NsfMetadata::Format::Nsf2;
        m.nsf2Flags = header->nsf2Flags;
    }

    auto data = bytes.subspan(NsfHeader::kSize);
    const bool appended = (header->version == 1 || header->version == 2) && header->dataLength != 0;
    if (appended) {
        m.format = NsfMetadata::Format::Nsf2;
        if (header->dataLength > data.size()) {
            file.metadataProblem = "the header gives more program data than the file holds";
        } else {
            if (auto refused = ReadAppendedMetadata(data.subspan(header->dataLength), file)) {
                result.error = NsfReadResult::Error::Malformed;
                result.reason = std::move(*refused);
                return result;
            }
            // Metadata that does not read is most likely no metadata at all
            // (old rippers left junk in $7D-$7F): the bytes stay program
            // data, as a plain reader takes them.
            if (file.metadataProblem.empty()) data = data.first(header->dataLength);
        }
    }
    data = data.first(std::min(data.size(), kMaxNsfDataBytes));
    file.data.assign(data.begin(), data.end());
    DropMissingTracks(m, header->songCount);
    result.file = std::move(file);
    return result;
}

std::optional<std::vector<std::uint8_t>> ReadNsfFileBytes(const std::string& path, std::string* error) {
    FileBytes file = ReadRegularFile(path, kMaxNsfFileBytes + 1);
    if (!file.ok) {
        if (error != nullptr) *error = file.error;
        return std::nullopt;
    }
    return std::move(file.bytes);
}
