#pragma once

#include <filesystem>
#include <optional>
#include <string>

// What `render` was told beyond its file.
struct RenderSettings {
    int seconds = 60;            // where the file or list gives no length
    bool fade = false;           // the last five seconds of those
    double untilSilence = 0;     // above 0: --until-silence
    int engine = 0;              // the sound engine (not MIDI)
    std::optional<int> quality;  // --quality, else OUTPUT_QUALITY of sorvel.ini
};

// `render --all FOLDER`: every song of the file, or every entry of the list,
// into FOLDER as "NN Title.wav", each with the length and fade the file or
// list gives it. Returns the exit code; a song that fails is named and the
// others are still rendered.
int RenderAll(const std::string& given, const std::filesystem::path& folder, const RenderSettings& settings);
