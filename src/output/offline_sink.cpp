/*
 * Passes the caller's requests straight to the mixer given to Open, which it borrows and does not
 * own; without one it writes zeros, so the output is defined.
 */
#include "output/offline_sink.h"

#include <algorithm>

#include "output/dsound.h"

OfflineSink::OfflineSink(std::size_t periodFrames) : periodFrames_(periodFrames) {}

bool OfflineSink::Open(CDSOUND& mixer, std::string& /*error*/) {
    mixer_ = &mixer;
    return true;
}

void OfflineSink::Close() {
    mixer_ = nullptr;
}

void OfflineSink::Pull(std::int16_t* stereoFrames, std::size_t frames) {
    if (mixer_ == nullptr) {
        std::fill_n(stereoFrames, frames * kOutputChannels, std::int16_t{0});
        return;
    }
    mixer_->Mix(stereoFrames, frames);
}
