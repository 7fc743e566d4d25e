#include "output/wave_file.h"

#include <array>
#include <cstring>

namespace {

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool WriteAt(std::FILE* f, long offset, std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    Put32(bytes.data(), value);
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, 4, f) == 4;
}

}  // namespace

CWAVEFILE::~CWAVEFILE() {
    Close(0);
}

bool CWAVEFILE::Open(const std::filesystem::path& path, const WaveFormat& format) {
    Close(0);
    file_ = std::fopen(path.c_str(), "w+b");
    if (file_ == nullptr) return false;
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);

    // A non-PCM format carries a (here empty) extra-size field.
    const std::uint32_t fmtSize = format.formatTag == 1 ? 16 : 18;
    std::array<std::uint8_t, 64> head{};
    std::size_t n = 0;
    const auto tag = [&](const char* fourcc) {
        std::memcpy(head.data() + n, fourcc, 4);
        n += 4;
    };
    const auto u32 = [&](std::uint32_t v) {
        Put32(head.data() + n, v);
        n += 4;
    };
    const auto u16 = [&](std::uint16_t v) {
        Put16(head.data() + n, v);
        n += 2;
    };
    tag("RIFF");
    u32(0);
    tag("WAVE");
    tag("fmt ");
    u32(fmtSize);
    u16(format.formatTag);
    u16(format.channels);
    u32(format.samplesPerSecond);
    u32(format.bytesPerSecond);
    u16(format.blockAlign);
    u16(format.bitsPerSample);
    if (fmtSize == 18) u16(0);
    tag("fact");
    u32(4);
    factValueAt_ = static_cast<long>(n);
    u32(0xFFFFFFFFu);
    tag("data");
    u32(0);
    dataStart_ = static_cast<long>(n);
    dataBytes_ = 0;
    if (std::fwrite(head.data(), 1, n, file_) != n) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool CWAVEFILE::Write(const void* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    if (file_ == nullptr) return false;
    written = std::fwrite(bytes, 1, count, file_);
    dataBytes_ += written;
    return written == count;
}

bool CWAVEFILE::Close(std::uint32_t factValue) {
    if (file_ == nullptr) return true;
    bool ok = true;
    // RIFF chunks are padded to an even size; the pad byte counts in the RIFF size.
    if (dataBytes_ % 2 != 0) ok = std::fputc(0, file_) != EOF;
    const std::uint64_t padded = dataBytes_ + dataBytes_ % 2;
    const auto riffSize = static_cast<std::uint32_t>(dataStart_ - 8 + padded);
    ok = ok && WriteAt(file_, dataStart_ - 4, static_cast<std::uint32_t>(dataBytes_));
    ok = ok && WriteAt(file_, 4, riffSize);
    ok = ok && WriteAt(file_, factValueAt_, factValue);
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    return ok;
}
