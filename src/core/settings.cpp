/*
 * Moves the player's settings between the INI file and PlayerSettings. Reading keeps the sampling
 * rate and block size twice, as found and as usable, and writing returns the found values, so a
 * fallback used for playing does not replace what the user wrote. The output options are written
 * only if they differ from their copies taken at reading.
 */
#include "core/settings.h"

#include "base/log.h"
#include "base/profile.h"

namespace {
constexpr const char* kPath = "Path";
constexpr const char* kSound = "Sound";

// Both bounds are allowed values. Anything outside them is logged with its key and replaced by the
// fallback.
int Usable(int value, int minimum, int maximum, int fallback, const char* key, Log& log) {
    if (value >= minimum && value <= maximum) return value;
    log.Printf("sorvel.ini の %s=%d は使えないため %d を使います\n", key, value, fallback);
    return fallback;
}
}  // namespace

PlayerSettings ReadPlayerSettings(const ProfileFile& file, Log& log) {
    PlayerSettings s;
    // The path is cut to its first 255 bytes.
    s.currentPath = file.GetString(kPath, "CURRENT_PATH", "").substr(0, 255);
    s.engine = file.GetInt(kSound, "SOUND_ENGINE", PlayerSettings::kDefaultEngine);
    s.samplingRateRead = file.GetInt(kSound, "SAMPLING_RATE", PlayerSettings::kDefaultSamplingRate);
    s.blockSizeRead = file.GetInt(kSound, "BLOCK_SIZE", PlayerSettings::kDefaultBlockSize);
    s.samplingRate =
        Usable(s.samplingRateRead, PlayerSettings::kMinSamplingRate, PlayerSettings::kMaxSamplingRate,
               PlayerSettings::kDefaultSamplingRate, "SAMPLING_RATE", log);
    s.blockSize = Usable(s.blockSizeRead, PlayerSettings::kMinBlockSize, PlayerSettings::kMaxBlockSize,
                         PlayerSettings::kDefaultBlockSize, "BLOCK_SIZE", log);
    s.outputQuality = Usable(file.GetInt(kSound, "OUTPUT_QUALITY", 0), 0, 1, 0, "OUTPUT_QUALITY", log);
    s.outputFilter = Usable(file.GetInt(kSound, "OUTPUT_FILTER", 0), 0, 1, 0, "OUTPUT_FILTER", log);
    // These copies are taken after the range check: a 7 in the file becomes 0 in both fields, so
    // it counts as unchanged and the file keeps its 7.
    s.outputQualityRead = s.outputQuality;
    s.outputFilterRead = s.outputFilter;
    return s;
}

void WritePlayerSettings(ProfileFile& file, const PlayerSettings& s) {
    file.WriteString(kPath, "CURRENT_PATH", s.currentPath);
    file.WriteInt(kSound, "SOUND_ENGINE", s.engine);
    file.WriteInt(kSound, "SAMPLING_RATE", s.samplingRateRead);
    file.WriteInt(kSound, "BLOCK_SIZE", s.blockSizeRead);
    if (s.outputQuality != s.outputQualityRead) file.WriteInt(kSound, "OUTPUT_QUALITY", s.outputQuality);
    if (s.outputFilter != s.outputFilterRead) file.WriteInt(kSound, "OUTPUT_FILTER", s.outputFilter);
}
