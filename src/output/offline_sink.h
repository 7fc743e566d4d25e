#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/audio_sink.h"

// A sink without a device: the caller pulls frames, on its own thread, for
// tests and for rendering without a sound card. Open, Close and Pull must not
// run at the same time.
class OfflineSink final : public AudioSink {
public:
    explicit OfflineSink(std::size_t periodFrames = 1024);

    bool Open(CDSOUND& mixer, std::string& error) override;
    void Close() override;
    std::size_t PeriodFrames() const override { return periodFrames_; }

    // Mixes `frames` stereo frames into `stereoFrames`; silence while closed.
    void Pull(std::int16_t* stereoFrames, std::size_t frames);

private:
    std::size_t periodFrames_;
    CDSOUND* mixer_ = nullptr;
};
