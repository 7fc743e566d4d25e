#pragma once

#include <functional>
#include <string>

class CNSF;

// What the recording dialog (or the command line) asks for.
struct RecordRequest {
    std::string fileName;
    int seconds = 0;
    bool fadeOut = false;
};

struct RecordResult {
    bool ok = false;
    std::string error;  // why it failed, for the user
};

// Called after each rendered frame with (frames done, frames in all).
using RecordProgress = std::function<void(int done, int total)>;

// Restarts the current song and renders `seconds` of it into a 16-bit mono
// WAV file at the player's sampling rate, as fast as the machine allows. The
// last 299 frames fade out linearly when asked. The song is restarted even
// when the file cannot be written.
RecordResult RecordWav(CNSF& player, const RecordRequest& request, const RecordProgress& progress = {});

// The suggested file name: the path with its file name's own extension
// replaced by "wav", or ".wav" appended when the file name has none.
std::string DefaultRecordingName(const std::string& path);
