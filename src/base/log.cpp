/*
 * Appends messages to a log file that is opened and closed again within each call. A header with
 * the local time precedes the first message written by each Log object. If the file cannot be
 * opened, the message is dropped without an error.
 */
#include "base/log.h"

#include <ctime>
#include <fstream>
#include <system_error>

namespace {
// Cuts at most kMaxMessage bytes without splitting a UTF-8 sequence.
std::string_view Truncated(std::string_view text) {
    if (text.size() <= Log::kMaxMessage) return text;
    // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx), the cut
    // moves back to the character's lead byte, dropping that character whole.
    std::size_t end = Log::kMaxMessage;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}
}  // namespace

std::string LogHeader(int month, int day, int hour, int minute, int second) {
    char stamp[128];
    std::snprintf(stamp, sizeof stamp, "\n%d月%1d日%2d時%2d分%2d秒　のログです\n\n", month, day, hour, minute,
                  second);
    return "\n\n\n" + std::string(64, '/') + stamp;
}

Log::Log(std::filesystem::path folder) : folder_(std::move(folder)) {}

void Log::Write(std::string_view message) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    std::ofstream out(FilePath(), std::ios::app | std::ios::binary);
    if (!out) return;
    if (!headerWritten_) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        out << LogHeader(local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // Set only once the file has opened, so a failed first attempt leaves the header to a
        // later call.
        headerWritten_ = true;
    }
    out << Truncated(message);
}
