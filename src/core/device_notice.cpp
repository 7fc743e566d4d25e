/*
 * Logs the first refused buffer and holds its message until Take hands it over and empties it.
 */
#include "core/device_notice.h"

#include <utility>

#include "base/log.h"

void DeviceNotice::BufferRefused(const std::string& what) {
    if (told_) return;
    told_ = true;
    pending_ = std::string(kBufferRefused) + " (" + what + ")";
    log_.Write("* " + pending_ + "\n");
}

std::string DeviceNotice::Take() {
    return std::exchange(pending_, {});
}
