#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "session/recording.h"

class CNSF;

// The stems' names: the APU's five channels, then the expansion chip's.
std::vector<std::string> StemNames(std::uint8_t chipFlags);

struct StemResult {
    bool ok = false;
    std::string error;
    std::vector<std::filesystem::path> written;  // one file per channel the song used
    int rate = 0;
    std::uint64_t samples = 0;  // in each file
    bool endedBySilence = false;
};

// Renders the current song as the software engine mixes it, but keeps each
// channel apart: "pulse1.wav", ..., "dpcm.wav" and the chip's channels in
// `folder`, 16-bit mono at the player's rate, each sample the channel's
// output as it entered its device's sum. One render, nothing muted, so the
// channels play as they do together: the stems add up to the mix (save where
// the mix clips, VRC7's scaling and a fade round each stem on its own). A
// channel that stays at 0 gets no file. `request` gives the length, fade,
// silence end, inputs and stop as for RecordWav; its file name is unused.
StemResult RecordStems(CNSF& player, const std::filesystem::path& folder, const RecordRequest& request,
                       const RecordProgress& progress = {});
