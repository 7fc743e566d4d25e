#pragma once

#include <string>

class Log;
class ProfileFile;

// The player's persistent settings in "sorvel.ini".
struct PlayerSettings {
    static constexpr int kDefaultEngine = 1;
    static constexpr int kDefaultSamplingRate = 44100;
    static constexpr int kDefaultBlockSize = 2205;
    // The ranges the mixer takes: a stream buffer's rate, and ten blocks of
    // 16-bit samples within a buffer's largest size. Values outside fall back.
    static constexpr int kMinSamplingRate = 100;
    static constexpr int kMaxSamplingRate = 100000;
    static constexpr int kMinBlockSize = 1;
    static constexpr int kMaxBlockSize = 0x0FFFFFFF / (2 * 10);

    std::string currentPath;      // [Path] CURRENT_PATH: the working directory
    int engine = kDefaultEngine;  // [Sound] SOUND_ENGINE
    // [Sound] SAMPLING_RATE and BLOCK_SIZE as read; written back as they were.
    int samplingRateRead = kDefaultSamplingRate;
    int blockSizeRead = kDefaultBlockSize;
    // The values in use: unusable ones fall back to the defaults.
    int samplingRate = kDefaultSamplingRate;
    int blockSize = kDefaultBlockSize;
    // [Sound] OUTPUT_QUALITY: 0 exact (each sample the channels' levels at
    // that instant), 1 clean (band-limited steps through the console's
    // output filter); the software engine only.
    int outputQuality = 0;
    // [Sound] OUTPUT_FILTER: the clean output's filter: 0 the Famicom's, 1 the NES's.
    int outputFilter = 0;
    // The two as they were read: they are written back only when the program changed them,
    // so a file whose user never touched the choice keeps its lines as they were.
    int outputQualityRead = 0;
    int outputFilterRead = 0;
};

PlayerSettings ReadPlayerSettings(const ProfileFile& file, Log& log);
// Writes the four keys, changed or not, and OUTPUT_QUALITY and OUTPUT_FILTER only when the
// program changed them; every other line of the file stays as it was.
void WritePlayerSettings(ProfileFile& file, const PlayerSettings& settings);
