#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

// The format block of a WAV file's "fmt " chunk.
struct WaveFormat {
    std::uint16_t formatTag = 1;  // PCM
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSecond = 44100;
    std::uint32_t bytesPerSecond = 88200;
    std::uint16_t blockAlign = 2;
    std::uint16_t bitsPerSample = 16;

    static WaveFormat Pcm16Mono(std::uint32_t rate) { return {1, 1, rate, rate * 2, 2, 16}; }
};

// Writes a RIFF WAVE file: "fmt ", then a "fact" chunk, then "data". The
// chunk sizes are fixed and the fact value written when the file is closed;
// until then the fact value reads 0xFFFFFFFF.
class CWAVEFILE {
public:
    CWAVEFILE() = default;
    ~CWAVEFILE();
    CWAVEFILE(const CWAVEFILE&) = delete;
    CWAVEFILE& operator=(const CWAVEFILE&) = delete;

    // Creates or truncates the file and writes everything up to the sample
    // bytes. False (and closed) when it cannot.
    bool Open(const std::filesystem::path& path, const WaveFormat& format);
    // Appends sample bytes; `written` counts what was taken. False on a write error.
    bool Write(const void* bytes, std::size_t count, std::size_t& written);
    // Fixes the chunk sizes and the fact value. False on an I/O error; closing
    // a closed writer does nothing and succeeds.
    bool Close(std::uint32_t factValue = 0);

    bool IsOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    long factValueAt_ = 0;
    long dataStart_ = 0;
    std::uint64_t dataBytes_ = 0;
};
