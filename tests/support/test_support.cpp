/*
 * Gives tests their files: a temporary folder, whole-file reads and writes, and NSF images made
 * from chosen header fields. Files are opened in binary mode so that bytes pass unchanged. One
 * that cannot be opened reads as empty, the same result as for an empty file.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() : folder_("sorvel-test") {
    // Throwing here ends a test before it can use the path of a folder that was not made.
    if (!folder_.Ok()) throw std::runtime_error(folder_.Error());
}

std::string FixturePath(const std::string& name) {
    return std::string(SORVEL_FIXTURE_DIR) + "/" + name;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::uint8_t> NsfBuilder::Bytes() const {
    std::vector<std::uint8_t> b(128, 0);
    const char magic[] = {'N', 'E', 'S', 'M', 0x1A, 0x01};
    std::copy(std::begin(magic), std::end(magic), b.begin());
    b[6] = songs;
    b[7] = first;
    // Low byte first, so 0x8000 is stored as 00 80.
    const auto word = [&b](std::size_t at, std::uint16_t w) {
        b[at] = static_cast<std::uint8_t>(w & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>(w >> 8);
    };
    word(8, load);
    word(10, init);
    word(12, play);
    // Cut to 31 characters so that the last byte of the 32-byte field stays zero.
    std::copy_n(title.begin(), std::min<std::size_t>(title.size(), 31), b.begin() + 0x0E);
    word(0x6E, 16666);
    // Reads eight entries whatever the vector's size, so a replacement must hold at least that
    // many.
    std::copy_n(banks.begin(), 8, b.begin() + 0x70);
    b[0x7A] = pal;
    b[0x7B] = chips;
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
