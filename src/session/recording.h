#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/wave_file.h"

class CNSF;

// The longest recording anyone may ask for: a day.
constexpr int kMaxRecordSeconds = 24 * 60 * 60;

// What the recording dialog (or the command line) asks for.
struct RecordRequest {
    std::string fileName;
    int seconds = 0;
    bool fadeOut = false;
    // Files the recording must never overwrite: what the user opened (an
    // archive, a list entry). The loaded file itself is always protected.
    std::vector<std::filesystem::path> inputs = {};
    // Asked after every frame; true ends the recording and keeps no file.
    std::function<bool()> stop = {};
    // Above 0: the length in milliseconds instead of `seconds` (to the frame).
    int milliseconds = 0;
    // Above 0: with `fadeOut`, how long the fade lasts instead of 300 frames.
    int fadeMilliseconds = 0;
    // Above 0: the recording ends, without a fade, once the song has stayed
    // at one level this long (the silence is kept in the file).
    double untilSilenceSeconds = 0;
    // Past this much data the file is written as RF64 (lowered by tests).
    std::uint64_t maxPlainDataBytes = CWAVEFILE::kMaxPlainDataBytes;
};

struct RecordResult {
    bool ok = false;
    std::string error;             // why it failed, for the user
    std::uint64_t dataBytes = 0;   // sample bytes written
    int rate = 0;                  // samples per second of the file
    bool endedBySilence = false;   // the song fell silent before `seconds`
    int systemError = 0;           // the errno of a file operation that failed, 0 for none
    bool overwritesInput = false;  // refused: the output is the file being played
};

// A request's length in 1/60 s frames (its milliseconds, else its seconds)
// and its fade's (its own, else 5 s).
struct RecordLength {
    int frames = 0;
    int fadeFrames = 0;
};
RecordLength LengthOf(const RecordRequest& request);

// The input that writing `output` would destroy, if any.
const std::filesystem::path* OverwrittenInput(const std::filesystem::path& output,
                                              const std::vector<std::filesystem::path>& inputs);

// Called after each rendered frame with (frames done, frames in all).
using RecordProgress = std::function<void(int done, int total)>;

// Restarts the current song and renders `seconds` of it into a 16-bit mono
// WAV file, as fast as the machine allows: at the player's sampling rate from
// the software engine's samples, or, in the hardware engine, at 44100 Hz from
// the left channel of its buffers mixed offline (735 frames after each
// emulated frame, noise from a fixed seed). The last 299 frames fade out
// linearly when asked. The song is restarted even when the file cannot be
// written. The file replaces an existing one only when the recording is
// complete; a failed or stopped recording leaves no file behind. An output
// that is one of the inputs is refused.
RecordResult RecordWav(CNSF& player, const RecordRequest& request, const RecordProgress& progress = {});

// The suggested file name: the path with its file name's own extension
// replaced by "wav", or ".wav" appended when the file name has none.
std::string DefaultRecordingName(const std::string& path);
