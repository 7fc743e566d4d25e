#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/replacing_file.h"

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
// chunk sizes are fixed and the fact value written when the file is closed.
// The file replaces its target only when it is closed complete: a writer
// destroyed or failing before that leaves the old file (if any) untouched
// and no partial file behind.
//
// A plain RIFF file cannot hold more than about 4 GiB of data. A writer told
// to expect more writes RF64 (the 64-bit form of RIFF WAVE, with a "ds64"
// chunk carrying the true sizes); a plain one refuses to grow past the limit
// rather than write sizes that wrap.
class CWAVEFILE {
public:
    // The most data a plain file can describe: the RIFF size (48 + data, padded) is 32 bits.
    static constexpr std::uint64_t kMaxPlainDataBytes = 0xFFFFFFFFu - 49;

    // `maxPlainDataBytes` is lowered only by tests.
    explicit CWAVEFILE(std::uint64_t maxPlainDataBytes = kMaxPlainDataBytes)
        : maxPlainDataBytes_(maxPlainDataBytes) {}
    ~CWAVEFILE() = default;
    CWAVEFILE(const CWAVEFILE&) = delete;
    CWAVEFILE& operator=(const CWAVEFILE&) = delete;

    // Starts the file and writes everything up to the sample bytes. With
    // `expectedDataBytes` beyond the plain limit the file is RF64. False (and
    // closed) when it cannot; Error() gives the errno.
    bool Open(const std::filesystem::path& path, const WaveFormat& format,
              std::uint64_t expectedDataBytes = 0);
    // Appends sample bytes; `written` counts what was taken. False on a write
    // error (the errno in Error(); EFBIG past a plain file's limit).
    bool Write(const void* bytes, std::size_t count, std::size_t& written);
    // Fixes the chunk sizes and the fact value and puts the file in place.
    // False on an I/O error, which also removes the unfinished file. Closing
    // a closed writer does nothing and succeeds.
    bool Close(std::uint32_t factValue = 0);
    // Gives the file up: the target stays as it was.
    void Abandon() { file_.Abandon(); }

    bool IsOpen() const { return file_.IsOpen(); }
    bool IsRf64() const { return rf64_; }
    int Error() const { return error_; }

private:
    bool Fail(int error);

    std::uint64_t maxPlainDataBytes_;
    ReplacingFile file_;
    bool rf64_ = false;
    std::uint16_t blockAlign_ = 1;
    long factValueAt_ = 0;
    long dataStart_ = 0;
    std::uint64_t dataBytes_ = 0;
    int error_ = 0;
};
