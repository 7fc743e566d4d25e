#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/nsf_metadata.h"

// One chunk of an NSFe file or of NSF2 metadata: a four-character id and its data.
struct NsfeChunk {
    std::string id;
    std::span<const std::uint8_t> data;
};

// The chunks up to "NEND" (not included), or what is wrong with them.
struct NsfeChunkList {
    std::vector<NsfeChunk> chunks;
    std::string error;  // empty when the chunks add up
};

// Walks chunks (32-bit length, id, data) from the start of `bytes` until
// "NEND". Chunks that end exactly at the end of the bytes are taken as if
// NEND followed; bytes too few for a chunk header, or a chunk running past
// the end, are an error.
NsfeChunkList WalkNsfeChunks(std::span<const std::uint8_t> bytes);

// An id beginning with a capital letter: a reader that does not know it must not play the file.
bool IsMandatoryChunk(std::string_view id);

// Reads a chunk that describes the music rather than the program (auth,
// tlbl, taut, time, fade, plst, psfx, text, RATE, NSF2) into `metadata`;
// false when `chunk` is none of these.
bool ReadMetadataChunk(const NsfeChunk& chunk, NsfMetadata& metadata);

// Drops play-order and sound-effect entries that name no track of the file.
void DropMissingTracks(NsfMetadata& metadata, int songCount);
