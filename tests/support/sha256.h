#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4), fed in pieces of any size. The golden render tests
// pin sample data with it; nothing here needs to be fast.
class Sha256 {
public:
    Sha256();
    void Update(const void* bytes, std::size_t count);
    // The digest as 64 lowercase hex digits. Ends the hash: call once.
    std::string HexDigest();

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockUsed_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// The digest of one piece of memory.
std::string Sha256Hex(const void* bytes, std::size_t count);
