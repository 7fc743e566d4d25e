#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CDSOUND;

// The format every sink plays: 44100 Hz, two channels, signed 16-bit samples
// in host byte order, interleaved left then right.
inline constexpr std::uint32_t kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

// Where the mixer's output goes. A sink pulls frames from `mixer.Mix(...)`,
// on its own thread or on the caller's.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Starts pulling from `mixer`; false with a reason in `error` when the
    // output cannot be opened.
    virtual bool Open(CDSOUND& mixer, std::string& error) = 0;
    // Stops pulling; no Mix call is running or starts after it returns.
    virtual void Close() = 0;
    // Frames taken from the mixer at once: the write cursor never leads the
    // play cursor by less than this.
    virtual std::size_t PeriodFrames() const = 0;
};
