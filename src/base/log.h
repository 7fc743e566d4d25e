#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Diagnostics in "log.txt" in the settings folder, UTF-8. The file is opened
// for appending for every message and closed right after, so a crash loses
// nothing. Before the first message of a run a dated header is appended.
class Log {
public:
    // Longest message kept, in bytes; longer ones are cut at a character boundary.
    static constexpr std::size_t kMaxMessage = 255;

    explicit Log(std::filesystem::path folder);

    // Appends the message unchanged (no line break is added).
    void Write(std::string_view message);

    template <typename... Args>
    void Printf(const char* format, Args... args) {
        char buffer[kMaxMessage + 1];
        std::snprintf(buffer, sizeof buffer, format, args...);
        Write(buffer);
    }

    std::filesystem::path FilePath() const { return folder_ / "log.txt"; }

private:
    std::filesystem::path folder_;
    bool headerWritten_ = false;
};

// The run header: three line breaks, 64 slashes, then the local date and time.
std::string LogHeader(int month, int day, int hour, int minute, int second);
