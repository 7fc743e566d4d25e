#pragma once

#include <string>

#include "sound/device_report.h"

class Log;

// Collects what the devices report for the user: the first refused buffer
// of the player's life is logged and kept for the window to show, once;
// later ones add nothing, so engine switches do not repeat the message.
class DeviceNotice final : public DeviceReport {
public:
    explicit DeviceNotice(Log& log) : log_(log) {}

    void BufferRefused(const std::string& what) override;
    // The message waiting to be shown, then empty.
    std::string Take();

    static constexpr const char* kBufferRefused = "サウンドバッファを作成できませんでした";

private:
    Log& log_;
    bool told_ = false;
    std::string pending_;
};
