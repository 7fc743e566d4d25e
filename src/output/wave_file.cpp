#include "output/wave_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kUnknown32 = 0xFFFFFFFFu;
// Where the ds64 chunk keeps the RIFF size, the data size and the sample count.
constexpr long kDs64RiffSizeAt = 20;
constexpr long kDs64DataSizeAt = 28;
constexpr long kDs64SampleCountAt = 36;

void PutLittle(std::uint8_t* at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool WriteAt(std::FILE* f, long offset, std::uint64_t value, int bytes) {
    std::array<std::uint8_t, 8> buffer{};
    PutLittle(buffer.data(), value, bytes);
    const auto size = static_cast<std::size_t>(bytes);
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(buffer.data(), 1, size, f) == size;
}

// Builds the header bytes in order.
class Header {
public:
    void Tag(const char* fourcc) {
        std::memcpy(bytes_.data() + size_, fourcc, 4);
        size_ += 4;
    }
    void U16(std::uint16_t v) { Put(v, 2); }
    void U32(std::uint32_t v) { Put(v, 4); }
    void U64(std::uint64_t v) { Put(v, 8); }
    long Offset() const { return static_cast<long>(size_); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Size() const { return size_; }

private:
    void Put(std::uint64_t v, int n) {
        PutLittle(bytes_.data() + size_, v, n);
        size_ += static_cast<std::size_t>(n);
    }
    std::array<std::uint8_t, 128> bytes_{};
    std::size_t size_ = 0;
};

}  // namespace

bool CWAVEFILE::Fail(int error) {
    error_ = error != 0 ? error : EIO;
    file_.Abandon();
    return false;
}

bool CWAVEFILE::Open(const std::filesystem::path& path, const WaveFormat& format,
                     std::uint64_t expectedDataBytes) {
    file_.Abandon();
    error_ = 0;
    if (!file_.Open(path)) return Fail(file_.Error());
    std::setvbuf(file_.Stream(), nullptr, _IOFBF, 1 << 16);
    rf64_ = expectedDataBytes > maxPlainDataBytes_;
    blockAlign_ = format.blockAlign != 0 ? format.blockAlign : 1;

    Header head;
    if (rf64_) {
        // The 32-bit sizes say "see ds64"; the true ones are filled in on closing.
        head.Tag("RF64");
        head.U32(kUnknown32);
        head.Tag("WAVE");
        head.Tag("ds64");
        head.U32(28);
        head.U64(0);  // RIFF size
        head.U64(0);  // data size
        head.U64(0);  // sample count
        head.U32(0);  // no table of other chunk sizes
    } else {
        head.Tag("RIFF");
        head.U32(0);
        head.Tag("WAVE");
    }
    // A non-PCM format carries a (here empty) extra-size field.
    const std::uint32_t fmtSize = format.formatTag == 1 ? 16 : 18;
    head.Tag("fmt ");
    head.U32(fmtSize);
    head.U16(format.formatTag);
    head.U16(format.channels);
    head.U32(format.samplesPerSecond);
    head.U32(format.bytesPerSecond);
    head.U16(format.blockAlign);
    head.U16(format.bitsPerSample);
    if (fmtSize == 18) head.U16(0);
    head.Tag("fact");
    head.U32(4);
    factValueAt_ = head.Offset();
    head.U32(kUnknown32);
    head.Tag("data");
    head.U32(rf64_ ? kUnknown32 : 0);
    dataStart_ = head.Offset();
    dataBytes_ = 0;
    if (std::fwrite(head.Data(), 1, head.Size(), file_.Stream()) != head.Size()) return Fail(errno);
    return true;
}

bool CWAVEFILE::Write(const void* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    if (!file_.IsOpen()) return false;
    if (!rf64_ && dataBytes_ + count > maxPlainDataBytes_) {
        error_ = EFBIG;
        return false;
    }
    errno = 0;
    written = std::fwrite(bytes, 1, count, file_.Stream());
    dataBytes_ += written;
    if (written != count) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool CWAVEFILE::Close(std::uint32_t factValue) {
    if (!file_.IsOpen()) return true;
    std::FILE* f = file_.Stream();
    // RIFF chunks are padded to an even size; the pad byte counts in the RIFF size.
    if (dataBytes_ % 2 != 0 && std::fputc(0, f) == EOF) return Fail(errno);
    const std::uint64_t riffSize = static_cast<std::uint64_t>(dataStart_) - 8 + dataBytes_ + dataBytes_ % 2;
    bool ok = true;
    if (rf64_) {
        ok = WriteAt(f, kDs64RiffSizeAt, riffSize, 8) && WriteAt(f, kDs64DataSizeAt, dataBytes_, 8) &&
             WriteAt(f, kDs64SampleCountAt, dataBytes_ / blockAlign_, 8);
    } else {
        ok = WriteAt(f, dataStart_ - 4, dataBytes_, 4) && WriteAt(f, 4, riffSize, 4);
    }
    ok = ok && WriteAt(f, factValueAt_, factValue, 4);
    // A FIFO cannot seek back: what it carries is already on its way.
    if (!ok && !(file_.Direct() && errno == ESPIPE)) return Fail(errno);
    if (!file_.Commit()) return Fail(file_.Error());
    return true;
}
