/*
 * Shared tools for tests: a scratch folder, file helpers, a builder of NSF images and a sound
 * device that logs its calls. A test sets the builder's fields and then asks for the bytes. The
 * device logs each kind of call apart, so the order within one kind is kept but not the order
 * between, say, a write and a read. Its answers to reads and sample requests are values that the
 * test sets beforehand.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/temp_folder.h"
#include "sound/sound_device.h"

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    const std::filesystem::path& Path() const { return folder_.Path(); }
    std::filesystem::path operator/(const std::string& name) const { return Path() / name; }

private:
    TempFolder folder_;
};

std::string FixturePath(const std::string& name);  // an assembled test NSF
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

// Builds NSF files in memory, for malformed and edge-case headers.
struct NsfBuilder {
    // Bytes copies the number fields as they are, so a song count of 0 or a first song beyond the
    // count reaches the header unchanged.
    std::uint8_t songs = 1;
    std::uint8_t first = 1;
    std::uint16_t load = 0x8000;
    std::uint16_t init = 0x8000;
    std::uint16_t play = 0x8000;
    std::string title = "Built";
    std::uint8_t pal = 0;
    std::uint8_t chips = 0;
    std::vector<std::uint8_t> banks = std::vector<std::uint8_t>(8, 0);
    // Follows the 128-byte header. By default init and play both point at the load address, where
    // this one instruction returns at once.
    std::vector<std::uint8_t> data = {0x60};  // RTS

    std::vector<std::uint8_t> Bytes() const;
};

// A sound device that remembers what reached it.
class RecordingDevice final : public CSOUNDDEV {
public:
    struct Access {
        int address;
        int value;
        friend bool operator==(const Access&, const Access&) = default;
    };
    void Reset() override { ++resets; }
    void EndFrame() override { ++frames; }
    void Write(int address, int value) override { writes.push_back({address, value}); }
    std::uint8_t Read(int address) override {
        reads.push_back(address);
        return readValue;
    }
    void SetChannelEnabled(int channel, bool enabled) override { enables.push_back({channel, enabled}); }
    // A different level for each channel, such as 103 for channel 3, shows which channel a caller
    // asked for.
    int TakeLevel(int channel) override { return 100 + channel; }
    std::int16_t NextSample() override {
        ++samples;
        return sampleValue;
    }
    void EndBlock() override { ++blocks; }
    void SetPlaying(bool playing) override { playingCalls.push_back(playing); }

    int resets = 0;
    int frames = 0;
    int samples = 0;
    int blocks = 0;
    // Handed out for each sample until the test changes it.
    std::int16_t sampleValue = 0;
    std::vector<Access> writes;
    std::vector<int> reads;
    std::vector<std::pair<int, bool>> enables;
    std::vector<bool> playingCalls;
    // The answer to a read at any address; earlier writes do not affect it.
    std::uint8_t readValue = 0;
};
